#ifndef MXSIGN_H
#define MXSIGN_H

#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class MXCrossSignatureDlg;
class MXDocument;
class MXSignatureDlg;
class OESPluginManager;
class QWidget;

// The signing service of one OFD document window: it keeps the component
// manager the window works with (shared with its seal dialog), runs the seal
// dialog, fills the sign record the page view's seal tool places, and picks
// the component that verifies or removes a signature.  It holds no document
// state: the window hands its records to the page view and calls the
// document's signature manager itself.
//
// The frame is the parent of the service, of its dialog and of its boxes;
// when it is the main frame, its settings give the default seal provider.
class MXFRAME_EXPORT MXSign : public QObject
{
    Q_OBJECT
public:
    explicit MXSign(QWidget *frame);
    // With a manager of the caller's (tests, and callers that share one);
    // otherwise one for the program folder is made when first needed.
    MXSign(QWidget *frame, std::shared_ptr<OESPluginManager> manager);
    ~MXSign() override;

    virtual bool VerifySign(QString providerName, int online);
    virtual bool DeleteSign(QString providerName);
    // The seal dialog; true when the user accepted a seal (and its login).
    // Cancelling says "操作已取消".
    virtual bool ShowSign();

    // Loads the components and their provider names (no seal lists).
    bool Load();
    // Refills the sign record: the named provider's table (exactly that
    // name, else, when the user agrees, the default provider's), or with an
    // empty name the current provider's table with the dialog's mode and
    // range; then copies of the current seal.  Null when the user declined.
    stSignature *getSignData(QString providerName);
    // One new entry per listed provider, then the own provider "mirvex";
    // the caller frees them (qDeleteAll).
    void getallOESList(QVector<stOESinterface *> &out);
    // Reads the seal at index of the current provider's list (the first
    // for a negative index).  *out is set only on success, to a seal the
    // caller hands to OESPluginManager::SetCurSeal or frees.
    bool GetSealImage(int index, stSeal **out);
    void GetSealList(QStringList &out);
    // Logs in to the current provider with the password's UTF-8 bytes;
    // true when it took them (or has no login).  The text is wiped after,
    // and so are copies of it that share its characters.
    bool setPassword(QString password);
    void SetDisplaySignName(QString name) { m_displaySignName = name; }
    void ShowErrMsg(int code, stOESWrapper *functions);

    // Shows the outcome of verifying one signature: `record` is the
    // stVerifySignData* the signature manager gave, which the dialog takes
    // over (null shows nothing).  True when the dialog was shown.
    bool ShowPropertyDlg(void *record);
    // Shows the outcome of verifying every signature; takes the rows over
    // and empties the vector.  No rows: "该文档没有可用签章！" and no dialog.
    bool ShowBatchVeriftyDlg(QVector<stVerifySignData *> &rows);

    // Asks before sealing a document whose intact seals a new seal would
    // break; true when there are none or the user goes on.
    bool confirmSealing(MXDocument *doc);

    // The manager the service and its dialog share (null before Load or
    // the first dialog).
    OESPluginManager *pluginManager() const { return m_manager.get(); }
    MXSignatureDlg *signatureDlg() const { return m_dialog; }
    // Pages of the document the next seal goes on, for the range check.
    void setPageCount(int pages) { m_pageCount = pages; }
    // The provider the fallbacks take: the frame's setting, else "mirvex".
    QString defaultProvider() const;

    // The cross-page seal dialog on a fresh cross-page record; true when
    // the user accepted a seal, its login and a distribution.  Cancelling
    // says nothing.  The page count set above is the document's, else the
    // frame's active document is counted.
    virtual bool ShowCrossSign();
    // The record the last accepted cross-page dialog filled (never null).
    stCrossSignature *getCrossSignData();
    MXCrossSignatureDlg *crossSignatureDlg() const;

private:
    OESPluginManager *manager();
    void tell(const QString &text);
    void activateFrame();

    QPointer<QWidget> m_frame;
    std::shared_ptr<OESPluginManager> m_manager;
    QPointer<MXSignatureDlg> m_dialog;
    std::unique_ptr<stSignature> m_sign;
    QString m_displaySignName;
    int m_pageCount = 0;
    QPointer<MXCrossSignatureDlg> m_crossDialog;
    std::unique_ptr<stCrossSignature> m_cross;
};

#endif // MXSIGN_H
