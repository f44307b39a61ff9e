// The program's start-up, as a person meets it, on an Xvfb display that
// this benchmark starts (1280 x 800, 96 dpi, never reset between starts,
// as a desktop's server is not):
//  - for ofdrw__1.ofd and valgrind_manual.pdf, one cold run (a new user's
//    first start: no settings, no recent files) and ten warm runs with
//    MIRVEX_STARTUP_REPORT=quit: milliseconds from just before the process
//    is started (CLOCK_MONOTONIC) to the "painted" line, median and maximum;
//  - ten hand-overs: a second start with another document while the first
//    program runs, from its start to its exit, and to the first program's
//    painted line for that document;
//  - eleven starts of ofdrw__1.ofd paired with a bare Qt window showing one
//    picture (startup-picture), each a new process and both without Qt's
//    OpenGL integration, as the program starts by default: the ratio of the
//    times to the first paint, and the program's resident memory with the
//    document open;
//  - in the same rounds, the floor of that ratio: the bare window with one
//    line of text under its picture, and that window loading the program's
//    libraries at start (startup-picture-libs); and the program's time
//    against that floor, round by round;
//  - in the same rounds again, the invoice for a user who has run the
//    program before (a settings folder left by long use: a recent list
//    full to its thousand entries, a setting changed, the window's place
//    and the font choices kept) and for a new user's very first start (an
//    empty home folder each round), against the same floor; and, when
//    valgrind is installed, the main thread's instructions of one start of
//    each (to the exit that follows the painted line).
// Goals: under a second warm on the development machine; the program at
// most 1.15 times the floor of the same run.

#include "mirvextest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <time.h>
#include <vector>

namespace {

qint64 monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString g_program;
QString g_display;

QProcessEnvironment environment(const QString &home, const QString &report)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    if (report.isEmpty())
        env.remove(QStringLiteral("MIRVEX_STARTUP_REPORT"));
    else
        env.insert(QStringLiteral("MIRVEX_STARTUP_REPORT"), report);
    return env;
}

QString privateFolder(const QTemporaryDir &temp, const QString &name)
{
    const QString path = temp.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    return path;
}

// The monotonic time of the painted line for document, or -1.
qint64 waitPainted(QProcess &process, const QString &document, int timeout = 60000)
{
    static const QRegularExpression line(QStringLiteral("^mirvex: painted (.*) t=(\\d+) page="));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout) {
        while (process.canReadLine()) {
            const QRegularExpressionMatch match
                = line.match(QString::fromUtf8(process.readLine()).trimmed());
            if (match.hasMatch()
                && QFileInfo(match.captured(1)).canonicalFilePath()
                    == QFileInfo(document).canonicalFilePath())
                return match.captured(2).toLongLong();
        }
        if (process.state() == QProcess::NotRunning)
            return -1;
        process.waitForReadyRead(50);
    }
    return -1;
}

// One start with "quit": milliseconds to the painted line, or -1.
qint64 timedStart(const QString &home, const QString &document)
{
    QProcess process;
    process.setProcessEnvironment(environment(home, QStringLiteral("quit")));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 start = monotonicMs();
    process.start(g_program, {document});
    const qint64 painted = waitPainted(process, document);
    process.waitForFinished(30000);
    return painted < 0 ? -1 : painted - start;
}

struct Figures
{
    qint64 median = -1;
    qint64 max = -1;
};

Figures summarise(std::vector<qint64> values)
{
    Figures figures;
    if (values.empty() || std::count(values.begin(), values.end(), -1))
        return figures;
    std::sort(values.begin(), values.end());
    figures.median = values.size() % 2 ? values[values.size() / 2]
                                       : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    figures.max = values.back();
    return figures;
}

void startUp(const QTemporaryDir &temp, const QString &document)
{
    const QString home = privateFolder(temp, QStringLiteral("home-") + QFileInfo(document).fileName());
    const qint64 cold = timedStart(home, document);
    std::vector<qint64> warm;
    for (int i = 0; i < 10; ++i)
        warm.push_back(timedStart(home, document));
    const Figures figures = summarise(warm);
    std::printf("%-22s cold %5lld ms   warm median %5lld ms   warm max %5lld ms\n",
        qPrintable(QFileInfo(document).fileName()), static_cast<long long>(cold),
        static_cast<long long>(figures.median), static_cast<long long>(figures.max));
}

void handOver(const QTemporaryDir &temp, const QString &first, const QStringList &others)
{
    const QString home = privateFolder(temp, QStringLiteral("hand-over"));
    QProcess running;
    running.setProcessEnvironment(environment(home, QStringLiteral("1")));
    running.setProcessChannelMode(QProcess::MergedChannels);
    running.start(g_program, {first});
    if (waitPainted(running, first) < 0) {
        std::printf("hand-over: the first program did not paint %s\n", qPrintable(first));
        return;
    }
    std::vector<qint64> exits;
    std::vector<qint64> shown;
    for (const QString &other : others) {
        QProcess second;
        second.setProcessEnvironment(environment(home, QString()));
        const qint64 start = monotonicMs();
        second.start(g_program, {other});
        second.waitForFinished(30000);
        exits.push_back(second.exitCode() == 0 ? monotonicMs() - start : -1);
        const qint64 painted = waitPainted(running, other);
        shown.push_back(painted < 0 ? -1 : painted - start);
    }
    running.terminate();
    running.waitForFinished(10000);
    const Figures exit = summarise(exits);
    const Figures paint = summarise(shown);
    std::printf("hand-over (%d starts)   second start ends: median %lld ms, max %lld ms\n"
                "                        first program paints it: median %lld ms, max %lld ms\n",
        int(others.size()), static_cast<long long>(exit.median), static_cast<long long>(exit.max),
        static_cast<long long>(paint.median), static_cast<long long>(paint.max));
}

// Resident memory of a running process in MiB (VmRSS), or -1.
long residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

// One start of program with arguments (the first names the file of its
// painted line), to that line; also its resident memory then, when rss is
// given.
qint64 timedPaint(const QString &program, const QString &home, const QStringList &arguments, long *rss)
{
    QProcess process;
    QProcessEnvironment env = environment(home, QStringLiteral("1"));
    // The program leaves Qt's OpenGL integration out unless asked for it;
    // the yardstick must start without it too, or the comparison flatters us.
    if (program != g_program && !env.contains(QStringLiteral("QT_XCB_GL_INTEGRATION")))
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 start = monotonicMs();
    process.start(program, arguments);
    const qint64 painted = waitPainted(process, arguments.value(0));
    if (rss)
        *rss = residentMiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Terminated, the program leaves its instance lock and socket in the
    // run-time folder, as after a crash, and its next start first clears
    // the stale lock (two more synchronous writes to disk).  A person's
    // next start follows a normal quit, which removes them: so does this.
    if (program == g_program) {
        QDir runtime(home);
        for (const QString &left : runtime.entryList({QStringLiteral("mirvex-*")}, QDir::Files | QDir::System))
            runtime.remove(left);
    }
    return painted < 0 ? -1 : painted - start;
}

// A home folder as a user leaves it after long use: each document named
// opened once (the recent list, the window's place, the font choices the
// documents needed), older documents filling the recent list to the
// thousand entries it keeps, and one setting changed from the shipped
// settings.
void makeUsedHome(const QString &home, const QStringList &documents)
{
    for (const QString &document : documents)
        timedStart(home, document);
    QFile recent(home + QStringLiteral("/.config/Mirvex/recentfiles.xml"));
    QByteArray list = recent.open(QIODevice::ReadOnly) ? recent.readAll() : QByteArray();
    recent.close();
    const int end = list.lastIndexOf("</files>");
    if (end > 0) {
        QByteArray older;
        for (int i = int(documents.size()); i < 1000; ++i)
            older += QStringLiteral("        <file pathname=\"/home/user/文档/合同-%1.ofd\" type=\"ofd\" "
                                    "date=\"2026-0%2-%3 09:%4:00\"/>\n")
                         .arg(i, 4, 10, QLatin1Char('0'))
                         .arg(1 + i / 250)
                         .arg(28 - i % 250 / 10, 2, 10, QLatin1Char('0'))
                         .arg(59 - i % 10 * 5, 2, 10, QLatin1Char('0'))
                         .toUtf8();
        list.insert(end, older);
        if (recent.open(QIODevice::WriteOnly | QIODevice::Truncate))
            recent.write(list);
    }
    QFile shipped(QFileInfo(g_program).absolutePath() + QStringLiteral("/config/config.xml"));
    QByteArray settings = shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
    settings.replace("<IsShowMousePos>0</IsShowMousePos>", "<IsShowMousePos>1</IsShowMousePos>");
    const QString folder = home + QStringLiteral("/.config/Mirvex/config");
    QDir().mkpath(folder);
    QFile user(folder + QStringLiteral("/config.xml"));
    if (!settings.isEmpty() && user.open(QIODevice::WriteOnly))
        user.write(settings);
}

// The instructions of the program's main thread in one start with "quit",
// under callgrind; -1 without valgrind or when it fails.
long long mainThreadInstructions(const QTemporaryDir &temp, const QString &home, const QString &document)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return -1;
    const QString out = temp.filePath(QStringLiteral("callgrind-%1").arg(QFileInfo(home).fileName()));
    QProcess process;
    process.setProcessEnvironment(environment(home, QStringLiteral("quit")));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--separate-threads=yes"),
                                QStringLiteral("--callgrind-out-file=") + out, g_program, document});
    if (waitPainted(process, document, 300000) < 0)
        return -1;
    process.waitForFinished(120000);
    // The main thread's file is the first of the threads'.
    QFile file(out + QStringLiteral("-01"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("summary:"))
            return line.mid(8).trimmed().toLongLong();
    }
    return -1;
}

// The invoice's first page against a bare Qt window showing a picture of a
// page, round by round.  Goal: ratio <= 1.2, resident memory <= 80 MiB.
// Each round also starts two windows that show where the floor of that
// ratio lies: the bare window with one line of the program's words under
// the picture, and that window again loading the program's libraries.
void againstBareWindow(const QTemporaryDir &temp, const QString &document, const QStringList &used)
{
    const QString home = privateFolder(temp, QStringLiteral("paired"));
    const QString usedHome = privateFolder(temp, QStringLiteral("used"));
    makeUsedHome(usedHome, used);
    const QString picture = temp.filePath(QStringLiteral("page.png"));
    QImage page(794, 529, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawRect(40, 40, 714, 449);
    page.save(picture);
    const QString words = QStringLiteral("开始  视图  注释  签章  工具  第 1 页 / 共 1 页");
    timedPaint(g_program, home, {document}, nullptr); /* settings made, files cached */
    std::vector<qint64> ours, bare, text, libs, ratios, textRatios, libsRatios, overFloor;
    std::vector<qint64> memory, usedTimes, usedOverFloor, newTimes, newOverFloor;
    for (int i = 0; i < 11; ++i) {
        const QString newHome = privateFolder(temp, QStringLiteral("new-%1").arg(i));
        long rss = -1;
        const qint64 a = timedPaint(g_program, home, {document}, &rss);
        const qint64 b = timedPaint(QStringLiteral(PICTURE_PROGRAM), home, {picture}, nullptr);
        const qint64 t = timedPaint(QStringLiteral(PICTURE_PROGRAM), home, {picture, words}, nullptr);
        const qint64 l = timedPaint(QStringLiteral(PICTURE_LIBS_PROGRAM), home, {picture, words}, nullptr);
        const qint64 u = timedPaint(g_program, usedHome, {document}, nullptr);
        const qint64 n = timedPaint(g_program, newHome, {document}, nullptr);
        if (a < 0 || b <= 0 || t < 0 || l <= 0 || u < 0 || n < 0)
            continue;
        usedTimes.push_back(u);
        usedOverFloor.push_back(u * 1000 / l);
        newTimes.push_back(n);
        newOverFloor.push_back(n * 1000 / l);
        ours.push_back(a);
        bare.push_back(b);
        text.push_back(t);
        libs.push_back(l);
        ratios.push_back(a * 1000 / b);
        textRatios.push_back(t * 1000 / b);
        libsRatios.push_back(l * 1000 / b);
        overFloor.push_back(l > 0 ? a * 1000 / l : -1);
        memory.push_back(rss);
    }
    const Figures a = summarise(ours), b = summarise(bare), r = summarise(ratios),
                  m = summarise(memory), t = summarise(text), tr = summarise(textRatios),
                  l = summarise(libs), lr = summarise(libsRatios), of = summarise(overFloor);
    std::printf("%s against a bare Qt window with one picture (%d rounds):\n"
                "  first page median %lld ms, bare window median %lld ms, ratio median %.2f (max %.2f)\n"
                "  resident memory with the document open: median %lld MiB\n"
                "  floor: the bare window with one line of text: median %lld ms, ratio median %.2f\n"
                "         the same, loading the program's libraries: median %lld ms, ratio median %.2f\n"
                "  the program against that floor: ratio median %.2f (max %.2f)\n",
        qPrintable(QFileInfo(document).fileName()), int(ours.size()),
        static_cast<long long>(a.median), static_cast<long long>(b.median), r.median / 1000.0,
        r.max / 1000.0, static_cast<long long>(m.median), static_cast<long long>(t.median),
        tr.median / 1000.0, static_cast<long long>(l.median), lr.median / 1000.0,
        of.median / 1000.0, of.max / 1000.0);
    const Figures u = summarise(usedTimes), uf = summarise(usedOverFloor), n = summarise(newTimes),
                  nf = summarise(newOverFloor);
    std::printf("  a user who has run the program before (%d documents opened, a full recent list, a setting changed):\n"
                "    first page median %lld ms, against the floor: ratio median %.2f (max %.2f)\n"
                "  a new user's first start (an empty home each round):\n"
                "    first page median %lld ms, against the floor: ratio median %.2f (max %.2f)\n",
        int(used.size()), static_cast<long long>(u.median), uf.median / 1000.0, uf.max / 1000.0,
        static_cast<long long>(n.median), nf.median / 1000.0, nf.max / 1000.0);
    const long long usedCount = mainThreadInstructions(temp, usedHome, document);
    const long long newCount = mainThreadInstructions(temp, privateFolder(temp, QStringLiteral("new-counted")), document);
    if (usedCount < 0 || newCount < 0)
        std::printf("  main-thread instructions: not counted (valgrind absent or failed)\n");
    else
        std::printf("  main-thread instructions to the exit after the painted line (callgrind):\n"
                    "    user who has run it before %lld M, new user %lld M, ratio %.2f\n",
            usedCount / 1000000, newCount / 1000000, double(usedCount) / double(newCount));
}

} // namespace

int main(int argc, char *argv[])
{
    g_program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MIRVEX_PROGRAM);
    const QDir samples(MirvexTest::samplesDir());
    if (!samples.exists(QStringLiteral("ofdrw__1.ofd"))) {
        std::fprintf(stderr, "startup: no sample documents in %s\n", qPrintable(samples.path()));
        return 1;
    }

    // A display of our own; Xvfb names it on the descriptor it is given.
    // Without -noreset it resets itself whenever its last client leaves,
    // as each start here does: work of the server's (about 100 ms) that
    // every start, the program's and the yardsticks' alike, would wait on.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-noreset"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("1280x800x24"), QStringLiteral("-dpi"),
                                           QStringLiteral("96"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000) || !xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "startup: Xvfb does not start (package xvfb)\n");
        return 1;
    }
    g_display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    std::printf("mirvex start-up on Xvfb %s, 1280 x 800, 96 dpi, not reset between starts (%s)\n",
        qPrintable(g_display),
        qPrintable(g_program));

    QTemporaryDir temp;
    startUp(temp, samples.filePath(QStringLiteral("ofdrw__1.ofd")));
    startUp(temp, samples.filePath(QStringLiteral("valgrind_manual.pdf")));
    QStringList others, used;
    for (const QString &name : samples.entryList({QStringLiteral("*.ofd"), QStringLiteral("*.pdf")},
             QDir::Files, QDir::Name)) {
        if (name != QLatin1String("ofdrw__1.ofd") && others.size() < 10)
            others << samples.filePath(name);
        if (used.size() < 12)
            used << samples.filePath(name);
    }
    handOver(temp, samples.filePath(QStringLiteral("ofdrw__1.ofd")), others);
    againstBareWindow(temp, samples.filePath(QStringLiteral("ofdrw__1.ofd")), used);

    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
