#ifndef MXUPDATEMANAGER_H
#define MXUPDATEMANAGER_H

#include "MXFrame_global.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class MXUpdateAction;
class MXUpdateRunner;
class MyThread;
class QTemporaryDir;
class QWidget;

// One product of the product list that fits this machine.
struct QProductName
{
    QString name;
    QString fileName; // the package's file name on the server
    QString packageName; // the installed package's name
    QString version; // offered
    QString sha256; // lower-case hex
    qint64 size = 0;
    bool needsUpdate = false;
    bool notInstalled = false;
};

// The online update, one check at a time for the whole process.  A check
// finds the machine's kind, the server address ("Config.ini" in the
// program folder), fetches the product list and its signature on a worker
// thread into a private folder, verifies the list with the update key, and
// for a newer package of the suite asks the user and hands it to an
// MXUpdateAction.  A silent check shows a box only for that question; an
// interactive one also tells why nothing was installed.  The private
// folder goes when the check ends.
class MXFRAME_EXPORT MXUpdateManager : public QObject
{
    Q_OBJECT
public:
    enum Architecture { Mips64 = 0, Aarch64 = 1, X86_64 = 2, Unknown = -1 };

    static MXUpdateManager *instance();

    // Starts a check; refused with a notice while one runs.
    void onCreate(QWidget *parent, bool interactive);
    // The base address: `url`, or the configured edition's address when
    // "enable" is 0 or absent.
    void SetUrl(const QString &url);
    QString url() const { return m_url; }

    // Reads the product list in the folder: products of complete groups
    // ("name", "version", "filename", "sha256", "size") from "Product_1"
    // on whose package fits this machine (its processor, and the kind of
    // package its package tool installs) and whose file name is safe.
    bool ParseParams(const QString &folder);
    QList<QProductName> products() const { return m_products; }
    // The machine's processor from uname -m, or else from what the program
    // was built for (onCreate does it).
    void CheckSystemArch();
    Architecture architecture() const { return m_architecture; }
    // The version of the running program: no older version is ever
    // installed, and when the package tool knows of no installed version
    // it is the one offers are compared with.
    void setRunningVersion(const QString &version) { m_runningVersion = version; }
    QString runningVersion() const { return m_runningVersion; }

    // A check is running or being evaluated.
    bool isBusy() const;
    // Stops a running worker and waits for it.
    void stopWorker();

    // What a check uses; defaults: the program folder's "Config.ini" and
    // "config/update-key.pem", the system runner, 60 s for fetching the
    // list, 30 minutes for the package's whole download, the system's
    // temporary folder.
    void setConfigPath(const QString &path) { m_configPath = path; }
    QString configPath() const;
    void setPublicKeyPath(const QString &path) { m_keyPath = path; }
    QString publicKeyPath() const;
    void setRunner(std::shared_ptr<MXUpdateRunner> runner);
    MXUpdateRunner &runner() const { return *m_runner; }
    void setTimeout(int msecs) { m_timeout = msecs; }
    int timeout() const { return m_timeout; }
    void setDownloadDeadline(int msecs) { m_downloadDeadline = msecs; }
    // How long the package's download may go without a byte (60 s).
    void setStallTimeout(int msecs) { m_stallTimeout = msecs; }
    void setTemporaryRoot(const QString &folder) { m_tempRoot = folder; }

signals:
    void emitContinue(bool);
    void emitSaveTOsignal(QList<QString>);
    void emitCheckUrl();
    // A check has ended (after its last box), whatever its outcome.
    void checkFinished();

private slots:
    void slotResult(bool fetched);
    void slotResultGetUrl(QString strResultUrl);

private:
    MXUpdateManager();
    ~MXUpdateManager() override;

    bool CreateThread();
    bool verifyList(const QString &folder) const;
    void IninProduct();
    void CheckSystemInfo();
    void UpdateFileAll();
    void InitAction(const QString &url, const QProductName &product, MXUpdateAction *action);
    void notify(const QString &text) const;
    // The same for a check refused on the way: a failure box, titled
    // "错误" under the error picture.
    void notifyFailure(const QString &text) const;
    void endCheck();
    // Removes private folders that checks of processes now gone left
    // behind (killed before they could clean up).
    void removeAbandonedFolders(const QString &root) const;
    // Why the list held nothing to take, for the user.
    QString noProductReason() const;

    QList<QProductName> m_products;
    Architecture m_architecture = Unknown;
    MyThread *m_worker = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<MXUpdateRunner> m_runner;
    QString m_url;
    QString m_configPath;
    QString m_keyPath;
    QString m_tempRoot;
    QPointer<QWidget> m_parent;
    QString m_runningVersion;
    QString m_machine; // as the system names it
    int m_timeout = 60000;
    int m_downloadDeadline = 30 * 60 * 1000;
    int m_stallTimeout = 60000;
    // Of the last list: products of the suite seen at all, and fitting
    // ones.
    int m_suiteProducts = 0;
    bool m_interactive = true;
    bool m_evaluating = false;
};

#endif // MXUPDATEMANAGER_H
