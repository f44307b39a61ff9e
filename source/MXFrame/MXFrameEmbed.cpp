// The embedding calls that act on the frame itself: opening and saving by
// the host, file facts, the host's switches, the user name, the log server
// and the find dialog.

#include "MXFrame.h"

#include "MXApplicationBar.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFindDialog.h"
#include "MXFrameApplicationBar.h"
#include "MXFrameEmbed_p.h"
#include "MXGlobalManager.h"
#include "MXHttpFile.h"
#include "MXNavigationBar.h"
#include "MXPrintSet.h"
#include "MXRibbonBar.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonSystemMenu.h"
#include "MXSetting.h"
#include "MXTitleBar.h"
#include "MXUserFile.h"
#include "MXUserInfoManager.h"
#include "MXWebAddress.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using MXEmbed::forward;
using MXEmbed::line;
using MXEmbed::run;
using W = MXFixedChildFrame;

namespace {

// A narrow literal that is decoded with QString::fromUtf8, so this source has to stay encoded in
// UTF-8.
const char kDocumentFilter[] = "版式文档(*.ofd *.pdf)";

// The log server a plug-in frame was given, for the process: never stored.
QString &memoryLogServer()
{
    // One string shared by all frames of the process. Callers get a reference, which is how
    // setLogSrvURL assigns it and uploadEventLog empties it.
    static QString address;
    return address;
}

QString logServerKey()
{
    return QStringLiteral("Mirvex/LogSrvURL");
}

// A log full of local paths goes only over TLS, or in the clear to this
// machine.
bool acceptableLogServer(const QString &address)
{
    // Strict parsing rejects a malformed address instead of repairing it, so what is checked is
    // what was given.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    // No name lookup takes place: QHostAddress only parses literal addresses, so a host name other
    // than localhost counts as not loopback, even if it would resolve to this machine.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// The frame switches a page may set, by their exact names.
bool MXSetting::*frameSwitch(const QString &name)
{
    // Maps a name to a pointer to the matching MXSetting member, which setCompositeEnable writes
    // through. The comparison is case-sensitive and an unknown name gives nullptr, so a new switch
    // needs a row here and, unless it belongs with the seals, a branch in refreshSwitch.
    static const struct {
        const char *name;
        bool MXSetting::*member;
    } switches[] = {
        {"f_open", &MXSetting::f_open}, {"f_import", &MXSetting::f_import},
        {"f_export", &MXSetting::f_export}, {"f_save", &MXSetting::f_save},
        {"f_saveas", &MXSetting::f_saveas}, {"f_print", &MXSetting::f_print},
        {"f_close", &MXSetting::f_close}, {"f_exit", &MXSetting::f_exit},
        {"d_sealsign", &MXSetting::d_sealsign}, {"d_crosssign", &MXSetting::d_crosssign},
        {"d_verifysign", &MXSetting::d_verifysign}, {"d_deletesign", &MXSetting::d_deletesign},
    };
    for (const auto &entry : switches) {
        if (name == QLatin1String(entry.name))
            return entry.member;
    }
    return nullptr;
}

// Brings the controls one switch governs up to date in window.
void refreshSwitch(W *window, const QString &name, bool enabled)
{
    MXRibbonBar *bar = window->ribbonBar();
    // A ribbon without a system menu or quick-access bar of its own keeps
    // those entries among its other controls.
    const auto toggle = [&](const char *control, QObject *parent, bool state) {
        // With no ribbon the call does nothing; with one, a missing parent falls back to the
        // ribbon itself.
        if (bar)
            window->updateToolEnabled(QString::fromLatin1(control), state, parent ? parent : bar);
    };
    if (name == QLatin1String("f_open")) {
        toggle("ribbon_start_action_open", bar ? bar->getSystemMenu() : nullptr, enabled);
        toggle("quick_access_open", bar ? bar->getQuickAccessBar() : nullptr, enabled);
    } else if (name == QLatin1String("f_print")) {
        // The document's own print permission still holds.
        const bool state = enabled && MXPrintSet::documentAllowsPrint(window->getDoc());
        toggle("ribbon_start_action_print", bar ? bar->getSystemMenu() : nullptr, state);
        toggle("quick_access_print", bar ? bar->getQuickAccessBar() : nullptr, state);
    } else if (name == QLatin1String("f_close")) {
        toggle("ribbon_start_action_close", bar ? bar->getSystemMenu() : nullptr, enabled);
    } else if (name == QLatin1String("f_exit")) {
        toggle("ribbon_start_action_exit", bar ? bar->getSystemMenu() : nullptr, enabled);
    } else if (name == QLatin1String("f_import") || name == QLatin1String("f_export")) {
        // From here on the calls do not carry the enabled value; it is found in the settings,
        // which is why setCompositeEnable stores it before calling.
        window->updateRibbons(MXFixedChildFrame::RibbonPerms);
    } else if (name == QLatin1String("f_save") || name == QLatin1String("f_saveas")) {
        window->updateRibbons(MXFixedChildFrame::RibbonSave);
    } else {
        // The names frameSwitch knows that are left over are the four d_ switches for seals and
        // signatures.
        window->updateRibbons(MXFixedChildFrame::RibbonSeals);
    }
}

} // namespace

// --- Opening and saving -------------------------------------------------------------

bool MXFrame::WebOpenUrlFile(QString url)
{
    MXEmbed::log(line("MXFrame::WebOpenUrlFile", MXDoc_addressForLog(url)));
    return openCloudFile(url);
}

bool MXFrame::WebOpenLocalFile(QString fileName)
{
    MXEmbed::log(line("MXFrame::WebOpenLocalFile", fileName));
    return openFile(fileName);
}

// Opens the first address and, once that has worked, gives the second to the active window as its
// save address. The order matters, because before the opening the active window would be another
// document's.
bool MXFrame::opencloudFileBySaveUrl(QString strOpenURL, QString strSaveURL)
{
    MXEmbed::log(line("MXFrame::opencloudFileBySaveUrl", MXDoc_addressForLog(strOpenURL),
        MXDoc_addressForLog(strSaveURL)));
    if (!openFile(strOpenURL))
        return false;
    if (W *window = activeMdiChild())
        window->setSaveUrl(strSaveURL);
    return true;
}

// Only asks for a path, starting in the last used folder, and returns it to the host; opening the
// file takes a separate call such as WebOpenLocalFile.
QString MXFrame::WebOpenLocalDialog()
{
    const QString path = getOpenFileName(this, "打开文件", MXGlobalManager::instance()->lastFileDialogPath(),
        QString::fromUtf8(kDocumentFilter), nullptr);
    MXEmbed::log(line("MXFrame::WebOpenLocalDialog", path));
    return path;
}

QString MXFrame::WebSaveLocalDialog()
{
    const QString path = getSaveFileName(this, "保存文件", MXGlobalManager::instance()->lastFileDialogPath(),
        QString::fromUtf8(kDocumentFilter), nullptr);
    MXEmbed::log(line("MXFrame::WebSaveLocalDialog", path));
    return path;
}

// Starts a transfer and returns without waiting for it, so true means started, not finished.
bool MXFrame::WebDownLoadFile(QString url, QString fileName)
{
    MXEmbed::log(line("MXFrame::WebDownLoadFile", MXDoc_addressForLog(url), fileName));
    auto *transfer = new MXHttpFile();
    // The transfer has no parent and must outlive this call, so it frees itself on whichever
    // ending signal comes. deleteLater is used because the object is still emitting at that
    // moment.
    connect(transfer, &MXHttpFile::downloadFinished, transfer, &QObject::deleteLater);
    connect(transfer, &MXHttpFile::openURLError, transfer, &QObject::deleteLater);
    if (!transfer->downloadFile(url, fileName)) {
        // A refused start may or may not have said so: the object goes
        // once, whichever way.
        transfer->disconnect(transfer);
        transfer->deleteLater();
        return false;
    }
    return true;
}

bool MXFrame::WebSaveLocal()
{
    MXEmbed::log(line("MXFrame::WebSaveLocal"));
    return saveFileAs();
}

// Saves under the given name and then renews the window's title. A true result needs both the save
// and an active window with a tab in the navigation bar.
bool MXFrame::WebSaveLocalFile(QString fileName)
{
    MXEmbed::log(line("MXFrame::WebSaveLocalFile", fileName));
    if (!saveFile(fileName))
        return false;
    W *window = activeMdiChild();
    MXTitleBar *bar = titleBar();
    if (!window || !bar || !bar->naviBar()->findItem(window))
        return false;
    retitleWindow(window);
    return true;
}

bool MXFrame::WebClose()
{
    MXEmbed::log(line("MXFrame::WebClose"));
    return closeFile();
}

// --- File facts ---------------------------------------------------------------------

QString MXFrame::getFilePath()
{
    return forward(this, line("MXFrame::getFilePath"), QString(), [](W *w) { return w->getFilePath(); });
}

QString MXFrame::WebGetFilePath()
{
    const QString path = getFilePath();
    MXEmbed::log(line("MXFrame::WebGetFilePath", path));
    return path;
}

int MXFrame::isOpen()
{
    MXEmbed::log(line("MXFrame::isOpen"));
    MXTitleBar *bar = titleBar();
    // Counts tabs rather than asking the active window, and gives 1 or 0 instead of a bool.
    return bar && bar->naviBar()->getTabCount() > 0 ? 1 : 0;
}

int MXFrame::DocumentModified()
{
    // A window without a document counts as unmodified, 0; the check also keeps isDocModifyed from
    // being called on null.
    return forward(this, line("MXFrame::DocumentModified"), 0,
        [](W *w) { return w->getDoc() && w->getDoc()->isDocModifyed() ? 1 : 0; });
}

float MXFrame::FileSize()
{
    return forward(this, line("MXFrame::FileSize"), 0.0f, [](W *w) { return w->FileSize(); });
}

bool MXFrame::exportFile(QString dstFileName, int fontTrimflag, int resolution, QString pageDesc, int layerFlag)
{
    return forward(this, line("MXFrame::exportFile", dstFileName, fontTrimflag, resolution, pageDesc, layerFlag),
        false, [=](W *w) { return w->exportFile(dstFileName, fontTrimflag, resolution, pageDesc, layerFlag); });
}

// Converts from file to file through a static call, so no open window or document takes part.
bool MXFrame::OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution)
{
    MXEmbed::log(line("MXFrame::OFD2PDF", srcFile, dstFile, trimFlag, pageInfo, resolution));
    return MXDocManager::OFD2PDF(srcFile, dstFile, trimFlag, pageInfo, resolution);
}

QString MXFrame::getLogFilePath()
{
    // The qualified name is needed: a plain getLogFilePath() would find this method again and
    // recurse without end.
    const QString path = MXMainWindow::getLogFilePath();
    MXEmbed::log(line("MXFrame::getLogFilePath", path));
    return path;
}

QString MXFrame::Version()
{
    const QString version = QStringLiteral("3.0.0.120_20210511");
    MXEmbed::log(line("MXFrame::Version", version));
    return version;
}

// --- Switches -----------------------------------------------------------------------

void MXFrame::setCompositeVisible(const QString &strCompName, bool bVisible)
{
    MXEmbed::log(line("MXFrame::setCompositeVisible", strCompName, bVisible));
    W *window = activeMdiChild();
    if (strCompName == QLatin1String("w_menu") || strCompName == QLatin1String("w_tool")) {
        // The bar's ribbon toggle keeps the switch and shows or hides the
        // active window's ribbon; disabled while the host holds it off.
        if (auto *bar = qobject_cast<MXFrameApplicationBar *>(applicationBar())) {
            // Enabling goes first, since the second call picks the toggle's picture from the
            // enabled state. Hiding a shown ribbon goes from up.png through up_d.png to
            // down_d.png.
            bar->setRibbonBarCtrBtnEnabled(bVisible);
            bar->onRibbonBarCtrBtnClicked(bVisible);
        } else {
            m_setting->ribbonBarVisible = bVisible;
            if (MXRibbonBar *ribbon = window ? window->ribbonBar() : nullptr)
                ribbon->setVisible(bVisible);
        }
    } else if (strCompName == QLatin1String("w_statusbar")) {
        m_setting->w_statusbar = bVisible;
    } else if (strCompName == QLatin1String("w_navigator")) {
        m_setting->w_navigator = bVisible;
        if (window)
            window->showNaviPanel(bVisible);
    } else if (strCompName == QLatin1String("w_title")) {
        // Acts on the whole application bar, so the tab strip and the buttons on it come and go
        // with it.
        if (MXApplicationBar *bar = applicationBar())
            bar->setVisible(bVisible);
    }
}

void MXFrame::setCompositeEnable(const QString &compName, bool bEnable)
{
    MXEmbed::log(line("MXFrame::setCompositeEnable", compName, bEnable));
    bool MXSetting::*member = frameSwitch(compName);
    if (!member)
        return;
    // Writes the setting through the member pointer first, so that the refresh below works from
    // the new value. With no active window the stored setting is all that changes.
    m_setting->*member = bEnable;
    if (W *window = activeMdiChild())
        refreshSwitch(window, compName, bEnable);
}

void MXFrame::setViewPreference(const QString &key, const QString &value)
{
    MXEmbed::log(line("MXFrame::setViewPreference", key, value));
    if (key != QLatin1String("navigator"))
        return;
    static const char *const views[] = {"none", "outline", "thumbnail", "bookmark", "semanteme"};
    for (int i = 0; i < 5; ++i) {
        // The stored number is the list position less one: "none" gives -1, "outline" 0 and
        // "semanteme" 3. An unknown value matches nothing and leaves the setting as it was.
        if (value == QLatin1String(views[i]))
            m_setting->navigatorView = i - 1;
    }
}

// With an active window the request goes to that window and its result is returned. Without one,
// the state is kept under each tool name in the settings, and the answer is true.
bool MXFrame::EnableTools(QString toolNames, int Enabled)
{
    MXEmbed::log(line("MXFrame::EnableTools", toolNames, Enabled));
    if (W *window = activeMdiChild())
        return window->EnableTools(toolNames, Enabled);
    // Empty parts are kept, so "a;;b" gives three names, the middle one empty.
    const QStringList names = toolNames.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &name : names)
        m_setting->toolStates.insert(name, Enabled);
    return true;
}

// --- User and log server ------------------------------------------------------------

bool MXFrame::setUserName(const QString &userName)
{
    MXEmbed::log(line("MXFrame::setUserName", userName));
    m_userName = userName;
    return true;
}

// Looks in three places in turn: the name given through setUserName, the logged-in account's name,
// then the last part of the home directory, so /home/demo gives "demo". Setting an empty name
// therefore brings the later two back.
QString MXFrame::getUserName()
{
    if (!m_userName.isEmpty()) {
        MXEmbed::log(line("MXFrame::getUserName", m_userName));
        return m_userName;
    }
    MXEmbed::log(line("MXFrame::getUserName"));
    const QString account = m_userInfo ? m_userInfo->getUserInfo().userName : QString();
    if (!account.isEmpty())
        return account;
    return QFileInfo(QDir::homePath()).fileName();
}

void MXFrame::setLogSrvURL(const QString &url)
{
    MXEmbed::log(line("MXFrame::setLogSrvURL", MXDoc_addressForLog(url)));
    // An empty address skips the check on purpose of the first test: it is the way to clear the
    // server, in memory or in the configuration.
    if (!url.isEmpty() && !acceptableLogServer(url)) {
        MXEmbed::log(QStringLiteral("MXFrame::setLogSrvURL: refused, https or a loopback address only"));
        return;
    }
    // A page may name the address for this run; only the program itself
    // keeps it for later runs.
    if (m_pluginMode) {
        memoryLogServer() = url;
        return;
    }
    const QString ini = MXGlobalManager::instance()->configData(QStringLiteral("Config.ini"));
    // The path must pass the check before QSettings opens it; if it does not, the address is not
    // kept.
    if (!MXUserFile::vet(ini))
        return;
    QSettings config(ini, QSettings::IniFormat);
    // The value is written to the file at the latest when config is destroyed at the end of this
    // function.
    config.setValue(logServerKey(), url);
}

// Sends a copy of the log to the server and blocks until the transfer ends or the time is up.
// Without an address, a log path or a usable copy it returns quietly.
void MXFrame::uploadEventLog(const QString &logPath)
{
    // Copied out before the clear, as the function returns a reference. An address held in memory
    // thus serves one upload, and a later call falls back to the stored one.
    QString address = memoryLogServer();
    memoryLogServer().clear();
    if (address.isEmpty()) {
        QSettings config(MXGlobalManager::instance()->configData(QStringLiteral("Config.ini")), QSettings::IniFormat);
        address = config.value(logServerKey()).toString();
    }
    // A stored address is checked as a given one is.
    if (address.isEmpty() || logPath.isEmpty() || !acceptableLogServer(address))
        return;
    // The log grows while it is sent (the upload itself writes to it), and
    // the form sizes its parts once: send a still copy of it.
    QTemporaryDir still;
    const QString copy = still.filePath(QFileInfo(logPath).fileName());
    if (!still.isValid() || !QFile::copy(logPath, copy))
        return;
    MXHttpFile upload;
    QEventLoop loop;
    // A signal may arrive while uploadFile is still running, and quitting a loop that has not
    // started has no effect. The flag records that case, so the code does not go on to wait for an
    // ending already past.
    bool ended = false;
    const auto end = [&]() {
        ended = true;
        loop.quit();
    };
    // With the loop as context, these connections end when it is destroyed. That happens before
    // ended and upload go, so the lambda cannot run on dead locals.
    connect(&upload, &MXHttpFile::uploadURLFinished, &loop, end);
    connect(&upload, &MXHttpFile::uploadURLError, &loop, end);
    if (!upload.uploadFile(copy, address + QLatin1Char('/') + QFileInfo(logPath).fileName()) || ended)
        return;
    // Shutting down waits a little for the server, never long.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- Find ---------------------------------------------------------------------------

void MXFrame::FindFirst()
{
    run(this, line("MXFrame::FindFirst"), [](W *w) { w->FindFirst(); });
}

void MXFrame::FindNext()
{
    MXEmbed::log(line("MXFrame::FindNext"));
    // Goes through the frame's find dialog rather than the active window, unlike FindFirst.
    getFindDlg()->findNext();
}

bool MXFrame::WebPrint(int copies, QString printerName, QString pageArea, bool showDlg)
{
    // The lambda captures the four arguments by value, so it holds its own copies of the strings.
    return forward(this, line("MXFrame::WebPrint", copies, printerName, pageArea, showDlg), false,
        [=](W *w) { return w->WebPrint(copies, printerName, pageArea, showDlg); });
}
