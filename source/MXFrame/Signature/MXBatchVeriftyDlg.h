#ifndef MXBATCHVERIFTYDLG_H
#define MXBATCHVERIFTYDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <QVector>

#include <memory>
#include <vector>

struct MXVerifyEntry;
class MXVerifyPanel;
class OESPluginManager;
class QListWidget;
class QListWidgetItem;

// The outcome of verifying every signature of a document: the seals in a
// list on the left (each with the picture of its state), and on the right
// the entry chosen in the list as the signature properties dialog shows
// it.  Every row handed over becomes an entry in order, those that could not
// be checked or whose seal could not be read included.
class MXFRAME_EXPORT MXBatchVeriftyDlg : public MXDialog
{
    Q_OBJECT
public:
    // Takes the rows over (deletes each); the vector stays the caller's and
    // is emptied.
    MXBatchVeriftyDlg(OESPluginManager *manager, QVector<stVerifySignData *> &rows,
                      QWidget *parent = nullptr);
    ~MXBatchVeriftyDlg() override;

    QListWidget *list() const { return m_list; }
    MXVerifyPanel *panel() const { return m_panel; }
    int entryCount() const { return int(m_entries.size()); }
    const MXVerifyEntry *shownEntry() const { return m_shown; }

    QString formatSignTime(QString text) const;

public slots:
    void slotItemClicked(QListWidgetItem *item);
    void slotOkClicked();
    void openSignatureCerDlg(QString link = QString());

private:
    void initSignData(QVector<stVerifySignData *> &rows);
    void createWindow();

    OESPluginManager *m_manager = nullptr;
    std::vector<std::unique_ptr<MXVerifyEntry>> m_entries;
    const MXVerifyEntry *m_shown = nullptr;
    QListWidget *m_list = nullptr;
    MXVerifyPanel *m_panel = nullptr;
};

#endif // MXBATCHVERIFTYDLG_H
