// Prints the time a document window spends on its ribbon when it opens:
// loading a generated description of 150 controls over 4 tabs
// (UILoad::loadRibbonXml) and laying out and painting the bar the first
// time, offscreen.  Target: under 150 ms together.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build-rel/bench-bin/ribbon-load [rounds]

#include "MXRibbonBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "UILoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a ribbon description as XML text, writes it to a temporary file and loads it again in
// each round into a new window. Loading and first painting are timed separately and added up per
// round. The theme must be set before the first round, since the bar's height is read from it. The
// report gives the first round by itself and then medians over the rounds, the first included.
const char *const kPictures[] = {"open.png", "save.png", "print.png", "zoomin.png", "zoomout.png",
    "fitwidth.png", "actualsize.png", "hand.png", "select.png", "highlight.png", "note.png"};

// 150 controls over 4 tabs, in the mix of a document window's ribbon:
// buttons (large, small and icon-only) and per tab about one zoom box, one
// number field and two check boxes.
QByteArray description()
{
    QString xml = "<MXRibbonBar><MXRibbonTabBar>"
                  "<SystemMenu id='ribbon_start' text='文件'>";
    for (int i = 0; i < 10; ++i)
        xml += QString("<MXRibbonSystemAction id='menu_%1' text='菜单项%1' image='%2'/>").arg(i).arg(kPictures[i % 11]);
    xml += "<MXRibbonSystemRecentFileList id='ribbon_start_action_recentFile' text='最近打开的文档'/></SystemMenu>"
           "<MXRibbonQuickAccessBar id='quick_access' image='customize.png'>";
    for (int i = 0; i < 5; ++i)
        xml += QString("<QuickAccessAction id='quick_%1' text='快速%1' image='%2' visible='%3'/>")
                   .arg(i)
                   .arg(kPictures[i])
                   .arg(i < 4 ? "true" : "false");
    xml += "</MXRibbonQuickAccessBar>";
    int control = 0;
    for (int tab = 0; tab < 4; ++tab) {
        xml += QString("<MXRibbonTab id='tab_%1' text='标签%1'>").arg(tab);
        for (int group = 0; group < 6; ++group) {
            xml += QString("<MXRibbonControlGroup id='group_%1_%2' text='组%2'>").arg(tab).arg(group);
            // Over the 24 groups this allows 8 * 7 + 16 * 6 = 152 controls, two more than wanted,
            // so the check on control below ends the last group at 4 (control_146 to control_149).
            const int inGroup = (tab * 6 + group) % 3 == 0 ? 7 : 6;
            // control runs on across groups and tabs, which keeps the ids unique.
            for (int k = 0; k < inGroup && control < 150; ++k, ++control) {
                const QString id = QString("control_%1").arg(control);
                const QString picture = kPictures[control % 11];
                // The special kinds are tested before control % 3 and win over it: control 5 would
                // be an icon-only button but becomes the combo box. Tabs hold 38, 38, 38 and 36
                // controls, so a cycle of 37 gives each tab one combo box (5, 42, 79, 116), one
                // spin box and two check boxes.
                const int slot = control % 37;
                if (slot == 5) {
                    // arg() replaces only a % followed by a number, so the percent signs in items
                    // stay as they are.
                    xml += QString("<MXRibbonControlComboBox id='%1' items='25%,50%,75%,100%,150%,200%,400%' currentIndex='3' editable='true'/>").arg(id);
                } else if (slot == 11) {
                    xml += QString("<MXRibbonControlSpinBox id='%1' min='1' max='10' value='2'/>").arg(id);
                } else if (slot == 17 || slot == 29) {
                    xml += QString("<MXRibbonControlCheckBox id='%1' text='选项'/>").arg(id);
                } else if (control % 3 == 0) {
                    xml += QString("<MXRibbonControlButton id='%1' text='按钮%1' image='%2'/>").arg(id, picture);
                } else if (control % 3 == 1) {
                    xml += QString("<MXRibbonControlButton id='%1' text='小按钮' image='%2' btnStyle='2'/>").arg(id, picture);
                } else {
                    xml += QString("<MXRibbonControlButton id='%1' image='%2' btnStyle='0'/>").arg(id, picture);
                }
            }
            xml += "</MXRibbonControlGroup>";
        }
        xml += "</MXRibbonTab>";
    }
    xml += "</MXRibbonTabBar></MXRibbonBar>";
    return xml.toUtf8();
}

// Takes a copy, so sorting leaves the caller's round order alone. values must not be empty; for an
// even count the upper middle is returned, as the third smallest of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme("default")) {
        std::fprintf(stderr, "ribbon-load: the default theme cannot be loaded\n");
        return 1;
    }
    // atoi gives 0 for text that is no number, which becomes one round; totals.front() and
    // median() rely on at least one.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath("ribbon.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(description()) < 0) {
        std::fprintf(stderr, "ribbon-load: cannot write %s\n", qPrintable(path));
        return 1;
    }
    // Closing flushes QFile's buffer, so the loader, which gets only the path, finds the whole
    // text.
    file.close();

    std::vector<double> loads, paints, totals;
    for (int round = 0; round < rounds; ++round) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 400);

        QElapsedTimer timer;
        // Started after the window and its layout exist, so their cost is left out, while
        // constructing the loader counts.
        timer.start();
        UILoad loader(&window);
        if (!loader.loadRibbonXml(path)) {
            std::fprintf(stderr, "ribbon-load: the description does not load\n");
            return 1;
        }
        const double load = timer.nsecsElapsed() / 1e6;

        timer.restart();
        MXRibbonBar *bar = loader.bar();
        bar->setParent(&window);
        bar->setFixedHeight(MXThemeManager::instance()->theme()->findInt("MXRibbonBar.Height"));
        layout->addWidget(bar);
        // The stretch takes the height left below the bar.
        layout->addStretch(1);
        window.show();
        // grab() paints the window and its children before it returns, so the time needs no event
        // loop.
        const QImage first = window.grab().toImage();
        const double paint = timer.nsecsElapsed() / 1e6;
        if (first.isNull())
            return 1;

        loads.push_back(load);
        paints.push_back(paint);
        totals.push_back(load + paint);
        std::printf("round %d: loadRibbonXml %7.1f ms   first paint %7.1f ms   together %7.1f ms\n", round + 1,
            load, paint, load + paint);
    }
    std::printf("first round (cold)   : %7.1f ms together (target under 150 ms)\n", totals.front());
    // Each median is taken on its own, so the last need not be the sum of the others: loads 10,
    // 20, 30 with paints 5, 30, 6 give 20 and 6, but 36 together.
    std::printf("median of %d rounds  : loadRibbonXml %.1f ms, first paint %.1f ms, together %.1f ms\n", rounds,
        median(loads), median(paints), median(totals));
    MXUtil_Uninitialize();
    return 0;
}
