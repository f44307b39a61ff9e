// The program as a person starts it, on an X display (ctest runs this test
// under tests/common/xserver-run.sh): every sample document opens and is
// painted, the page shows on the screen, and a second start hands its document to the first
// without reading it itself.
// The program reports its painted pages on standard error
// (MIRVEX_STARTUP_REPORT); the screen is read back by mirvex-rootgrab.

#include "mirvextest.h"
#include "ofdbook.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sanitizer's options for programs that talk to the X server: the
// keyboard library reads strings with an exact length that
// strict_string_checks takes for overruns.
QString sanitizerOptions()
{
    QString options = qEnvironmentVariable("ASAN_OPTIONS");
    options.replace(QLatin1String("strict_string_checks=1"), QLatin1String("strict_string_checks=0"));
    return options;
}

bool sameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

// One start of the program with a home and run-time folder of the test's.
class Program
{
public:
    Program(const QString &home, const QString &runtime, const QString &report,
        const QString &folder, const QStringList &args,
        const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions());
        if (report.isEmpty())
            env.remove(QStringLiteral("MIRVEX_STARTUP_REPORT"));
        else
            env.insert(QStringLiteral("MIRVEX_STARTUP_REPORT"), report);
        for (const QString &name : extra.keys())
            env.insert(name, extra.value(name));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        // The report comes on standard error, among the toolkit's lines.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(MIRVEX_PROGRAM), args);
        // Until the program is executed, the child is a copy of this test,
        // whose maps hold whatever the test has loaded (the image plugins
        // once it has written a JPEG): what is sampled of the process must
        // be the program's.
        m_process.waitForStarted(60000);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for the painted line of `path` and returns its page rectangle;
    // empty when none came in time.
    QRect painted(const QString &path, int timeout = 300000)
    {
        static const QRegularExpression line(
            QStringLiteral("^mirvex: painted (.*) t=\\d+ page=(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout) {
            while (m_process.canReadLine()) {
                const QString text = QString::fromUtf8(m_process.readLine()).trimmed();
                m_errors += text + QLatin1Char('\n');
                const QRegularExpressionMatch match = line.match(text);
                // The program names a file as its working folder reads,
                // links resolved.
                if (match.hasMatch() && sameFile(match.captured(1), path))
                    return QRect(match.captured(2).toInt(), match.captured(3).toInt(),
                        match.captured(4).toInt(), match.captured(5).toInt());
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(100);
        }
        return QRect();
    }
    // Waits for a line of the program matching `pattern`.  Before each
    // read of what it wrote, `sample` is asked: when it answers true and
    // what is read then does not bring the line, what it samples came
    // before the line was written: `early` is set, and no line returned.
    QRegularExpressionMatch line(const QRegularExpression &pattern, const std::function<bool()> &sample,
        bool *early, int timeout = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout) {
            const bool sampled = sample();
            m_process.waitForReadyRead(100);
            while (m_process.canReadLine()) {
                const QString text = QString::fromUtf8(m_process.readLine()).trimmed();
                m_errors += text + QLatin1Char('\n');
                const QRegularExpressionMatch match = pattern.match(text);
                if (match.hasMatch())
                    return match;
            }
            *early = sampled;
            if (sampled || m_process.state() == QProcess::NotRunning)
                break;
        }
        return QRegularExpressionMatch();
    }
    bool finished(int timeout = 300000) { return m_process.waitForFinished(timeout); }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    qint64 processId() const { return m_process.processId(); }
    // Everything written on standard error so far.
    QString errors()
    {
        m_errors += QString::fromUtf8(m_process.readAll());
        return m_errors;
    }
    void terminate()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QString m_errors;
};

bool sanitizerSpoke(const QString &errors)
{
    return errors.contains(QLatin1String("Sanitizer"));
}

// A picture of the screen as it is now.
QImage grabScreen(const QString &file)
{
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions());
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral(MIRVEX_ROOTGRAB), {file});
    if (!grab.waitForFinished(300000) || grab.exitCode() != 0)
        return QImage();
    return QImage(file);
}

double darkShare(const QImage &picture, const QRect &area)
{
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return 0;
    qint64 dark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128)
                ++dark;
        }
    }
    return double(dark) / (qint64(inside.width()) * inside.height());
}

double nonWhiteShare(const QImage &picture, const QRect &area)
{
    const QRect inside = area & picture.rect();
    qint64 coloured = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 240)
                ++coloured;
        }
    }
    return inside.isEmpty() ? 0 : double(coloured) / (qint64(inside.width()) * inside.height());
}

// A run of picture lines that hold dark pixels in an area: its first and
// last line and its leftmost dark column.
struct InkBand
{
    int top;
    int bottom;
    int left;
};

QVector<InkBand> inkBands(const QImage &picture, const QRect &area)
{
    QVector<InkBand> bands;
    const QRect inside = area & picture.rect();
    bool open = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int left = -1;
        for (int x = inside.left(); x <= inside.right() && left < 0; ++x) {
            if (qGray(picture.pixel(x, y)) < 128)
                left = x;
        }
        if (left < 0) {
            open = false;
            continue;
        }
        if (!open)
            bands.append({y, y, left});
        bands.last().bottom = y;
        bands.last().left = qMin(bands.last().left, left);
        open = true;
    }
    return bands;
}

// Whether the last three bands are the rows of a tree of one item with two
// children: rows of text of one pitch, the second and third indented under
// the first; whatever the panel shows above them (title, tool buttons) comes
// first.
bool oneItemWithTwoChildren(const QVector<InkBand> &bands, QString *seen)
{
    QStringList parts;
    for (const InkBand &band : bands)
        parts << QStringLiteral("%1-%2@%3").arg(band.top).arg(band.bottom).arg(band.left);
    *seen = parts.join(QLatin1Char(' '));
    if (bands.size() < 4)
        return false;
    const InkBand &item = bands.at(bands.size() - 3);
    const InkBand &first = bands.at(bands.size() - 2);
    const InkBand &second = bands.at(bands.size() - 1);
    for (const InkBand &row : {item, first, second}) {
        if (row.bottom - row.top < 5 || row.bottom - row.top > 22)
            return false;
    }
    const int pitch = first.top - item.top;
    return qAbs(second.top - first.top - pitch) <= 2 && first.left >= item.left + 8
        && qAbs(second.left - first.left) <= 2;
}

// The paths of the recent-file list, newest first.
QStringList recentFiles(const QString &home)
{
    QFile file(home + QStringLiteral("/.config/Mirvex/recentfiles.xml"));
    QStringList paths;
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("file"))
            paths << xml.attributes().value(QStringLiteral("pathname")).toString();
    }
    return paths;
}

// Whether a library whose path holds `part` is mapped into the process.
// A read of another process's maps may miss lines while that process maps
// and unmaps memory, so a few reads are made.
bool mapped(qint64 pid, const QByteArray &part)
{
    for (int read = 0; read < 3; ++read) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part))
            return true;
    }
    return false;
}

} // namespace

class TestMirvexDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everySamplePaintsAndQuits();
    void pageAndCaptionOnScreen_data();
    void pageAndCaptionOnScreen();
    void secondStartHandsItsFilesOver();
    void secondStartReadsNothingItHandsOver();
    void openGlOnlyWhenAsked_data();
    void openGlOnlyWhenAsked();
    void navigationViewOnScreen_data();
    void navigationViewOnScreen();
    void hostileUserFileStillPaints_data();
    void hostileUserFileStillPaints();
    void refusedHandOverOpensItsOwnWindow();
    void pictureOfAnotherKindOpensAtStart();
    void imagePluginsComeInAfterTheFirstPaint_data();
    void imagePluginsComeInAfterTheFirstPaint();

private:
    // A private folder, as the run-time folder must be.
    QString makePrivateFolder(const QString &name);

    QTemporaryDir m_temp;
    QString m_samples;
};

void TestMirvexDisplay::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X display (ctest starts this test under tests/common/xserver-run.sh)");
    m_samples = MirvexTest::samplesDir();
    if (!QFileInfo::exists(m_samples + QStringLiteral("/ofdrw__1.ofd")))
        QSKIP(qPrintable(QStringLiteral("no sample documents in %1").arg(m_samples)));
    QVERIFY(m_temp.isValid());
}

QString TestMirvexDisplay::makePrivateFolder(const QString &name)
{
    const QString path = m_temp.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    return path;
}

void TestMirvexDisplay::everySamplePaintsAndQuits()
{
    const QStringList documents = QDir(m_samples).entryList(
        {QStringLiteral("*.ofd"), QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    QVERIFY(!documents.isEmpty());
    // Three at a time, each its own first start; named relative to the
    // folder they are started in, as on a command line.
    const int together = 3;
    for (int first = 0; first < documents.size(); first += together) {
        std::vector<std::unique_ptr<Program>> runs;
        for (int i = first; i < qMin(first + together, documents.size()); ++i) {
            const QString folder = makePrivateFolder(QStringLiteral("run-%1").arg(i));
            runs.emplace_back(new Program(folder, folder, QStringLiteral("quit"), m_samples,
                {documents.at(i)}));
        }
        for (int k = 0; k < int(runs.size()); ++k) {
            const QString name = documents.at(first + k);
            Program &run = *runs.at(k);
            const QRect page = run.painted(QDir(m_samples).filePath(name));
            QVERIFY2(!page.isEmpty(), qPrintable(name + QStringLiteral(": not painted\n") + run.errors()));
            QVERIFY2(run.finished(), qPrintable(name + QStringLiteral(": did not quit")));
            QVERIFY2(run.exitCode() == 0 && !sanitizerSpoke(run.errors()),
                qPrintable(name + QStringLiteral(": ") + run.errors()));
        }
    }
}

void TestMirvexDisplay::pageAndCaptionOnScreen_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("OFD invoice") << QStringLiteral("ofdrw__1.ofd");
    QTest::newRow("PDF manual") << QStringLiteral("valgrind_manual.pdf");
}

void TestMirvexDisplay::pageAndCaptionOnScreen()
{
    QFETCH(QString, document);
    const QString folder = makePrivateFolder(QStringLiteral("screen-") + document);
    Program program(folder, folder, QStringLiteral("1"), m_samples, {document});
    const QRect page = program.painted(QDir(m_samples).filePath(document));
    QVERIFY2(!page.isEmpty(), qPrintable(program.errors()));
    // A start that goes well says nothing on standard error but the report
    // it was asked for.
    for (const QString &line : program.errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QLatin1String("mirvex: painted "))
                || line.startsWith(QLatin1String("mirvex: image plugins ")),
            qPrintable(program.errors()));

    const QImage screen = grabScreen(folder + QStringLiteral("/screen.png"));
    QVERIFY(!screen.isNull());
    QVERIFY2(page.width() > 200 && page.height() > 200, qPrintable(QStringLiteral("page %1x%2")
                                                               .arg(page.width())
                                                               .arg(page.height())));
    // Text and lines of the page, not a blank rectangle.
    const double dark = darkShare(screen, page);
    QVERIFY2(dark >= 0.01, qPrintable(QString::number(dark)));
    // The caption band across the top is the title bar's colour.
    const double caption = nonWhiteShare(screen, QRect(0, 0, screen.width(), 24));
    QVERIFY2(caption > 0.9, qPrintable(QString::number(caption)));
    program.terminate();
}

void TestMirvexDisplay::secondStartHandsItsFilesOver()
{
    const QString home = makePrivateFolder(QStringLiteral("handover"));
    const QString invoice = QDir(m_samples).filePath(QStringLiteral("ofdrw__1.ofd"));
    const QString manual = QDir(m_samples).filePath(QStringLiteral("valgrind_manual.pdf"));
    Program first(home, home, QStringLiteral("1"), home, {invoice});
    QVERIFY2(!first.painted(invoice).isEmpty(), qPrintable(first.errors()));

    // A relative path, from another folder: the second start makes it
    // absolute before it hands it over.
    Program second(home, home, QString(), m_samples, {QStringLiteral("valgrind_manual.pdf")});
    QVERIFY(second.finished());
    QCOMPARE(second.exitCode(), 0);
    // It handed over quietly: nothing on its standard error.
    QVERIFY2(second.errors().trimmed().isEmpty(), qPrintable(second.errors()));
    QVERIFY2(!first.painted(manual).isEmpty(), qPrintable(first.errors()));
    // The list is written on a thread of its own, not before the page shows.
    QTRY_VERIFY_WITH_TIMEOUT(sameFile(recentFiles(home).value(0), manual), 30000);

    // A picture opens in a tab of its own, and is listed as opened.
    const QString picture = home + QStringLiteral("/picture.png");
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QVERIFY(image.save(picture));
    Program third(home, home, QString(), home, {QStringLiteral("picture.png")});
    QVERIFY(third.finished());
    QCOMPARE(third.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sameFile(recentFiles(home).value(0), picture), 30000);

    // A bare start only raises the window.
    Program bare(home, home, QString(), home, {});
    QVERIFY(bare.finished());
    QCOMPARE(bare.exitCode(), 0);
    QVERIFY(sameFile(recentFiles(home).value(0), picture));
    first.terminate();
}

// The first start opens its first document while its window is built; a
// later start that hands its documents over must not touch them.  The
// running program is a probe here, which opens nothing: every opening of
// the file comes from the later start.
void TestMirvexDisplay::secondStartReadsNothingItHandsOver()
{
    const QString home = makePrivateFolder(QStringLiteral("reads-nothing"));
    const QString document = home + QStringLiteral("/handed.ofd");
    QVERIFY(QFile::copy(QDir(m_samples).filePath(QStringLiteral("ofdrw__1.ofd")), document));
    QProcess primary;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions());
    primary.setProcessEnvironment(env);
    primary.start(QStringLiteral(MIRVEX_INSTANCE_PROBE), {QStringLiteral("--id"), QStringLiteral("mirvex application")});
    QTRY_VERIFY_WITH_TIMEOUT(primary.canReadLine(), 300000);
    QVERIFY(primary.readLine().startsWith("primary "));

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        QSKIP("no inotify to see the file opened");
    const auto closeWatch = qScopeGuard([watch]() { close(watch); });
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(document).constData(), IN_OPEN) >= 0);
    const auto opens = [watch]() {
        char events[4096];
        int count = 0;
        for (ssize_t size; (size = read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                count += (event->mask & IN_OPEN) ? 1 : 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count;
    };
    // The watch sees an opening.
    QFile(document).open(QIODevice::ReadOnly);
    if (opens() == 0)
        QSKIP("the file system does not report openings");

    Program second(home, home, QString(), home, {document});
    QVERIFY(second.finished());
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(primary.canReadLine(), 30000);
    QCOMPARE(primary.readLine().trimmed(), QByteArray("message ") + document.toUtf8().toHex());
    QCOMPARE(opens(), 0);
    primary.kill();
    primary.waitForFinished(10000);
}

void TestMirvexDisplay::openGlOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("variable"); // QT_XCB_GL_INTEGRATION, unset when empty
    QTest::addColumn<bool>("setting");     // Display/OpenGL in the settings file
    QTest::addColumn<bool>("loaded");
    QTest::newRow("nobody asks") << QString() << false << false;
    QTest::newRow("the setting asks") << QString() << true << true;
    QTest::newRow("the environment asks") << QStringLiteral("xcb_glx") << false << true;
    QTest::newRow("the environment refuses") << QStringLiteral("none") << true << false;
}

// Qt's GLX integration costs a third of the start; nothing draws with
// OpenGL, so it is loaded only when the user asks.  What the window shows
// does not depend on it (pageAndCaptionOnScreen runs without it).
void TestMirvexDisplay::openGlOnlyWhenAsked()
{
    QFETCH(QString, variable);
    QFETCH(bool, setting);
    QFETCH(bool, loaded);
    const QString home = makePrivateFolder(QStringLiteral("opengl-%1").arg(QTest::currentDataTag()));
    if (setting) {
        QSettings conf(home + QStringLiteral("/.config/Orvanta/Mirvex.conf"), QSettings::IniFormat);
        conf.setValue(QStringLiteral("Display/OpenGL"), true);
    }
    QProcessEnvironment extra;
    if (!variable.isEmpty())
        extra.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), variable);
    const QString invoice = QDir(m_samples).filePath(QStringLiteral("ofdrw__1.ofd"));
    Program program(home, home, QStringLiteral("1"), home, {invoice}, extra);
    QVERIFY2(!program.painted(invoice).isEmpty(), qPrintable(program.errors()));
    QVERIFY(QFile::exists(QStringLiteral("/proc/%1/maps").arg(program.processId())));
    QCOMPARE(mapped(program.processId(), "glx-integration"), loaded);
    program.terminate();
}

void TestMirvexDisplay::navigationViewOnScreen_data()
{
    QTest::addColumn<QByteArray>("pageMode");
    QTest::addColumn<QString>("shot");
    QTest::newRow("semantic tree") << QByteArray("UseCustomTags") << QStringLiteral("display-navi-semantic-tree");
}

// A document that asks for the semantic tree opens with that view beside
// its page, and the view shows the document's tags; the picture goes to
// test-shots/ for a person to look at.
void TestMirvexDisplay::navigationViewOnScreen()
{
    QFETCH(QByteArray, pageMode);
    QFETCH(QString, shot);
    const QString folder = makePrivateFolder(shot);
    const QString document = folder + QStringLiteral("/views.ofd");
    QVERIFY(MirvexTest::writeFile(document, MirvexTest::makeOfdBookWithTagsAndAttachment(pageMode)));
    Program program(folder, folder, QStringLiteral("1"), folder, {document});
    const QRect page = program.painted(document);
    QVERIFY2(!page.isEmpty(), qPrintable(program.errors()));
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    QDir().mkpath(shots);
    QImage screen;
    // The view fills its rows once it is shown.  The strip left of the page
    // holds the view's title and tool buttons and then its rows: the tag
    // tree's root 公文 and, indented under it, 标题 and 正文.
    const QRect panel(40, page.top(), qMax(0, page.left() - 80), 300);
    QString bands;
    bool shown = false;
    for (QDeadlineTimer ceiling(60000); !shown && !ceiling.hasExpired();) {
        screen = grabScreen(folder + QStringLiteral("/screen.png"));
        shown = !screen.isNull() && oneItemWithTwoChildren(inkBands(screen, panel), &bands);
        if (!shown)
            QTest::qWait(200);
    }
    screen.save(shots + QLatin1Char('/') + shot + QStringLiteral(".png"));
    QVERIFY2(shown, qPrintable(QStringLiteral("rows of ink (top-bottom@left): ") + bands));
    QVERIFY2(panel.width() > 100, qPrintable(QStringLiteral("page at %1").arg(page.left())));
    program.terminate();
}

void TestMirvexDisplay::hostileUserFileStillPaints_data()
{
    QTest::addColumn<QString>("file"); // below the home folder
    QTest::addColumn<QString>("hostile"); // "pipe", "link to pipe", "nested", "huge"
    QTest::newRow("settings a pipe") << ".config/Mirvex/config/config.xml" << "pipe";
    QTest::newRow("ini a pipe") << ".config/Mirvex/config/Config.ini" << "pipe";
    QTest::newRow("window settings a pipe") << ".config/Orvanta/Mirvex.conf" << "pipe";
    QTest::newRow("recent a pipe") << ".config/Mirvex/recentfiles.xml" << "pipe";
    QTest::newRow("recent links to a pipe") << ".config/Mirvex/recentfiles.xml" << "link to pipe";
    QTest::newRow("recent nested 7 MB") << ".config/Mirvex/recentfiles.xml" << "nested";
    QTest::newRow("recent of 200,000 entries") << ".config/Mirvex/recentfiles.xml" << "huge";
}

// Hostile things in place of the user's own files: a pipe hung the start
// with nothing painted, a deeply nested list crashed it, a huge one held it
// for over a minute.  Each start now paints its page (within seconds; the
// ceiling here only tells a hang from a slow machine), and what a link
// pointed to is still there as it was.
void TestMirvexDisplay::hostileUserFileStillPaints()
{
    QFETCH(QString, file);
    QFETCH(QString, hostile);
    const QString home = makePrivateFolder(QStringLiteral("hostile-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    const QString path = home + QLatin1Char('/') + file;
    const QString pipe = home + QStringLiteral("/elsewhere/pipe");
    QDir().mkpath(QFileInfo(path).path());
    QDir().mkpath(QFileInfo(pipe).path());
    if (hostile == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (hostile == QLatin1String("link to pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(path).constData()), 0);
    } else {
        QByteArray xml = "<recent><files>";
        if (hostile == QLatin1String("nested")) {
            const int depth = (7 << 20) / 3;
            xml += QByteArray(depth * 3, 'x').replace("xxx", "<a>");
        } else {
            for (int i = 0; i < 200000; ++i)
                xml += "<file pathname=\"/docs/d" + QByteArray::number(i) + ".ofd\" date=\"2024-01-01 10:00:00\" type=\"ofd\"/>";
            xml += "</files></recent>";
        }
        QVERIFY(MirvexTest::writeFile(path, xml));
    }

    const QString invoice = QDir(m_samples).filePath(QStringLiteral("ofdrw__1.ofd"));
    QElapsedTimer clock;
    clock.start();
    Program program(home, home, QStringLiteral("1"), home, {invoice});
    const QRect page = program.painted(invoice, 120000);
    QVERIFY2(!page.isEmpty(), qPrintable(program.errors()));
    qInfo("%s: painted after %lld ms", QTest::currentDataTag(), clock.elapsed());
    program.terminate();
    QVERIFY2(!sanitizerSpoke(program.errors()), qPrintable(program.errors()));

    struct stat st;
    if (hostile == QLatin1String("link to pipe")) {
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
    // Set aside, not lost.
    QCOMPARE(::lstat(QFile::encodeName(path + QStringLiteral(".bak")).constData(), &st), 0);
}

// A later start whose hand-over the running program does not take (here
// it is stopped; a channel kept busy does the same) ended with exit code 1
// and nothing on the screen.  It now opens the document itself.
void TestMirvexDisplay::refusedHandOverOpensItsOwnWindow()
{
    const QString home = makePrivateFolder(QStringLiteral("refused"));
    const QString invoice = QDir(m_samples).filePath(QStringLiteral("ofdrw__1.ofd"));
    const QString manual = QDir(m_samples).filePath(QStringLiteral("valgrind_manual.pdf"));
    Program first(home, home, QStringLiteral("1"), home, {invoice});
    QVERIFY2(!first.painted(invoice).isEmpty(), qPrintable(first.errors()));
    QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);

    Program second(home, home, QStringLiteral("1"), home, {manual});
    const QRect page = second.painted(manual);
    ::kill(pid_t(first.processId()), SIGCONT);
    QVERIFY2(!page.isEmpty(), qPrintable(second.errors()));
    QVERIFY(second.errors().contains(QLatin1String("could not hand")));
    second.terminate();
    first.terminate();
}

// The program holds the system's image plugins back while it builds its
// window; a picture document that only a plugin reads (JPEG), named on the
// command line and so opened before that window has painted, still shows.
void TestMirvexDisplay::pictureOfAnotherKindOpensAtStart()
{
    const QString home = makePrivateFolder(QStringLiteral("jpeg"));
    const QString photo = QDir(home).filePath(QStringLiteral("red.jpg"));
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    if (!red.save(photo, "JPG"))
        QSKIP("the system has no JPEG writer");
    Program program(home, home, QStringLiteral("1"), home, {photo});
    // Red in the middle of the screen once the picture is shown.
    const auto redShare = [&]() {
        const QImage screen = grabScreen(QDir(home).filePath(QStringLiteral("screen.png")));
        const QRect middle(screen.width() / 2 - 50, screen.height() / 2 - 50, 100, 100);
        const QRect inside = middle & screen.rect();
        int reds = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    ++reds;
            }
        }
        return inside.isEmpty() ? 0.0 : double(reds) / (inside.width() * inside.height());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(redShare() > 0.9, qPrintable(program.errors()), 300000);
    QVERIFY2(!sanitizerSpoke(program.errors()), qPrintable(program.errors()));
    program.terminate();
}

void TestMirvexDisplay::imagePluginsComeInAfterTheFirstPaint_data()
{
    QTest::addColumn<bool>("document");
    QTest::newRow("a document: after its page") << true;
    QTest::newRow("the home page: after the window") << false;
}

// Held back while the window is built, the system's image plugins come in
// once what the start shows is on the screen: after the document's painted
// line, let in by that paint, or by the home page's window being shown.
// They are never in the program before the line saying they are let in
// (the program prints it first).  What letting them in does is
// tst_imageplugins'.
void TestMirvexDisplay::imagePluginsComeInAfterTheFirstPaint()
{
    QFETCH(bool, document);
    const QString home = makePrivateFolder(QStringLiteral("plugins-%1").arg(document));
    const QString invoice = QDir(m_samples).filePath(QStringLiteral("ofdrw__1.ofd"));
    Program program(home, home, QStringLiteral("1"), home, document ? QStringList {invoice} : QStringList());
    const auto pluginsLoaded = [&]() { return mapped(program.processId(), "/imageformats/"); };
    bool early = false;
    static const QRegularExpression letIn(QStringLiteral("^mirvex: image plugins t=\\d+ after (.*)$"));
    const QRegularExpressionMatch line = program.line(letIn, pluginsLoaded, &early);
    QVERIFY2(!early, qPrintable(QStringLiteral("the image plugins came in while held back\n") + program.errors()));
    QVERIFY2(line.hasMatch(), qPrintable(program.errors()));
    QCOMPARE(line.captured(1), document ? QStringLiteral("the page") : QStringLiteral("the window"));
    if (document) {
        const QString told = program.errors();
        const int painted = told.indexOf(QStringLiteral("mirvex: painted "));
        QVERIFY2(painted >= 0 && painted < told.indexOf(line.captured(0)), qPrintable(told));
    }
    QVERIFY2(!sanitizerSpoke(program.errors()), qPrintable(program.errors()));
    program.terminate();
}

QTEST_GUILESS_MAIN(TestMirvexDisplay)
#include "tst_mirvexdisplay.moc"
