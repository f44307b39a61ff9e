// The application settings: reading and writing the "AppSet" section by
// group position (around a "Network" group, comments and extra groups),
// the guards on values the dialog never offers, applying the view settings
// to the active document window, and the auto-save timer, which must not
// save again while a save still runs.

#include "mainframetest.h"
#include "settingstest.h"

#include "Log.h"
#include "MXFrame.h"
#include "MXSetting.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace MainFrameTest;
using namespace SettingsTest;

namespace {

// The fields follow the order of summary(). Rows below build variants by replacing pieces such as
// "zoom=150" or "layout=2", and a replace that finds nothing changes nothing, so an edit here has
// to be followed there. The log's switch is not part of the text and is compared separately.
const char kFull[] = "layout=2 mode=1 zoom=150 bg=#112233 autosave=1 min=10 close=1 mouse=1 "
                     "reader=1/30 full=1 sign=0/1/0 auth=https://auth.test res=https://res.test "
                     "gz=https://login.test";

// Position decides which settings a group feeds, so the order view, common, sign, server, log is
// part of the test data. Starting from a QString makes the + operators append text; plain
// character arrays cannot be added.
QString allGroups()
{
    return QString::fromUtf8(kView) + kCommon + kSign + kServer + kLog;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loadsGroupsByPosition_data();
    void loadsGroupsByPosition();
    void writesBackInPlace_data();
    void writesBackInPlace();
    void shippedFileReadsAndWritesBackUnchanged();
    void guardsValuesTheDialogNeverOffers_data();
    void guardsValuesTheDialogNeverOffers();
    void appliesViewSettingsToTheActiveWindow();
    void appliesNothingWithoutADocumentWindow();
    void autoSaveSkipsTicksWhileASaveRuns();

private:
    RecordingWindow *openRecording(FrameWindow &shown);

    QTemporaryDir m_dir;
};

void TestSettings::initTestCase()
{
    // Set before the log and the settings are used, so that whatever looks up the home directory
    // later lands in the temporary one.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    // A log file, so that the log's switch is what isEnabled() reports.
    Log::instance()->init(m_dir.filePath("settings.log"));
    // openRecording() loads this book. If it cannot be written, Qt Test runs none of the tests.
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("book.ofd"), MirvexTest::makeOfdBook(4)));
}

void TestSettings::cleanup()
{
    // Objects handed to deleteLater() go when their DeferredDelete event is handled, and no event
    // loop need run between two tests. Sending these events here, with a null receiver meaning all
    // objects, keeps leftovers out of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A null inner stands for no section at all, and the test then passes a null node. Where the load
// is expected to switch the log, logBefore is the opposite of logAfter, so a load that left the
// switch alone would fail.
void TestSettings::loadsGroupsByPosition_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<bool>("logBefore");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("logAfter");

    const QString defaults = QStringLiteral(
        "layout=0 mode=0 zoom=100 bg=#a0a0a0 autosave=0 min=5 close=1 mouse=0 reader=0/20 full=0 "
        "sign=1/1/1 auth=default res=default gz=default");
    const QString full = QString::fromLatin1(kFull);
    const QString all = allGroups();
    QTest::newRow("no AppSet: defaults, log not switched") << QString() << true << defaults << true;
    // A section with missing groups differs from no section: their numbers read 0 instead of the
    // defaults, so min becomes 0 rather than 5 and close 0 rather than 1. The three addresses
    // still take their defaults.
    QTest::newRow("group 1 only: the rest reads 0, log off")
        << QString::fromLatin1(kView) << true
        << QStringLiteral("layout=2 mode=1 zoom=150 bg=#112233 autosave=0 min=0 close=0 mouse=0 "
                          "reader=0/0 full=0 sign=0/0/0 auth=default res=default gz=default")
        << false;
    QTest::newRow("all five groups") << all << false << full << true;
    // The second pattern ends in the bracket, so it matches the opening and the closing tag alike.
    // One comment therefore lands inside the group and one between it and the next group, and
    // neither may count as a group.
    QString renamed = all;
    renamed.replace(QLatin1String("ViewSet"), QLatin1String("A"))
        .replace(QLatin1String("CommonSet>"), QLatin1String("B><!-- between -->"))
        .replace(QLatin1String("SignSet"), QLatin1String("C"));
    QTest::newRow("renamed groups with a comment between") << renamed << false << full << true;
    // The extra group repeats an element of the view group. Were it read, layout would come out as
    // 3 instead of 2.
    QTest::newRow("a sixth group is ignored")
        << all + QStringLiteral("<Extra><PageLayout>3</PageLayout></Extra>") << false << full << true;
    // Counting Network would push the five groups behind it one place on, and the view settings
    // would be looked for in the wrong element.
    QTest::newRow("Network first") << QString::fromLatin1(kNetwork) + all << false << full << true;
    QTest::newRow("Network between")
        << QString::fromUtf8(kView) + kCommon + kNetwork + kSign + kServer + kLog << false << full
        << true;
    QTest::newRow("Network last") << all + kNetwork << false << full << true;
    // The unreadable number gives 0, not the default 100. Loading keeps that 0; zoomScaleInUse()
    // is what later turns it into a usable scale.
    QString letters = all;
    letters.replace(QLatin1String(">150<"), QLatin1String(">abc<"));
    QTest::newRow("letters as percent read 0")
        << letters << false << QString(full).replace(QLatin1String("zoom=150"), QLatin1String("zoom=0"))
        << true;
    QString emptyLayout = all;
    emptyLayout.replace(QLatin1String("<PageLayout>2</PageLayout>"), QLatin1String("<PageLayout/>"));
    QTest::newRow("empty PageLayout element reads 0")
        << emptyLayout << false
        << QString(full).replace(QLatin1String("layout=2"), QLatin1String("layout=0")) << true;
    // Empty text means something else for an address than for a number: it falls back to the
    // default, where the empty PageLayout above gives 0.
    QString emptyAuth = all;
    emptyAuth.replace(QLatin1String("https://auth.test"), QString());
    QTest::newRow("empty AuthAddress takes the default")
        << emptyAuth << false
        << QString(full).replace(QLatin1String("auth=https://auth.test"), QLatin1String("auth=default"))
        << true;
    QString enableTwo = all;
    enableTwo.replace(QLatin1String("<Enable>1</Enable>"), QLatin1String("<Enable>2</Enable>"));
    QTest::newRow("Enable 2 switches the log on") << enableTwo << false << full << true;
}

void TestSettings::loadsGroupsByPosition()
{
    QFETCH(QString, inner);
    QFETCH(bool, logBefore);
    QFETCH(QString, expected);
    QFETCH(bool, logAfter);

    // The log is one object shared by all rows, so its state before loading has to be set anew for
    // every row.
    Log::instance()->enable(logBefore);
    MXSetting setting(nullptr);
    QDomDocument doc = configWith(inner);
    QDomNode section = inner.isNull() ? QDomNode() : appSetOf(doc);
    setting.loadAppSet(section);
    QCOMPARE(summary(setting), expected);
    QCOMPARE(Log::instance()->isEnabled(), logAfter);
    Log::instance()->enable(false);
}

void TestSettings::writesBackInPlace_data()
{
    // The expected text is the whole section, so an element that was moved, added or dropped shows
    // up as well as a wrong value.
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("expected");

    // The values written: layout 3, mouse position on, the addresses below.
    const QString common2 = QStringLiteral(
        "<C><SaveDocIntervalEnable>0</SaveDocIntervalEnable><IsSaveDocBeforeClose>1</IsSaveDocBeforeClose>"
        "<AutoLineReaderSize>20</AutoLineReaderSize></C>");
    // C lacks two elements, and both go to their place in a fixed order: IsShowMousePos before
    // AutoLineReaderSize, IsFullScreenInOther after it. The empty V gains no PageLayout although
    // the setting holds 3, so not every missing element is created.
    QTest::newRow("missing IsShowMousePos lands after IsSaveDocBeforeClose")
        << QStringLiteral("<V/>") + common2 + QStringLiteral("<S/>") + kServer + kLog
        << QStringLiteral("<AppSet><V/><C><SaveDocIntervalEnable>0</SaveDocIntervalEnable>"
                          "<IsSaveDocBeforeClose>1</IsSaveDocBeforeClose><IsShowMousePos>1</IsShowMousePos>"
                          "<AutoLineReaderSize>20</AutoLineReaderSize><IsFullScreenInOther>0</IsFullScreenInOther>"
                          "</C><S/><ServerSet><AuthAddress>https://a</AuthAddress><ResAddress>https://r</ResAddress>"
                          "<gzAddress>https://g</gzAddress></ServerSet><LogSet><Enable>1</Enable></LogSet></AppSet>");
    // The server settings belong to the fourth group, so behind three groups the appended one
    // lands where a later load looks for it. No log group is added after it.
    QTest::newRow("three groups: ServerSet appended with the addresses in order")
        << QStringLiteral("<V><PageLayout>0</PageLayout></V><C/><S/>")
        << QStringLiteral("<AppSet><V><PageLayout>3</PageLayout></V><C><IsShowMousePos>1</IsShowMousePos>"
                          "<IsFullScreenInOther>0</IsFullScreenInOther></C><S/><ServerSet>"
                          "<AuthAddress>https://a</AuthAddress><ResAddress>https://r</ResAddress>"
                          "<gzAddress>https://g</gzAddress></ServerSet></AppSet>");
    // Appended here, a server group would stand third, where a later load expects the sign
    // settings.
    QTest::newRow("two groups: nothing appended")
        << QStringLiteral("<V><PageLayout>0</PageLayout></V><C/>")
        << QStringLiteral("<AppSet><V><PageLayout>3</PageLayout></V><C><IsShowMousePos>1</IsShowMousePos>"
                          "<IsFullScreenInOther>0</IsFullScreenInOther></C></AppSet>");
    // If the first Network were counted, S would be fourth and receive the addresses. Uncounted,
    // there are three groups, and ServerSet goes behind the last Network.
    QTest::newRow("Network untouched and never counted")
        << QString::fromLatin1(kNetwork) + QStringLiteral("<V><PageLayout>0</PageLayout></V><C/><S/>")
               + kNetwork
        << QStringLiteral("<AppSet>") + kNetwork
               + QStringLiteral("<V><PageLayout>3</PageLayout></V><C><IsShowMousePos>1</IsShowMousePos>"
                                "<IsFullScreenInOther>0</IsFullScreenInOther></C><S/>")
               + kNetwork
               + QStringLiteral("<ServerSet><AuthAddress>https://a</AuthAddress><ResAddress>https://r"
                                "</ResAddress><gzAddress>https://g</gzAddress></ServerSet></AppSet>");
    // Enable is read on loading but left alone on saving, so the 7 survives. R shows that the
    // fourth group takes the addresses under any name.
    QTest::newRow("Enable never written")
        << QStringLiteral("<V/><C/><S/><R/><L><Enable>7</Enable></L>")
        << QStringLiteral("<AppSet><V/><C><IsShowMousePos>1</IsShowMousePos><IsFullScreenInOther>0"
                          "</IsFullScreenInOther></C><S/><R><AuthAddress>https://a</AuthAddress>"
                          "<ResAddress>https://r</ResAddress><gzAddress>https://g</gzAddress></R>"
                          "<L><Enable>7</Enable></L></AppSet>");
    // The null text still gives an AppSet element, only without children, as this test does not
    // turn it into a null node.
    QTest::newRow("no groups are created") << QString() << QStringLiteral("<AppSet/>");
    // The element exists but has no text, and saving adds none, so the 3 is not stored. An empty
    // AuthAddress behaves differently, as the test of the shipped file shows.
    QTest::newRow("an empty PageLayout keeps no value")
        << QStringLiteral("<V><PageLayout/></V>")
        << QStringLiteral("<AppSet><V><PageLayout/></V></AppSet>");
}

void TestSettings::writesBackInPlace()
{
    QFETCH(QString, inner);
    QFETCH(QString, expected);

    MXSetting setting(nullptr);
    setting.PageLayout = 3;
    setting.IsShowMousePos = 1;
    setting.AuthAddress = QStringLiteral("https://a");
    setting.ResAddress = QStringLiteral("https://r");
    setting.gzAddress = QStringLiteral("https://g");
    QDomDocument doc = configWith(inner);
    setting.saveAppSet(appSetOf(doc));
    QCOMPARE(appSetText(doc).remove(QLatin1Char('\n')), expected);
}

void TestSettings::shippedFileReadsAndWritesBackUnchanged()
{
    QFile file(QStringLiteral(MIRVEX_SOURCE_DIR "/config/config.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(file.readAll()));
    // Made by the same serialiser as the text compared later, so the file's own formatting cannot
    // cause a difference.
    const QString before = doc.toString(4);

    // Switched off first, so that isEnabled() after loading proves the file switched it on.
    Log::instance()->enable(false);
    MXSetting setting(nullptr);
    QDomNode section = appSetOf(doc);
    setting.loadAppSet(section);
    QCOMPARE(summary(setting),
        QStringLiteral("layout=0 mode=0 zoom=100 bg=#a0a0a0 autosave=0 min=5 close=1 mouse=0 "
                       "reader=0/20 full=0 sign=1/1/1 auth=default res=default gz=default"));
    QVERIFY(Log::instance()->isEnabled());
    Log::instance()->enable(false);
    // Saving what was just loaded has to change nothing; the default address in use must not be
    // written into the empty element.
    setting.saveAppSet(section);
    QCOMPARE(doc.toString(4), before);

    // An address typed into the shipped empty element is written.
    setting.AuthAddress = QStringLiteral("https://typed");
    setting.saveAppSet(section);
    QCOMPARE(section.firstChildElement(QStringLiteral("ServerSet"))
                 .firstChildElement(QStringLiteral("AuthAddress"))
                 .text(),
        QStringLiteral("https://typed"));
}

void TestSettings::guardsValuesTheDialogNeverOffers_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("layoutInUse");
    QTest::addColumn<int>("modeInUse");
    // Qt Test checks a row's value against the column's exact type, which is why the scales below
    // carry the f suffix: a double would not be accepted.
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("interval");

    // 5 minutes are 5 * 60000 = 300000 ms, and 150 percent is scale 1.5. In the rows below an
    // unknown layout or mode falls back to 0, and the scale stays between 0.1 and 64, where 100000
    // percent would give 1000.
    QTest::newRow("offered values") << 3 << 4 << 150 << 5 << 3 << 4 << 1.5f << 300000;
    QTest::newRow("interval 0, zoom 0, modes 9") << 9 << 9 << 0 << 0 << 0 << 0 << 0.1f << 0;
    QTest::newRow("interval -5, zoom -1, modes -1") << -1 << -1 << -1 << -5 << 0 << 0 << 0.1f << 0;
    QTest::newRow("zoom 100000") << 0 << 0 << 100000 << 60 << 0 << 0 << 64.0f << 3600000;
    // 100000000 minutes are 6000000000000 ms, far beyond INT_MAX (2147483647). The interval has to
    // stop at that limit; wrapped round, it could turn negative or very short.
    QTest::newRow("interval past the timer's range")
        << 0 << 0 << 100 << 100000000 << 0 << 0 << 1.0f << INT_MAX;
}

void TestSettings::guardsValuesTheDialogNeverOffers()
{
    QFETCH(int, layout);
    QFETCH(int, mode);
    QFETCH(int, percent);
    QFETCH(int, minutes);

    MXSetting setting(nullptr);
    setting.PageLayout = layout;
    setting.DefaultZoomMode = mode;
    setting.DefaultZoomPercent = percent;
    setting.SaveDocIntervalEnable = true;
    setting.SaveDocIntervalMin = minutes;
    setting.initApp();

    QTEST(setting.pageLayoutInUse(), "layoutInUse");
    QTEST(setting.zoomModeInUse(), "modeInUse");
    QFETCH(float, scale);
    QVERIFY2(qAbs(setting.zoomScaleInUse() - scale) < 1e-4f, qPrintable(QString::number(setting.zoomScaleInUse())));
    QFETCH(int, interval);
    // An expected interval of 0 means the timer must not run, even with auto-save enabled: a
    // QTimer with interval 0 fires on every pass of the event loop.
    QCOMPARE(setting.autoSaveTimer->isActive(), interval > 0);
    if (interval > 0) {
        QCOMPARE(setting.autoSaveTimer->interval(), interval);
        QVERIFY(!setting.autoSaveTimer->isSingleShot());
    }
    // The stored texts stay as they were.
    QCOMPARE(setting.DefaultZoomPercent, percent);
    QCOMPARE(setting.SaveDocIntervalMin, minutes);
}

// Reports failure by a null pointer, which the callers check, because QVERIFY contains a plain
// return and does not fit a function that returns a value.
RecordingWindow *TestSettings::openRecording(FrameWindow &shown)
{
    shown.top->resize(1000, 700);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()))
        return nullptr;
    auto *window = new RecordingWindow(shown.frame, false);
    const QString path = m_dir.filePath("book.ofd");
    if (!window->loadFile(path) || !shown.frame->initFrameAndBar(window, path, QStringLiteral("ofd")))
        return nullptr;
    return window;
}

void TestSettings::appliesViewSettingsToTheActiveWindow()
{
    FrameWindow shown;
    RecordingWindow *window = openRecording(shown);
    QVERIFY(window);
    // changedCurDoc() works on the active document window, so the recording one has to be active
    // or the list of calls would stay empty.
    QCOMPARE(shown.frame->activeMdiChild(), window);
    MXSetting *setting = shown.frame->getSetting();
    QVERIFY(setting);
    QCOMPARE(setting->parent(), static_cast<QObject *>(shown.frame));

    window->watchScale();
    // Drops what opening the book recorded, leaving the calls made by changedCurDoc() alone.
    window->calls.clear();
    setting->PageLayout = 3;
    setting->DefaultZoomMode = 1;
    setting->DefaultZoomPercent = 150;
    setting->changedCurDoc();

    // The zoom first, in the old modes (the book names no zoom mode of its
    // own, so it opened in the settings' mode); fit width then works out
    // its own zoom in the new reading mode; the ribbon last.
    const QStringList calls = window->calls;
    QVERIFY2(calls.size() >= 2, qPrintable(calls.join(" | ")));
    QCOMPARE(calls.first(), QStringLiteral("scale 1.5 layout=0 mode=0"));
    // Covers the entries between the first and the last, which have their own checks. With exactly
    // two calls the loop does not run.
    for (int i = 1; i + 1 < calls.size(); ++i)
        QVERIFY2(calls.at(i).endsWith(QLatin1String("layout=3 mode=1")), qPrintable(calls.join(" | ")));
    QCOMPARE(calls.last(), QStringLiteral("ribbons 0x94 layout=3 mode=1"));
}

void TestSettings::appliesNothingWithoutADocumentWindow()
{
    FrameWindow shown;
    MXSetting *setting = shown.frame->getSetting();
    setting->DefaultZoomPercent = 0;
    setting->changedCurDoc();
    QVERIFY(!shown.frame->activeMdiChild());

    // Without a parent there is no frame to ask for a window. Nothing is compared afterwards:
    // coming back from both calls is the result.
    MXSetting orphan(nullptr);
    orphan.changedCurDoc();
    orphan.slotDocSaveTime();
}

void TestSettings::autoSaveSkipsTicksWhileASaveRuns()
{
    FrameWindow shown;
    RecordingWindow *window = openRecording(shown);
    QVERIFY(window);
    MXSetting *setting = shown.frame->getSetting();

    // The first save spins a loop (as a message box does) until the timer
    // has fired twice more, then stops the timer.
    bool nestedTicks = false;
    // Limits the nested loop to the first save; later saves return from the callback at once.
    bool spun = false;
    window->onSave = [&]() {
        if (spun)
            return;
        spun = true;
        QSignalSpy fired(setting->autoSaveTimer, &QTimer::timeout);
        // The toolkit holds a timer's event back while it is delivered; a
        // timer started again meanwhile (the dialog's interval box does
        // that) fires inside the loop.
        setting->autoSaveTimer->start(1);
        // wait() gives false after 30 seconds without a signal, which ends the loop, so a timer
        // that stays silent fails the test instead of hanging it.
        while (fired.count() < 2 && fired.wait(30000)) { }
        // Kept in a flag and checked in the test itself, since a QVERIFY in here leaves only the
        // callback.
        nestedTicks = fired.count() >= 2;
        QVERIFY(setting->isAutoSaving());
        setting->autoSaveTimer->stop();
    };
    setting->autoSaveTimer->start(1);
    // The callback stops the timer, so an inactive timer means the first save has run. This wait
    // lies beneath the nested loop on the stack and looks again only once that save has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!setting->autoSaveTimer->isActive(), 30000);
    QVERIFY(nestedTicks);
    // At least three ticks came, the one that began the save and two inside it, yet one save was
    // made.
    QCOMPARE(window->saves, 1);
    QVERIFY(!setting->isAutoSaving());

    // The next tick saves again.
    setting->autoSaveTimer->start(1);
    // At least 2, not exactly 2: with an interval of 1 ms several ticks may save before the
    // condition is looked at again.
    QTRY_VERIFY_WITH_TIMEOUT(window->saves >= 2, 30000);
    setting->autoSaveTimer->stop();
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
