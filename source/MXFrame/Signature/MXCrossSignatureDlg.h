#ifndef MXCROSSSIGNATUREDLG_H
#define MXCROSSSIGNATUREDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>

class MXSealChoice;
class OESPluginManager;
struct stCrossSignature;

// "骑缝章": the seal to spread across the edges of several pages, with its
// provider, key password and page range (all, odd or even pages); the link
// "骑缝章设置" opens the distribution over the pages.  The dialog fills the
// cross-page record it is given: the page range at once, the distribution
// when that dialog is accepted, the component's table and copies of the
// seal when OK is accepted.
class MXFRAME_EXPORT MXCrossSignatureDlg : public MXDialog
{
    Q_OBJECT
public:
    // frame: the main frame, parent of the dialog and its boxes, whose
    // active document is counted.  Without a manager one for the program
    // folder is made.
    MXCrossSignatureDlg(QWidget *frame, stCrossSignature *record,
                        std::shared_ptr<OESPluginManager> manager = nullptr);
    ~MXCrossSignatureDlg() override;

    // Reloads the components (seals whose id or name equals signName only,
    // when it is not empty) and builds a fresh window; false, no window,
    // when there is nothing to offer.
    bool Load(QString signName);
    // Pages of the document the seal goes on; below 0 (the default) the
    // frame's active document window is counted when it is needed.
    void setPageCount(int pages) { m_pageCount = pages; }
    int pageCount() const;

    OESPluginManager *getPluginMgr() const { return m_manager.get(); }
    MXSealChoice *sealChoice() const { return m_choice; }
    QComboBox *rangeBox() const { return m_rangeBox; }
    QLabel *settingsLink() const { return m_link; }
    QPushButton *okButton() const { return m_ok; }

private:
    void createWindow();
    void createConnects();
    void slotOkClicked();
    void slotPageRangeChanged(int index);
    void openCrossSignatureSetDlg(const QString &link);
    bool checkPages();
    void tell(const QString &text);

    std::shared_ptr<OESPluginManager> m_manager;
    QPointer<QWidget> m_frame;
    stCrossSignature *m_record = nullptr;
    MXSealChoice *m_choice = nullptr;
    QPointer<QComboBox> m_rangeBox;
    QPointer<QLabel> m_link;
    QPointer<QPushButton> m_ok;
    int m_pageCount = -1;
};

#endif // MXCROSSSIGNATUREDLG_H
