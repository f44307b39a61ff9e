// Prints the cost per call of MXUtil_scalePixel, stringScalePixel and the
// theme lookups on the shipped default theme.

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Adds up what the calls return and prints the sum's last digit, so the optimiser cannot drop
// calls whose results are otherwise unused. rounds must be above zero, as it divides the time.
template <typename Call> void measure(const char *name, int rounds, Call call)
{
    QElapsedTimer timer;
    timer.start();
    long long sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink += call(i);
    // The loop's own overhead is included: 1,000,000 rounds in 50 ms print as 50.0 ns/call.
    const double ns = double(timer.nsecsElapsed()) / rounds;
    std::printf("%-40s %10.1f ns/call  (%lld)\n", name, ns, sink % 10);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!MXThemeManager::instance()->setTheme("default")) {
        std::fprintf(stderr, "the default theme cannot be loaded\n");
        return 1;
    }
    // Fetched once, after setTheme has succeeded, so the lookups below are timed without the cost
    // of reaching the manager.
    MXTheme *theme = MXThemeManager::instance()->theme();
    const int rounds = 1000000;

    // The argument cycles through 0 to 255, so the calls do not all scale one constant.
    measure("MXUtil_scalePixel", rounds, [](int i) { return MXUtil_scalePixel(i & 255); });
    measure("MXTheme::find (deep key)", rounds, [theme](int) {
        return theme->find("MXTitleBar.TabBar.Tabs.Tab.ActivedTab.Background").size();
    });
    measure("MXTheme::findInt", rounds,
        [theme](int) { return theme->findInt("MXTitleBar.TabBar.Tabs.Tab.Width"); });
    measure("MXTheme::findColor", rounds,
        [theme](int) { return int(theme->findColor("MXTitleBar.Title.TextColor").rgba()); });
    const QString style = QStringLiteral("QPushButton{min-width:MX_POINT[80]px;min-height:"
                                         "MX_POINT[28]px;border-radius:MX_POINT[3]px;}");
    // Runs 100,000 rounds; the figure stays comparable because measure divides by the rounds it is
    // given.
    measure("stringScalePixel (3 markers)", rounds / 10,
        [&style](int) { return stringScalePixel(style).size(); });

    MXUtil_Uninitialize();
    return 0;
}
