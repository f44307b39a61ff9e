// mxshell [--select INDEX] [--grab FILE] [PATH ...]
//
// The shell of the suite with stand-ins for documents: a frameless top
// window holding a main frame with its title bar, tab strip, home page and
// plug-in buttons.  Each PATH opens as a tab; the tab strip's "+" adds
// "new-N".  --select shows document tab INDEX afterwards (-1: the home
// page).  --grab writes a PNG of the window after its first paint and
// exits.  What the shell does is printed on standard output.

#include "ShellFrames.h"

#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QCommandLineParser>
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
            auto *window = static_cast<QWidget *>(watched);
            QTimer::singleShot(300, this, [this, window]() {
                const bool ok = window->grab().save(m_file, "PNG");
                if (!ok)
                    std::fprintf(stderr, "mxshell: cannot write %s\n", qPrintable(m_file));
                qApp->exit(ok ? 0 : 1);
            });
        }
        return false;
    }

private:
    QString m_file;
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
    parser.addOption(grabOpt);
    parser.addOption(selectOpt);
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
