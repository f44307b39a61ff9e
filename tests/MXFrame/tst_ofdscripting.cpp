// The OFD window's answers to the embedding page, on a real window in a
// real frame: bookmarks as JSON, text queries, page sizes at the zoom shown,
// the coordinate text and its round trip, paging by screens and scroll
// bars, the screen lock, page visibility, watermarks and pictures written
// into the document or kept for printing, the pen, and the print road.

#include "mainframetest.h"
#include "printtest.h"

#include "MXAnnotPanel.h"
#include "MXDocBookmarkManager.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXPrintSet.h"
#include "MXSetting.h"
#include "OfdChildFrame.h"

#include <QColorDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace MainFrameTest;

namespace {

// Most tests open a new file from the temporary folder in a FrameWindow, call the scripting
// methods of the resulting OfdChildFrame, and compare the answers with its MXDocument, its view or
// rendered pages. The helpers below draw pages, build and split the coordinate text, and answer
// the modal colour dialog. The tests share one folder and one recording printer backend, which
// initTestCase() puts in place before the first window opens and cleanupTestCase() withdraws. This
// constant, in milliseconds, bounds the waits for work that finishes in the event loop.
const int kWait = 30000;

// The page at zoom 0.5 as the screen shows it.
QImage pagePicture(MXDocument *doc, int page)
{
    const QSize size = doc->getPageSize(page);
    // The unique_ptr takes over the rendered picture and deletes it on return, after the converted
    // copy has been made.
    std::unique_ptr<QImage> picture(doc->renderPageArea(page, QRectF(QPointF(0, 0), QSizeF(size)), 0.5f, 0));
    // One common format without alpha lets the tests compare pictures with == by what is visible.
    // A failed rendering gives a null image, and two null images are equal, so a test that relies
    // on a picture should make sure it has one.
    return picture ? picture->convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage filePagePicture(const QString &path, int page)
{
    // A document of its own, so the picture shows what is in the file and not what an open window
    // holds in memory. A file that does not open gives a null image.
    MXDocument doc;
    if (!doc.open(path))
        return QImage();
    return pagePicture(&doc, page);
}

// The lines of the coordinate text as label -> value.
QMap<QString, QString> coordinateLines(const QString &text)
{
    QMap<QString, QString> lines;
    // The label ends at the first '=' and the value is the rest: "ZoomValue=2" gives ZoomValue ->
    // 2. A line without '=' gets an empty value, and a repeated label keeps its last one.
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    return lines;
}

QString coordinate(int rotation, const QString &zoom, int page, int mode, const QString &x, const QString &y)
{
    // Zoom, X and Y are texts so that the refusal rows can write values that are no numbers, such
    // as "nan" or a blank. The six lines and their order match what GetCoordinate() returns in
    // sampleSearchAndCoordinate().
    return QStringLiteral("Rotation=%1\nZoomValue=%2\nCurrPageNo=%3\nShowMode=%4\nX=%5\nY=%6")
        .arg(rotation)
        .arg(zoom)
        .arg(page)
        .arg(mode)
        .arg(x, y);
}

// Answers the next colour dialog: picks `colour`, then accepts or cancels.
void answerColourDialog(const QColor &colour, bool accept)
{
    // Must be armed before the call that opens the dialog, because that call does not return until
    // the dialog is closed. The answer is queued with the dialog as context, so it is dropped if
    // the dialog goes first.
    whenShown<QColorDialog>(&QApplication::activeModalWidget, [colour, accept](QColorDialog *dialog) {
        dialog->setCurrentColor(colour);
        QTimer::singleShot(0, dialog, [dialog, accept]() { accept ? dialog->accept() : dialog->reject(); });
    });
}

} // namespace

// Qt Test runs the test slots in the order declared, with cleanup() after each. A slot ending in
// _data supplies the rows of the slot it is named after, and the test then runs once per row.
class TestOfdScripting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void withoutDocument();
    void bookmarksAsJson();
    void bookmarkSample();
    void textQueries();
    void sampleSearchAndCoordinate();
    void pageSize_data();
    void pageSize();
    void numberFormat_data();
    void numberFormat();
    void refusedCoordinates_data();
    void refusedCoordinates();
    void coordinateRoundTrip_data();
    void coordinateRoundTrip();
    void screensAndScrollBars();
    void lockHidesScrollBars();
    void enablePagesBlanksAPage();
    void watermarkAnchors_data();
    void watermarkAnchors();
    void writtenWatermarkSurvivesSave();
    void printWatermarkLeavesDocument();
    void pictureSizes_data();
    void pictureSizes();
    void insertImageWritesOrRefuses();
    void penWidthAndColour();
    void webPrintStartsAndLetsGo();

private:
    // Both openers return null on failure instead of checking for themselves: QVERIFY leaves the
    // function with a plain return, which a function returning a pointer does not allow. The
    // calling test has to check the pointer before using it.
    OfdChildFrame *openBook(FrameWindow &shown, int pages);
    OfdChildFrame *openSample(FrameWindow &shown, const QString &name);

    QTemporaryDir m_dir;
    // The printer layer holds a plain pointer to this object while it is installed, so it has to
    // be withdrawn before the object goes away.
    PrintTest::RecorderBackend m_printers;
    // Counts the documents made so far. The number goes into the file names, so no test opens a
    // document another one has changed.
    int m_files = 0;
};

void TestOfdScripting::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points the home folder at the temporary one. printWatermarkLeavesDocument() relies on this:
    // it expects the folder's name as the creator of the mark.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    m_printers.reportedDpi = 96;
    // From here on print jobs reach the recorder, which notes copies and sheets and can be told to
    // refuse.
    MXPrinterBackend::setSystemReplacement(&m_printers);
}

void TestOfdScripting::cleanupTestCase()
{
    // Taken back while m_printers still exists, so no pointer to a destroyed member stays behind.
    MXPrinterBackend::setSystemReplacement(nullptr);
}

void TestOfdScripting::cleanup()
{
    // Nothing a failed check left open carries into the next test.
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
}

OfdChildFrame *TestOfdScripting::openBook(FrameWindow &shown, int pages)
{
    const QString path = m_dir.filePath(QStringLiteral("book%1.ofd").arg(++m_files));
    if (!MirvexTest::writeFile(path, MirvexTest::makeOfdBook(pages)))
        return nullptr;
    // The cast gives null if the document did not open or opened in another kind of window, so one
    // check in the caller covers both.
    return qobject_cast<OfdChildFrame *>(openShown(shown, path));
}

OfdChildFrame *TestOfdScripting::openSample(FrameWindow &shown, const QString &name)
{
    // A missing sample and one that fails to open both come back as null. Tests that want to skip
    // only in the first case check for the file themselves.
    const QString source = MirvexTest::samplesDir() + QLatin1Char('/') + name;
    if (!QFileInfo::exists(source))
        return nullptr;
    // A copy: some calls write into the document.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_files).arg(name));
    if (!QFile::copy(source, path))
        return nullptr;
    // QFile::copy carries the permissions over, so a read-only sample would leave a copy the
    // window cannot write to.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return qobject_cast<OfdChildFrame *>(openShown(shown, path));
}

void TestOfdScripting::withoutDocument()
{
    // A window whose document never came answers "nothing done" at once.
    FrameWindow shown;
    // Built directly and not through openShown(), so there is no document behind it. The expected
    // answers differ by type: an empty text, 0 or false.
    OfdChildFrame window(shown.frame, false);
    QCOMPARE(window.GetBookMarks(), QString());
    QCOMPARE(window.GotoBookMark(QStringLiteral("a")), 0);
    QCOMPARE(window.GetPageSize(1, 0), 0);
    QCOMPARE(window.FileSize(), 0.0f);
    QCOMPARE(window.SearchText(QStringLiteral("a")), QString());
    QCOMPARE(window.GetTextPosition(1, QStringLiteral("a"), false, 1), QString());
    QCOMPARE(window.ContentText(), QString());
    QCOMPARE(window.GetCoordinate(), QString());
    QVERIFY(!window.SetCoordinate(coordinate(0, QStringLiteral("1"), 1, 0, QStringLiteral("0"), QStringLiteral("0"))));
    QVERIFY(!window.EnablePages(QStringLiteral("1"), false, QString()));
    QVERIFY(!window.WateMark(1, 1, QStringLiteral("t"), 50, 20, 0, false, -1, -1));
    QVERIFY(!window.PrintWaterMark(QStringLiteral("t"), QStringLiteral("宋体"), 20, 255, 0, 0, 0));
    QVERIFY(!window.InsertImageExt(1, -1, -1, 0, 0, QStringLiteral("/nonexistent.png"), false, 1.0f, 0));
    QVERIFY(!window.WebPrint(1, QStringLiteral("Recorder"), QStringLiteral("1"), false));
    // Read before the call, since a refused lock must not hide the scroll bars either.
    const Qt::ScrollBarPolicy before = window.getView()->verticalScrollBarPolicy();
    QVERIFY(!window.LockScreen());
    QCOMPARE(window.getView()->verticalScrollBarPolicy(), before);
}

void TestOfdScripting::bookmarksAsJson()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    // No bookmarks still gives a complete object with an empty array, so the page can parse the
    // answer without a special case.
    QCOMPARE(window->GetBookMarks(), QStringLiteral("{\"BookMarks\":[]}"));

    // Names a page could not parse unescaped, or that would end its script.
    const QStringList names{QStringLiteral("第一章"), QStringLiteral("say \"hi\""), QStringLiteral("a\\b"),
        QStringLiteral("</script><b>"), QStringLiteral("two\nlines")};
    // The five names go to pages 1, 2, 3, 1 and 2 through i % 3 + 1. The check on going to the
    // second name relies on its being on page 2.
    MXDocBookmarkManager *marks = window->getDoc()->getBookMarkManager();
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(marks->addBookmark(-1, i % 3 + 1, names.at(i), QPoint(0, 200)));
    const QString text = window->GetBookMarks();

    // The keys in the page's order, a plain name as it is.
    QVERIFY(text.startsWith(QStringLiteral("{\"BookMarks\":[{\"Parent\":\"\",\"BookMark\":\"第一章\"},")));
    // The closing tag must not stand in the raw text, yet the parsed value further down must equal
    // the name: it has to be escaped, not removed.
    QVERIFY(!text.contains(QLatin1String("</script>")));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray items = json.object().value(QStringLiteral("BookMarks")).toArray();
    QCOMPARE(items.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Compared by position, so the order in which the bookmarks were added is pinned as well
        // as the text.
        QCOMPARE(items.at(i).toObject().value(QStringLiteral("BookMark")).toString(), names.at(i));
        QCOMPARE(items.at(i).toObject().value(QStringLiteral("Parent")).toString(), QString());
    }

    // Going to one: its page comes to the top.
    QCOMPARE(window->GotoBookMark(names.at(1)), 1);
    // The view may scroll only after the call has returned, so the page is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(window->getView()->firstPageNo(), 2, kWait);
    // An unknown name gives 0, the same answer as a window without a document.
    QCOMPARE(window->GotoBookMark(QStringLiteral("无此书签")), 0);
}

void TestOfdScripting::bookmarkSample()
{
    FrameWindow shown;
    OfdChildFrame *window = openSample(shown, QStringLiteral("ofdrw__Page5.ofd"));
    // Skips only when the sample is absent. A sample that is there but does not open falls through
    // to the check below and fails.
    if (!window && !QFileInfo::exists(MirvexTest::samplesDir() + QStringLiteral("/ofdrw__Page5.ofd")))
        QSKIP("the sample ofdrw__Page5.ofd is not there");
    QVERIFY(window);
    QCOMPARE(window->GetBookMarks(), QStringLiteral("{\"BookMarks\":[{\"Parent\":\"\",\"BookMark\":\"新建书签\"}]}"));
    QCOMPARE(window->GotoBookMark(QStringLiteral("新建书签")), 1);
}

void TestOfdScripting::textQueries()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    QVERIFY(window->ContentText().contains(QStringLiteral("第 2 页 Page 2")));
    QVERIFY(window->FileSize() > 0.5f);

    // One hit per page, in page order.
    const QStringList hits = window->SearchText(QStringLiteral("reading 3")).split(QLatin1Char(','));
    QCOMPARE(hits.size(), 3);
    // Each hit reads page@number@number. The number pattern admits an exponent because
    // scriptNumber() writes small values as 1.2e-05.
    const QRegularExpression item(QStringLiteral("^(\\d+)@([-0-9.e+]+)@([-0-9.e+]+)$"));
    for (int i = 0; i < hits.size(); ++i) {
        const QRegularExpressionMatch m = item.match(hits.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(hits.at(i)));
        QCOMPARE(m.captured(1).toInt(), i + 1);
    }
    // No hit gives an empty text and not a list with one empty item.
    QCOMPARE(window->SearchText(QStringLiteral("不在文中的字")), QString());

    // Asked twice, the same answer: the question does not go on to the
    // next hit.
    const QString corner = window->GetTextPosition(2, QStringLiteral("Page"), false, 1);
    QVERIFY2(corner.startsWith(QStringLiteral("Page:2;X:")), qPrintable(corner));
    QCOMPARE(window->GetTextPosition(2, QStringLiteral("Page"), false, 1), corner);
    // The last argument picks the point told for the same hit: 1 and 0 must name the same page but
    // different positions.
    const QString middle = window->GetTextPosition(2, QStringLiteral("Page"), false, 0);
    QVERIFY(middle.startsWith(QStringLiteral("Page:2;X:")));
    QVERIFY(middle != corner);
    // With the third argument true letter case counts, so "PAGE" does not find the "Page" in the
    // text.
    QCOMPARE(window->GetTextPosition(1, QStringLiteral("PAGE"), true, 1), QString());

    QCOMPARE(window->CursorState(), 0);
    window->SetSelectState(1);
    QCOMPARE(window->CursorState(), 1);
}

void TestOfdScripting::sampleSearchAndCoordinate()
{
    // Looks for the sample before any window is opened, so a missing file skips the test and a
    // file that fails to open still fails it.
    if (!QFileInfo::exists(MirvexTest::samplesDir() + QStringLiteral("/ofdrw__999.ofd")))
        QSKIP("the sample ofdrw__999.ofd is not there");
    FrameWindow shown;
    OfdChildFrame *window = openSample(shown, QStringLiteral("ofdrw__999.ofd"));
    QVERIFY(window);
    const QString hits = window->SearchText(QStringLiteral("个人"));
    // Demands at least one hit, the first on page 1. Further hits follow after commas and may be
    // on any page.
    QVERIFY2(QRegularExpression(QStringLiteral("^1@[-0-9.e+]+@[-0-9.e+]+(,\\d+@[-0-9.e+]+@[-0-9.e+]+)*$"))
                 .match(hits)
                 .hasMatch(),
        qPrintable(hits));

    // At 100 %, no rotation, single continuous, at the top of page 1.
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(0);
    window->getDoc()->setScale(1.0f);
    view->changeReadMode(0);
    view->gotoPage(1);
    // The whole text is compared here, so the labels, their order and plain forms such as "1" and
    // "0" are pinned; the round trip test looks at single lines.
    QCOMPARE(window->GetCoordinate(), coordinate(0, QStringLiteral("1"), 1, 0, QStringLiteral("0"), QStringLiteral("0")));
}

void TestOfdScripting::pageSize_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected"); // -2: the page's own side times the zoom

    QTest::newRow("width at 100 %") << 1.0f << 0 << 1 << 0 << -2;
    QTest::newRow("height at 200 %") << 2.0f << 0 << 2 << 1 << -2;
    QTest::newRow("width at 50 %") << 0.5f << 0 << 1 << 0 << -2;
    // Indexes 2 and 7 both read the rotation; 0 and 1 are the width and the height.
    QTest::newRow("rotation 0") << 1.0f << 0 << 1 << 2 << 0;
    QTest::newRow("rotation 90") << 1.0f << 90 << 1 << 2 << 90;
    // A stored negative turn is told as its positive equivalent: -90 + 360 = 270, and -180 + 360 =
    // 180.
    QTest::newRow("left turn reads 270") << 1.0f << -90 << 1 << 2 << 270;
    QTest::newRow("two left turns read 180") << 1.0f << -180 << 1 << 7 << 180;
    // A page outside 1 to 3 answers -1, which a script can tell from the 0 of a window without a
    // document.
    QTest::newRow("page 0") << 1.0f << 0 << 0 << 0 << -1;
    QTest::newRow("page past the end") << 1.0f << 0 << 4 << 1 << -1;
}

void TestOfdScripting::pageSize()
{
    QFETCH(float, zoom);
    QFETCH(int, rotation);
    QFETCH(int, page);
    QFETCH(int, index);
    QFETCH(int, expected);

    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    // The zoom mode is set before the scale, so the scale given by the row is the one in force
    // when the size is asked for.
    window->getView()->changeZoomMode(4);
    doc->setScale(zoom);
    doc->setRotate(rotation);
    if (expected == -2) {
        const QSize own = doc->getPageSize(page);
        // The side is rounded after the zoom: one of 595 at 0.5 would give 297.5 and so 298. The
        // rows marked -2 all have rotation 0, so width and height need no swapping here.
        expected = qRound((index == 0 ? own.width() : own.height()) * zoom);
        // Keeps the comparison meaningful: a page size of zero, or an error value, on both sides
        // would otherwise pass.
        QVERIFY(expected > 100);
    }
    QCOMPARE(window->GetPageSize(page, index), expected);
}

void TestOfdScripting::numberFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Six significant digits with trailing zeros dropped, so 612.2834 becomes 612.283 and 2.0
    // becomes "2". Very small values switch to an exponent, which readers of these texts have to
    // accept.
    QTest::newRow("one decimal") << 1.5 << QStringLiteral("1.5");
    QTest::newRow("six digits") << 612.283 << QStringLiteral("612.283");
    QTest::newRow("small") << 0.000012 << QStringLiteral("1.2e-05");
    QTest::newRow("whole") << 2.0 << QStringLiteral("2");
    QTest::newRow("seventh digit rounded") << 612.2834 << QStringLiteral("612.283");
}

void TestOfdScripting::numberFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(OfdChildFrame::scriptNumber(value), text);
}

void TestOfdScripting::refusedCoordinates_data()
{
    QTest::addColumn<QString>("value");
    const QString x = QStringLiteral("10");
    // Valid in all six lines for the book of three pages, so a row derived from it fails for the
    // one thing it changes.
    const QString good = coordinate(0, QStringLiteral("2"), 2, 0, x, x);
    QTest::newRow("five lines") << good.section(QLatin1Char('\n'), 0, 4);
    QTest::newRow("seven lines") << good + QStringLiteral("\nExtra=1");
    QTest::newRow("empty value") << coordinate(0, QString(), 2, 0, x, x);
    QTest::newRow("blank Y") << coordinate(0, QStringLiteral("2"), 2, 0, x, QStringLiteral(" "));
    QTest::newRow("zoom 0") << coordinate(0, QStringLiteral("0"), 2, 0, x, x);
    QTest::newRow("zoom 1e6") << coordinate(0, QStringLiteral("1e6"), 2, 0, x, x);
    // Qt's number parser accepts "nan", and every ordered comparison with it is false. A range
    // test phrased as "too small or too large" would let it through.
    QTest::newRow("zoom nan") << coordinate(0, QStringLiteral("nan"), 2, 0, x, x);
    QTest::newRow("mode 6") << coordinate(0, QStringLiteral("2"), 2, 6, x, x);
    QTest::newRow("mode -1") << coordinate(0, QStringLiteral("2"), 2, -1, x, x);
    // Only quarter turns are rotations a page can take.
    QTest::newRow("rotation 45") << coordinate(45, QStringLiteral("2"), 2, 0, x, x);
    QTest::newRow("page past the end") << coordinate(0, QStringLiteral("2"), 9, 0, x, x);
    QTest::newRow("X not a number") << coordinate(0, QStringLiteral("2"), 2, 0, QStringLiteral("abc"), x);
    QTest::newRow("empty text") << QString();
}

void TestOfdScripting::refusedCoordinates()
{
    QFETCH(QString, value);
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    const QString before = window->GetCoordinate();
    // Rotation and zoom are read from the document as well, because the text tells -90 and 270
    // alike and would hide a change between them.
    const int rotation = window->getDoc()->getRotate();
    const float zoom = window->getDoc()->getScale();
    QVERIFY(!window->SetCoordinate(value));
    // A refusal has to leave everything as it was: the values before the bad line are good ones
    // and must not have been applied already.
    QCOMPARE(window->GetCoordinate(), before);
    QCOMPARE(window->getDoc()->getRotate(), rotation);
    QCOMPARE(window->getDoc()->getScale(), zoom);
}

void TestOfdScripting::coordinateRoundTrip_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");

    // X and Y times the zoom come out whole in each row: 12.5 * 2 = 25 and 40 * 2 = 80 here, 100 *
    // 1.5 = 150 further down. Scroll bars hold whole numbers, so a position that falls between two
    // pixels could not be read back exactly.
    QTest::newRow("decimals at zoom 2") << 0 << QStringLiteral("2") << 1 << 0 << QStringLiteral("12.5")
                                        << QStringLiteral("40");
    QTest::newRow("integers at zoom 1") << 0 << QStringLiteral("1") << 2 << 0 << QStringLiteral("0")
                                        << QStringLiteral("50");
    QTest::newRow("page 3 at 150 %") << 0 << QStringLiteral("1.5") << 3 << 0 << QStringLiteral("100")
                                     << QStringLiteral("200");
    QTest::newRow("two pages a row") << 0 << QStringLiteral("2") << 3 << 2 << QStringLiteral("10")
                                     << QStringLiteral("20");
}

void TestOfdScripting::coordinateRoundTrip()
{
    QFETCH(int, rotation);
    QFETCH(QString, zoom);
    QFETCH(int, page);
    QFETCH(int, mode);
    QFETCH(QString, x);
    QFETCH(QString, y);

    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    const QString asked = coordinate(rotation, zoom, page, mode, x, y);
    QVERIFY(window->SetCoordinate(asked));
    QCOMPARE(window->getDoc()->getScale(), zoom.toFloat());
    QCOMPARE(window->getView()->readMode(), mode);
    // The same place read back, in the page's own units.
    const QMap<QString, QString> lines = coordinateLines(window->GetCoordinate());
    QCOMPARE(lines.value(QStringLiteral("Rotation")).toInt(), rotation);
    QCOMPARE(lines.value(QStringLiteral("CurrPageNo")).toInt(), page);
    // X and Y are compared as texts, so the way the number is written is checked along with its
    // value.
    QCOMPARE(lines.value(QStringLiteral("X")), x);
    QCOMPARE(lines.value(QStringLiteral("Y")), y);

    // A left turn is stored as -90 and told as 270.
    window->getDoc()->setRotate(-90);
    QCOMPARE(coordinateLines(window->GetCoordinate()).value(QStringLiteral("Rotation")), QStringLiteral("270"));
}

void TestOfdScripting::screensAndScrollBars()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 4);
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(4);
    // Large enough that the page overflows the view both ways; without that the scroll bars would
    // have no range to test.
    window->getDoc()->setScale(2.0f);
    QScrollBar *h = view->horizontalScrollBar();
    QScrollBar *v = view->verticalScrollBar();
    QVERIFY(h->maximum() > 0);
    // More than two screens of range, so one step forward is a full view height and not cut off at
    // the end.
    QVERIFY(v->maximum() > 2 * view->height());

    v->setValue(0);
    QVERIFY(window->GotoNextScreen());
    QCOMPARE(v->value(), view->height());
    QVERIFY(window->GotoPreviousScreen());
    QCOMPARE(v->value(), 0);

    // An odd value away from both ends, so the next call shows that 0 leaves a bar where it stands
    // instead of moving it to 0.
    h->setValue(17);
    QVERIFY(window->WebSetScrollBarPos(0, -3));
    QCOMPARE(h->value(), 17);
    // -3 goes to the middle, with the fraction dropped: a range of 1001 gives 500. In the next
    // call -2 goes to the end and -1 to the start.
    QCOMPARE(v->value(), int((v->maximum() - v->minimum()) * 0.5));
    QVERIFY(window->WebSetScrollBarPos(-2, -1));
    QCOMPARE(h->value(), h->maximum());
    QCOMPARE(v->value(), v->minimum());
    // Here -4 leaves the horizontal bar at the end it had reached, while a positive number is
    // taken as the position itself.
    QVERIFY(window->WebSetScrollBarPos(-4, 120));
    QCOMPARE(h->value(), h->maximum());
    QCOMPARE(v->value(), 120);
}

void TestOfdScripting::lockHidesScrollBars()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 2);
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    // Locking has to succeed here, unlike in withoutDocument(), where the same call is refused.
    QVERIFY(window->LockScreen());
    QVERIFY(window->isLockScreen());
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(window->UnLockScreen());
    QVERIFY(!window->isLockScreen());
    // Unlocking leaves both bars always shown, not merely shown when needed.
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void TestOfdScripting::enablePagesBlanksAPage()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    // Taken before anything is disabled, as the pictures to compare with.
    const QImage first = pagePicture(doc, 1);
    const QImage second = pagePicture(doc, 2);
    // A null picture here would make the "differs" check below pass for any page that can be
    // drawn.
    QVERIFY(!second.isNull());

    QVERIFY(window->EnablePages(QStringLiteral("2"), false, QStringLiteral("x")));
    QVERIFY(pagePicture(doc, 2) != second);
    QCOMPARE(pagePicture(doc, 1), first);
    QVERIFY(window->EnablePages(QStringLiteral("2"), true, QString()));
    // Enabling the page again brings back the very same picture, so disabling hides the content
    // and does not remove it.
    QCOMPARE(pagePicture(doc, 2), second);
}

void TestOfdScripting::watermarkAnchors_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("xOffset");
    QTest::addColumn<int>("yOffset");
    // -1 stands for a coordinate that was not given, and which of the two are given selects the
    // anchor. A given y comes out negated, so 30 becomes -30 from the bottom edge.
    QTest::newRow("neither given: centre") << -1 << -1 << 0 << 0 << 0;
    QTest::newRow("y only: bottom centre") << -1 << 30 << 4 << 0 << -30;
    QTest::newRow("x only: left middle") << 20 << -1 << 1 << 20 << 0;
    QTest::newRow("both: bottom left") << 20 << 30 << 6 << 20 << -30;
    // Zero is a real position, so this row anchors at the bottom left like the one before and not
    // at the centre.
    QTest::newRow("zero is given") << 0 << 0 << 6 << 0 << 0;
}

void TestOfdScripting::watermarkAnchors()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, anchor);
    QFETCH(int, xOffset);
    QFETCH(int, yOffset);
    stWatermarkParam param;
    // A value no row expects: if the call left the anchor alone, the centre row could otherwise
    // pass on a field that was 0 already.
    param.anchor = 99;
    OfdChildFrame::placeScriptWatermark(x, y, &param);
    QCOMPARE(param.anchor, anchor);
    QCOMPARE(param.xOffset, xOffset);
    QCOMPARE(param.yOffset, yOffset);
}

void TestOfdScripting::writtenWatermarkSurvivesSave()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    // The window saves to another file, so this one stays unmarked on disk and serves for
    // comparison.
    const QString original = window->getDoc()->fileName();
    QVERIFY(!window->getDoc()->isDocModifyed());
    QVERIFY(window->WateMark(1, 2, QStringLiteral("机密文件"), 60, 40, 30, false, -1, -1));
    QVERIFY(window->getDoc()->isDocModifyed());

    // Set up before saving, so that a message box is caught rather than waiting for a user. The
    // check after the save prints its text if one appeared.
    BoxCatcher boxes;
    const QString copy = m_dir.filePath(QStringLiteral("marked.ofd"));
    QVERIFY(window->saveAs(copy));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
    // Pages 1 and 2 carry it after reopening, page 3 does not.
    QVERIFY(filePagePicture(copy, 1) != filePagePicture(original, 1));
    QVERIFY(filePagePicture(copy, 2) != filePagePicture(original, 2));
    // An unmarked page must come out pixel for pixel the same, which shows both that the page
    // range was kept to and that saving did not alter the rest.
    QCOMPARE(filePagePicture(copy, 3), filePagePicture(original, 3));
}

void TestOfdScripting::printWatermarkLeavesDocument()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 2);
    QVERIFY(window);
    MXDocWatermarkManager *marks = window->getDoc()->getWatermarkManager();
    // Colour parts outside 0 to 255 are brought to the nearest end: 300 becomes 255 and -5 becomes
    // 0, while 20 stays.
    QVERIFY(window->PrintWaterMark(QStringLiteral("仅供打印"), QStringLiteral("宋体"), 30, 300, 20, -5, 45));
    // The mark is held by the watermark manager for printing only, so the document must not count
    // as changed.
    QVERIFY(!window->getDoc()->isDocModifyed());
    const QList<stWatermarkParam> printed = marks->printWatermark();
    QCOMPARE(printed.size(), 1);
    // A reference into the local list, valid as long as that list lives and is not changed.
    const stWatermarkParam &mark = printed.first();
    QCOMPARE(mark.text, QStringLiteral("仅供打印"));
    QCOMPARE(mark.pages, QStringLiteral("all"));
    QCOMPARE(mark.anchor, 0);
    QCOMPARE(mark.color, QColor(255, 20, 0));
    // Opacity, anchor and page range are not arguments of the call; the method fills them in
    // itself.
    QCOMPARE(mark.opacity, 0.5f);
    QCOMPARE(mark.rotation, 45.0f);
    // The user's name (here the home folder's), never the computer's.
    QCOMPARE(mark.creator, QFileInfo(m_dir.path()).fileName());
}

void TestOfdScripting::pictureSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected"); // empty: refused
    // The file is 40 x 20.
    QTest::newRow("width only keeps its height") << 100 << 0 << QSize(100, 20);
    QTest::newRow("height only keeps its width") << 0 << 50 << QSize(40, 50);
    QTest::newRow("neither keeps its size") << 0 << 0 << QSize(40, 20);
    QTest::newRow("both, aspect not kept") << 10 << 90 << QSize(10, 90);
    QTest::newRow("negative width") << -1 << 5 << QSize();
    QTest::newRow("negative height") << 5 << -1 << QSize();
    QTest::newRow("wider than 10000") << 20000 << 5 << QSize();
    // The limit is inclusive. The row above, at 20000, is refused although its other side is
    // small.
    QTest::newRow("10000 is allowed") << 10000 << 1 << QSize(10000, 1);
}

void TestOfdScripting::pictureSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    const QString path = m_dir.filePath(QStringLiteral("small.png"));
    QVERIFY(writePicture(path, QSize(40, 20)));
    QString why;
    const QPixmap picture = OfdChildFrame::scriptPicture(path, width, height, &why);
    if (expected.isEmpty()) {
        // A refusal needs both a null picture and a reason, since the caller has nothing else to
        // report.
        QVERIFY(picture.isNull());
        QVERIFY(!why.isEmpty());
    } else {
        QCOMPARE(picture.size(), expected);
    }
}

void TestOfdScripting::insertImageWritesOrRefuses()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 2);
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    const QString path = m_dir.filePath(QStringLiteral("stamp.png"));
    QVERIFY(writePicture(path, QSize(60, 30)));
    // A picture larger than any side allowed is refused before it is
    // decoded, and so is a missing file.
    const QString huge = m_dir.filePath(QStringLiteral("huge.png"));
    // 12000 exceeds the limit of 10000 on a side. The call below asks for 0 x 0, so it is the
    // file's own size that gets refused.
    QVERIFY(writePicture(huge, QSize(12000, 2)));

    QVERIFY(!window->InsertImageExt(1, 20, 30, -1, 5, path, false, 0.8f, 0));
    QVERIFY(!window->InsertImageExt(1, 20, 30, 20000, 5, path, false, 0.8f, 0));
    QVERIFY(!window->InsertImageExt(1, 20, 30, 0, 0, huge, false, 0.8f, 0));
    QVERIFY(!window->InsertImageExt(1, 20, 30, 0, 0, m_dir.filePath(QStringLiteral("none.png")), false, 0.8f, 0));
    // The book has two pages, so here the picture is good and only the page is wrong.
    QVERIFY(!window->InsertImageExt(7, 20, 30, 0, 0, path, false, 0.8f, 0));
    // One check after the five refusals is enough, because a change made by any of them would
    // still show.
    QVERIFY(!doc->isDocModifyed());

    const QImage before = pagePicture(doc, 2);
    // Width 100 with height 0 keeps the file's height of 30, by the rule tested in pictureSizes().
    QVERIFY(window->InsertImageExt(2, 20, 30, 100, 0, path, false, 0.8f, 0));
    QVERIFY(doc->isDocModifyed());
    QVERIFY(pagePicture(doc, 2) != before);
}

void TestOfdScripting::penWidthAndColour()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 1);
    QVERIFY(window);
    // Points at the panel's own settings, so the checks see what the calls change without asking
    // for them again.
    stAnnotation *style = window->annotPanel()->getAnnotSetting();
    window->SetPostilPenWidth(7);
    QCOMPARE(style->lineWidth, 7);

    // Half transparent on purpose: the colour picked next is opaque, and the result must be its
    // blue with the old alpha of 128.
    style->strokeColor = QColor(255, 0, 0, 128);
    // Prepared first, since SetPostilPenColor() waits in the dialog until it is answered.
    answerColourDialog(QColor(0, 0, 255), true);
    window->SetPostilPenColor();
    QCOMPARE(style->strokeColor, QColor(0, 0, 255, 128));

    // Cancelled after picking another: the pen keeps its colour.
    answerColourDialog(QColor(0, 255, 0), false);
    window->SetPostilPenColor();
    QCOMPARE(style->strokeColor, QColor(0, 0, 255, 128));
}

void TestOfdScripting::webPrintStartsAndLetsGo()
{
    FrameWindow shown;
    OfdChildFrame *window = openBook(shown, 3);
    QVERIFY(window);
    QSignalSpy started(shown.frame, &MXFrame::OnPrintStart);
    QVERIFY(started.isValid());
    // The recorder is shared by all tests, so the count is compared with its value before the call
    // and not with zero.
    const int opened = m_printers.opened;
    QVERIFY(window->WebPrint(1, QStringLiteral("Recorder"), QStringLiteral("2-3"), false));
    QCOMPARE(started.count(), 1);
    QCOMPARE(m_printers.opened, opened + 1);
    // The job goes once its run is over; none piles up in the frame.
    QTRY_COMPARE_WITH_TIMEOUT(shown.frame->findChildren<MXPrintSet *>().size(), 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_printers.last->ended, kWait);
    // "2-3" is two pages in one copy, hence two sheets.
    QCOMPARE(m_printers.last->sheets, 2);

    // A printer nobody has: nothing starts, and the job goes too.
    BoxCatcher boxes;
    // Raised for this one call and lowered right after it, so the job further down can open the
    // printer again.
    m_printers.refuse = true;
    QVERIFY(!window->WebPrint(1, QStringLiteral("Recorder"), QStringLiteral("1"), false));
    m_printers.refuse = false;
    QTRY_COMPARE_WITH_TIMEOUT(shown.frame->findChildren<MXPrintSet *>().size(), 0, kWait);
    // Still the one signal from the first job: a refused printer must not announce a start.
    QCOMPARE(started.count(), 1);

    // A print server that takes the sheets and then refuses the job (its
    // copy count): the page hears of the failure, and the user reads why.
    m_printers.refuseAtEnd = QStringLiteral("份数超出打印服务器的上限");
    QVERIFY(!window->WebPrint(100000, QStringLiteral("Recorder"), QStringLiteral("1"), false));
    m_printers.refuseAtEnd.clear();
    // The recorded job ran to its end, so the false answer comes from the refusal at the close and
    // not from a job that never began.
    QVERIFY(m_printers.last->ended);
    QCOMPARE(m_printers.last->setup.copies, 100000);
    // The message can appear after the call has returned, so it is waited for; the catcher from
    // the previous step is still collecting.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.join(QLatin1Char('\n')).contains(QStringLiteral("份数超出打印服务器的上限")), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(shown.frame->findChildren<MXPrintSet *>().size(), 0, kWait);
}

// Unlike the guiless variant this creates a QApplication, which the windows and dialogs here need.
QTEST_MAIN(TestOfdScripting)
#include "tst_ofdscripting.moc"
