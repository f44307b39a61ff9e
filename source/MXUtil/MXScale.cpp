#include "MXScale.h"

#include "MXPicture.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDateTime>
#include <QFileInfo>
#include <QPixmapCache>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <atomic>

namespace {

const int kBaseDpi = 96;

// Widgets ask for scaled sizes on every layout pass, so the desktop is asked
// once and the answer kept until a screen signal says it may have changed.
std::atomic<int> g_cachedDpi {0};
std::atomic<int> g_pinnedDpi {0};
QPointer<QCoreApplication> g_watchedApp;

void forgetDpi()
{
    g_cachedDpi.store(0, std::memory_order_relaxed);
}

void watchScreen(QScreen *screen)
{
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qApp, forgetDpi);
}

void watchScreens(QGuiApplication *app)
{
    QObject::connect(app, &QGuiApplication::screenAdded, app, [](QScreen *screen) {
        watchScreen(screen);
        forgetDpi();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, app, forgetDpi);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, forgetDpi);
    QObject::connect(app, &QObject::destroyed, forgetDpi);
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watchScreen(screen);
}

// 0 when there is no desktop to ask.  `cacheable` is set when the answer is
// watched for changes.
int desktopDpi(bool *cacheable)
{
    *cacheable = false;
    auto *guiApp = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!guiApp || !QGuiApplication::primaryScreen())
        return 0;
    // The desktop widget and the screen signals belong to the GUI thread; a
    // worker that asks before the GUI thread did reads the screen directly.
    if (QThread::currentThread() != guiApp->thread())
        return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    *cacheable = true;
    if (g_watchedApp != guiApp) {
        g_watchedApp = guiApp;
        watchScreens(guiApp);
    }
    if (qobject_cast<QApplication *>(guiApp))
        return QApplication::desktop()->logicalDpiX();
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
}

} // namespace

int MXUtil_scaleDpi()
{
    const int pinned = g_pinnedDpi.load(std::memory_order_relaxed);
    if (pinned > 0)
        return pinned;
    const int cached = g_cachedDpi.load(std::memory_order_relaxed);
    if (cached > 0)
        return cached;
    // Without a GUI application there is no desktop to ask; sizes stay as
    // drawn and the next call asks again.
    bool cacheable = false;
    const int dpi = desktopDpi(&cacheable);
    if (dpi <= 0)
        return kBaseDpi;
    if (cacheable)
        g_cachedDpi.store(dpi, std::memory_order_relaxed);
    return dpi;
}

void MXUtil_setScaleDpi(int dpi)
{
    g_pinnedDpi.store(dpi > 0 ? dpi : 0, std::memory_order_relaxed);
}

int MXUtil_scalePixel(int px)
{
    const float factor = static_cast<float>(MXUtil_scaleDpi()) / static_cast<float>(kBaseDpi);
    return static_cast<int>(factor * static_cast<float>(px));
}

QString stringScalePixel(QString text)
{
    static const QString marker = QStringLiteral("MX_POINT");
    QString result;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(marker, from);
        if (at < 0)
            break;
        const int open = text.indexOf(QLatin1Char('['), at);
        const int close = text.indexOf(QLatin1Char(']'), at);
        // A marker without a proper bracket pair stays as written, and so
        // does everything after it.
        if (open < 0 || close < 0 || open > close)
            break;
        const int value = text.midRef(open + 1, close - open - 1).toInt();
        result += text.midRef(from, at - from);
        result += QString::number(MXUtil_scalePixel(value));
        from = close + 1;
    }
    result += text.midRef(from);
    return result;
}

namespace {

qreal applicationPixelRatio()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? qMax<qreal>(1.0, app->devicePixelRatio()) : 1.0;
}

// "dir/name.png" -> "dir/name@2x.png"; a name without extension gets the
// mark at its end.
QString doubleDensityPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = path.size();
    return path.left(dot) + QLatin1String("@2x") + path.mid(dot);
}

} // namespace

QPixmap MXUtil_loadPixmap(const QString &path)
{
    QPixmap picture;
    if (path.isEmpty())
        return picture;
    if (applicationPixelRatio() > 1.0) {
        const QString dense = doubleDensityPath(path);
        if (QFileInfo(dense).isFile() && picture.load(dense)) {
            picture.setDevicePixelRatio(2.0);
            return picture;
        }
    }
    // Buttons ask again on every paint: the pictures read stay in the
    // application's picture cache, as QPixmap::load keeps them, keyed by
    // the file and its date and size so that a changed file is read anew.
    const QFileInfo file(path);
    const QString key = QLatin1String("mxutil-picture:") + file.absoluteFilePath() + QLatin1Char(':')
        + QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':')
        + QString::number(file.size());
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap::fromImage(MXUtil_readImage(path));
    if (!picture.isNull())
        QPixmapCache::insert(key, picture);
    return picture;
}

QPixmap MXUtil_scalePixmap(const QPixmap &picture, const QSize &logical, Qt::TransformationMode mode)
{
    if (picture.isNull() || logical.isEmpty())
        return QPixmap();
    const qreal ratio = applicationPixelRatio();
    QPixmap scaled = picture.scaled(logical * ratio, Qt::IgnoreAspectRatio, mode);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}
