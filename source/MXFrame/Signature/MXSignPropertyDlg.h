#ifndef MXSIGNPROPERTYDLG_H
#define MXSIGNPROPERTYDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <memory>

struct MXVerifyEntry;
class MXVerifyPanel;
class OESPluginManager;

// The outcome of verifying one signature: its result in one of four states,
// the values of the seal that made it, the signature's values and, through
// the link "签章证书", the signer certificate.
class MXFRAME_EXPORT MXSignPropertyDlg : public MXDialog
{
    Q_OBJECT
public:
    explicit MXSignPropertyDlg(QWidget *parent = nullptr);
    ~MXSignPropertyDlg() override;

    void setPluginManager(OESPluginManager *manager) { m_manager = manager; }
    // Takes the row (the dialog deletes it, also when Load is never called).
    void setVerifyRow(stVerifySignData *row);
    // Reads the seal with the component that verified the signature (else
    // the current one, else our own) and builds the window; true.
    bool Load();

    const MXVerifyEntry *entry() const { return m_entry.get(); }
    MXVerifyPanel *panel() const { return m_panel; }

    // A UTC time text of seals and signatures ("YYMMDDhhmmssZ", read as
    // 20YY, or "YYYYMMDDhhmmssZ") as the time of UTC+8, "yyyy-MM-dd
    // hh:mm:ss"; a text of another form unchanged; one of that form that is
    // no date, empty.
    static QString formatSignTime(QString text);
    // formatSignTime's text for a person: a time it converted carries its
    // zone (" (UTC+8)"), so that nobody reads it as the machine's own;
    // any other text as formatSignTime gives it.
    static QString shownSignTime(const QString &text);
    // The zone mark of the times above.
    static QString zoneMark();

public slots:
    void slotOkClicked();
    void openSignatureCerDlg(QString link = QString());

private:
    OESPluginManager *m_manager = nullptr;
    std::unique_ptr<stVerifySignData> m_row;
    std::unique_ptr<MXVerifyEntry> m_entry;
    MXVerifyPanel *m_panel = nullptr;
};

#endif // MXSIGNPROPERTYDLG_H
