// mxctrl-gallery [--page NAME] [--grab FILE]
//
// Shows the controls under the default theme, one page per widget family.
// --page opens that page first; --grab writes a PNG of the window after its
// first paint and exits.

#include "GalleryPage.h"

#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QCommandLineParser>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace gallery {

std::vector<Page> &pages()
{
    static std::vector<Page> list;
    return list;
}

Registrar::Registrar(const char *name, const char *title, PageFactory make)
{
    pages().push_back({QString::fromUtf8(name), QString::fromUtf8(title), std::move(make)});
}

static QPlainTextEdit *g_logPane = nullptr;

void log(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    if (g_logPane)
        g_logPane->appendPlainText(line);
}

} // namespace gallery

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
            QTimer::singleShot(100, this, [this, window]() {
                const bool ok = window->grab().save(m_file, "PNG");
                if (!ok)
                    std::fprintf(stderr, "mxctrl-gallery: cannot write %s\n", qPrintable(m_file));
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
    QCommandLineOption pageOpt("page", "Page to show first.", "NAME");
    QCommandLineOption grabOpt("grab", "Write a PNG of the window after its first paint and exit.", "FILE");
    parser.addOption(pageOpt);
    parser.addOption(grabOpt);
    parser.process(app);

    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme("default")) {
        std::fprintf(stderr, "mxctrl-gallery: the default theme cannot be loaded\n");
        return 1;
    }
    // As the main window does: the theme's family for every widget.
    QFont appFont;
    appFont.setFamily(MXThemeManager::instance()->theme()->fontName());
    QApplication::setFont(appFont);

    auto &list = gallery::pages();
    std::sort(list.begin(), list.end(), [](const gallery::Page &a, const gallery::Page &b) { return a.name < b.name; });

    QWidget window;
    window.setWindowTitle("mxctrl-gallery");
    auto *outer = new QVBoxLayout(&window);
    auto *split = new QSplitter(Qt::Horizontal);
    auto *names = new QListWidget;
    auto *stack = new QStackedWidget;
    names->setMaximumWidth(160);
    split->addWidget(names);
    split->addWidget(stack);
    split->setStretchFactor(1, 1);
    split->setSizes({150, 1100});
    auto *logPane = new QPlainTextEdit;
    logPane->setReadOnly(true);
    logPane->setMaximumHeight(100);
    gallery::g_logPane = logPane;
    outer->addWidget(split, 1);
    outer->addWidget(logPane);

    // Pages are built when first shown: a page may open windows of its own.
    std::vector<QWidget *> built(list.size(), nullptr);
    auto showPage = [&](int row) {
        if (row < 0 || row >= int(list.size()))
            return;
        if (!built[row]) {
            built[row] = list[row].make(stack);
            stack->addWidget(built[row]);
        }
        stack->setCurrentWidget(built[row]);
    };
    for (const auto &p : list)
        names->addItem(p.title);
    QObject::connect(names, &QListWidget::currentRowChanged, showPage);

    int first = 0;
    if (parser.isSet(pageOpt)) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const gallery::Page &p) { return p.name == parser.value(pageOpt); });
        if (it == list.end()) {
            std::fprintf(stderr, "mxctrl-gallery: no page named %s\n", qPrintable(parser.value(pageOpt)));
            return 2;
        }
        first = int(it - list.begin());
    }
    if (!list.empty())
        names->setCurrentRow(first);

    window.resize(1240, 780);

    // The grab waits for the window's first paint and then for the events
    // that paint queued (pages that lay out once more after showing).
    FirstPaintGrabber grabber(parser.value(grabOpt));
    if (parser.isSet(grabOpt))
        window.installEventFilter(&grabber);
    window.show();
    const int rc = app.exec();
    gallery::g_logPane = nullptr;
    MXUtil_Uninitialize();
    return rc;
}
