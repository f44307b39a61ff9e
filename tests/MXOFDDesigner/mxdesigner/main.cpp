// mxdesigner: a manual program (not shipped) that shows the template
// designer window, with its ribbon, field list and property sheet, on a
// template file inside a main window of the reader's kind.
//
//   mxdesigner [--place] [--size WxH] [--grab PNG] TEMPLATE
//
// --place puts a text, a number and a date field on the first page through
// the placement tools, as clicks would (the file is not saved).  --grab
// writes a PNG of the window once the page is drawn and exits.
#include "MXApplicationBar.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXMainWindow.h"
#include "MXNavigationBar.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXUtil.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

namespace {

class DesignerMainWindow : public MXMainWindow
{
public:
    explicit DesignerMainWindow(QWidget *parent)
        : MXMainWindow(parent)
    {
        auto *bar = new MXApplicationBar(this);
        setApplicationBar(bar);
        addToolBar(Qt::TopToolBarArea, bar);
        MXNavigationBar *strip = bar->titleBar()->naviBar();
        connect(strip, &MXNavigationBar::homeClicked, this, &DesignerMainWindow::on_home_clicked);
        connect(strip, &MXNavigationBar::tabSelectedChanged, this, &DesignerMainWindow::on_tab_selected_changed);
        connect(strip, &MXNavigationBar::tabRemovedChanged, this, &DesignerMainWindow::on_tab_removed_changed,
                Qt::DirectConnection);
        on_home_clicked();
    }

    bool openFile(const QString &) override { return false; }
};

// Places a field of `tool` at a viewport point of page 1 as a click does.
void placeAt(TemplateDesignScene *canvas, int tool, QPointF pagePx)
{
    canvas->setTool(tool);
    const QPointF p = canvas->physicalPagePosToviewPagePos(1, pagePx);
    const QRect area = canvas->getPageArea(1);
    const QPoint at(qRound(p.x()) + area.left() - canvas->horizontalScrollBar()->value(),
                    qRound(p.y()) + area.top() - canvas->verticalScrollBar()->value());
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &release);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption placeOpt("place", "Place a text, a number and a date field.");
    const QCommandLineOption sizeOpt("size", "Window size.", "WxH", "1280x800");
    const QCommandLineOption grabOpt("grab", "Write a PNG of the window once drawn and exit.", "FILE");
    parser.addOptions({placeOpt, sizeOpt, grabOpt});
    parser.addPositionalArgument("template", "The template (OFD) file.");
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QStringList sizeParts = parser.value(sizeOpt).split('x');
    // Paths as given from the starting folder, before start-up changes it.
    const QString path = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    const QString grab = parser.isSet(grabOpt) ? QFileInfo(parser.value(grabOpt)).absoluteFilePath() : QString();

    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        std::fprintf(stderr, "mxdesigner: the default theme cannot be loaded; showing without it\n");
    QWidget top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *main = new DesignerMainWindow(&top);
    auto *window = new TemplateDesignChildFrame(main);
    window->loadRibbonBar();
    main->addChildFrame(window, true);
    top.resize(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());
    main->resize(top.size());
    top.show();
    if (!window->loadFile(path)) {
        std::fprintf(stderr, "mxdesigner: cannot open %s\n", qPrintable(path));
        return 1;
    }
    TemplateDesignScene *canvas = window->canvas();
    if (parser.isSet(placeOpt)) {
        QCoreApplication::processEvents();
        placeAt(canvas, 11, QPointF(120, 160));
        placeAt(canvas, 12, QPointF(120, 240));
        placeAt(canvas, 13, QPointF(120, 320));
    }
    if (!grab.isEmpty()) {
        auto save = [&top, grab]() {
            static bool done = false;
            if (done)
                return;
            done = true;
            const bool saved = top.grab().save(grab);
            std::fprintf(stderr, "mxdesigner: %s %s\n", saved ? "grabbed" : "cannot write", qPrintable(grab));
            qApp->exit(saved ? 0 : 1);
        };
        if (canvas->isRenderIdle())
            QTimer::singleShot(200, canvas, save);
        else
            QObject::connect(canvas, &MXDocViewScene::renderIdle, canvas, save, Qt::QueuedConnection);
    }
    const int code = app.exec();
    delete main;
    return code;
}
