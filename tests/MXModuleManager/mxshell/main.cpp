// mxshell [--select INDEX] [--grab FILE] [--watermark] [--deny-print]
//         [--export-dir DIR] [PATH ...]
//
// The shell of the suite: a frameless top window holding a main frame with
// its title bar, tab strip, home page and plug-in buttons.  Each PATH opens
// as a tab: an OFD or PDF file in a document window (page view and a small
// ribbon with print, save, export, zoom, "禁止打印" and trace-watermark
// controls), anything else as a stand-in; the tab strip's "+" adds "new-N".
// --select shows document tab INDEX afterwards (-1: the home page).
// --watermark adds the trace watermark and --deny-print takes the right to
// print from every document window as it opens; --export-dir is where the
// export button writes (without it, it asks).  --grab writes a PNG of the
// window once it is painted and its pages are rendered, and exits.  What
// the shell does is printed on standard output.

#include "ShellFrames.h"

#include "MXDocViewScene.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaintGrabber : public QObject
{
public:
    explicit FirstPaintGrabber(const QString &file)
        : m_file(file)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_started) {
            m_started = true;
            m_window = static_cast<QWidget *>(watched);
            m_clock.start();
            QTimer::singleShot(300, this, [this]() { grabWhenRendered(); });
        }
        return false;
    }

private:
    // Waits (up to a minute) until the visible page views have rendered
    // what they show.
    void grabWhenRendered()
    {
        bool idle = true;
        for (MXDocViewScene *view : m_window->findChildren<MXDocViewScene *>()) {
            if (view->isVisible() && !view->isRenderIdle())
                idle = false;
        }
        if (!idle && m_clock.elapsed() < 60000) {
            QTimer::singleShot(50, this, [this]() { grabWhenRendered(); });
            return;
        }
        // The last results reach the screen with the next paint.
        QTimer::singleShot(100, this, [this]() {
            const bool ok = m_window->grab().save(m_file, "PNG");
            if (!ok)
                std::fprintf(stderr, "mxshell: cannot write %s\n", qPrintable(m_file));
            qApp->exit(ok ? 0 : 1);
        });
    }

    QString m_file;
    QWidget *m_window = nullptr;
    QElapsedTimer m_clock;
    bool m_started = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption grabOpt(
        "grab", "Write a PNG of the window after its first paint and exit.", "FILE");
    QCommandLineOption selectOpt(
        "select", "Show document tab INDEX (-1: the home page) after opening.", "INDEX");
    QCommandLineOption watermarkOpt("watermark", "Add the trace watermark to every document window.");
    QCommandLineOption denyPrintOpt("deny-print", "Take the right to print from every document window.");
    QCommandLineOption exportOpt("export-dir", "Where the export button writes.", "DIR");
    parser.addOption(grabOpt);
    parser.addOption(selectOpt);
    parser.addOption(watermarkOpt);
    parser.addOption(denyPrintOpt);
    parser.addOption(exportOpt);
    parser.addPositionalArgument("path", "A file to open as a tab.", "[PATH...]");
    parser.process(app);

    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme("default")) {
        std::fprintf(stderr, "mxshell: the default theme cannot be loaded\n");
        return 1;
    }

    int rc = 0;
    {
        ShellWindow window;
        window.frame()->setDocumentOptions(
            parser.value(exportOpt), parser.isSet(watermarkOpt), parser.isSet(denyPrintOpt));
        for (const QString &path : parser.positionalArguments())
            window.frame()->openFile(path);
        if (parser.isSet(selectOpt))
            window.frame()->selectTab(parser.value(selectOpt).toInt());

        FirstPaintGrabber grabber(parser.value(grabOpt));
        if (parser.isSet(grabOpt))
            window.installEventFilter(&grabber);
        window.show();
        rc = app.exec();
    }
    MXUtil_Uninitialize();
    return rc;
}
