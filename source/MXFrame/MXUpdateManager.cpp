/*
 * Runs one update check at a time, from finding the machine's architecture to offering the fitting
 * package. onCreate() prepares the address, and CreateThread() makes a private folder and starts a
 * worker that fetches the product list into it. slotResult() then verifies the list's signature,
 * filters the products by package tool and processor, compares versions and hands what is newer to
 * MXUpdateAction. The folder holds both the list and the downloaded package, so it must last until
 * endCheck(), which removes it and announces the end of the check.
 */
#include "MXUpdateManager.h"

#include "MXMessageBox.h"
#include "MXGlobalManager.h"
#include "MXUpdateAction.h"
#include "MXUpdateConfig.h"
#include "MXUpdateRunner.h"
#include "MXUpdateSignature.h"
#include "MXUpdateSystem.h"
#include "MyThread.h"

#include "MXProductVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

// Beyond this many groups a list is not read further.
const int kMaxProducts = 1000;

// qAddPostRoutine() takes a plain function without arguments, so this one forwards to the
// singleton.
void stopOnQuit()
{
    MXUpdateManager::instance()->stopWorker();
}

// A name that stays one plain file in the private folder and never reads
// as an option of the package tool.
bool isSafeFileName(const QString &name)
{
    // The first character must be a letter or digit and no slash is allowed:
    // "mirvex_1.0.amd64.deb" passes, while "-i.deb" and "../a.deb" do not. The length is at most 1
    // + 254 = 255 characters.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,254}$"));
    return pattern.match(name).hasMatch();
}

// Names of the private folders: the process id tells a folder whose check
// was killed from one in use.
const char kFolderPrefix[] = "mirvex-update-";

// The tags a package's file name carries for each processor.
QStringList architectureTags(MXUpdateManager::Architecture architecture)
{
    // The tags are searched as substrings, so ".arm" also covers ".arm64" and ".amd" covers
    // ".amd64". An unknown processor has no tags, and then no product fits.
    switch (architecture) {
    case MXUpdateManager::Mips64:
        return {QStringLiteral(".mips64")};
    case MXUpdateManager::Aarch64:
        return {QStringLiteral(".arm"), QStringLiteral(".aarch64")};
    case MXUpdateManager::X86_64:
        return {QStringLiteral(".amd"), QStringLiteral(".x86_64")};
    default:
        return {};
    }
}

QString architectureName(MXUpdateManager::Architecture architecture)
{
    switch (architecture) {
    case MXUpdateManager::Mips64:
        return QStringLiteral("mips64");
    case MXUpdateManager::Aarch64:
        return QStringLiteral("aarch64");
    case MXUpdateManager::X86_64:
        return QStringLiteral("x86_64");
    default:
        return QSysInfo::currentCpuArchitecture();
    }
}

bool isSha256(const QString &hex)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return pattern.match(hex).hasMatch();
}

} // namespace

MXUpdateManager *MXUpdateManager::instance()
{
    // Lives to the process's end; its worker is joined before the
    // application goes.
    static MXUpdateManager *manager = nullptr;
    if (!manager) {
        manager = new MXUpdateManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, manager, &MXUpdateManager::stopWorker);
        // Post routines run when the application object is destroyed, which also covers an exit
        // without aboutToQuit. After a normal quit stopWorker() is therefore called twice.
        qAddPostRoutine(stopOnQuit);
    }
    return manager;
}

MXUpdateManager::MXUpdateManager()
    : m_runner(std::make_shared<MXUpdateRunner>())
    , m_runningVersion(QString::fromLatin1(MIRVEX_PRODUCT_VERSION).section(QLatin1Char('_'), 0, 0))
{
}

MXUpdateManager::~MXUpdateManager()
{
    stopWorker();
}

QString MXUpdateManager::configPath() const
{
    return m_configPath.isEmpty() ? MXUpdateConfig::defaultPath() : m_configPath;
}

QString MXUpdateManager::publicKeyPath() const
{
    return m_keyPath.isEmpty() ? MXGlobalManager::instance()->programPath() + QStringLiteral("/config/update-key.pem")
                               : m_keyPath;
}

void MXUpdateManager::setRunner(std::shared_ptr<MXUpdateRunner> runner)
{
    // A null runner is replaced by a default one, because the checks here use m_runner without
    // testing it.
    m_runner = runner ? runner : std::make_shared<MXUpdateRunner>();
}

bool MXUpdateManager::isBusy() const
{
    // The worker has already ended while slotResult() shows its dialogs and installs, so
    // m_evaluating keeps the check busy during that time.
    return m_evaluating || (m_worker && !m_worker->isFinished());
}

void MXUpdateManager::stopWorker()
{
    if (!m_worker)
        return;
    // The thread is asked to end first and then joined; the caller blocks until it has finished.
    m_worker->closeThread();
    m_worker->wait();
}

void MXUpdateManager::onCreate(QWidget *parent, bool interactive)
{
    if (isBusy()) {
        MXMessageBox::information(
            parent, tr("提示"), tr("正在检查更新中，请勿重复操作...."), MXMessageBox::Ok, MXMessageBox::Information);
        return;
    }
    // Set only after the busy test, so a second call cannot change the parent or the interactive
    // flag of a running check.
    m_parent = parent;
    m_interactive = interactive;
    CheckSystemArch();
    SetUrl(QString());
    if (m_url.isEmpty()) {
        // Nothing configured: the check ends before any request.
        LG(QStringLiteral("onCreate: no update server configured"));
        notify(tr("未设置更新服务器地址，无法检查更新。"));
        emit checkFinished();
        return;
    }
    // The only failure CreateThread() reports is the missing folder, in which case no worker was
    // started and slotResult() will not come; the check has to be ended here.
    if (!CreateThread()) {
        notify(tr("检查更新失败：无法创建临时文件夹。"));
        endCheck();
    }
}

void MXUpdateManager::CheckSystemArch()
{
    QString machine = m_runner->uname(QStringLiteral("-m")).toLower();
    if (machine.isEmpty())
        machine = QSysInfo::currentCpuArchitecture().toLower();
    LG(QStringLiteral("machine: %1").arg(machine));
    m_machine = machine;
    // Both spellings are tested because uname and QSysInfo name the same processor differently:
    // "aarch64" from the one is "arm64" from the other.
    if (machine.contains(QLatin1String("aarch64")) || machine.contains(QLatin1String("arm64")))
        m_architecture = Aarch64;
    else if (machine.contains(QLatin1String("mips64")))
        m_architecture = Mips64;
    else if (machine.contains(QLatin1String("x86_64")) || machine.contains(QLatin1String("amd64")))
        m_architecture = X86_64;
    else
        m_architecture = Unknown;
}

void MXUpdateManager::SetUrl(const QString &url)
{
    m_url = MXUpdateConfig(configPath()).baseUrl(url);
}

void MXUpdateManager::slotResultGetUrl(QString strResultUrl)
{
    // m_url is also the base address InitAction() passes on, so the package is downloaded from the
    // address the worker reported.
    m_url = strResultUrl;
}

bool MXUpdateManager::CreateThread()
{
    LG(QStringLiteral("Start Qproductmanage::CreateThread......."));
    const QString root = m_tempRoot.isEmpty() ? QDir::tempPath() : m_tempRoot;
    removeAbandonedFolders(root);
    // mkdtemp: a new folder only the user can enter.
    m_folder.reset(new QTemporaryDir(
        QStringLiteral("%1/%2%3-XXXXXX").arg(root, QLatin1String(kFolderPrefix)).arg(QCoreApplication::applicationPid())));
    // QTemporaryDir does not throw when it cannot create the folder; isValid() is the only sign of
    // it.
    if (!m_folder->isValid()) {
        LG(QStringLiteral("CreateThread: no private folder in %1").arg(root));
        return false;
    }
    // Destroying a QThread that still runs is fatal, so this relies on onCreate() having turned
    // the call away while the previous worker was busy.
    delete m_worker;
    m_worker = new MyThread;
    MXUpdateConfig config(configPath());
    m_worker->setConfigPath(configPath());
    m_worker->setListPrefix(config.editionPrefix());
    m_worker->setTimeout(m_timeout);
    // All connections are made before the thread starts and before the two signals below are
    // emitted, since a signal without a connected slot is simply lost.
    connect(m_worker, &MyThread::emitResultsignal, this, &MXUpdateManager::slotResult);
    connect(m_worker, &MyThread::emitResultUrl, this, &MXUpdateManager::slotResultGetUrl);
    connect(this, &MXUpdateManager::emitContinue, m_worker, &MyThread::slotFuncContinue);
    connect(this, &MXUpdateManager::emitSaveTOsignal, m_worker, &MyThread::slotFunc);
    connect(this, &MXUpdateManager::emitCheckUrl, m_worker, &MyThread::slotFuncCheckUrl);
    m_worker->start();
    emit emitCheckUrl();
    emit emitSaveTOsignal({m_url, m_folder->path()});
    return true;
}

void MXUpdateManager::slotResult(bool fetched)
{
    LG(QStringLiteral("Qproductmanage::slotResult......."));
    // Set before the wait, so that isBusy() has no gap between the worker's end and endCheck().
    m_evaluating = true;
    // Once the thread is joined, it no longer writes to the files or the failure text read below.
    if (m_worker)
        m_worker->wait();
    const QString folder = m_folder ? m_folder->path() : QString();
    bool result = false;
    if (!fetched || folder.isEmpty()) {
        const QString why = m_worker ? m_worker->failureText() : QString();
        // Only a failure on the way is the network's.
        notify(why.isEmpty() ? tr("检查更新失败，请检查网络连接是否可用") : tr("检查更新失败：%1。").arg(why));
    } else if (!verifyList(folder)) {
        LG(QStringLiteral("slotResult: the product list's signature does not verify"));
        notifyFailure(tr("更新信息校验失败，未进行更新。"));
    } else if (!ParseParams(folder)) {
        notify(noProductReason());
    } else {
        result = true;
        IninProduct();
    }
    LG(QStringLiteral("slotResult ........end ...."));
    emit emitContinue(result);
    endCheck();
}

bool MXUpdateManager::verifyList(const QString &folder) const
{
    // The signature covers the exact bytes of the list, so both files are read raw. A missing or
    // unreadable file counts like a wrong signature. This has to come before ParseParams(), which
    // acts on the list's contents.
    QFile list(QDir(folder).filePath(MyThread::listFileName()));
    QFile signature(QDir(folder).filePath(MyThread::signatureFileName()));
    if (!list.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly))
        return false;
    return MXUpdateSignature::verify(list.readAll(), signature.readAll(), publicKeyPath());
}

bool MXUpdateManager::ParseParams(const QString &folder)
{
    LG(QStringLiteral("Qproductmanage::ParseParams begin... %1").arg(folder));
    m_products.clear();
    m_suiteProducts = 0;
    const QStringList tags = architectureTags(m_architecture);
    const int tool = m_runner->packageTool();
    QSettings list(QDir(folder).filePath(MyThread::listFileName()), QSettings::IniFormat);
    // Groups are numbered from 1 without gaps: the first one lacking a name, version or file name
    // ends the list, so with Product_1, Product_2 and Product_4 the last is not read. A group with
    // a bad file name, digest or size is only skipped.
    for (int n = 1; n <= kMaxProducts; ++n) {
        const QString group = QStringLiteral("Product_%1/").arg(n);
        QProductName product;
        product.name = list.value(group + QStringLiteral("name")).toString();
        if (product.name.isEmpty())
            break;
        product.version = list.value(group + QStringLiteral("version")).toString();
        product.fileName = list.value(group + QStringLiteral("filename")).toString();
        if (product.version.isEmpty() || product.fileName.isEmpty())
            break;
        // Lower case is what VerifyFile() compares against.
        product.sha256 = list.value(group + QStringLiteral("sha256")).toString().toLower();
        bool sized = false;
        // A missing or non-numeric size leaves sized false and the product is skipped; the
        // download limit and the length check depend on this number.
        product.size = list.value(group + QStringLiteral("size")).toLongLong(&sized);
        if (!isSafeFileName(product.fileName) || !isSha256(product.sha256) || !sized || product.size <= 0) {
            LG(QStringLiteral("ParseParams: product %1 skipped (file name, sha256 or size)").arg(n));
            continue;
        }
        // Counted before the fit test, so that noProductReason() can tell a list without the suite
        // from one that has no package for this machine.
        if (product.name == QLatin1String("Mirvex"))
            ++m_suiteProducts;
        const QString file = product.fileName.toLower();
        // Without a package tool nothing fits. On an x86_64 machine with dpkg,
        // "mirvex_1.0.amd64.deb" has the right kind and contains ".amd", so it is kept; on aarch64
        // no tag matches and it is dropped.
        bool fits = tool != CmdOther && packageKind(file) == tool;
        bool tagged = false;
        for (const QString &tag : tags)
            tagged = tagged || file.contains(tag);
        if (fits && tagged)
            m_products << product;
    }
    LG(QStringLiteral("Qproductmanage::ParseParams end... %1").arg(m_products.size()));
    return !m_products.isEmpty();
}

void MXUpdateManager::IninProduct()
{
    CheckSystemInfo();
    UpdateFileAll();
}

void MXUpdateManager::CheckSystemInfo()
{
    LG(QStringLiteral("CheckSystemInfo begin........."));
    QList<QProductName> offered;
    // Each product is a copy; its flags take effect only because the copy is put into `offered`,
    // which replaces m_products at the end.
    for (QProductName product : qAsConst(m_products)) {
        if (product.name != QLatin1String("Mirvex"))
            continue;
        QString package;
        const QString installed = FindInstallFile(product.name, package, packageKind(product.fileName), *m_runner);
        LG(QStringLiteral("%1 offered %2 installed %3").arg(product.name, product.version, installed));
        // Never older than the running program: with no installed version
        // known (a replayed old list, a tool that does not answer) the
        // running one is the floor.
        const bool newerThanRunning = m_runningVersion.isEmpty() || CheckVersion(m_runningVersion, product.version);
        if (installed.isEmpty()) {
            // With 3.2 running and no installed package found, an offered 3.1 leaves the flag
            // false, while an offered 3.3 sets it.
            product.notInstalled = newerThanRunning;
        } else if (CheckVersion(installed, product.version) && newerThanRunning) {
            product.needsUpdate = true;
            product.packageName = package;
        }
        // Products that need nothing are kept as well, so that UpdateFileAll() can report that the
        // program is up to date.
        offered << product;
    }
    m_products = offered;
}

void MXUpdateManager::UpdateFileAll()
{
    LG(QStringLiteral("UpdateFileAll beigin..."));
    // Reached when packages fitted this machine but none of them was the suite itself.
    if (m_products.isEmpty()) {
        notify(tr("没检测到需要更新的文件!"));
        return;
    }
    for (const QProductName &product : qAsConst(m_products)) {
        if (!product.notInstalled && !product.needsUpdate) {
            notify(tr("当前软件已经是最新版本!"));
            continue;
        }
        // A new action for each product; its destructor removes the loader and progress window
        // before the next one begins. UpdateFile() shows its own questions and failures, whether
        // or not the check is interactive.
        MXUpdateAction action;
        InitAction(m_url, product, &action);
        action.UpdateFile(false, m_parent);
    }
    LG(QStringLiteral("UpdateFileAll end..."));
}

void MXUpdateManager::InitAction(const QString &url, const QProductName &product, MXUpdateAction *action)
{
    action->SetName(product.name);
    action->SetUrl(url);
    action->setProduct(product);
    action->setFolder(m_folder ? m_folder->path() : QString());
    action->setRunner(m_runner);
    action->setTransferTimeout(m_stallTimeout);
    action->setDownloadDeadline(m_downloadDeadline);
}

QString MXUpdateManager::noProductReason() const
{
    // The reasons are tested from general to specific: no usable suite entry in the list, no
    // package tool on this machine, and last no package for this processor and tool.
    if (m_suiteProducts == 0)
        return tr("检查更新失败：更新服务器的产品列表中没有可用的产品。");
    QString kind;
    switch (m_runner->packageTool()) {
    case CmdDeb:
        kind = QStringLiteral("deb");
        break;
    case CmdRpm:
        kind = QStringLiteral("rpm");
        break;
    default:
        return tr("无法自动更新：本机没有 dpkg 或 rpm 软件包工具。");
    }
    // For an unknown processor the message shows the machine name as it was detected.
    const QString machine = m_architecture == Unknown ? m_machine : architectureName(m_architecture);
    return tr("更新服务器上没有适合本机（%1，%2 软件包）的安装包。").arg(machine, kind);
}

void MXUpdateManager::removeAbandonedFolders(const QString &root) const
{
    const QDir dir(root);
    const QStringList folders = dir.entryList({QLatin1String(kFolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        bool ok = false;
        // Takes the digits between the prefix and the next dash: "mirvex-update-4242-a1B2c3" gives
        // 4242. A name without a number there fails the conversion and is left alone.
        const qint64 pid = name.mid(int(qstrlen(kFolderPrefix))).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        const QFileInfo info(dir.filePath(name));
        // Ours only, and only when its process is gone.
        if (!ok || pid <= 0 || info.isSymLink() || info.ownerId() != uint(geteuid()))
            continue;
        // Signal 0 sends nothing and only tests whether the process exists. Any error but ESRCH,
        // such as EPERM for another user's process, means it may still be there, so the folder
        // stays. A process id that has been reused also keeps it.
        if (pid == QCoreApplication::applicationPid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        LG(QStringLiteral("removing the abandoned update folder %1").arg(name));
        QDir(info.filePath()).removeRecursively();
    }
}

void MXUpdateManager::notify(const QString &text) const
{
    // A check the user did not ask for stays silent; its outcome is then seen only in the log and
    // in checkFinished().
    if (m_interactive)
        MXMessageBox::information(m_parent, tr("提示"), text, MXMessageBox::Ok, MXMessageBox::Information);
}

void MXUpdateManager::notifyFailure(const QString &text) const
{
    if (m_interactive)
        MXMessageBox::information(
            m_parent, tr("错误"), text, MXMessageBox::Ok, MXMessageBox::Error);
}

void MXUpdateManager::endCheck()
{
    // Destroying the QTemporaryDir deletes the folder with the list and any downloaded package.
    // Folder and busy flag are cleared before the signal, so a listener finds the check's state
    // already reset.
    m_folder.reset();
    m_evaluating = false;
    emit checkFinished();
}
