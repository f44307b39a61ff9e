// Watermarks written into documents: placement by anchor, which pages a
// request reaches and what it marks, the engine's refusals, the drawn
// result (turned corners not clipped), save and reopen, the longest text,
// clearing beside other annotations, and the samples' foreign watermarks.
#include "MXDocAnnotManager_Ofd.h"
#include "MXDocWatermarkManager_Ofd.h"
#include "MXDocument.h"
#include "annottestpackage.h"
#include "ofdbook.h"
#include "watermarktest.h"
#include "mxdoctest.h"
#include "zel.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace AnnotTest;
using namespace WatermarkTest;

namespace {

// 100 mm in page pixels: the side of the test pages.
const double kPageSide = 100.0 * 96.0 / 25.4;

} // namespace

class tst_WatermarkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leftTop_data();
    void leftTop();
    void requests_data();
    void requests();
    void engineRefusals();
    void turnedPictureRoundTrip();
    void textOverContentRoundTrip();
    void textLength_data();
    void textLength();
    void overAndUnder_data();
    void overAndUnder();
    void notPageText();
    void clearing();
    void foreignWatermarksStay();
    void emptiedAnnotationFilesGo();
    void samplePage5();

private:
    std::unique_ptr<MXDocument> open(const QByteArray &bytes, QString *path = nullptr,
                                     const QString &suffix = "ofd");
    static MXDocWatermarkManager_Ofd *manager(MXDocument &doc)
    {
        return qobject_cast<MXDocWatermarkManager_Ofd *>(doc.getWatermarkManager());
    }
    QTemporaryDir m_dir;
};

void tst_WatermarkManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<MXDocument> tst_WatermarkManager::open(const QByteArray &bytes, QString *path, const QString &suffix)
{
    return mxdoctest::openWritten(m_dir, bytes, suffix, path);
}

void tst_WatermarkManager::leftTop_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QPointF>("expected");
    // Box (10, 20, 600 x 800), watermark 100 x 40, offsets (-10, -10).
    QTest::newRow("0 centre") << 0 << QPointF(10 + 250 - 10, 20 + 380 - 10);
    QTest::newRow("1 left middle") << 1 << QPointF(10 - 10, 20 + 380 - 10);
    QTest::newRow("2 top centre") << 2 << QPointF(10 + 250 - 10, 20 - 10);
    QTest::newRow("3 right middle") << 3 << QPointF(10 + 500 - 10, 20 + 380 - 10);
    QTest::newRow("4 bottom centre") << 4 << QPointF(10 + 250 - 10, 20 + 760 - 10);
    QTest::newRow("5 top left") << 5 << QPointF(0, 10);
    QTest::newRow("6 bottom left") << 6 << QPointF(0, 20 + 760 - 10);
    QTest::newRow("7 top right") << 7 << QPointF(10 + 500 - 10, 10);
    QTest::newRow("8 bottom right") << 8 << QPointF(10 + 500 - 10, 20 + 760 - 10);
}

void tst_WatermarkManager::leftTop()
{
    QFETCH(int, anchor);
    QFETCH(QPointF, expected);
    MXDocWatermarkManager_Ofd m(nullptr, nullptr);
    stWatermarkParam p;
    p.anchor = anchor;
    p.xOffset = -10;
    p.yOffset = -10;
    QCOMPARE(m.calcLeftTop(QRectF(10, 20, 600, 800), p, 100, 40), expected);
}

void tst_WatermarkManager::requests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<int>>("annotated");

    QTest::newRow("even") << 0 << "even" << "机密" << true << QList<int>{2};
    QTest::newRow("odd") << 0 << "odd" << "机密" << true << QList<int>{1, 3};
    QTest::newRow("range and repeat") << 0 << "3,2-3" << "机密" << true << QList<int>{2, 3};
    QTest::newRow("page 4 of 3") << 0 << "4" << "机密" << false << QList<int>{};
    QTest::newRow("kind 2") << 2 << "all" << "机密" << false << QList<int>{};
    QTest::newRow("empty text") << 0 << "all" << "" << false << QList<int>{};
    QTest::newRow("picture on all") << 1 << "all" << "" << true << QList<int>{1, 2, 3};
}

// The result, the pages that keep an annotation after save and reopen, and
// the modified flag, which follows the result: a request that lands on no
// page changes nothing the user can see.
void tst_WatermarkManager::requests()
{
    QFETCH(int, kind);
    QFETCH(QString, pages);
    QFETCH(QString, text);
    QFETCH(bool, result);
    QFETCH(QList<int>, annotated);

    QString path;
    auto doc = open(annotPackage(QStringList(), 3), &path);
    QVERIFY(doc);
    stWatermarkParam p = kind == 1 ? pictureRequest(pages, solid(40, 20, Qt::blue)) : textRequest(pages);
    p.kind = kind;
    p.text = text;
    QCOMPARE(manager(*doc)->addWatermark(p, MXDocWatermarkManager::DocumentWatermark), result);
    QCOMPARE(doc->isDocModifyed(), result);
    // A resource no page uses is not written.
    QVERIFY(doc->save());
    QCOMPARE(MirvexTest::readFile(path).contains("DocumentRes.xml"), result);
    if (!result)
        return;
    const EngineView v = engineView(path);
    QCOMPARE(v.watermarks.keys(), annotated);
    for (int page : annotated)
        QCOMPARE(v.watermarks[page].size(), 1);
    QCOMPARE(v.hasWatermark, 1);
}

void tst_WatermarkManager::engineRefusals()
{
    QString path;
    auto doc = open(annotPackage(QStringList(), 1), &path);
    QVERIFY(doc);
    zel_document_s *engine = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &engine, 0), ZEL_OK);

    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        QVERIFY(solid(20, 10, Qt::red).save(&b, "PNG"));
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(png.constData());
    const QByteArray junk("\x89PNG junk that is no picture at all, long enough to pass");
    const auto *junkBytes = reinterpret_cast<const unsigned char *>(junk.constData());
    int id = 0;
    struct Case {
        const char *name;
        zel_result rc;
    };
    const Case cases[] = {
        {"NaN opacity", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#FFFF0000", "all", "",
                                                        NAN, 1, 0, &id)},
        {"opacity 1.5", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#FFFF0000", "all", "",
                                                        1.5f, 1, 0, &id)},
        {"scale 0", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#FFFF0000", "all", "", 1,
                                                    0, 0, &id)},
        {"infinite rotation", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#FFFF0000", "all",
                                                              "", 1, 1, INFINITY, &id)},
        {"colour #80FF0000", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#80FF0000", "all",
                                                             "", 1, 1, 0, &id)},
        {"colour red", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "red", "all", "", 1, 1, 0,
                                                       &id)},
        {"anchor 9", zel_document_add_text_watermark(engine, "机密", "宋体", 20, 9, 0, 0, "#FFFF0000", "all", "", 1,
                                                     1, 0, &id)},
        {"empty text", zel_document_add_text_watermark(engine, "", "宋体", 20, 0, 0, 0, "#FFFF0000", "all", "", 1, 1,
                                                       0, &id)},
        {"size 0", zel_document_add_text_watermark(engine, "机密", "宋体", 0, 0, 0, 0, "#FFFF0000", "all", "", 1, 1,
                                                   0, &id)},
        {"size 1001", zel_document_add_text_watermark(engine, "机密", "宋体", 1001, 0, 0, 0, "#FFFF0000", "all", "",
                                                      1, 1, 0, &id)},
        {"text one character too long",
         zel_document_add_text_watermark(engine, QByteArray(ZEL_WATERMARK_MAX_TEXT + 1, 'x').constData(), "宋体", 20,
                                         0, 0, 0, "#FFFF0000", "all", "", 1, 1, 0, &id)},
        {"junk PNG", zel_document_add_picture_watermark(engine, junkBytes, size_t(junk.size()), 20, 10, 0, 0, 0, "all",
                                                        "", 1, 1, 0, &id)},
        {"wrong width", zel_document_add_picture_watermark(engine, bytes, size_t(png.size()), 21, 10, 0, 0, 0, "all",
                                                           "", 1, 1, 0, &id)},
        {"over 64 MiB", zel_document_add_picture_watermark(engine, bytes, size_t(64) * 1024 * 1024 + 1, 20, 10, 0, 0,
                                                           0, "all", "", 1, 1, 0, &id)},
    };
    for (const Case &c : cases)
        QVERIFY2(c.rc == ZEL_ERROR_ARGUMENT, c.name);
    QCOMPARE(id, 0);

    // A sound request stores one resource; a second one another.
    int first = 0, second = 0;
    QCOMPARE(zel_document_add_picture_watermark(engine, bytes, size_t(png.size()), 20, 10, 0, 0, 0, "all", "", 1, 1,
                                                0, &first),
             ZEL_OK);
    QCOMPARE(zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#ffff0000", "all", "", 1, 1, 0,
                                             &second),
             ZEL_OK);
    QVERIFY(first > 0 && second > 0 && first != second);
    // Nothing is annotated by storing a resource.
    QCOMPARE(zel_document_has_watermark(engine), 0);

    // The annotation calls: only watermarks, only known resources, blend 0 or 1.
    fz_page_s *page = zel_load_page(engine, 1);
    zel_annot_s *square = zel_create_annot(page, ZEL_ANNOT_SQUARE);
    zel_annot_s *mark = zel_create_annot(page, ZEL_ANNOT_PICTURE_WATERMARK);
    QVERIFY(square && mark);
    QCOMPARE(zel_annot_set_composite_id(square, first), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_composite_id(mark, first + 1000), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_composite_id(mark, 0), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_composite_id(mark, first), ZEL_OK);
    QCOMPARE(zel_annot_set_blend_mode(mark, 2), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_blend_mode(mark, 1), ZEL_OK);
    QCOMPARE(zel_annot_set_rotate(mark, NAN), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_rotate(square, 10), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_document_has_watermark(engine), 1);

    // Sizes: the scale multiplies, the last argument counts for nothing;
    // a larger font measures larger, in the given family too.
    float w = 0, h = 0;
    QCOMPARE(zel_calc_watermark_size(engine, &w, &h, 100, 40, 0.5f, 123.0f), ZEL_OK);
    QCOMPARE(w, 50.0f);
    QCOMPARE(h, 20.0f);
    float w10 = 0, h10 = 0, w20 = 0, h20 = 0;
    QCOMPARE(zel_calc_text_size(engine, "机密", &w10, &h10, 10), ZEL_OK);
    QCOMPARE(zel_calc_text_size_family(engine, "机密", "宋体", &w20, &h20, 20), ZEL_OK);
    QVERIFY(w10 > 0 && h10 > 0);
    QVERIFY(qAbs(w20 - 2 * w10) < 0.01f && qAbs(h20 - 2 * h10) < 0.01f);
    zel_drop_page(page);
    zel_close_document(engine);
}

// A picture turned by 45 degrees: the rectangle stays the unrotated box,
// after reopen too, and the turned corners are drawn, not clipped.
void tst_WatermarkManager::turnedPictureRoundTrip()
{
    QString path;
    auto doc = open(annotPackage(QStringList(), 1), &path);
    QVERIFY(doc);
    stWatermarkParam p = pictureRequest("all", solid(200, 100, Qt::red));
    p.rotation = 45;
    p.inverse = true;
    MXDocWatermarkManager_Ofd *m = manager(*doc);
    const QRectF expected = m->calcWatermarkRect(QRectF(doc->getPageBox(1, BOX_PAGE)), p);
    QVERIFY(nearRect(expected, QRectF(kPageSide / 2 - 100, kPageSide / 2 - 50, 200, 100), 1.0));
    QVERIFY(m->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));

    const QImage shown = picture(*doc, 1);
    const QPointF c = expected.center();
    // Inside the turned box but outside the unrotated one: drawn.
    QVERIFY(isRed(shown.pixel(int(c.x() + 20), int(c.y() + 80))));
    QVERIFY(isRed(shown.pixel(int(c.x() - 20), int(c.y() - 80))));
    // A corner of the unrotated box lies outside the turned one: blank.
    QVERIFY(isWhite(shown.pixel(int(c.x() + 95), int(c.y() - 45))));
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        shown.save(qEnvironmentVariable("MIRVEX_TEST_PICTURES") + "/watermark-turned.png");
    QVERIFY(isRed(shown.pixel(int(c.x()), int(c.y()))));

    QVERIFY(doc->save());
    const EngineView v = engineView(path);
    QCOMPARE(v.watermarks.value(1).size(), 1);
    QVERIFY(nearRect(v.watermarks.value(1).first(), expected));

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(picture(reopened, 1), shown);
    // The list of annotations leaves written watermarks out.
    MXDocAnnotManager *annots = reopened.getAnnotManager();
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 0);

    // The package gained one PNG, and the page's annotation names it once.
    const QByteArray saved = MirvexTest::readFile(path);
    QVERIFY(saved.contains("watermark.png"));

    // Cleared after reopen: the resource the file had for it goes too.
    MXDocWatermarkManager_Ofd *again = manager(reopened);
    QVERIFY(again->clearWatermark());
    QVERIFY(reopened.isDocModifyed());
    QVERIFY(reopened.save());
    const QByteArray cleared = MirvexTest::readFile(path);
    QVERIFY(!cleared.contains("watermark.png"));
    QVERIFY(!cleared.contains("DocumentRes.xml"));
    QCOMPARE(engineView(path).hasWatermark, 0);
    MXDocument blank;
    QVERIFY(blank.open(path));
    const QImage empty = picture(blank, 1);
    QVERIFY(isWhite(empty.pixel(int(c.x()), int(c.y()))));
}

// A red text over the content: drawn, with the colour's own alpha ignored
// ("#FFFF0000" in the request, "255 0 0" in the file), and the same pixels
// after save and reopen.
void tst_WatermarkManager::textOverContentRoundTrip()
{
    QString path;
    auto doc = open(annotPackage(QStringList(), 1), &path);
    QVERIFY(doc);
    const QImage before = picture(*doc, 1);
    stWatermarkParam p = textRequest("all");
    p.color = QColor(255, 0, 0, 10);
    p.fontSize = 60;
    QVERIFY(manager(*doc)->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));
    const QImage shown = picture(*doc, 1);
    QVERIFY(shown != before);
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red += isRed(shown.pixel(x, y));
    QVERIFY2(red > 200, qPrintable(QString::number(red)));
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        shown.save(qEnvironmentVariable("MIRVEX_TEST_PICTURES") + "/watermark-text.png");

    QVERIFY(doc->save());
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(picture(reopened, 1), shown);

    // The saved resource: a TextObject whose FillColor is the opaque red.
    QTemporaryDir unpacked;
    QVERIFY(unpacked.isValid());
    const QString unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzipTool.isEmpty())
        QSKIP("unzip is not installed");
    QProcess unzip;
    unzip.start(unzipTool, {"-q", "-o", path, "-d", unpacked.path()});
    QVERIFY(unzip.waitForFinished(300000));
    QCOMPARE(unzip.exitCode(), 0);
    QDir docDir(unpacked.filePath("Doc_0"));
    const QStringList res = docDir.entryList({"DocumentRes*.xml"}, QDir::Files);
    QCOMPARE(res.size(), 1);
    const QByteArray xml = MirvexTest::readFile(docDir.filePath(res.first()));
    QVERIFY2(xml.contains("Value=\"255 0 0\""), xml.constData());
    QVERIFY(xml.contains("CompositeGraphicUnit"));
    QVERIFY(xml.contains("FamilyName=\"宋体\""));
}

void tst_WatermarkManager::textLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    const int most = MXDocWatermarkManager::kMaxTextLength;
    QTest::newRow("the longest") << QString(most, QChar(0x673a)) << true;
    // Characters beyond the first plane are two UTF-16 units but one
    // character each.
    QString wide;
    for (int i = 0; i < most; ++i)
        wide += QString::fromUcs4(U"\U00020000", 1);
    QTest::newRow("the longest, beyond the first plane") << wide << true;
    QTest::newRow("one character more") << QString(most + 1, QChar(0x673a)) << false;
    QTest::newRow("seven million") << QString(7000000, QLatin1Char('x')) << false;
}

// The longest text a watermark takes is written, saved and read back with
// the same pixels; a longer one is refused by every list and leaves the
// document as it was (such a text once saved a resource file too large to
// read).
void tst_WatermarkManager::textLength()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QString path;
    auto doc = open(annotPackage(QStringList(), 1), &path);
    QVERIFY(doc);
    stWatermarkParam p = textRequest("all");
    p.text = text;
    p.fontSize = 12;
    MXDocWatermarkManager_Ofd *m = manager(*doc);
    if (!taken) {
        for (auto type : {MXDocWatermarkManager::DocumentWatermark, MXDocWatermarkManager::RunningWatermark,
                 MXDocWatermarkManager::PrintWatermark})
            QVERIFY2(!m->addWatermark(p, type), qPrintable(QString::number(int(type))));
        QVERIFY(!doc->isDocModifyed());
        QVERIFY(!m->hasRunningWatermark() && !m->hasPrintWatermark());
        return;
    }
    const QImage before = picture(*doc, 1);
    QVERIFY(m->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));
    const QImage shown = picture(*doc, 1);
    QVERIFY(shown != before);
    QVERIFY(doc->save());
    QCOMPARE(engineView(path).watermarks.value(1).size(), 1);
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(picture(reopened, 1), shown);
}

void tst_WatermarkManager::overAndUnder_data()
{
    QTest::addColumn<bool>("over");
    QTest::newRow("over the content") << true;
    QTest::newRow("under the content") << false;
}

// An opaque red picture over the whole page: over the content it covers the
// black text; under it, the text stays black and the blank paper turns red.
// Printing lays it the same way.
void tst_WatermarkManager::overAndUnder()
{
    QFETCH(bool, over);
    QString path;
    auto doc = open(MirvexTest::makeOfdBook(1), &path);
    QVERIFY(doc);
    const QImage before = picture(*doc, 1);
    QPoint ink(-1, -1), paper(-1, -1);
    for (int y = 0; y < before.height() && ink.x() < 0; ++y)
        for (int x = 0; x < before.width() && ink.x() < 0; ++x)
            if (qGray(before.pixel(x, y)) < 40)
                ink = QPoint(x, y);
    QVERIFY(ink.x() >= 0);
    paper = QPoint(5, 5);
    QVERIFY(isWhite(before.pixel(paper)));

    const QSize page = doc->getPageSize(1);
    stWatermarkParam p = pictureRequest("1", solid(page.width() + 10, page.height() + 10, Qt::red));
    p.inverse = over;
    QVERIFY(manager(*doc)->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));
    const QImage shown = picture(*doc, 1);
    QVERIFY(isRed(shown.pixel(paper)));
    QCOMPARE(isRed(shown.pixel(ink)), over);
    QCOMPARE(qGray(shown.pixel(ink)) < 40, !over);

    stPrintParam print;
    print.options = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS;
    print.zoom = 1.0f;
    print.area = QRectF(QPointF(0, 0), QSizeF(page));
    std::unique_ptr<QImage> printed(doc->printPage(1, print));
    QVERIFY(printed && !printed->isNull());
    const QImage pr = printed->convertToFormat(QImage::Format_RGB32);
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        pr.save(qEnvironmentVariable("MIRVEX_TEST_PICTURES") + QString("/watermark-print-%1.png").arg(over));
    const QPoint pink(ink.x() * pr.width() / shown.width(), ink.y() * pr.height() / shown.height());
    QVERIFY(isRed(pr.pixel(5, 5)));
    QCOMPARE(isRed(pr.pixel(pink)), over);

    QVERIFY(doc->save());
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(picture(reopened, 1), shown);
}

// The page's text is its content's: a text watermark, over or under,
// never shows up in it.
void tst_WatermarkManager::notPageText()
{
    QString path;
    auto doc = open(MirvexTest::makeOfdBook(1), &path);
    QVERIFY(doc);
    stWatermarkParam over = textRequest("1");
    stWatermarkParam under = textRequest("1");
    under.inverse = false;
    QVERIFY(manager(*doc)->addWatermark(over, MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(manager(*doc)->addWatermark(under, MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(doc->save());

    zel_document_s *engine = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &engine, 0), ZEL_OK);
    fz_page_s *page = zel_load_page(engine, 1);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), ZEL_OK);
    QString chars;
    for (int i = 0; i < zel_page_glyph_count(page, text); ++i) {
        int c = 0;
        zel_page_get_glyph_info(page, zel_page_get_glyph(page, text, i), &c, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
        chars += QChar(c);
    }
    zel_page_free_text(page, text);
    zel_drop_page(page);
    zel_close_document(engine);
    QVERIFY2(chars.contains(QStringLiteral("Page 1")), qPrintable(chars));
    QVERIFY(!chars.contains(QStringLiteral("机")));
    QVERIFY(!chars.contains(QStringLiteral("密")));
}

// Clearing takes the written watermarks and nothing else: a plain
// rectangle and a foreign watermark (type 23) on the same page stay.
void tst_WatermarkManager::clearing()
{
    QString path;
    const QString foreign = annot(100, "Type=\"Watermark\"", "0 0 20 20", "0 0 255");
    auto doc = open(annotPackage({foreign, QString()}, 2), &path);
    QVERIFY(doc);
    MXDocWatermarkManager_Ofd *m = manager(*doc);

    // Nothing to clear: false and unmarked (the foreign one is no written
    // watermark).
    QVERIFY(!m->clearWatermark());
    QVERIFY(!doc->isDocModifyed());

    const QImage before = picture(*doc, 1);
    MXDocAnnotManager *annots = doc->getAnnotManager();
    stAnnotation style;
    style.type = ANNOT_RECT;
    annots->setAnnotationArg(&style);
    QVERIFY(annots->addAnnotation({QPoint(300, 300), QPoint(350, 340)}, 1));
    annots->setAnnotationArg(nullptr);
    const QImage withRect = picture(*doc, 1);
    QVERIFY(m->addWatermark(pictureRequest("all", solid(60, 60, Qt::green)), MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(picture(*doc, 1) != withRect);
    QVERIFY(m->clearWatermark());
    QCOMPARE(picture(*doc, 1), withRect);
    QVERIFY(withRect != before);
    QVERIFY(doc->save());

    const EngineView v = engineView(path);
    QVERIFY(v.watermarks.isEmpty());
    QCOMPARE(v.hasWatermark, 0);
    QCOMPARE(v.otherTypes, (QStringList{"1:23", QString("1:%1").arg(ZEL_ANNOT_SQUARE)}));
    // Added and cleared in one session: nothing of it is written.
    QVERIFY(!MirvexTest::readFile(path).contains("DocumentRes.xml"));
}

void tst_WatermarkManager::foreignWatermarksStay()
{
    const QString sample = MirvexTest::samplesDir() + "/ofdrw__AddWatermarkAnnot.ofd";
    if (!QFile::exists(sample))
        QSKIP("samples folder absent");
    QString path;
    auto doc = open(MirvexTest::readFile(sample), &path);
    QVERIFY(doc);
    const int before = engineView(path).watermarks.size();
    QVERIFY(!manager(*doc)->clearWatermark());
    QVERIFY(!doc->isDocModifyed());
    MXDocAnnotManager *annots = doc->getAnnotManager();
    annots->loadAllAnnot();
    int foreign = 0;
    for (int i = 0; i < annots->annotCount(); ++i)
        foreign += annots->getAnnotInfo(i).typeName == QStringLiteral("水印批注");
    QCOMPARE(foreign, 3);
    QCOMPARE(before, 0);
}

// Clearing after a reopen empties the annotation file of a page that had
// only the watermark: the file and its entry in the annotation list go.
// A page whose file keeps a foreign watermark keeps it, and the files the
// clear never touched keep their bytes.  Added and cleared in one session,
// the new file is never written at all.
void tst_WatermarkManager::emptiedAnnotationFilesGo()
{
    const QString foreign = annot(100, "Type=\"Watermark\"", "0 0 20 20", "0 0 255");
    const QString square = annot(110, "Type=\"Path\"", "50 50 20 20", "0 255 0");
    const QByteArray original = annotPackage({foreign, QString(), square}, 3);
    auto storedOf = [](const QByteArray &zip) {
        QMap<QByteArray, OfdTest::StoredEntry> out;
        for (const OfdTest::StoredEntry &e : OfdTest::storedEntries(zip))
            out.insert(e.name, e);
        return out;
    };
    const auto before = storedOf(original);
    const QByteArray list = "Doc_0/Annots/Annotations.xml";
    QVERIFY(before.contains(list) && !before.contains("Doc_0/Annots/Page_1/Annotation.xml"));

    QString path;
    auto doc = open(original, &path);
    QVERIFY(doc);
    QVERIFY(manager(*doc)->addWatermark(textRequest("1-2"), MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(doc->save());
    const auto marked = storedOf(MirvexTest::readFile(path));
    QByteArray secondFile;
    for (const QByteArray &name : marked.keys())
        if (name.endsWith("/Annotation.xml") && !before.contains(name))
            secondFile = name;
    QVERIFY2(!secondFile.isEmpty(), "page 2 got an annotation file");
    QCOMPARE(engineView(path).watermarks.keys(), (QList<int>{1, 2}));

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QVERIFY(manager(reopened)->clearWatermark());
    QVERIFY(reopened.save());
    const auto cleared = storedOf(MirvexTest::readFile(path));
    QVERIFY(!cleared.contains(secondFile));
    QVERIFY(cleared.contains("Doc_0/Annots/Page_0/Annotation.xml"));
    const QByteArray listXml = OfdTest::entryBytes(cleared.value(list));
    QVERIFY2(listXml.contains("PageID=\"1000\"") && listXml.contains("PageID=\"1002\"") &&
                 !listXml.contains("PageID=\"1001\""),
             listXml.constData());
    for (const QByteArray &name : {QByteArray("Doc_0/Annots/Page_2/Annotation.xml"),
                                  QByteArray("Doc_0/Pages/Page_0/Content.xml"), QByteArray("OFD.xml")}) {
        QVERIFY2(cleared.contains(name), name.constData());
        QCOMPARE(cleared.value(name).data, before.value(name).data);
    }
    const EngineView v = engineView(path);
    QVERIFY(v.watermarks.isEmpty());
    QCOMPARE(v.otherTypes, (QStringList{"1:23", "3:-1"}));

    // One session: the file made for page 2 is never written.
    auto once = open(original, &path);
    QVERIFY(once);
    QVERIFY(manager(*once)->addWatermark(textRequest("2"), MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(manager(*once)->clearWatermark());
    QVERIFY(once->save());
    const auto kept = storedOf(MirvexTest::readFile(path));
    QCOMPARE(kept.keys(), before.keys());
    // The list is written anew, with the same entries as before.
    QCOMPARE(OfdTest::entryBytes(kept.value(list)), OfdTest::entryBytes(before.value(list)));
}

// A real file: a red text over the odd pages and a picture with alpha
// under pages 2 and 3 show on exactly those pages, survive save and
// reopen, and go again with a clear.
void tst_WatermarkManager::samplePage5()
{
    const QString sample = MirvexTest::samplesDir() + "/ofdrw__Page5.ofd";
    if (!QFile::exists(sample))
        QSKIP("samples folder absent");
    QString path;
    auto doc = open(MirvexTest::readFile(sample), &path);
    QVERIFY(doc);
    const int pages = doc->getPageCount();
    QVERIFY(pages >= 3);
    QList<QImage> before;
    for (int page = 1; page <= pages; ++page)
        before << picture(*doc, page);
    MXDocAnnotManager *annots = doc->getAnnotManager();
    annots->loadAllAnnot();
    const int listed = annots->annotCount();

    QVERIFY(addSampleWatermarks(manager(*doc)));
    QList<QImage> shown;
    for (int page = 1; page <= pages; ++page) {
        shown << picture(*doc, page);
        const bool marked = sampleMarked(page);
        QVERIFY2((shown.last() != before.at(page - 1)) == marked, qPrintable(QString::number(page)));
    }
    QVERIFY(doc->save());

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(picture(reopened, page) == shown.at(page - 1), qPrintable(QString::number(page)));
    reopened.getAnnotManager()->loadAllAnnot();
    QCOMPARE(reopened.getAnnotManager()->annotCount(), listed);
    QCOMPARE(engineView(path).hasWatermark, 1);

    QVERIFY(manager(reopened)->clearWatermark());
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(picture(reopened, page) == before.at(page - 1), qPrintable(QString::number(page)));
    QVERIFY(reopened.save());
    const EngineView v = engineView(path);
    QVERIFY(v.watermarks.isEmpty());
    QCOMPARE(v.hasWatermark, 0);
    QVERIFY(!MirvexTest::readFile(path).contains("watermark.png"));
}

QTEST_MAIN(tst_WatermarkManager)
#include "tst_watermarkmanager.moc"
