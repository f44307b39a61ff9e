// mxpageview [--mode M] [--zoom Z|width|height|page] [--rotate D] [--page N]
//            [--size WxH] [--grab FILE] [--annot] [--seal FILE [--seal-repeat]]
//            [--play SCRIPT] [--save-as FILE] FILE
//
// Shows a document in the page view under the default theme, as a document
// window would drive it, and prints the current page and the zoom whenever
// they change.  --grab writes the view's picture to FILE once every visible
// block is rendered and exits; with a picture cursor (the seal tools) the
// cursor is drawn where the last played step left the pointer.  --annot
// adds the annotation side panel (annotpanel.h).  --seal loads a seal from a
// seal file of a store (sealfile.h; the PIN from MIRVEX_SEAL_PIN, else a
// dialog) and picks the seal tool.  --play runs mouse gestures ("/"
// between them): "seal: steps" and "cross: steps" with the seal and the
// cross-page seal tool (sealtools.h), the others through the annotation
// panel; --save-as then saves a copy.
//
// A tool row above the view picks the mouse tool (hand, annotation select,
// text, the four text markups, seal, cross-page seal), loads a seal
// ("Seal from file…"), finds text ("next" continues), locks the view and
// switches to full screen (also F11; Escape leaves).

#include "annotpanel.h"
#include "sealtools.h"

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

bool parseSize(const QString &text, QSize *size)
{
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return false;
    bool okW = false;
    bool okH = false;
    const int w = parts.at(0).toInt(&okW);
    const int h = parts.at(1).toInt(&okH);
    if (!okW || !okH || w < 50 || h < 50 || w > 10000 || h > 10000)
        return false;
    *size = QSize(w, h);
    return true;
}

// The tool row: one checkable button per mouse tool, the find field with
// "next", the lock toggle and full screen.
QWidget *makeToolRow(MXDocViewScene &view, MXDocument *doc, SealTools **seals, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    auto *tools = new QButtonGroup(bar);
    const QList<QPair<QString, int>> entries = {
        {QStringLiteral("手型"), 0},   {QStringLiteral("选择"), 1},   {QStringLiteral("文本"), 3},
        {QStringLiteral("高亮"), 7},   {QStringLiteral("下划线"), 8}, {QStringLiteral("波浪线"), 9},
        {QStringLiteral("删除线"), 10},
    };
    for (const auto &entry : entries) {
        auto *button = new QToolButton(bar);
        button->setText(entry.first);
        button->setCheckable(true);
        button->setChecked(entry.second == 0);
        tools->addButton(button, entry.second);
        row->addWidget(button);
    }
    SealTools *sealTools = new SealTools(&view, doc, tools, row, say);
    *seals = sealTools;
    QObject::connect(tools, &QButtonGroup::idClicked, &view, [&view, sealTools](int id) {
        if (id == 4 || id == 6) {
            sealTools->pickTool(id);
            return;
        }
        view.setTool(id);
        say(QStringLiteral("tool %1").arg(id));
    });
    auto *find = new QLineEdit(bar);
    find->setPlaceholderText(QStringLiteral("查找"));
    find->setObjectName(QStringLiteral("find"));
    find->setMinimumWidth(120);
    auto *next = new QPushButton(QStringLiteral("下一个"), bar);
    auto search = [&view, find]() {
        const int result = view.searchText(find->text(), false, true, false);
        say(QStringLiteral("search %1: %2").arg(find->text()).arg(result));
    };
    QObject::connect(find, &QLineEdit::returnPressed, bar, search);
    QObject::connect(next, &QPushButton::clicked, bar, search);
    row->addWidget(find, 1);
    row->addWidget(next);
    auto *lock = new QToolButton(bar);
    lock->setText(QStringLiteral("锁定"));
    lock->setCheckable(true);
    QObject::connect(lock, &QToolButton::toggled, &view, [&view](bool on) {
        if (on)
            view.LockScreen();
        else
            view.UnLockScreen();
        say(on ? QStringLiteral("locked") : QStringLiteral("unlocked"));
    });
    row->addWidget(lock);
    auto *full = new QToolButton(bar);
    full->setText(QStringLiteral("全屏"));
    QObject::connect(full, &QToolButton::clicked, &view, [&view]() { view.switchFullScreenRead(0); });
    QObject::connect(&view, &MXDocViewScene::fullScreenRead, &view, [&view]() { view.switchFullScreenRead(0); });
    row->addWidget(full);
    return bar;
}

} // namespace

int main(int argc, char *argv[])
{
    // Relative paths (the document, --grab, --save-as, --seal) are the
    // user's, from the folder the viewer was started in; loading the theme
    // makes the program folder current.
    const QString startFolder = QDir::currentPath();
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows a document in the page view."));
    parser.addHelpOption();
    const QCommandLineOption modeOpt(QStringLiteral("mode"), QStringLiteral("Reading mode 0-5."), QStringLiteral("M"), QStringLiteral("0"));
    const QCommandLineOption zoomOpt(QStringLiteral("zoom"), QStringLiteral("Zoom factor, or width, height, page."),
                                     QStringLiteral("Z"), QStringLiteral("1"));
    const QCommandLineOption rotateOpt(QStringLiteral("rotate"), QStringLiteral("Rotation in degrees."), QStringLiteral("D"), QStringLiteral("0"));
    const QCommandLineOption pageOpt(QStringLiteral("page"), QStringLiteral("Page to show first."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1000x760"));
    const QCommandLineOption grabOpt(QStringLiteral("grab"), QStringLiteral("Write a PNG of the view once rendered and exit."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption annotOpt(QStringLiteral("annot"), QStringLiteral("Add the annotation side panel."));
    const QCommandLineOption playOpt(QStringLiteral("play"),
                                     QStringLiteral("Mouse gestures to run (sealtools.h, annotpanel.h)."),
                                     QStringLiteral("SCRIPT"));
    const QCommandLineOption saveAsOpt(QStringLiteral("save-as"), QStringLiteral("Save a copy after --play."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption sealOpt(QStringLiteral("seal"),
                                     QStringLiteral("Seal file of a seal store (its seal.esl or folder); "
                                                    "the PIN from MIRVEX_SEAL_PIN, else asked."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption repeatOpt(QStringLiteral("seal-repeat"),
                                       QStringLiteral("Stamp on every click until a right click."));
    parser.addOptions({modeOpt, zoomOpt, rotateOpt, pageOpt, sizeOpt, grabOpt, annotOpt, playOpt, saveAsOpt, sealOpt,
                       repeatOpt});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("OFD or PDF document."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    bool ok = true;
    const int mode = parser.value(modeOpt).toInt(&ok);
    if (!ok || mode < 0 || mode > 5) {
        std::fprintf(stderr, "mxpageview: --mode takes 0 to 5\n");
        return 2;
    }
    const int rotate = parser.value(rotateOpt).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "mxpageview: --rotate takes degrees\n");
        return 2;
    }
    const int page = parser.value(pageOpt).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "mxpageview: --page takes a number\n");
        return 2;
    }
    QSize size;
    if (!parseSize(parser.value(sizeOpt), &size)) {
        std::fprintf(stderr, "mxpageview: --size takes WxH\n");
        return 2;
    }
    const QString zoomText = parser.value(zoomOpt).toLower();
    int zoomMode = 4;
    float zoom = 1.0f;
    if (zoomText == QLatin1String("width"))
        zoomMode = 1;
    else if (zoomText == QLatin1String("height"))
        zoomMode = 2;
    else if (zoomText == QLatin1String("page"))
        zoomMode = 3;
    else {
        zoom = zoomText.toFloat(&ok);
        if (!ok || !(zoom >= 0.1f && zoom <= 64.0f)) {
            std::fprintf(stderr, "mxpageview: --zoom takes 0.1 to 64, width, height or page\n");
            return 2;
        }
    }

    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        std::fprintf(stderr, "mxpageview: the default theme cannot be loaded; showing without it\n");
    QDir::setCurrent(startFolder);

    const QString file = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    MXDocument *doc = MXDocManager::instance()->open(file);
    if (!doc) {
        std::fprintf(stderr, "mxpageview: cannot open %s\n", qPrintable(file));
        return 1;
    }

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *pane = new QWidget(&window);
    auto *row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    MXDocViewScene &view = *new MXDocViewScene(pane);
    row->addWidget(&view);
    SealTools *seals = nullptr;
    column->addWidget(makeToolRow(view, doc, &seals, &window));
    column->addWidget(pane, 1);
    column->addWidget(seals->statusLine());
    window.setWindowTitle(QStringLiteral("mxpageview - %1").arg(QFileInfo(file).fileName()));
    window.resize(size);
    window.show();
    AnnotPanel *panel = nullptr;
    // The viewport position the last played step left the pointer at.
    QPoint pointer(-1, -1);

    QObject::connect(&view, qOverload<int>(&MXDocViewScene::currentPageChanged), [doc](int current) {
        say(QStringLiteral("page %1 of %2").arg(current).arg(doc->getPageCount()));
    });
    QObject::connect(doc, &MXDocument::scaleChanged,
                     [](float scale) { say(QStringLiteral("zoom %1 %").arg(double(scale) * 100.0, 0, 'f', 1)); });

    const QString grab = parser.value(grabOpt);
    QTimer::singleShot(0, &view, [&]() {
        view.loadDoc(doc);
        view.changeReadMode(mode);
        if (zoomMode == 4)
            doc->setScale(zoom);
        if (rotate != 0)
            doc->setRotate(rotate);
        view.changeZoomMode(zoomMode);
        view.initFinished();
        view.gotoPage(page);
        view.setTool(0);
        view.initAction();
        say(QStringLiteral("zoom %1 %").arg(double(doc->getScale()) * 100.0, 0, 'f', 1));
        if (parser.isSet(annotOpt)) {
            panel = new AnnotPanel(&view, doc, say, &window);
            row->addWidget(panel);
            QCoreApplication::processEvents();
        }
        if (parser.isSet(sealOpt)) {
            seals->setRepeat(parser.isSet(repeatOpt));
            if (!seals->loadSeal(parser.value(sealOpt))) {
                qApp->exit(1);
                return;
            }
            seals->pickTool(4);
        }
        if (parser.isSet(playOpt)) {
            // Seal gestures here, the others through the annotation panel.
            QStringList others;
            for (const QString &gesture : parser.value(playOpt).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                if (!seals->play(gesture, &pointer))
                    others << gesture;
            }
            if (!others.isEmpty()) {
                if (panel)
                    panel->play(others.join(QLatin1Char('/')));
                else
                    say(QStringLiteral("gestures need --annot: %1").arg(others.join(QLatin1Char('/'))));
            }
        }
        const QString copy = parser.value(saveAsOpt);
        if (!copy.isEmpty()) {
            view.finishenAnnotAction();
            say(doc->saveAs(copy) ? QStringLiteral("saved %1").arg(copy) : QStringLiteral("cannot save %1").arg(copy));
        }
        if (grab.isEmpty())
            return;
        auto save = [&window, &view, &pointer, grab]() {
            static bool done = false;
            if (done)
                return;
            done = true;
            QPixmap picture = window.grab();
            // A window grab leaves the pointer out; a picture cursor is
            // part of what the user sees, so it is drawn in.
            const QCursor cursor = view.viewport()->cursor();
            if (pointer != QPoint(-1, -1) && !cursor.pixmap().isNull()) {
                QPainter painter(&picture);
                const QPoint at = view.viewport()->mapTo(&window, pointer) - cursor.hotSpot();
                painter.drawPixmap(at, cursor.pixmap());
            }
            const bool saved = picture.save(grab);
            say(saved ? QStringLiteral("grabbed %1").arg(grab) : QStringLiteral("cannot write %1").arg(grab));
            qApp->exit(saved ? 0 : 1);
        };
        if (view.isRenderIdle())
            QTimer::singleShot(0, &view, save);
        else
            QObject::connect(&view, &MXDocViewScene::renderIdle, &view, save, Qt::QueuedConnection);
    });
    const int code = app.exec();
    MXDocManager::instance()->close(file);
    // The registry deletes a closed document from the event loop, which has
    // ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
