#include "MirvexPlugin.h"

#include "Log.h"
#include "MXFrame.h"
#include "MXFileDialog.h"
#include "MXFrameLog_p.h"
#include "MXThemeManager.h"
#include "UILoad.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>

namespace {

const char kVersion[] = "3.0.0.120_20210511";

// While a modal window is open the toolkit tells every other window that
// it is blocked; inside a browser those windows are the browser's own
// neighbours of the plug-in, which must stay usable.
bool isBlockingNotice(const QEvent *event)
{
    return event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked;
}

} // namespace

MirvexPlugin::MirvexPlugin(QWidget *parent)
    : QWidget(parent)
{
    // Qt 5 has one codec for the locale; C strings and translations follow
    // it.  Set for every widget, as a page may hold several.
    if (QTextCodec *utf8 = QTextCodec::codecForName("utf-8"))
        QTextCodec::setCodecForLocale(utf8);

    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default"))) {
        QMessageBox::information(this, tr("提示"), tr("资源加载失败，请确认资源是否完整！"), QMessageBox::Ok);
        return;
    }
    m_access = MXPluginAccess::fromIni(MXPluginAccess::programIniPath());
    initFrame();
    MXFRAME_INFO("MirvexPlugin", QStringLiteral("MirvexPlugin Constructor."));
    // Inside a browser the page, not the reader, ends the program.
    setCompositeEnable(QStringLiteral("f_exit"), false);
    qApp->installEventFilter(this);

    auto *timer = new QTimer(this);
    timer->setInterval(100);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &MirvexPlugin::OnPluginLoadFinished);
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
}

MirvexPlugin::~MirvexPlugin()
{
    MXFRAME_INFO("~MirvexPlugin", QStringLiteral("MirvexPlugin Destructor."));
    // The frame goes now, while this widget is still whole: closing its
    // tabs emits OnClose, which must not reach a widget that QWidget's
    // destructor has already taken apart.  The page hears nothing of the
    // tear-down.  The last frame of the process ends the libraries' state
    // (log, theme, program folder), so a later instance starts afresh.
    if (m_frame) {
        disconnect(m_frame, nullptr, this, nullptr);
        delete m_frame.data();
    }
}

void MirvexPlugin::initFrame()
{
    // As in the program: ribbon tabs not shown yet are built after the
    // first paint.
    UILoad::setDeferredBuildDefault(true);
    m_frame = new MXFrame(this, true);
    m_frame->move(0, 0);
    m_frame->showTitle(false);
    m_frame->setWindowFlags(Qt::FramelessWindowHint);
    // Its own native window, so that hiding it unmaps it in the browser's
    // window and the page area shows empty.
    m_frame->setAttribute(Qt::WA_NativeWindow);
    m_frame->resize(size());
    connect(m_frame, &MXFrame::OnOpen, this, &MirvexPlugin::OnOpen);
    connect(m_frame, &MXFrame::OnClose, this, &MirvexPlugin::OnClose);
    connect(m_frame, &MXFrame::OnAddSignature, this, &MirvexPlugin::OnAddSignature);
    connect(m_frame, &MXFrame::OnDelSignature, this, &MirvexPlugin::OnDelSignature);
    connect(m_frame, &MXFrame::OnModSignature, this, &MirvexPlugin::OnModSignature);
    connect(m_frame, &MXFrame::OnPageNoChange, this, &MirvexPlugin::OnPageNoChange);
    connect(m_frame, &MXFrame::OnPrintStart, this, &MirvexPlugin::OnPrintStart);
    m_frame->show();
}

MXFrame *MirvexPlugin::frame() const
{
    return m_frame;
}

QString MirvexPlugin::pageLocalPath(const QString &path)
{
    return path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(path).toLocalFile() : path;
}

bool MirvexPlugin::isPagePathAllowed(const QString &path, const char *operation) const
{
    if (m_access.isPathAllowed(pageLocalPath(path)))
        return true;
    Log::instance()->info(QStringLiteral("MirvexPlugin::%1 refused a path that the user did not "
                                         "choose and that is not below the [Plugin] folder")
                              .arg(QLatin1String(operation)));
    return false;
}

bool MirvexPlugin::isPageAddressAllowed(const QString &address, const char *operation) const
{
    return MXUtil_isWebFile(address) || isPagePathAllowed(address, operation);
}

// --- Events ---------------------------------------------------------------------

bool MirvexPlugin::event(QEvent *event)
{
    if (isBlockingNotice(event))
        return true;
    return QWidget::event(event);
}

bool MirvexPlugin::eventFilter(QObject *watched, QEvent *event)
{
    if (isBlockingNotice(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void MirvexPlugin::mousePressEvent(QMouseEvent *)
{
}

void MirvexPlugin::mouseReleaseEvent(QMouseEvent *)
{
}

void MirvexPlugin::mouseMoveEvent(QMouseEvent *)
{
}

void MirvexPlugin::resizeEvent(QResizeEvent *)
{
    if (m_frame)
        m_frame->resize(size());
}

// --- The plug-in itself -----------------------------------------------------------

int MirvexPlugin::initPlugin()
{
    return 0;
}

void MirvexPlugin::about()
{
    if (m_frame)
        QMessageBox::aboutQt(this);
}

QString MirvexPlugin::text() const
{
    return m_text;
}

void MirvexPlugin::setText(const QString &text)
{
    if (m_frame)
        m_text = text;
}

QString MirvexPlugin::getPluginVersion()
{
    if (!m_frame)
        return QString();
    MXFRAME_INFO("getPluginVersion", QStringLiteral("MirvexPlugin call getPluginVersion."));
    return QString::fromLatin1(kVersion);
}

void MirvexPlugin::setPluginVisible(bool visible)
{
    if (!m_frame)
        return;
    MXFRAME_INFO("setPluginVisible", QStringLiteral("MirvexPlugin call setPluginVisible(%1))").arg(visible ? 1 : 0));
    m_frame->setVisible(visible);
}
