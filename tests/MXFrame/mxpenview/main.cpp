// mxpenview: a manual program (not shipped) that shows a document in the
// fixed-layout page view in handwriting mode, with the two pages of the
// annotation style popup and "另存为…", and prints every commit.
//
//   mxpenview FILE [--zoom Z] [--rotate D] [--play STEPS] [--shots PREFIX]
//
// STEPS are mxpageview's mouse steps ("p x,y;m x,y;r x,y;R x,y"), in page
// 1's view pixels; with --shots the viewport is saved as PREFIX-ink.png once
// the ink is drawn and PREFIX-committed.png after the commit, and the
// program ends.

#include "MXAnnotPanel.h"
#include "MXDocAnnotManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXPenInput.h"
#include "MXScale.h"
#include "gestures.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QCursor>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cstdio>

namespace {

// The popup as the OFD window shows it: the panel in a menu, on the page
// the button asks for.
void addPopupButtons(QToolBar *bar, MXAnnotPanel *panel)
{
    auto *menu = new QMenu(bar);
    auto *holder = new QWidgetAction(menu);
    holder->setDefaultWidget(panel);
    menu->addAction(holder);
    const QPair<QString, int> pages[] = {{QStringLiteral("线条宽度"), 0}, {QStringLiteral("线条颜色"), 1}};
    for (const auto &page : pages) {
        QAction *open = bar->addAction(page.first);
        QObject::connect(open, &QAction::triggered, menu, [panel, menu, page]() {
            panel->UpdateAnnotPanel(page.second);
            menu->popup(QCursor::pos());
        });
    }
}

void printCommit(MXDocAnnotManager *annots)
{
    annots->loadAllAnnot();
    const stAnnotMark mark = annots->getAnnotInfo(annots->annotCount() - 1);
    std::printf("commit: page %d, rectangle %g %g %g %g, %d annotations\n", mark.pageNo, mark.rect.x(),
                mark.rect.y(), mark.rect.width(), mark.rect.height(), annots->annotCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addPositionalArgument(QStringLiteral("file"), QStringLiteral("OFD or PDF document"));
    args.addOption({QStringLiteral("zoom"), QStringLiteral("zoom factor"), QStringLiteral("Z"), QStringLiteral("1")});
    args.addOption({QStringLiteral("rotate"), QStringLiteral("rotation"), QStringLiteral("D"), QStringLiteral("0")});
    args.addOption({QStringLiteral("play"), QStringLiteral("mouse steps"), QStringLiteral("STEPS")});
    args.addOption({QStringLiteral("shots"), QStringLiteral("screenshot prefix"), QStringLiteral("PREFIX")});
    args.addHelpOption();
    args.process(app);
    if (args.positionalArguments().isEmpty())
        args.showHelp(2);
    MXDocManager::instance();
    MXDocument doc;
    if (!doc.open(args.positionalArguments().first())) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args.positionalArguments().first()));
        return 1;
    }
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new QToolBar(&window);
    auto *view = new MXFixedDocViewScene(nullptr, &window);
    auto *panel = new MXAnnotPanel(nullptr);
    panel->setAnnotType(ANNOT_HANDWRITING);
    MXDocAnnotManager *annots = doc.getAnnotManager();
    annots->setAnnotationArg(panel->getAnnotSetting());
    addPopupButtons(bar, panel);
    QObject::connect(bar->addAction(QStringLiteral("另存为…")), &QAction::triggered, &window, [&]() {
        const QString path = QFileDialog::getSaveFileName(&window, QStringLiteral("另存为…"));
        if (path.isEmpty())
            return;
        view->finishenAnnotAction();
        std::printf("save as %s: %s\n", qPrintable(path), doc.saveAs(path) ? "done" : "failed");
        std::fflush(stdout);
    });
    layout->addWidget(bar);
    layout->addWidget(view);
    window.resize(1100, 780);
    window.show();
    view->loadDoc(&doc);
    doc.setScale(args.value(QStringLiteral("zoom")).toFloat());
    doc.setRotate(args.value(QStringLiteral("rotate")).toInt());
    view->initFinished();
    view->setTool(5);
    QObject::connect(annots, &MXDocAnnotManager::addAnnotSuccess, annots, [annots]() { printCommit(annots); });

    const QString prefix = args.value(QStringLiteral("shots"));
    int stage = 0;
    int quiet = 0;
    if (args.isSet(QStringLiteral("play"))) {
        // Steps: wait for the pages, play the gestures, wait for the ink to
        // settle (shot), commit, wait for the pages again (shot), end.
        auto *poll = new QTimer(view);
        QObject::connect(poll, &QTimer::timeout, view, [&]() {
            const bool idle = view->isRenderIdle() && !view->penInput()->isRunning();
            quiet = idle ? quiet + 1 : 0;
            if (quiet < 5)
                return;
            quiet = 0;
            if (stage == 0) {
                for (const QString &step : args.value(QStringLiteral("play")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                    Gestures::mouseStep(view, step.trimmed());
            } else if (stage == 1) {
                if (prefix.isEmpty()) {
                    poll->stop();
                    return;
                }
                view->viewport()->grab().save(prefix + QStringLiteral("-ink.png"));
                view->commitPendingStrokes();
            } else {
                view->viewport()->grab().save(prefix + QStringLiteral("-committed.png"));
                app.quit();
            }
            ++stage;
        });
        poll->start(20);
    }
    return app.exec();
}
