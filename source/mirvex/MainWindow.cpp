#include "MainWindow.h"

#include "Log.h"
#include "MXFrame.h"
#include "MXScale.h"
#include "MXOpenQueue.h"
#include "MXPicture.h"
#include "MXTranslucency.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QSettings>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <functional>

#include <xcb/xcb.h>

namespace {

// Calls back when another client destroys an X window of ours.  The
// toolkit keeps such a window as if it were still there: shown, with
// nothing on the screen and no close to come.
class DestroyedWindowWatch : public QAbstractNativeEventFilter
{
public:
    DestroyedWindowWatch(QWidget *window, std::function<void()> destroyed)
        : m_window(window), m_destroyed(std::move(destroyed))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DestroyedWindowWatch() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t" || !m_window)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        // Ours are destroyed after the toolkit has let go of them: a window
        // it still has as the widget's is one another client destroyed.
        if (destroyed->window != xcb_window_t(m_window->internalWinId()) || !m_window->isVisible())
            return false;
        // Not inside the toolkit's event handling: the close may ask.
        QTimer::singleShot(0, m_window, m_destroyed);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    const std::function<void()> m_destroyed;
};

} // namespace

// The icon lives in this static library's resources.
static void initResources()
{
    Q_INIT_RESOURCE(mirvex);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    initResources();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint);
    setMinimumSize(MXUtil_scalePixel(500), MXUtil_scalePixel(300));
    MXTranslucency::apply(this);

    // The frame maximises this window while it is built: no shadow yet.
    m_frame = new MXFrame(this, false);
    m_frame->setParent(this, Qt::SubWindow);
    m_frame->move(0, 0);
    setContentsMargins(0, 0, 0, 0);
    connect(m_frame, &MXFrame::WindMaximized, this, &MainWindow::WindMaximized);
    resizeFrame();
    // Read by then on the pictures' thread, as a rule (the program's start
    // lists it last).
    setWindowIcon(MXUtil_loadIcon(QStringLiteral(":/mirvex/logo.png")));
    m_openQueue = new MXOpenQueue(
        [this](const QString &path) { return openCollectingReports(path); },
        [this](const QString &text) {
            if (m_frame)
                m_frame->report(text);
        },
        MXOpenQueue::kDefaultMaxPending, this);
    // A path handed over while the user has a modal dialog up opens once
    // the dialog is gone: a new tab would slip in under the dialog.  A
    // progress window that holds this window's input without being modal
    // (a template being made) says so as a modal one does.
    m_openQueue->setHold([this]() { return m_blocked || QApplication::activeModalWidget() != nullptr; });
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_destroyWatch = std::make_unique<DestroyedWindowWatch>(this, [this]() { closeDestroyedWindow(); });
}

void MainWindow::closeDestroyedWindow()
{
    if (!isVisible() || close())
        return;
    // A tab kept the window (a question answered 取消): it comes back on an
    // X window of its own, as the toolkit's is gone.
    hide();
    destroy();
    show();
}

QStringList MainWindow::openCollectingReports(const QString &path)
{
    if (!m_frame)
        return QStringList();
    m_frame->setCollectingReports(true);
    m_frame->openFile(path);
    m_frame->setCollectingReports(false);
    return m_frame->takeReports();
}

MXOpenQueue *MainWindow::openQueue() const
{
    return m_openQueue;
}

MainWindow::~MainWindow()
{
    // The frame goes first, while this window is still whole: its tabs'
    // windows reach their main window while they are destroyed.
    delete m_frame;
    m_frame = nullptr;
}

MXFrame *MainWindow::frame() const
{
    return m_frame;
}

int MainWindow::shadowWidth() const
{
    return m_shadowWidth;
}

void MainWindow::resizeFrame()
{
    if (!m_frame)
        return;
    if (m_shadowWidth == MXUtil_scalePixel(4)) {
        const int offset = MXUtil_scalePixel(4) - MXUtil_scalePixel(3);
        const int grow = MXUtil_scalePixel(6) - 2 * m_shadowWidth;
        m_frame->move(offset, offset);
        m_frame->resize(width() + grow, height() + grow);
    } else {
        m_frame->move(0, 0);
        m_frame->resize(width(), height());
    }
}

void MainWindow::WindMaximized(bool bMaxinized)
{
    m_shadowWidth = bMaxinized ? 0 : MXUtil_scalePixel(4);
    resizeFrame();
    update();
}

void MainWindow::handleMessage(QString message)
{
    // Printing by message is not offered: such a message opens nothing and
    // leaves the window where it is.
    if (message.toLower().startsWith(QLatin1String("/print "))) {
        MXLOG_INFO(QStringLiteral("MainWindow::handleMessage: print request ignored: %1")
                       .arg(message.mid(7)));
        return;
    }
    if (!message.isEmpty() && m_frame)
        m_openQueue->enqueue(message);
    emit needToShow();
}

bool MainWindow::event(QEvent *event)
{
    // The last modal dialog over this window closed.  Told from inside the
    // dialog's hiding: the waiting paths open once that is over.
    if (event->type() == QEvent::WindowBlocked)
        m_blocked = true;
    if (event->type() == QEvent::WindowUnblocked) {
        m_blocked = false;
        QTimer::singleShot(0, m_openQueue, &MXOpenQueue::resume);
    }
    return QMainWindow::event(event);
}

void MainWindow::switchLayoutDirection()
{
    if (layoutDirection() == Qt::LeftToRight)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    else
        QApplication::setLayoutDirection(Qt::LeftToRight);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int s = m_shadowWidth;
    const int w = width();
    const int h = height();
    if (s > 0) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRect(s, s, w - 2 * s, h - 2 * s), Qt::white);
        // The ring at the client's edge is the darkest; the rings fade
        // outwards.
        for (int i = 0; i < s; ++i) {
            const int inset = s - i;
            painter.setPen(QColor(0, 0, 0, int(150 - 50 * std::sqrt(double(i)))));
            painter.drawRect(QRect(inset, inset, w - 2 * inset, h - 2 * inset));
        }
    }
    const int top = MXUtil_scalePixel(4);
    painter.fillRect(QRect(QPoint(s, top), QPoint(w - s - 1, h - s - 1)), Qt::white);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    resizeFrame();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QSettings settings;
    if (!m_frame || m_frame->closeWindow()) {
        event->accept();
        settings.setValue(QStringLiteral("size"), size());
        settings.setValue(QStringLiteral("pos"), pos());
    } else {
        event->ignore();
    }
}
