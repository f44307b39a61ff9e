// mirvex [--help] [--] [PATH ...]
//
// The reader.  Each argument is a document to open: a path (relative paths
// are taken from the folder the program was started in) or a "file:" URL.
// When the program already runs for this user, the arguments go to it and
// this start ends at once; without arguments the running window comes to
// the front.  When the running program does not take them, they are named
// on standard error and this start opens them in a window of its own.
// MIRVEX_STARTUP_REPORT=1 (or quit) reports when each document window has
// painted its pages (see MXStartupReport.h).

#include "MainWindow.h"
#include "MXCommandLine.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFontFamily.h"
#include "MXGlobalManager.h"
#include "MXOpenGlChoice.h"
#include "MXPicture.h"
#include "MXProgramEnd.h"
#include "MXSingleApplication.h"
#include "MXStartupReport.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "UILoad.h"

#include <QAccessible>
#include <QBackingStore>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The window's first paint writes every pixel of its backing store, fresh
// memory of several MiB; taking it a page fault at a time costs more than
// the paint itself on some machines (virtual ones above all).  Making the
// store now and asking the kernel for all its pages at once saves that.
// A store made again later (the window resized before it paints) only
// makes this wasted work.
void prefaultBackingStore(QWidget *window)
{
#ifdef MADV_POPULATE_WRITE
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    store->resize(window->size());
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto *image = static_cast<const QImage *>(device);
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(image->constBits()) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(image->constBits()) + quintptr(image->sizeInBytes())) & ~(page - 1);
    // In pieces: populating holds the address-space lock for reading
    // throughout, and the threads reading the document and drawing its
    // page wait for it whenever they map memory.  Kernels before 5.14
    // refuse the advice: nothing lost.
    const quintptr piece = quintptr(256) << 10;
    for (quintptr at = begin; at < end; at += piece)
        madvise(reinterpret_cast<void *>(at), std::min(piece, end - at), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(window)
#endif
}

// The theme's pictures that the window's first paint shows besides the
// ribbon's: its caption and tab strip, the account button, the page view's
// navigation bar.  A name missing here is only read when it is needed.
const char *const kFramePictures[] = {"close.png", "min.png", "restore.png", "add.png",
    "left.png", "right.png", "tab_close.png", "ofd.png", "home/logo.png", "login/login.png",
    "login/up.png", "panel/outline_hover.png", "panel/thumbnail.png", "panel/bookmark.png",
    "panel/multiDoc.png", "panel/annot.png", "panel/maplayer.png", "panel/signature.png",
    "panel/customtag.png", "panel/attached.png"};

// Reads the pictures of the first document window on a thread while the
// window is built (see MXUtil_readImagesAhead).  On a dense display the
// window reads other files ("@2x"): nothing is read ahead then.
void readPicturesAhead(const QApplication &app, bool documentWindow)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    if (!theme || app.devicePixelRatio() > 1.0)
        return;
    QStringList frame;
    for (const char *name : kFramePictures)
        frame << theme->resource(QString::fromLatin1(name));
    // The window's own icon, from the program's resources.
    frame << QStringLiteral(":/mirvex/logo.png");
    const QString ribbon = documentWindow
        ? MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_ofd.xml"))
        : QString();
    const QString ribbonPictures = theme->resource(QStringLiteral("ribbon/"));
    MXUtil_readImagesAhead(frame, [ribbon, ribbonPictures]() {
        return ribbon.isEmpty() ? QStringList() : UILoad::firstPagePictures(ribbon, ribbonPictures);
    });
}

// The toolkit's font database is filled, and the fonts that show Chinese
// text in the theme's families are looked for, at the first text the
// window measures; a thread does that meanwhile (the database is shared
// and locked, the fonts found stay in it).  Started once the theme has
// named its families and their stand-ins, joined before the toolkit ends.
class FontLookAhead
{
public:
    void start(MXTheme *theme)
    {
        if (!theme)
            return;
        const QStringList families {theme->fontName(), theme->find(QStringLiteral("Global.Font.Name"))};
        m_thread = std::thread([families]() {
            for (const QString &family : families) {
                if (!family.isEmpty())
                    QFontMetrics(QFont(family)).horizontalAdvance(QStringLiteral("登录 首页 Mirvex 1"));
            }
        });
    }
    ~FontLookAhead()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Lets the system's image plugins in again once the window has been
// painted: its first expose paints it then and there, and what is posted
// meanwhile runs after that paint.  A window that is never shown on the
// screen (started minimised) lets them in after a while all the same.
class ImagePluginsAfterFirstPaint : public QObject
{
public:
    // With a document to show, its page's first paint lets them in (the
    // report tells it): letting them in rescans every plugin folder of the
    // toolkit, a millisecond of the window's thread that the page waited
    // for when the window's own first paint did it.  With the report
    // printed, what let them in is printed too, before they come in, and
    // the while is a minute: the report then tells whether the page or the
    // window did it, however slow the machine.
    ImagePluginsAfterFirstPaint(QWidget *window, const MXStartupReport *report, bool printed)
        : m_window(report ? nullptr : window->windowHandle())
        , m_printed(printed)
    {
        if (m_window)
            m_window->installEventFilter(this);
        if (report)
            connect(report, &MXStartupReport::pagePainted, this, [this]() { release("the page"); });
        QTimer::singleShot(printed ? 60000 : 3000, this, [this]() { release("a while"); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this]() { release("the window"); });
        }
        return false;
    }

private:
    void release(const char *after)
    {
        // Let in already, by the first picture of another kind read.
        if (!MXUtil_imagePluginsHeldBack())
            return;
        if (m_printed) {
            std::fprintf(stderr, "mirvex: image plugins t=%lld after %s\n",
                static_cast<long long>(MXStartupReport::monotonicMs()), after);
            std::fflush(stderr);
        }
        MXUtil_releaseImagePlugins();
    }

    QPointer<QWindow> m_window;
    const bool m_printed;
};

// Names the option and the usage on standard error; the exit status.
int refuseOption(const QString &option)
{
    fprintf(stderr, "mirvex: unknown option %s\n", option.toLocal8Bit().constData());
    fputs(MXCommandLine::usage().toLocal8Bit().constData(), stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Selecting the theme makes the program folder current; relative paths
    // are the user's, from where the program was started.
    const QString startFolder = QDir::currentPath();
    // The usage and a refused option need no window nor display: both are
    // answered before the toolkit looks for one.
    const MXCommandLine::Arguments early =
        MXCommandLine::parse(argc, argv, startFolder, MXCommandLine::ToolkitOptions::Present);
    if (early.help) {
        fputs(MXCommandLine::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!early.unknownOption.isEmpty())
        return refuseOption(early.unknownOption);

    // fontconfig reads its configuration and font list while the toolkit
    // connects to the display; the theme's fonts need them next.
    MXUtil_prepareFontFamilies();

    // Theme pictures come with "@2x" twins; icons pick them on a dense display.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    MXOpenGlChoice openGl("Orvanta", "Mirvex");
    MXSingleApplication app(QStringLiteral("mirvex application"), argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirvex"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // Until the window has painted: its pictures are all of kinds the
    // toolkit reads itself (see MXUtil_holdBackImagePlugins).  Not when
    // the toolkit is to load its OpenGL integration: a plugin of the same
    // folder, looked for as the first window is made.
    if (qgetenv("QT_XCB_GL_INTEGRATION") == "none")
        MXUtil_holdBackImagePlugins();
    // Read once the toolkit has taken its own options ("-platform ...").
    const MXCommandLine::Arguments arguments = MXCommandLine::parse(argc, argv, startFolder);
    if (!arguments.unknownOption.isEmpty())
        return refuseOption(arguments.unknownOption);
    const QStringList &paths = arguments.paths;

    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default"))) {
        // The suite's own message box needs the theme it could not load.
        QMessageBox::information(nullptr, QStringLiteral("提示"),
            QStringLiteral("资源加载失败，请确认资源是否完整！"), QMessageBox::Ok);
        return 1;
    }
    QDir::setCurrent(startFolder);
    const bool keepsPaths = !app.isRunning();
    if (keepsPaths) {
        // The toolkit asks the session bus whether assistive technology
        // listens as the window's first widgets are made; without a bus
        // address that starts one, by forking, and a child forked while
        // the threads below allocate may hang (the sanitizers' allocator).
        // Asked now, before they start.
        QAccessible::isActive();
        // The first document opens, and its first page is read, on a
        // thread of its own while the window is built.  Only in a start
        // that keeps its paths: a later start hands them over and reads
        // nothing.
        if (!paths.isEmpty())
            MXDocManager::instance()->openAhead(paths.first());
    }
    // Ribbon tabs nobody looks at yet, and the file menu's content, are
    // built after the first paint instead of before it.
    UILoad::setDeferredBuildDefault(true);

    // A later start hands its documents over before it builds anything.
    // What the running program did not take (it hangs, or its channel is
    // kept busy) is named on standard error and opened here, in a window
    // of this start's own: a start never ends with nothing on the screen.
    QStringList own = paths;
    if (!keepsPaths) {
        own.clear();
        bool refused = false;
        app.handOver(paths, 5000, [&](int index, bool ok, qint64) {
            if (ok)
                return;
            refused = true;
            if (index < paths.size())
                own << paths.at(index);
        });
        if (!refused)
            return 0;
        std::fprintf(stderr, "mirvex: opening a window of this start's own instead\n");
    }

    // A start whose hand-over was refused does without them.
    FontLookAhead fonts;
    Q_INIT_RESOURCE(mirvex);
    if (keepsPaths) {
        fonts.start(MXThemeManager::instance()->theme());
        readPicturesAhead(app, !own.isEmpty());
    }
    return MXRunProgramWindow([&]() {
        MainWindow window;
        QTranslator translator;
        if (translator.load(QStringLiteral("qt_zh_CN.qm"),
                MXCommandLine::translationsFolder(QString::fromLocal8Bit(argv[0]))))
            QCoreApplication::installTranslator(&translator);
        window.show();
        MXStartupReport report(
            &window, MXStartupReport::modeOf(qEnvironmentVariable("MIRVEX_STARTUP_REPORT")));
        const ImagePluginsAfterFirstPaint imagePlugins(&window, own.isEmpty() ? nullptr : &report,
            MXStartupReport::modeOf(qEnvironmentVariable("MIRVEX_STARTUP_REPORT")) != MXStartupReport::Off);
        prefaultBackingStore(&window);
        openGl.restoreEnvironment();
        app.setActivationWindow(&window, true);
        QObject::connect(&app, &MXSingleApplication::messageReceived, &window,
            &MainWindow::handleMessage);
        QObject::connect(&window, &MainWindow::needToShow, &app, &MXSingleApplication::activateWindow);

        for (const QString &path : qAsConst(own))
            window.handleMessage(path);
        QTimer::singleShot(0, &report, &MXStartupReport::start);
        return app.exec();
    });
}
