#ifndef MXUPDATEACTION_H
#define MXUPDATEACTION_H

#include "MXFrame_global.h"
#include "MXUpdateManager.h"
#include "MXUpdateSystem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class MXHttpLoadFile;
class MXUpdateRunner;
class QProgressDialog;
class QWidget;

// The installation of one offered package: asks the user, downloads the
// package with a progress dialog that can cancel it into the check's
// private folder (the download stops as soon as it passes the size the
// signed list gives, when nothing arrives for the transfer time-out, and
// at the download deadline), checks that the server answered 200 and that
// its SHA-256 is the listed one, then asks whether the reader may close
// for the installation, and only then installs it over
// the installed one through the package tool (dpkg -i, rpm -Uvh): as root
// directly, else through pkexec, else sudo (without a password first, then
// with the password the user types, handed over on standard input).  It
// counts as installed only when the tool ended with 0 and the package now
// installed is not older than the offer.
class MXFRAME_EXPORT MXUpdateAction : public QObject
{
    Q_OBJECT
public:
    explicit MXUpdateAction(QObject *parent = nullptr);
    ~MXUpdateAction() override;

    void SetName(const QString &name) { m_product.name = name; }
    void SetUrl(const QString &url) { m_url = url; }
    void setProduct(const QProductName &product) { m_product = product; }
    void setFolder(const QString &folder) { m_folder = folder; }
    void setRunner(std::shared_ptr<MXUpdateRunner> runner) { m_runner = runner; }
    void setTransferTimeout(int msecs) { m_timeout = msecs; }
    void setDownloadDeadline(int msecs) { m_deadline = msecs; }

    // The whole road; true only when the new package is installed.  With
    // `noPassword` the password is never asked for.
    bool UpdateFile(bool noPassword, QWidget *parent);

    // The steps of UpdateFile.
    bool DownLoadFile(QWidget *parent);
    bool VerifyFile() const;
    bool UnZipFile() const;
    bool InstallFile(bool noPassword);
    // Whether the installed version is now at least the offered one.
    bool ContinueCmd(CmdFlag kind);

    // The package tool's argument list for a local package (empty for a
    // file of no known kind).
    static QStringList installCommand(const QString &localPath);
    QString localPath() const { return m_localPath; }

private slots:
    void downloadProgress(qint64 received, qint64 total);

private:
    QString askPassword();
    void report(const QString &text) const;

    QProductName m_product;
    QString m_url;
    QString m_folder;
    QString m_localPath;
    std::shared_ptr<MXUpdateRunner> m_runner;
    QPointer<QWidget> m_parent;
    MXHttpLoadFile *m_loader = nullptr;
    // The parent window may go while the action waits.  The progress shows
    // inside a window of the suite's own dialogs (no system title bar).
    QPointer<QWidget> m_progressWindow;
    QPointer<QProgressDialog> m_progress;
    int m_timeout = 60000;
    int m_deadline = 30 * 60 * 1000;
    // Why the last download failed, for the user.
    QString m_failure;
};

#endif // MXUPDATEACTION_H
