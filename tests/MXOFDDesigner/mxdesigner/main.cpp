// mxdesigner: a manual program (not shipped) that shows the template
// designer window, with its ribbon, field list and property sheet, on a
// template file inside a main window of the reader's kind.
//
//   mxdesigner [--place] [--select] [--size WxH] [--grab PNG] [--from SOURCE]
//              [--grab-busy PNG] [--rulers] [--zoom PERCENT] [--scroll X,Y]
//              [--guide X,Y] TEMPLATE
//
// --from makes TEMPLATE from SOURCE (a PDF, OFD or picture) as 从文件中创建模板
// does, its boxes and progress window included, instead of opening
// TEMPLATE; --grab-busy writes a PNG of the screen a second into that.
// --close-held ROAD holds the pages of that conversion (the engine's test
// hook) and, once the progress window shows, closes as a person does:
// ROAD "tab" clicks the tab's close icon, "caption" the caption's close
// button, "manager" sends the window manager's close (X display only;
// exit status 77 elsewhere); the time from the close until the tab or the
// window was gone is told.  --close-shown ROAD closes the same way once the
// progress window shows, the conversion running as it runs (for timing
// the close on a heavy file).  Relative names are taken from the folder the
// program was started in.  The window closes as the program's does: its
// tabs are asked first.
// --place puts a text, a number and a date field on the first page through
// the placement tools, as clicks would (the file is not saved).  --grab
// writes a PNG of the window once the page is drawn and exits.  --select
// selects the template's first field, so that its property sheet shows;
// --long-value then gives it a value of N characters and --open-value
// clicks its Value cell in the sheet.  --rulers
// runs the window's ruler command; --zoom and --scroll then move the pages
// under them, and --guide presses the top ruler at X and the left one at Y
// (ruler pixels; a negative number leaves that ruler alone).
#include "FieldItem.h"
#include "helddrawing.h"
#include "timedwaitwatch.h"
#include "xserverinput.h"

#include "MXApplicationBar.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXMainWindow.h"
#include "MXNavigationBar.h"
#include "MXScale.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXUtil.h"
#include "QDRuler.h"
#include "QtTreePropertyBrowser.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/qtestmouse.h>

#include <cstdio>
#include <functional>
#include <memory>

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
        connect(bar->titleBar(), &MXTitleBar::closeBtnClicked, this, &DesignerMainWindow::onCloseBtnClicked);
        on_home_clicked();
    }

    bool openFile(const QString &) override { return false; }
};

// The frameless top-level window: its close asks the tabs first, as the
// program's window does.
class DesignerTopWindow : public QMainWindow
{
public:
    DesignerTopWindow()
        : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
    }
    MXMainWindow *main = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (!main || main->closeWindow())
            event->accept();
        else
            event->ignore();
    }
};

// --close-held and --close-shown: once the conversion's page is held (when
// `held`) and the progress window shows, the window is closed by `road` as
// a person closes it, and the time until the tab or the window is gone is
// told (once).  On an X display the X server clicks
// (tests/common/xserverinput.h).  A timed wait on the GUI thread after the
// close lets the held page go, and is told ("let go: ...").
class HeldClose : public QObject
{
public:
    HeldClose(DesignerTopWindow *top, const QString &road, bool held)
        : m_top(top), m_road(road)
    {
        if (held)
            m_hold = std::make_unique<MirvexTest::HeldDrawing>(120000);
        m_driver.setInterval(10);
        connect(&m_driver, &QTimer::timeout, this, &HeldClose::tryClosing);
        m_driver.start();
        top->installEventFilter(this);
    }
    // Tells a close that left the tab or window in place.
    void tellIfStillThere()
    {
        tellIfGone();
        if (m_asked && !m_told)
            std::fprintf(stderr, "mxdesigner: closed by %s: still there\n", qPrintable(m_road));
        m_told = true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_top && event->type() == QEvent::Hide)
            tellIfGone();
        return false;
    }

private:
    MXNavigationBar *strip() const { return m_top->main->titleBar()->naviBar(); }
    bool isGone() const
    {
        return m_road == QLatin1String("tab") ? strip()->getTabCount() == 0 : !m_top->isVisible();
    }
    void tellIfGone()
    {
        if (!m_asked || m_told || !isGone())
            return;
        m_told = true;
        std::fprintf(stderr, "mxdesigner: closed by %s: gone in %lld ms%s\n", qPrintable(m_road), m_clock.elapsed(),
                     !m_hold ? "" : m_hold->holding() ? ", the page still held" : ", the page let go");
    }
    // As a person clicks: the X server's pointer on an X display, else a
    // press and release delivered to the window as the platform's are.
    bool click(QWidget *on, QPoint at)
    {
        if (MirvexTest::onXDisplay())
            return MirvexTest::clickOnXScreen(on->mapToGlobal(at));
        QWindow *window = m_top->windowHandle();
        const QPoint inWindow = on->mapTo(m_top, at);
        QTest::mouseMove(window, inWindow);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);
        return true;
    }
    void tryClosing()
    {
        if (m_asked) {
            tellIfGone();
            return;
        }
        bool shown = false;
        for (QProgressDialog *progress : m_top->findChildren<QProgressDialog *>())
            shown = shown || progress->isVisible();
        if ((m_hold && !m_hold->holding()) || !shown)
            return;
        if (m_road == QLatin1String("manager") && !MirvexTest::onXDisplay()) {
            std::fprintf(stderr, "mxdesigner: the window manager's close needs an X display\n");
            std::fflush(nullptr);
            std::_Exit(77);
        }
        std::fprintf(stderr, "mxdesigner: closing by %s%s\n", qPrintable(m_road), m_hold ? " with the page held" : "");
        m_asked = true;
        m_clock.start();
        // From here to the program's end a timed wait on this thread lets
        // the page go, and is told: the close or the end waited for the
        // worker then.
        if (m_hold) {
            const QByteArray road = m_road.toUtf8();
            m_watch = std::make_unique<MirvexTest::TimedWaitWatch>(*m_hold, [road](const QByteArray &found) {
                std::fprintf(stderr, "mxdesigner: let go: the GUI thread was found in %s after the close by %s\n",
                             found.constData(), road.constData());
            });
        }
        bool sent = false;
        if (m_road == QLatin1String("tab")) {
            MXNavigationBar *tabs = strip();
            sent = click(tabs, tabs->tabCloseRect(tabs->getItem(0)).center());
        } else if (m_road == QLatin1String("caption")) {
            // The cross drawn at the caption's top right.
            MXTitleBar *caption = m_top->main->titleBar();
            sent = click(caption, QPoint(caption->width() - MXUtil_scalePixel(13), MXUtil_scalePixel(13)));
        } else {
            sent = MirvexTest::sendWindowManagerClose(m_top);
        }
        if (!sent)
            std::fprintf(stderr, "mxdesigner: the close by %s could not be sent\n", qPrintable(m_road));
        tellIfGone();
    }

    DesignerTopWindow *const m_top;
    const QString m_road;
    std::unique_ptr<MirvexTest::HeldDrawing> m_hold;
    std::unique_ptr<MirvexTest::TimedWaitWatch> m_watch; // goes before the hold
    QTimer m_driver;
    QElapsedTimer m_clock;
    bool m_asked = false;
    bool m_told = false;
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

// A click on the Value cell of `field`'s property sheet, as a person's.
void clickValueCell(FieldItem *field)
{
    QtTreePropertyBrowser *sheet = field->propertyBrowser();
    std::function<QtProperty *(QtProperty *)> find = [&find](QtProperty *p) -> QtProperty * {
        if (p->propertyName() == QLatin1String("Value"))
            return p;
        for (QtProperty *sub : p->subProperties())
            if (QtProperty *hit = find(sub))
                return hit;
        return nullptr;
    };
    QtProperty *value = nullptr;
    for (QtProperty *top : sheet->properties())
        if (!value)
            value = find(top);
    QTreeWidgetItem *item = value ? sheet->itemOf(value) : nullptr;
    if (!item) {
        std::fprintf(stderr, "mxdesigner: the field's sheet has no Value\n");
        return;
    }
    QTreeWidget *tree = sheet->treeWidget();
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).topLeft() + QPoint(tree->columnViewportPosition(1) + 5, 5);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A press and release on a ruler at `at`, as a click there does.
void clickRuler(QWidget *ruler, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, ruler->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(ruler, &event);
    }
}

// The ruler options: shown through the window's command, the pages zoomed
// and scrolled under them, guide lines pressed.
void showRulers(TemplateDesignChildFrame *window, const QCommandLineParser &parser)
{
    TemplateDesignScene *canvas = window->canvas();
    QMetaObject::invokeMethod(window, "onRulerAction");
    if (parser.isSet("zoom") && canvas->getDoc())
        canvas->getDoc()->setScale(float(parser.value("zoom").toDouble() / 100.0));
    QCoreApplication::processEvents();
    if (parser.isSet("scroll")) {
        const QStringList by = parser.value("scroll").split(',');
        canvas->horizontalScrollBar()->setValue(canvas->horizontalScrollBar()->value() + by.value(0).toInt());
        canvas->verticalScrollBar()->setValue(canvas->verticalScrollBar()->value() + by.value(1).toInt());
    }
    if (parser.isSet("guide")) {
        const QStringList at = parser.value("guide").split(',');
        if (at.value(0).toInt() >= 0)
            clickRuler(canvas->horizontalRuler(), QPoint(at.value(0).toInt(), 10));
        if (at.value(1).toInt() >= 0)
            clickRuler(canvas->verticalRuler(), QPoint(10, at.value(1).toInt()));
    }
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
    const QCommandLineOption selectOpt("select", "Select the first field, showing its property sheet.");
    parser.addOptions({placeOpt, sizeOpt, grabOpt, selectOpt});
    parser.addOptions({{"rulers", "Show the rulers."},
                       {"zoom", "Zoom of the pages under the rulers.", "PERCENT"},
                       {"scroll", "Scroll the pages by X,Y pixels.", "X,Y"},
                       {"guide", "Press the rulers at X (top) and Y (left).", "X,Y"},
                       {"from", "Make the template from this file first.", "SOURCE"},
                       {"grab-busy", "Write a PNG of the screen a second into --from.", "FILE"},
                       {"close-held", "Hold --from's pages and close by ROAD: tab, caption or manager.", "ROAD"},
                       {"close-shown", "Close by ROAD once --from's progress shows.", "ROAD"},
                       {"long-value", "Give the selected field a value of N characters.", "N"},
                       {"open-value", "Click the selected field's Value in its property sheet."}});
    parser.addPositionalArgument("template", "The template (OFD) file.");
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QStringList sizeParts = parser.value(sizeOpt).split('x');
    // Paths as given from the starting folder, before start-up changes it.
    const QString path = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    const QString grab = parser.isSet(grabOpt) ? QFileInfo(parser.value(grabOpt)).absoluteFilePath() : QString();
    const QString from = parser.isSet("from") ? QFileInfo(parser.value("from")).absoluteFilePath() : QString();
    const QString grabBusy
        = parser.isSet("grab-busy") ? QFileInfo(parser.value("grab-busy")).absoluteFilePath() : QString();

    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        std::fprintf(stderr, "mxdesigner: the default theme cannot be loaded; showing without it\n");
    DesignerTopWindow top;
    auto *main = new DesignerMainWindow(&top);
    top.main = main;
    top.setCentralWidget(main);
    auto *window = new TemplateDesignChildFrame(main);
    window->loadRibbonBar();
    main->addChildFrame(window, true);
    top.resize(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());
    top.show();
    const bool held = parser.isSet("close-held");
    const QString closeRoad = parser.value(held ? "close-held" : "close-shown");
    if (!closeRoad.isEmpty() && !QStringList{"tab", "caption", "manager"}.contains(closeRoad))
        parser.showHelp(2);
    std::unique_ptr<HeldClose> heldClose;
    if (!from.isEmpty() && !closeRoad.isEmpty())
        heldClose = std::make_unique<HeldClose>(&top, closeRoad, held);
    if (!grabBusy.isEmpty()) {
        // When the timer comes tells how the window answers meanwhile.
        QElapsedTimer asked;
        asked.start();
        QTimer::singleShot(1000, &top, [grabBusy, asked]() {
            const qint64 late = asked.elapsed() - 1000;
            QScreen *screen = QGuiApplication::primaryScreen();
            const bool saved = screen && screen->grabWindow(0).save(grabBusy);
            std::fprintf(stderr, "mxdesigner: %s %s (the window answered %lld ms late)\n",
                         saved ? "grabbed" : "cannot write", qPrintable(grabBusy), late);
        });
    }
    if (!from.isEmpty() ? !window->createTemplate(from, path) : !window->loadFile(path)) {
        if (heldClose)
            heldClose->tellIfStillThere();
        std::fprintf(stderr, "mxdesigner: cannot %s %s\n", from.isEmpty() ? "open" : "make", qPrintable(path));
        // A conversion stopped (the window closed meanwhile) may still be
        // inside its page: the program does not wait for it.
        MXDocWorkers::endProcessIfBusy(1);
        return 1;
    }
    TemplateDesignScene *canvas = window->canvas();
    if (parser.isSet(placeOpt)) {
        QCoreApplication::processEvents();
        placeAt(canvas, 11, QPointF(120, 160));
        placeAt(canvas, 12, QPointF(120, 240));
        placeAt(canvas, 13, QPointF(120, 320));
    }
    if (parser.isSet(selectOpt)) {
        QCoreApplication::processEvents();
        for (FieldItem *field : canvas->allFields())
            if (field) {
                canvas->selectField(field);
                if (parser.isSet("long-value")) {
                    const QString words = QStringLiteral("合同编号 No. 12 甲方乙方签章 ");
                    const int size = parser.value("long-value").toInt();
                    field->setProperty("Value", words.repeated(size / words.size() + 1).left(size));
                }
                if (parser.isSet("open-value"))
                    QTimer::singleShot(500, field, [field]() { clickValueCell(field); });
                break;
            }
    }
    if (parser.isSet("rulers")) {
        QCoreApplication::processEvents();
        showRulers(window, parser);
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
        // After the Value cell opened (a click half a second in).
        const int settle = parser.isSet("open-value") ? 1500 : 200;
        if (canvas->isRenderIdle())
            QTimer::singleShot(settle, canvas, save);
        else
            QObject::connect(canvas, &MXDocViewScene::renderIdle, canvas,
                             [canvas, save, settle]() { QTimer::singleShot(settle, canvas, save); },
                             Qt::QueuedConnection);
    }
    const int code = app.exec();
    if (heldClose)
        heldClose->tellIfStillThere();
    heldClose.reset();
    delete main;
    MXDocWorkers::endProcessIfBusy(code);
    return code;
}
