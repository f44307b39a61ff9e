// The 预览 table's value line (MXValueLine) on a short value and on values
// of 512 KB: the window thread's time for one key to be taken and shown
// (typed into the line that a 512 KB value opened on, typed after 512 KB
// pasted, Backspace), and the window thread's time over three seconds of
// an open line left alone (its cursor blinking).  Prints the median and
// worst of the keys and the idle share of a core.
#include "MXValueLine.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figures
{
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A line shown active and focused on `value`, after `paste` is pasted at
// its end (when not empty).
struct Shown
{
    QWidget window;
    QLineEdit *line = nullptr;
    Shown(const QString &value, const QString &paste)
    {
        window.resize(900, 60);
        line = MXValueLine::create(&window);
        line->setGeometry(10, 10, 880, 30);
        MXValueLine::put(line, value);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window, 30000);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window, 30000);
        line->setFocus();
        QTest::keyClick(line, Qt::Key_End);
        if (!paste.isEmpty()) {
            QApplication::clipboard()->setText(paste);
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        }
        line->repaint();
    }
};

// The window thread's time for `key` to be taken and painted, median and
// worst of `count` keys.
Figures keyTimes(const QString &value, const QString &paste, Qt::Key key, int count)
{
    Shown shown(value, paste);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const double start = threadMs();
        QTest::keyClick(shown.line, key);
        QApplication::processEvents();
        shown.line->repaint();
        times.push_back(threadMs() - start);
    }
    return figures(times);
}

// The window thread's share of a core, in per cent, over `ms` of an open
// line left alone.
double idleShare(const QString &value, const QString &paste, int ms)
{
    Shown shown(value, paste);
    QApplication::processEvents();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double start = threadMs();
    loop.exec();
    return 100.0 * (threadMs() - start) / wall.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString words = QStringLiteral("合同编号 No. 12 甲方乙方签章 ");
    const QString big = words.repeated(524288 / words.size() + 1).left(524288);
    const QString shortValue = QStringLiteral("张三 No. 12");
    struct Row
    {
        const char *name;
        QString value;
        QString paste;
        Qt::Key key;
    } rows[] = {
        {"short value, typed", shortValue, QString(), Qt::Key_A},
        {"short value, Backspace", shortValue + QString(40, QLatin1Char('x')), QString(), Qt::Key_Backspace},
        {"512 KB value opened, typed", big, QString(), Qt::Key_A},
        {"512 KB pasted, typed", QString(), big, Qt::Key_A},
        {"512 KB pasted, Backspace", QString(), big, Qt::Key_Backspace},
    };
    for (const Row &row : rows) {
        const Figures f = keyTimes(row.value, row.paste, row.key, 15);
        out << row.name << ": key " << f.median << " ms median, " << f.worst << " ms worst\n";
        out.flush();
    }
    out << "idle, short value: " << idleShare(shortValue, QString(), 3000) << " % of a core\n";
    out << "idle, 512 KB value opened: " << idleShare(big, QString(), 3000) << " % of a core\n";
    out << "idle, 512 KB pasted: " << idleShare(QString(), big, 3000) << " % of a core\n";
    return 0;
}
