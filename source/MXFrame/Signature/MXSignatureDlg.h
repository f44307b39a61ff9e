#ifndef MXSIGNATUREDLG_H
#define MXSIGNATUREDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>

class MXSealChoice;
class OESPluginManager;
struct stOESWrapper;

// "电子印章": the user picks a provider's seal, the placement mode and, for
// the mode that seals several pages, the page range, and types the key
// password when the provider asks for one.  The dialog shares its
// component manager with the signing service that made it: after an
// accepted run the manager's current provider and seal are the ones chosen.
class MXFRAME_EXPORT MXSignatureDlg : public MXDialog
{
    Q_OBJECT
public:
    MXSignatureDlg(QWidget *parent, std::shared_ptr<OESPluginManager> manager);
    ~MXSignatureDlg() override;

    // Reloads the components (seals whose id or name equals signName only,
    // when it is not empty) and builds a fresh window; false, no window,
    // when there is nothing to offer (the manager has said why).
    bool Load(QString signName);
    OESPluginManager *getPluginMgr() const { return m_manager.get(); }
    // Pages of the document the seal goes on; page ranges are checked
    // against it (0: not checked beyond their form).
    void setPageCount(int pages) { m_pageCount = pages; }

    // The chosen mode and, for mode 2, "all", "odd", "even" or the range as
    // typed; the range is left as it was for the other modes.
    void getSignType(int &mode, QString &pageRange) const;

    // Whether a page range names at least one page, every one of them among
    // pageCount pages (any count when 0): "all", "odd", "even" or a list of
    // numbers and ranges a-b with 1 <= a <= b, separated by ",".
    static bool pageRangeUsable(const QString &range, int pageCount);

    MXSealChoice *sealChoice() const { return m_choice; }
    QComboBox *modeBox() const { return m_modeBox; }
    QComboBox *rangeBox() const { return m_rangeBox; }
    QPushButton *okButton() const { return m_ok; }

private:
    void createWindow();
    void createConnects();
    void slotOkClicked();
    void slotPosModeChanged(int index);
    void slotPageRangeChanged(int index);
    QString currentRange() const;

    std::shared_ptr<OESPluginManager> m_manager;
    QPointer<QWidget> m_parentWidget;
    MXSealChoice *m_choice = nullptr;
    QPointer<QComboBox> m_modeBox;
    QPointer<QComboBox> m_rangeBox;
    QPointer<QPushButton> m_ok;
    int m_pageCount = 0;
};

#endif // MXSIGNATUREDLG_H
