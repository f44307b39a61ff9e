/*
 * Takes one offered package from the user's consent to a finished installation, each step leaving
 * its result for the next: the download sets m_localPath, the digest check reads that file, and
 * the install step derives the package tool's command from it. UpdateFile() runs the steps in that
 * order and stops at the first refusal or failure. The product, address, folder and runner have to
 * be set beforehand. DownLoadFile() waits for the transfer to end while progress signals drive a
 * dialog. After the tool has run, ContinueCmd() looks up the installed version to decide on
 * success.
 */
#include "MXUpdateAction.h"

#include "MXDialog.h"
#include "MXHttpLoadFile.h"
#include "MXMessageBox.h"
#include "MXPassWordDlg.h"
#include "MXScale.h"
#include "MXUpdateRunner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QWidget>

namespace {

// Installing may wait for the user's password in pkexec's own dialog.
const int kInstallTimeout = 10 * 60 * 1000;

} // namespace

MXUpdateAction::MXUpdateAction(QObject *parent)
    : QObject(parent)
{
}

MXUpdateAction::~MXUpdateAction()
{
    delete m_loader;
    // A QPointer: when the parent window has already destroyed the progress window this is null
    // and the delete does nothing.
    delete m_progressWindow;
}

bool MXUpdateAction::UpdateFile(bool noPassword, QWidget *parent)
{
    m_parent = parent;
    if (MXMessageBox::information(parent, tr("提示"), tr("发现新版本，是否下载并安装新版本？"),
            MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Information)
        != MXMessageBox::Yes)
        return false;
    if (!DownLoadFile(parent)) {
        // m_loader is still null when DownLoadFile() gave up before creating one, hence the test
        // before asking it for the reason.
        if (m_loader && m_loader->failure() == MXHttpLoadFile::Cancelled)
            report(tr("已取消下载，未进行更新。"));
        else
            report(m_failure.isEmpty() ? tr("下载更新失败，未进行更新。")
                                       : tr("下载更新失败（%1），未进行更新。").arg(m_failure));
        return false;
    }
    if (!VerifyFile()) {
        report(tr("下载更新失败（安装包与签名的产品列表不符），未进行更新。"));
        return false;
    }
    if (!UnZipFile()) {
        report(tr("解压文件失败，请重新尝试"));
        return false;
    }
    // Only now, with a newer package that verified in hand, is the user
    // asked to let the reader go.
    if (MXMessageBox::information(m_parent, tr("提示"),
            tr("更新需要关闭阅读器，当前如有打开的插件请手动关闭，更新成功后，阅读器会自动重启。"),
            MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Information)
        != MXMessageBox::Yes)
        return false;
    if (!InstallFile(noPassword)) {
        report(tr("更新安装失败。"));
        return false;
    }
    return true;
}

bool MXUpdateAction::DownLoadFile(QWidget *parent)
{
    if (m_folder.isEmpty() || !m_runner)
        return false;
    m_failure.clear();
    // m_progress is null on the first download and again after the parent window took the dialog
    // down with it; otherwise the existing window is used again.
    if (!m_progress) {
        delete m_progressWindow;
        auto *window = new MXDialog(parent);
        window->setObjectName(QStringLiteral("updateProgressWindow"));
        window->setWindowTitle(tr("更新"));
        window->setWindowModality(Qt::WindowModal);
        m_progress = new QProgressDialog(
            tr("正在下载") + m_product.fileName + QStringLiteral("..."), tr("取消"), 0, 100, window);
        // A part of the window, not a window of its own.
        m_progress->setWindowFlags(Qt::Widget);
        m_progress->setObjectName(QStringLiteral("updateProgress"));
        m_progress->setMinimumDuration(1);
        // Without these two the dialog would close and reset itself on reaching 100, before the
        // loader has reported its end.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        window->setCentralWidget(m_progress);
        window->setFixedSize(window->sizeHint().expandedTo(QSize(MXUtil_scalePixel(420), 0)));
        m_progressWindow = window;
    }
    m_progress->setValue(0);
    m_progress->show();
    m_progressWindow->show();
    const QString address = m_url + m_product.fileName;
    LG(QStringLiteral("DownLoadFile %1").arg(address));
    // A loader from an earlier call goes first, and its signal connections go with it.
    delete m_loader;
    m_loader = new MXHttpLoadFile(address, m_product.fileName, m_folder);
    // The signed list's size is the package's: not a byte more is taken.
    m_loader->setMaximumSize(m_product.size);
    m_loader->setTransferTimeout(m_timeout);
    connect(m_loader, &MXHttpLoadFile::downloadProgress, this, &MXUpdateAction::downloadProgress);
    // The lambda holds a QPointer, not the member, so a cancel can only reach the loader of this
    // download.
    const QPointer<MXHttpLoadFile> loader = m_loader;
    auto cancel = [loader]() {
        if (loader)
            loader->cancel();
    };
    const QMetaObject::Connection cancelled = connect(m_progress, &QProgressDialog::canceled, m_loader, cancel);
    // The window's own close mark cancels as the button does.
    const QMetaObject::Connection closed =
        connect(static_cast<QDialog *>(m_progressWindow.data()), &QDialog::rejected, m_loader, cancel);
    m_loader->DownLoadFile();
    // The transfer ends itself when nothing arrives for the time-out, at
    // the deadline (a server that trickles) or when the user cancels.
    const bool loaded = m_loader->waitForFinished(m_deadline);
    // The window outlives this call, so both cancel routes are cut once the transfer has ended; a
    // later close no longer reaches the finished loader.
    disconnect(cancelled);
    disconnect(closed);
    if (!loaded)
        m_failure = m_loader->failureText();
    m_localPath = loaded ? m_loader->filePath() : QString();
    if (m_progressWindow)
        m_progressWindow->hide();
    return loaded;
}

bool MXUpdateAction::VerifyFile() const
{
    // An empty path, an unreadable file or one longer than the listed size fails before any
    // hashing. A shorter file passes this test and is left to the digest.
    QFile file(m_localPath);
    if (m_localPath.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > m_product.size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    // toHex() writes lower-case digits and the comparison is exact, so the listed digest must be
    // lower case too; MXUpdateManager::ParseParams() converts it.
    const bool good = hash.result().toHex() == m_product.sha256.toLatin1();
    if (!good)
        LG(QStringLiteral("VerifyFile: %1 does not match its listed digest").arg(m_product.fileName));
    return good;
}

bool MXUpdateAction::UnZipFile() const
{
    // Packages are installed as downloaded; archives are not unpacked.
    return !m_localPath.contains(QLatin1String(".zip"));
}

void MXUpdateAction::downloadProgress(qint64 received, qint64 total)
{
    // A total below 1 means the length is unknown and the bar rests at 1. Otherwise it shows the
    // percentage: 30 of 120 bytes give 30 * 100 / 120 = 25.
    if (m_progress)
        m_progress->setValue(total < 1 ? 1 : int(received * 100 / total));
}

QStringList MXUpdateAction::installCommand(const QString &localPath)
{
    // An absolute path never reads as an option.
    const QString path = QDir(localPath).absolutePath();
    switch (packageKind(localPath)) {
    case CmdRpm:
        return {QStringLiteral("rpm"), QStringLiteral("-Uvh"), path};
    case CmdDeb:
        return {QStringLiteral("dpkg"), QStringLiteral("-i"), path};
    default:
        return {};
    }
}

bool MXUpdateAction::InstallFile(bool noPassword)
{
    LG(QStringLiteral("InstallFile..begin... %1").arg(m_localPath));
    // A file that is neither rpm nor deb gives an empty list and ends here, before any program is
    // started.
    QStringList command = installCommand(m_localPath);
    if (command.isEmpty())
        return false;
    MXUpdateRunner &runner = *m_runner;
    MXUpdateRunner::Result result;
    // As root the list is split into program and arguments; the other two branches keep it whole,
    // because pkexec and sudo take the tool's name as their first argument.
    if (runner.isRoot()) {
        const QString program = command.takeFirst();
        result = runner.run(program, command, QByteArray(), kInstallTimeout);
    } else if (runner.hasProgram(QStringLiteral("pkexec"))) {
        result = runner.run(QStringLiteral("pkexec"), command, QByteArray(), kInstallTimeout);
    } else {
        // With -n sudo fails at once where it would have to prompt, so this attempt cannot hang
        // waiting for a password. Any failure of it, the package tool's own included, leads to the
        // password attempt unless noPassword is set.
        result = runner.run(QStringLiteral("sudo"), QStringList{QStringLiteral("-n")} + command, QByteArray(), kInstallTimeout);
        if (!result.succeeded() && !noPassword) {
            QString password = askPassword();
            if (password.isEmpty())
                return false;
            // With -S sudo reads the password from standard input up to the line end, so the
            // newline is part of what it needs. The -k option makes it ignore cached credentials.
            QByteArray input = password.toUtf8() + '\n';
            password.fill(QLatin1Char(' '));
            result = runner.run(QStringLiteral("sudo"),
                QStringList{QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("-p"), QString()} + command, input,
                kInstallTimeout);
            input.fill(' ');
        }
    }
    if (!result.succeeded()) {
        LG(QStringLiteral("InstallFile: the package tool failed (%1)").arg(result.exitCode));
        return false;
    }
    return ContinueCmd(packageKind(m_localPath));
}

bool MXUpdateAction::ContinueCmd(CmdFlag kind)
{
    QString package;
    // Asks the package system again rather than relying on the tool's exit code. CheckVersion(a,
    // b) tells whether b is newer than a, so an installed version equal to or above the offer
    // passes, and an unknown one fails.
    const QString version = FindInstallFile(m_product.name, package, kind, *m_runner);
    LG(QStringLiteral("strVersion...........== %1 offered %2").arg(version, m_product.version));
    return !version.isEmpty() && !CheckVersion(version, m_product.version);
}

QString MXUpdateAction::askPassword()
{
    MXPassWordDlg dialog(m_parent);
    dialog.setCommand(installCommand(m_localPath).join(QLatin1Char(' ')));
    // A cancelled dialog and an empty password look the same to InstallFile(), which gives up on
    // either.
    if (dialog.doModel() != QDialog::Accepted)
        return QString();
    return dialog.takePassword();
}

void MXUpdateAction::report(const QString &text) const
{
    MXMessageBox::information(m_parent, tr("提示"), text, MXMessageBox::Ok, MXMessageBox::Information);
}
