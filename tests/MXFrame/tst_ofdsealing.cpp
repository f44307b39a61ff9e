// The OFD window's seals over a recording signature manager and stub seal
// components: seal placement for web pages (positions, shares, the checks
// before, saving after), the signature list as XML, the seal commands, the
// seal menu, the signals of the manager's reports, removing every seal and
// the switches of the seal controls.

#include "boxanswer.h"
#include "showntexts.h"
#include "ribboncommandtest.h"
#include "sealwindowtest.h"

#include "MXDocumentPrivate.h"
#include "MXPrintSet.h"
#include "MXSealItemXml.h"
#include "MXSetting.h"
#include "MXCrossSignatureDlg.h"
#include "MXSignatureDlg.h"
#include "OESPluginManager.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>

using namespace SealWindowTest;
using namespace SignTest;

namespace {

// Each test opens its own window over a fresh path, usually gives it stub components, calls the
// window's methods as a web page would, or sends a command or a manager's signal, and then reads
// back what was recorded. The evidence comes from the recording manager, the fake document's save
// count, the stubs' call log, signal spies and the boxes shown. Spies and box catchers have to
// stand before the action they watch. Functions ending in _data feed rows to the test of the same
// name. Settings that a test changes are put back at its end.
const QString kPin = QStringLiteral("pin-4711");

// The stub's seals are 40 mm wide and high: 151 pixels at 96 dpi, half 75.
const int kHalf = 75;

// Chooses which window method a data row drives. Fast and FastCorner call the same method and
// differ in its last argument, 0 or 1. The values also serve as array indexes in
// refusedBeforeAnyComponent_data, so a new enumerator put in the middle would shift the names
// there.
enum Operation { Create, Series, Fast, FastCorner, Straddle };

// Fills the seal facts the way a component does, with text that needs
// escaping in XML; the seal id follows the first data byte.
int fakeSealInfo(unsigned char *seal, int, unsigned char *sealId, int *sealIdLen, unsigned char *, int *,
    unsigned char *, int *, unsigned char *sealType, int *sealTypeLen, unsigned char *sealName,
    int *sealNameLen, unsigned char *, int *, unsigned char *, int *, unsigned char *, int *,
    unsigned char *, int *, unsigned char *maker, int *makerLen, unsigned char *, int *)
{
    // Copies only when there is a buffer and the text fits, yet reports the needed length in
    // either case, so a caller can ask for the size first and call again. For the five bytes of
    // A<&"B, a capacity of 4 copies nothing and comes back as 5. No closing zero is written, and
    // the length pointer has to be valid.
    const auto put = [](unsigned char *to, int *capacity, const char *text) {
        const int length = int(std::strlen(text));
        if (to && *capacity >= length)
            std::memcpy(to, text, size_t(length));
        *capacity = length;
    };
    // Only the first byte is looked at, without a null check, so the data needs at least one byte:
    // "b-seal" gives id-b, anything not starting with b gives id-a.
    put(sealId, sealIdLen, seal[0] == 'b' ? "id-b" : "id-a");
    put(sealType, sealTypeLen, "1");
    put(sealName, sealNameLen, "A<&\"B");
    put(maker, makerLen, "张三");
    return 0;
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the anonymous namespace and
// before the first column or fetch of type Operation.
Q_DECLARE_METATYPE(Operation)

class TestOfdSealing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before the other slots and calls a _data slot ahead of its test. A
    // failure in initTestCase keeps the tests from running.
    void initTestCase();
    void positions_data();
    void positions();
    void sealSizeComesFromItsMillimetres_data();
    void sealSizeComesFromItsMillimetres();
    void shares_data();
    void shares();
    void refusedBeforeAnyComponent_data();
    void refusedBeforeAnyComponent();
    void savedOncePerSeal();
    void failedSaveOrRefusalFails();
    void passwordGoesToTheLoginOnly();
    void signatureListXml();
    void sealItemEscapesAndKeepsTheLayout();
    void sealCommandsOnAChangedDocument();
    void showSignDlgModes();
    void sealDialogsGoWithTheWindow();
    void onlineCheckWaitsOffTheWindow_data();
    void onlineCheckWaitsOffTheWindow();
    void signalsCarryTheSealsPosition();
    void refusalsAreFailureBoxes_data();
    void refusalsAreFailureBoxes();
    void enableToolsKeepsEveryName();
    void destroySignatureTellsWhetherAllWent();
    void sealMenuFollowsTheSwitches();
    void sealButtonsFollowTheirSwitches();
    void verifiedBeforePrinting_data();
    void verifiedBeforePrinting();

private:
    // Counts up before building the name, so the first file is doc-1.ofd and no two windows of a
    // run share one. Only the name is made here; the file itself does not exist yet.
    QString path() { return m_dir.filePath(QStringLiteral("doc-%1.ofd").arg(++m_files)); }

    // Removed with its contents when the test object goes, which is after the last test.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestOfdSealing::initTestCase()
{
    // Checked before its path is used: with an invalid directory HOME would be pointed at a
    // useless place. HOME has to be changed before the first window exists, so that whatever is
    // looked up through it stays in the temporary directory.
    QVERIFY(m_dir.isValid());
    qputenv("HOME", m_dir.path().toLocal8Bit());
}

// --- Placement -----------------------------------------------------------------------

void TestOfdSealing::positions_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pos");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QPoint>("topLeft");
    // The position names the seal's centre, so half a seal comes off both ways: (100, 200) becomes
    // (25, 125).
    QTest::newRow("centre") << Create << 1 << "100*200" << true << QPoint(100 - kHalf, 200 - kHalf);
    // Percent of the 800 x 1000 page.
    QTest::newRow("percent") << Create << 2 << "50*50" << true << QPoint(400 - kHalf, 500 - kHalf);
    // Exactly two numbers are accepted. One or three refuse the seal, while text that is not a
    // number is read as 0 and still places it.
    QTest::newRow("one number") << Create << 1 << "100" << false << QPoint();
    QTest::newRow("three numbers") << Create << 1 << "1*2*3" << false << QPoint();
    QTest::newRow("not a number reads 0") << Create << 1 << "a*5" << true << QPoint(-kHalf, 5 - kHalf);
    QTest::newRow("unknown mode") << Create << 3 << "100*200" << false << QPoint();
    QTest::newRow("series centre") << Series << 2 << "50*50" << true << QPoint(400 - kHalf, 500 - kHalf);
    QTest::newRow("fast, centre") << Fast << 1 << "100*200" << true << QPoint(100 - kHalf, 200 - kHalf);
    // With the last argument 1 the position is already the top-left corner, so nothing is
    // subtracted: 50*50 percent gives (400, 500), where the centre rows give (325, 425).
    QTest::newRow("fast, top-left") << FastCorner << 1 << "100*200" << true << QPoint(100, 200);
    QTest::newRow("fast, top-left in percent") << FastCorner << 2 << "50*50" << true << QPoint(400, 500);
}

void TestOfdSealing::positions()
{
    QFETCH(Operation, operation);
    QFETCH(int, mode);
    QFETCH(QString, pos);
    QFETCH(bool, placed);
    QFETCH(QPoint, topLeft);
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章,a2:乙章\n"));
    SealWindow sealing(path());
    sealing.useComponents(components);
    Boxes boxes;
    bool ok = false;
    // CreateSignature answers 0 for success while the series methods answer true, so both are
    // brought to one flag. No row uses Straddle; it would leave the flag false.
    switch (operation) {
    case Create: ok = sealing.window->CreateSignature(0, kPin, 2, mode, pos, QString()) == 0; break;
    case Series: ok = sealing.window->SeriesSignature(2, 4, 0, kPin, mode, pos, QString()); break;
    case Fast: ok = sealing.window->FastSeriesSignature(2, 4, 0, kPin, mode, pos, QString(), 0); break;
    case FastCorner: ok = sealing.window->FastSeriesSignature(2, 4, 0, kPin, mode, pos, QString(), 1); break;
    case Straddle: break;
    }
    QCOMPARE(ok, placed);
    // A refused position must leave no trace at the manager. The early return below also matters
    // because first() may not be called on an empty list.
    QCOMPARE(sealing.seals->added.size(), placed ? 1 : 0);
    if (!placed)
        return;
    const RecordingSeals::Added added = sealing.seals->added.first();
    QCOMPARE(added.page, 2);
    QCOMPARE(added.point, topLeft);
    QCOMPARE(added.mode, 0);
    // A single seal goes to the manager without a range. A series is also one call: its page is
    // the first of the range, 2, and the text "2-4" carries the rest.
    QCOMPARE(added.positionMode, operation == Create ? int(SIGN_POSITION_ONCE) : int(SIGN_POSITION_PAGE_RANGE));
    QCOMPARE(added.pageRange, operation == Create ? QString() : QStringLiteral("2-4"));
}

void TestOfdSealing::sealSizeComesFromItsMillimetres_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<int>("result");
    QTest::addColumn<QPoint>("topLeft");
    // The stub's 40 mm give 40 / 25.4 * 96, about 151 pixels, so the half is 75 and the corner
    // (25, 125). Had the picture's 480 pixels been used, the half would be 240 and the corner
    // would fall at (-140, -40).
    QTest::newRow("96 dpi picture") << QByteArray() << stampPng(QSize(480, 480)) << 0 << QPoint(25, 125);
    // The picture's own resolution does not change the seal's size.
    QTest::newRow("300 dpi picture") << QByteArray() << stampPng(QSize(480, 480), 300) << 0 << QPoint(25, 125);
    QTest::newRow("undecodable picture") << QByteArray() << QByteArray("not a picture") << 0 << QPoint(25, 125);
    // Without a width and height the centre cannot be turned into a corner, so the call fails even
    // though the picture itself can be read.
    QTest::newRow("no size") << QByteArray("width=0\nheight=0\n") << stampPng(QSize(480, 480)) << -1 << QPoint();
}

void TestOfdSealing::sealSizeComesFromItsMillimetres()
{
    QFETCH(QByteArray, conf);
    QFETCH(QByteArray, picture);
    QFETCH(int, result);
    QFETCH(QPoint, topLeft);
    Components components;
    // The row's extra settings are appended after the seal list, so an empty conf leaves the
    // stub's own size in force.
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n" + conf, Stub::Full, picture));
    SealWindow sealing(path());
    sealing.useComponents(components);
    Boxes boxes;
    QCOMPARE(sealing.window->CreateSignature(0, kPin, 1, 1, QStringLiteral("100*200"), QString()), result);
    QCOMPARE(sealing.seals->added.size(), result == 0 ? 1 : 0);
    if (result == 0)
        QCOMPARE(sealing.seals->added.first().point, topLeft);
}

void TestOfdSealing::shares_data()
{
    QTest::addColumn<int>("bilateral");
    QTest::addColumn<int>("evenOrOdd");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("distribution");
    QTest::addColumn<int>("firstShare");
    QTest::addColumn<QString>("list");
    const QString range = QStringLiteral("印章显示比例必须在3%至97%区间！");
    // The four rows around the limits show that both ends are included: 3 and 97 pass, 2 and 98
    // are refused.
    QTest::newRow("first page 2 %") << 2 << 1 << "2" << range << -1 << -1 << QString();
    QTest::newRow("first page 3 %") << 2 << 1 << "3" << QString() << 0 << 3 << QString();
    QTest::newRow("first page 97 %") << 2 << 2 << "97" << QString() << 0 << 97 << QString();
    QTest::newRow("first page 98 %") << 2 << 1 << "98" << range << -1 << -1 << QString();
    QTest::newRow("empty is 0 %") << 2 << 1 << "" << range << -1 << -1 << QString();
    // Each share of 30 is within the limits, so only the sum of 60 can cause this refusal, and its
    // message differs from the range message.
    QTest::newRow("shares short of 100 %") << 1 << 1 << "30,30" << QStringLiteral("所有比例之和不是100%！") << -1
                                           << -1 << QString();
    // The shares reach the manager as a list of position and fraction, counted from 1: 30 and 70
    // become 1-0.3 and 2-0.7.
    QTest::newRow("shares of 100 %") << 1 << 3 << "30,70" << QString() << 5 << 20 << "1-0.3,2-0.7";
    // The opposite of the row with 60 %: 2 and 98 add up to 100, so here only the limits on the
    // single shares can refuse.
    QTest::newRow("a share too small") << 0 << 1 << "2,98" << range << -1 << -1 << QString();
}

void TestOfdSealing::shares()
{
    QFETCH(int, bilateral);
    QFETCH(int, evenOrOdd);
    QFETCH(QString, rate);
    QFETCH(QString, message);
    QFETCH(int, distribution);
    QFETCH(int, firstShare);
    QFETCH(QString, list);
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    SealWindow sealing(path());
    sealing.useComponents(components);
    Boxes boxes;
    const int result
        = sealing.window->CreateStraddleSignature(0, kPin, QStringLiteral("100*200"), bilateral, evenOrOdd, rate, "");
    // A refusal has to be told exactly once and a success has to stay silent, so the expected
    // message decides both the result and the list of boxes.
    QCOMPARE(result, message.isEmpty() ? 0 : -1);
    QCOMPARE(boxes.messages.texts, message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QVERIFY(sealing.seals->added.isEmpty());
        MX_COMPARE_TEXTS(boxes.messages.titles, QStringList{QStringLiteral("错误")});
        return;
    }
    QCOMPARE(sealing.seals->added.size(), 1);
    const RecordingSeals::Added added = sealing.seals->added.first();
    // A seal across page edges belongs to no single page: it is handed over once with page 0 and
    // mode 1, whereas the ordinary seals carry their page and mode 0.
    QCOMPARE(added.page, 0);
    QCOMPARE(added.mode, 1);
    QCOMPARE(added.point, QPoint(100 - kHalf, 200 - kHalf));
    // The page's argument counts from 1 and the manager's from 0: evenOrOdd 3 arrives as 2.
    QCOMPARE(added.rangeKind, evenOrOdd - 1);
    QCOMPARE(added.distribution, distribution);
    QCOMPARE(added.firstShare, firstShare);
    QCOMPARE(added.customList, list);
    // The width is passed on in millimetres, not in the 151 pixels used for the position.
    // Comparing floats exactly works because 40 has an exact binary form.
    QCOMPARE(added.width, 40.0f);
}

void TestOfdSealing::refusedBeforeAnyComponent_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("precondition");
    for (Operation operation : {Create, Series, Fast, Straddle}) {
        // Indexed by the Operation value. The empty text fills the place of FastCorner, which the
        // loop leaves out, so that Straddle at 4 still finds its name.
        const char *names[] = {"create", "series", "fast", "", "straddle"};
        for (const char *precondition : {"no document", "unsaved changes"})
            QTest::addRow("%s, %s", names[operation], precondition) << operation << QString(precondition);
    }
    // The test document ends at page 5: a series over 2-5 is accepted elsewhere in these tests,
    // while page 6 is past the end.
    QTest::newRow("create, page 0") << Create << "page 0";
    QTest::newRow("create, page past the end") << Create << "page 6";
    QTest::newRow("series, pages 4-2") << Series << "pages 4-2";
    QTest::newRow("series, pages 0-2") << Series << "pages 0-2";
    QTest::newRow("fast, pages 3-6") << Fast << "pages 3-6";
}

// Nothing is placed, nothing saved, and outside input never reaches a
// component when the document or the pages are wrong.
void TestOfdSealing::refusedBeforeAnyComponent()
{
    QFETCH(Operation, operation);
    QFETCH(QString, precondition);
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    SealWindow sealing(path(), precondition != QLatin1String("no document"));
    MXSign *sign = sealing.useComponents(components);
    Boxes boxes;
    if (precondition == QLatin1String("unsaved changes"))
        sealing.doc.changeDocStatus(true);
    // The defaults are valid for every operation, so each row breaks one thing only and a refusal
    // can have no other cause.
    int first = 1, last = 3, page = 1;
    if (precondition == QLatin1String("page 0"))
        page = 0;
    else if (precondition == QLatin1String("page 6"))
        page = 6;
    else if (precondition == QLatin1String("pages 4-2"))
        first = 4, last = 2;
    else if (precondition == QLatin1String("pages 0-2"))
        first = 0, last = 2;
    else if (precondition == QLatin1String("pages 3-6"))
        first = 3, last = 6;
    // Starts as true, so an operation that the switch does not handle fails the test instead of
    // passing for a refusal.
    bool ok = true;
    const QString pos = QStringLiteral("100*200");
    switch (operation) {
    case Create: ok = sealing.window->CreateSignature(0, kPin, page, 1, pos, QString()) == 0; break;
    case Series: ok = sealing.window->SeriesSignature(first, last, 0, kPin, 1, pos, QString()); break;
    case Fast:
    case FastCorner: ok = sealing.window->FastSeriesSignature(first, last, 0, kPin, 1, pos, QString(), 0); break;
    case Straddle:
        // With shares of 50 and 50 the sum and the limits are both met, so the refusal has to come
        // from the document's state.
        ok = sealing.window->CreateStraddleSignature(0, kPin, pos, 1, 1, QStringLiteral("50,50"), QString()) == 0;
        break;
    }
    QVERIFY(!ok);
    QVERIFY(sealing.seals->added.isEmpty());
    QCOMPARE(sealing.fake->saves, 0);
    // Either no manager has been made yet or it holds no component; both mean that nothing was
    // loaded. The null check has to come first. The stub's empty call log then proves the same
    // from the component's side.
    QVERIFY(!sign->pluginManager() || sign->pluginManager()->GetVecOesInfo().empty());
    QVERIFY(components.calls(QStringLiteral("stubA")).isEmpty());
    // Of these refusals only unsaved changes are explained to the user. A missing document or
    // wrong pages fail without a box, and the caller learns of it from the result alone.
    const bool told = precondition == QLatin1String("unsaved changes");
    MX_COMPARE_TEXTS(boxes.messages.texts,
        told ? QStringList{QStringLiteral("文档已经修改，请先保存然后签章")} : QStringList());
}

void TestOfdSealing::savedOncePerSeal()
{
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章,a2:乙章\n"));
    SealWindow sealing(path());
    sealing.useComponents(components);
    // The second seal is chosen, so that the reported position 1 cannot be mistaken for a default
    // of 0. The signal's argument is the seal's place in the list 甲章, 乙章.
    sealing.seals->sealName = QStringLiteral("乙章");
    Boxes boxes;
    QSignalSpy windowAdded(sealing.window.data(), &MXFixedChildFrame::OnAddSignature);
    QSignalSpy frameAdded(sealing.shown.frame, &MXFrame::OnAddSignature);
    QCOMPARE(sealing.window->CreateSignature(1, kPin, 1, 1, QStringLiteral("100*200"), QString()), 0);
    QCOMPARE(sealing.fake->saves, 1);
    QCOMPARE(windowAdded.size(), 1);
    QCOMPARE(windowAdded.first().first().toInt(), 1);
    QCOMPARE(frameAdded.size(), 1);
    // Four pages are sealed but the count of saves rises only from 1 to 2. The call also needs the
    // first save to have worked, since a document still marked as changed would be refused.
    QVERIFY(sealing.window->SeriesSignature(2, 5, 0, kPin, 1, QStringLiteral("100*200"), QString()));
    QCOMPARE(sealing.fake->saves, 2);
    QVERIFY(boxes.messages.texts.isEmpty());
}

void TestOfdSealing::failedSaveOrRefusalFails()
{
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    {
        // The inner scope ends this window and its box catcher before the second half, which needs
        // a manager that refuses and fresh lists of messages.
        SealWindow sealing(path());
        sealing.useComponents(components);
        sealing.fake->saveAnswer = false;
        Boxes boxes;
        QCOMPARE(sealing.window->CreateSignature(0, kPin, 1, 1, QStringLiteral("100*200"), QString()), -1);
        // The seal is in the document, not in its file: the document stays
        // changed, so that closing asks, and the page hears of the failure
        // without a question of the seal button's.
        QVERIFY(sealing.doc.isDocModifyed());
        QVERIFY(boxes.questions.isEmpty());
        // This refusal follows from the failed save: the document is still changed, so the check
        // before sealing stops the series. That is why the second message below asks for saving
        // first.
        QVERIFY(!sealing.window->SeriesSignature(1, 2, 0, kPin, 1, QStringLiteral("100*200"), QString()));
        MX_COMPARE_TEXTS(boxes.messages.texts,
            (QStringList{QStringLiteral("保存失败！"), QStringLiteral("文档已经修改，请先保存然后签章")}));
    }
    SealWindow sealing(path());
    sealing.useComponents(components);
    // Now the manager itself turns the seal down. Nothing has changed in the document, so there
    // must be no save and no signal, only the box.
    sealing.seals->accept = false;
    Boxes boxes;
    QSignalSpy added(sealing.window.data(), &MXFixedChildFrame::OnAddSignature);
    QCOMPARE(sealing.window->CreateSignature(0, kPin, 1, 1, QStringLiteral("100*200"), QString()), -1);
    QCOMPARE(sealing.fake->saves, 0);
    QCOMPARE(added.size(), 0);
    MX_COMPARE_TEXTS(boxes.messages.texts, QStringList{QStringLiteral("不能对当前文档应用该印章！")});
}

void TestOfdSealing::passwordGoesToTheLoginOnly()
{
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    SealWindow sealing(path());
    sealing.useComponents(components);
    Boxes boxes;
    QCOMPARE(sealing.window->CreateSignature(0, kPin, 1, 1, QStringLiteral("100*200"), QString()), 0);
    // The stub writes its calls to a log, and the login line with this password has to be among
    // them.
    QVERIFY(components.calls(QStringLiteral("stubA")).contains(loginLine(kPin)));
    // An index past the seal list chooses no seal.
    QCOMPARE(sealing.window->CreateSignature(5, kPin, 1, 1, QStringLiteral("100*200"), QString()), -1);
    // Still the one seal from the first call: index 5 in a list of one seal fails and is not
    // replaced by another seal.
    QCOMPARE(sealing.seals->added.size(), 1);
}

// --- The signature list for web pages --------------------------------------------------

void TestOfdSealing::signatureListXml()
{
    // The smallest answer, used below as the expected text both for a window without components
    // and for one with components but no signatures.
    const QString empty = MXSealItemXml::header() + MXSealItemXml::footer();
    QCOMPARE(empty.count(QLatin1Char('\n')), 3);
    {
        // No components besides none: header and footer, whatever is signed.
        Components none;
        SealWindow sealing(path());
        sealing.useComponents(none);
        // A signature is on offer here, so the empty list can only come from the missing
        // components.
        sealing.seals->rowsToGive = {{true, QStringLiteral("state=valid"), QString()}};
        QCOMPARE(sealing.window->SignatureItem(-1), empty);
    }
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章,a2:乙章\n"));
    SealWindow sealing(path());
    MXSign *sign = sealing.useComponents(components);
    Boxes boxes;
    // An index of -1 asks for the whole list. An index beyond the signatures gives an empty
    // string, not even header and footer, so a caller can tell the two apart.
    QCOMPARE(sealing.window->SignatureItem(-1), empty);
    QCOMPARE(sealing.window->SignatureItem(7), QString());
    // Rows: an intact seal "a", a changed seal "b", one that cannot be checked.
    sealing.seals->rowsToGive = {{true, QStringLiteral("state=untrusted"), QStringLiteral("20260102030405Z")},
        {false, QStringLiteral("state=invalid"), QString()}, {false, QStringLiteral("state=cannot"), QString()}};
    // Components are loaded on demand. The function table that is altered below exists only after
    // this call.
    sign->Load();
    stOESWrapper *functions = sign->pluginManager()->GetCurOES();
    QVERIFY(functions);
    const auto original = functions->getSealInfo;
    // The table belongs to the loaded component, so the replacement is kept as short as possible.
    // The original goes back before the first check on the text, because a failing check leaves
    // the function at once and would skip the restoring line.
    functions->getSealInfo = &fakeSealInfo;
    const QString all = sealing.window->SignatureItem(-1);
    functions->getSealInfo = original;
    // Only the row with a true verdict reads True. The changed seal and the one that cannot be
    // checked both read False, which makes one and two of the three items.
    QCOMPARE(all.count(QStringLiteral("<Item>")), 3);
    QCOMPARE(all.count(QStringLiteral("<SignatureResult>True</SignatureResult>")), 1);
    QCOMPARE(all.count(QStringLiteral("<SignatureResult>False</SignatureResult>")), 2);
    QVERIFY(all.contains(QStringLiteral("<SignatureName>A&lt;&amp;&quot;B</SignatureName>\n")));
    QVERIFY(all.startsWith(MXSealItemXml::header()));
    QVERIFY(all.endsWith(MXSealItemXml::footer()));
}

void TestOfdSealing::sealItemEscapesAndKeepsTheLayout()
{
    // The braces set all the other function pointers to null; readSeal gets by with getSealInfo
    // alone here.
    stOESWrapper functions{};
    functions.getSealInfo = &fakeSealInfo;
    const unsigned char data[] = "b-seal";
    MXSealItemXml::SealFacts facts;
    // The length 6 leaves out the closing zero of "b-seal". The facts hold the plain text, as the
    // unescaped name shows; escaping happens only when the XML is written.
    QVERIFY(MXSealItemXml::readSeal(&functions, data, 6, &facts));
    QCOMPARE(facts.sealId, QStringLiteral("id-b"));
    QCOMPARE(facts.sealName, QStringLiteral("A<&\"B"));
    MX_COMPARE_TEXT(facts.signer, QStringLiteral("张三"));
    // Missing functions and missing data are both answered with false. The facts keep their
    // earlier values, which is why the item built below still carries id-b and 张三.
    QVERIFY(!MXSealItemXml::readSeal(nullptr, data, 6, &facts));
    QVERIFY(!MXSealItemXml::readSeal(&functions, nullptr, 0, &facts));
    facts.sealName = QStringLiteral("公章");
    const QString item = MXSealItemXml::item(facts, QStringLiteral("2026-01-02 03:04:05"), true);
    // Plain values give the lines unchanged, one element a line.
    const QStringList lines = item.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every element appears even when its value is empty, as SignatureKeySN shows. Empty parts
    // were skipped in the split, so this comparison does not cover blank lines between the
    // elements.
    MX_COMPARE_TEXTS(lines, (QStringList{"<Item>", "<SignatureName>公章</SignatureName>",
                        "<SignatureApp>Mirvex办公套件</SignatureApp>", "<SignatureUnit>Orvanta科技</SignatureUnit>",
                        "<SignatureUser>张三</SignatureUser>", "<SignatureKeySN></SignatureKeySN>",
                        "<SignatureSN>id-b</SignatureSN>", "<SignatureDate>2026-01-02 03:04:05</SignatureDate>",
                        "<SignatureType>1</SignatureType>", "<SignatureLocked>False</SignatureLocked>",
                        "<SignatureCert>False</SignatureCert>", "<SignatureCertContext>False</SignatureCertContext>",
                        "<SignatureProtect>True</SignatureProtect>", "<SignatureResult>True</SignatureResult>",
                        "</Item>"}));
}

// --- Commands and reports ------------------------------------------------------------------

void TestOfdSealing::sealCommandsOnAChangedDocument()
{
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    SealWindow sealing(path());
    MXSign *sign = sealing.useComponents(components);
    Boxes boxes;
    sealing.doc.changeDocStatus(true);
    // Gives the window a known tool first. The check for 1 at the end then shows that a refused
    // command does not switch tools.
    sealing.window->SetSelectState(1);
    RibbonTest::ModalCatcher catcher;
    for (const char *id : {"stamp_button_sign", "stamp_button_cross_page_sign"})
        RibbonTest::send(sealing.window, QLatin1String(id), QStringLiteral("clicked()"));
    MX_COMPARE_TEXTS(boxes.messages.texts, (QStringList{QStringLiteral("文档已经修改，请先保存然后签章"), QStringLiteral("文档已经修改，请先保存然后签章")}));
    // The dialogs are made on first use, so null pointers show that the commands stopped before
    // building them.
    QVERIFY(!sign->signatureDlg());
    QVERIFY(!sign->crossSignatureDlg());
    QCOMPARE(sealing.window->currentTool(), 1);
}

void TestOfdSealing::showSignDlgModes()
{
    SealWindow sealing(path());
    Components none;
    sealing.useComponents(none);
    Boxes boxes;
    // Modes outside the known ones are answered with false and without a box.
    QVERIFY(!sealing.window->ShowSignDlg(3));
    QVERIFY(!sealing.window->ShowSignDlg(-1));
    QVERIFY(boxes.messages.texts.isEmpty());
    // Batch verification without a component says so and shows no dialog.
    QVERIFY(sealing.window->ShowSignDlg(2));
    // The call above returned true although loading failed: its result says that the mode is
    // known, not that the verification took place.
    MX_COMPARE_TEXTS(boxes.messages.texts, QStringList{QStringLiteral("加载签章库失败！")});
}

// The seal dialogs sit over the frame but belong to the window that
// opened them: closing the window lets them and the component manager go,
// while the frame stays.
void TestOfdSealing::sealDialogsGoWithTheWindow()
{
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    // Watches the component manager without keeping it alive, so that expired() can tell when its
    // last owner has gone.
    std::weak_ptr<OESPluginManager> released;
    SealWindow sealing(path());
    {
        // The local shared pointer has to end with this scope. If it lived on, the manager could
        // never expire and the last check would fail whatever the window released.
        std::shared_ptr<OESPluginManager> manager = components.manager();
        released = manager;
        auto *sign = new MXSign(sealing.shown.frame, manager);
        sealing.window->setSignService(sign);
    }
    Boxes boxes;
    for (const char *id : {"stamp_button_sign", "stamp_button_cross_page_sign"}) {
        // Cancelled from within its own loop, as a user would.
        QTimer::singleShot(0, sealing.shown.frame, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        RibbonTest::send(sealing.window, QLatin1String(id), QStringLiteral("clicked()"));
    }
    // The dialogs were closed but still exist, and so does the manager. Only because of that do
    // the checks after the deletion prove that they went with the window.
    QVERIFY(sealing.window->signService()->signatureDlg());
    QVERIFY(sealing.window->signService()->crossSignatureDlg());
    QVERIFY(!released.expired());
    delete sealing.window.data();
    // Objects given to deleteLater normally wait for the event loop. This sends their deletion
    // events right away, so the searches below find only what really stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(sealing.shown.frame->findChildren<MXSignatureDlg *>().isEmpty());
    QVERIFY(sealing.shown.frame->findChildren<MXCrossSignatureDlg *>().isEmpty());
    QVERIFY(released.expired());
}

namespace {

// A question that waits, on whichever thread asks it, until released.
class HeldQuestion : public MXOnlineQuestion
{
public:
    // Runs on the asking thread. The thread is stored before the flag is raised, so whoever sees
    // asked as true also finds the thread set. The semaphore starts at 0, so acquire blocks until
    // someone releases it once.
    void ask() override
    {
        thread = QThread::currentThread();
        asked = true;
        gate.acquire();
    }
    QSemaphore gate;
    // Written by the asking thread and read by the GUI thread, hence atomic.
    std::atomic<bool> asked{false};
    std::atomic<QThread *> thread{nullptr};
};

// Returns null unless the active modal widget is the progress box with the expected object name,
// so another dialog is not taken for the wait. With no modal widget the cast simply gives null.
QProgressDialog *onlineWait()
{
    auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    return box && box->objectName() == QLatin1String("onlineCheckWait") ? box : nullptr;
}

} // namespace

void TestOfdSealing::onlineCheckWaitsOffTheWindow_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("answered") << false;
    QTest::newRow("stopped") << true;
}

// "在线验证" waits on the network off the GUI thread, in a box the user can
// stop: the window keeps running meanwhile; stopped, no verdict is made
// of the late answer.
void TestOfdSealing::onlineCheckWaitsOffTheWindow()
{
    QFETCH(bool, stop);
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    SealWindow sealing(path());
    sealing.useComponents(components);
    Boxes boxes;
    // Held by this test and by the recording manager, which makes two owners. The count at the end
    // relies on that.
    auto question = std::make_shared<HeldQuestion>();
    sealing.seals->question = question;
    MXDocViewScene *view = sealing.window->getView();
    QTRY_VERIFY_WITH_TIMEOUT(view->getPageArea(1).isValid(), 30000);
    const QRect page = view->getPageArea(1);
    // The page area ignores scrolling, so the scroll offsets come off before the 20 pixels that
    // move the point inside the page. A page at (10, 10) scrolled down by 5 gives (30, 25) in the
    // view, which is then turned into screen coordinates.
    const QPoint inside = view->mapToGlobal(page.topLeft()
        - QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()) + QPoint(20, 20));
    QAction *online = sealing.window->signMenu()->actions().at(1);
    // The user's side runs from this thread's timer while the question
    // waits: that it runs at all shows the window is not blocked.
    bool sawBox = false;
    bool otherThread = false;
    QPointer<QThread> asker;
    QString buttonText;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, &user, [&]() {
        QProgressDialog *wait = onlineWait();
        // Both conditions are needed: the box must be up and the question must have been asked.
        // Stopping earlier would leave no late answer to test, and the thread pointer would still
        // be null.
        if (!wait || !question->asked)
            return;
        // Stopped before acting, so that a further tick during the click or the release cannot act
        // a second time.
        user.stop();
        sawBox = true;
        otherThread = question->thread != QThread::currentThread();
        // The guarded pointer turns null when the thread object is destroyed, which lets the
        // stopped case see later that the thread has gone.
        asker = question->thread.load();
        if (stop) {
            auto *button = wait->findChild<QPushButton *>();
            buttonText = button ? button->text() : QString();
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        } else {
            question->gate.release();
        }
    });
    user.start();
    // Queued before the menu opens, so it runs while the popup is up and closes it. The action is
    // triggered by a second queued call, so it does not run inside this handler.
    QTimer::singleShot(0, online, [online] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QTimer::singleShot(0, online, &QAction::trigger);
    });
    sealing.window->onRightSignMenu(inside, QStringLiteral("stubA"));
    QTRY_VERIFY_WITH_TIMEOUT(sawBox && !onlineWait(), 30000);
    QVERIFY(otherThread);
    if (stop) {
        MX_COMPARE_TEXT(buttonText, QStringLiteral("停止"));
        // Gives a verdict that was wrongly queued the chance to arrive before the list is checked
        // for being empty.
        QCoreApplication::processEvents();
        QVERIFY(sealing.seals->answeredWith.isEmpty());
        // The late answer arrives after the stop: once the thread object
        // has gone (after everything its end set off has run), no verdict
        // may have been made of it.
        QVERIFY(asker);
        // Without this the asking thread would stay blocked in acquire and never end, and the wait
        // below would time out.
        question->gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!asker, 30000);
        QCoreApplication::processEvents();
        QVERIFY(sealing.seals->answeredWith.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(sealing.seals->answeredWith.size(), 1, 30000);
        QCOMPARE(sealing.seals->answeredWith.first().get(), question.get());
    }
    // Never the blocking road.
    QCOMPARE(sealing.seals->verifiedOnline, 0);
    // The thread lets go of the question when it ends.
    QTRY_COMPARE_WITH_TIMEOUT(question.use_count(), long(sealing.seals->answeredWith.size() + 2), 30000);
    // The count above is the two owners, this test and the manager, plus one for each recorded
    // answer: 2 when stopped, 3 when answered. Clearing the list drops the recorded one.
    sealing.seals->answeredWith.clear();
}

void TestOfdSealing::signalsCarryTheSealsPosition()
{
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章,a2:乙章,a3:丙章\n"));
    SealWindow sealing(path());
    MXSign *sign = sealing.useComponents(components);
    // Connected before the first signal, so the count of 0 for the unloaded state is a real
    // result.
    QSignalSpy deleted(sealing.window.data(), &MXFixedChildFrame::OnDelSignature);
    QSignalSpy verified(sealing.window.data(), &MXFixedChildFrame::OnModSignature);
    QSignalSpy frameVerified(sealing.shown.frame, &MXFrame::OnModSignature);
    // No provider loaded: the list is empty, nothing is told.
    emit sealing.seals->deleteSignatureSuccess(QStringLiteral("甲章"));
    QCOMPARE(deleted.size(), 0);
    sign->Load();
    sign->pluginManager()->Load(nullptr, false, QString());
    emit sealing.seals->deleteSignatureSuccess(QStringLiteral("甲章"));
    emit sealing.seals->deleteSignatureSuccess(QStringLiteral("丙章"));
    emit sealing.seals->deleteSignatureSuccess(QStringLiteral("别人的章"));
    QCOMPARE(deleted.size(), 3);
    // The name is looked up in the loaded list 甲章, 乙章, 丙章, which gives 0 and 2. A name not found
    // there is still reported, with -1, unlike before loading, when no signal is sent at all.
    QCOMPARE(deleted.at(0).first().toInt(), 0);
    QCOMPARE(deleted.at(1).first().toInt(), 2);
    QCOMPARE(deleted.at(2).first().toInt(), -1);
    // A removed seal leaves a local document changed, not saved.
    QCOMPARE(sealing.fake->saves, 0);
    emit sealing.seals->veritySignatureSuccess(QStringLiteral("乙章"), true);
    QCOMPARE(verified.size(), 1);
    // The second seal gives position 1, followed by the verdict unchanged. The window and the
    // frame each report it once.
    QCOMPARE(verified.first().at(0).toInt(), 1);
    QCOMPARE(verified.first().at(1).toBool(), true);
    QCOMPARE(frameVerified.size(), 1);
}

void TestOfdSealing::refusalsAreFailureBoxes_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("refusal");
    // Refused deletions arrive by the same signal as failed verifications, so these rows leave
    // adding false; only the refusal to apply a seal uses the other signal.
    QTest::newRow("covered seal kept") << false << QStringLiteral("该签章受其他签章保护，不能删除");
    QTest::newRow("seal unread") << false << QStringLiteral("获取印章失败！");
    QTest::newRow("seal not applied") << true << QStringLiteral("不能对当前文档应用该印章！");
}

// What the signature manager refuses reaches the user in a failure box:
// titled "错误", under the error picture, not the blue notice of "提示".
void TestOfdSealing::refusalsAreFailureBoxes()
{
    QFETCH(bool, adding);
    QFETCH(QString, refusal);
    // No components are needed, since the manager's signals are sent directly.
    SealWindow sealing(path());
    BoxAnswerer boxes;
    if (adding)
        emit sealing.seals->addSignatureFail(refusal);
    else
        emit sealing.seals->veritySignatureFail(refusal);
    MX_COMPARE_TEXTS(boxes.take(), QStringList {refusal});
    MX_COMPARE_TEXTS(boxes.titles, QStringList {QStringLiteral("错误")});
    QCOMPARE(boxes.icons, QList<int> {int(MXMessageBox::Error)});
}

void TestOfdSealing::enableToolsKeepsEveryName()
{
    SealWindow sealing(path());
    MXSetting *settings = sealing.shown.frame->getSetting();
    QVERIFY(settings);
    QVERIFY(sealing.window->EnableTools(QStringLiteral("stamp_button_sign;;stamp_button_batch_verify"), 2));
    // The empty name between the two semicolons is kept as a key of its own. The default of -1
    // tells a missing entry from the stored 2.
    QCOMPARE(settings->toolStates.value(QString(), -1), 2);
    QCOMPARE(settings->toolStates.value(QStringLiteral("stamp_button_sign")), 2);
    QVERIFY(!RibbonTest::enabled(sealing.window, "stamp_button_sign"));
    QVERIFY(!RibbonTest::enabled(sealing.window, "stamp_button_batch_verify"));
    // State 2 greys a button out and 1 brings it back. The states gathered here are cleared at the
    // end so that they do not linger in the settings.
    QVERIFY(sealing.window->EnableTools(QStringLiteral("stamp_button_sign"), 1));
    QVERIFY(RibbonTest::enabled(sealing.window, "stamp_button_sign"));
    settings->toolStates.clear();
}

void TestOfdSealing::destroySignatureTellsWhetherAllWent()
{
    {
        // Never signed with: nothing is tried.
        SealWindow sealing(path());
        sealing.seals->signatures = 2;
        QVERIFY(!sealing.window->DestroySignature());
        // The -1 is still the starting value, so the request to delete never reached the manager
        // although two signatures were there.
        QCOMPARE(sealing.seals->deleteAllWith, -1);
    }
    Components components;
    QVERIFY(components.add(QStringLiteral("stubA"), "seals=a1:甲章\n"));
    SealWindow sealing(path());
    MXSign *sign = sealing.useComponents(components);
    sign->Load();
    sealing.seals->signatures = 2;
    // One of the two seals stays behind, so the window must answer false even though the deletion
    // was tried. With none kept, the same call answers true.
    sealing.seals->keepOnDeleteAll = 1;
    QVERIFY(!sealing.window->DestroySignature());
    QCOMPARE(sealing.seals->deleteAllWith, 1);
    sealing.seals->keepOnDeleteAll = 0;
    QVERIFY(sealing.window->DestroySignature());
}

void TestOfdSealing::sealMenuFollowsTheSwitches()
{
    SealWindow sealing(path());
    MXSetting *settings = sealing.shown.frame->getSetting();
    MXDocViewScene *view = sealing.window->getView();
    QTRY_VERIFY_WITH_TIMEOUT(view->getPageArea(1).isValid(), 30000);
    RibbonTest::ModalCatcher catcher;
    // Outside every page: no menu.
    sealing.window->onRightSignMenu(view->mapToGlobal(QPoint(-50, -50)), QStringLiteral("stubA"));
    QVERIFY(!catcher.seen.contains(QStringLiteral("QMenu")));

    // Taken once and used for all cases: the menu keeps its actions and only their state is
    // refreshed when it opens. The order is two verifying actions, then deleting.
    const QList<QAction *> actions = sealing.window->signMenu()->actions();
    QCOMPARE(actions.size(), 3);
    const QRect page = view->getPageArea(1);
    const QPoint inside = view->mapToGlobal(page.topLeft() - QPoint(view->horizontalScrollBar()->value(),
                                                          view->verticalScrollBar()->value())
        + QPoint(20, 20));
    // The cases cover everything allowed, deleting hidden while its switch is on, and deleting
    // shown but greyed out together with both verifying actions.
    struct Case
    {
        bool showDelete, deleteSwitch, verifySwitch;
    } cases[] = {{true, true, true}, {false, true, true}, {true, false, false}};
    for (const Case &c : cases) {
        settings->ShowDeleteSign = c.showDelete;
        settings->d_deletesign = c.deleteSwitch;
        settings->d_verifysign = c.verifySwitch;
        // Counted before each opening, because the catcher goes on collecting through the cases;
        // each one has to add exactly one menu.
        const int before = catcher.seen.count(QStringLiteral("QMenu"));
        sealing.window->onRightSignMenu(inside, QStringLiteral("stubA"));
        QCOMPARE(catcher.seen.count(QStringLiteral("QMenu")), before + 1);
        // The name given to the opening call is left on the menu as its object name.
        QCOMPARE(sealing.window->signMenu()->objectName(), QStringLiteral("stubA"));
        QCOMPARE(actions.at(2)->isVisible(), c.showDelete);
        // A hidden action reads as disabled whatever the switch says.
        QCOMPARE(actions.at(2)->isEnabled(), c.showDelete && c.deleteSwitch);
        QCOMPARE(actions.at(0)->isEnabled(), c.verifySwitch);
        QCOMPARE(actions.at(1)->isEnabled(), c.verifySwitch);
    }
    // Puts all three switches back to true once the cases have changed them.
    settings->ShowDeleteSign = settings->d_deletesign = settings->d_verifysign = true;
}

void TestOfdSealing::sealButtonsFollowTheirSwitches()
{
    SealWindow sealing(path());
    MXSetting *settings = sealing.shown.frame->getSetting();
    // The two arrays run in parallel: button i is governed by switch i, so both need the same
    // order. Batch verification shares its switch with the verifying actions of the seal menu.
    const char *const buttons[] = {"stamp_button_sign", "stamp_button_cross_page_sign", "stamp_button_batch_verify"};
    bool *switches[] = {&settings->d_sealsign, &settings->d_crosssign, &settings->d_verifysign};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(RibbonTest::enabled(sealing.window, buttons[i]), buttons[i]);
        *switches[i] = false;
        // The button is checked only after this refresh, which brings the changed switch to the
        // ribbon.
        sealing.window->updateRibbons(OfdChildFrame::RibbonSeals);
        QVERIFY2(!RibbonTest::enabled(sealing.window, buttons[i]), buttons[i]);
        // A permission refresh does not outvote the switch.
        sealing.window->updateRibbons(OfdChildFrame::RibbonPerms);
        QVERIFY2(!RibbonTest::enabled(sealing.window, buttons[i]), buttons[i]);
        *switches[i] = true;
        sealing.window->updateRibbons(OfdChildFrame::RibbonSeals);
        QVERIFY2(RibbonTest::enabled(sealing.window, buttons[i]), buttons[i]);
    }
}

void TestOfdSealing::verifiedBeforePrinting_data()
{
    QTest::addColumn<bool>("checkOnPrint");
    QTest::newRow("CheckSignOnPrint on") << true;
    QTest::newRow("CheckSignOnPrint off") << false;
}

// The print road verifies every seal first when the setting says so; the
// dialog opens either way.
void TestOfdSealing::verifiedBeforePrinting()
{
    QFETCH(bool, checkOnPrint);
    Components components;
    QVERIFY(components.add(QStringLiteral("Orvanta"), "seals=a1:甲章\n"));
    const QString file = path();
    QVERIFY(MirvexTest::writeFile(file, MirvexTest::makeOfdBook(2)));
    MainFrameTest::FrameWindow shown;
    shown.top->resize(1000, 700);
    shown.top->show();
    // The window has to be on screen before the document is opened and printed from it.
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    QVERIFY(shown.frame->openFile(file));
    auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
    QVERIFY(window);
    auto *seals = new RecordingSeals(window->getDoc());
    // Gives the manager a signature, so that there is something to verify in both rows.
    seals->signatures = 1;
    window->getDoc()->documentPrivate()->m_signatureManager = seals;
    // Has to follow the exchange of the manager, because the window connects to the one the
    // document holds at that moment; done earlier, the recording manager's signals would go
    // unheard.
    window->connectSignatureManager();
    window->setSignService(new MXSign(shown.frame, components.manager()));
    shown.frame->getSetting()->CheckSignOnPrint = checkOnPrint;
    Boxes boxes;
    RibbonTest::ModalCatcher catcher;
    auto *job = new MXPrintSet(shown.frame);
    // The catcher above has to exist already, since it is what notes the print dialog opened here.
    job->showPrintDialog(window);
    job->deleteLater();
    // Exactly one verification when the setting is on and none when it is off, while the dialog is
    // expected in both rows.
    QCOMPARE(seals->autoVerified, checkOnPrint ? 1 : 0);
    QVERIFY(catcher.seen.contains(QStringLiteral("MXPrintDialog")));
    shown.frame->getSetting()->CheckSignOnPrint = true;
}

// Creates the application object that widgets need and runs the slots. The moc output is included
// below because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestOfdSealing)
#include "tst_ofdsealing.moc"
