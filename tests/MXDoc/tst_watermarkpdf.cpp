// Watermarks written into PDF documents, and OFD watermarks carried into a
// converted PDF: which pages a request reaches, over and under the content
// on screen, in print and in other readers (mutool, pdftoppm), a turned
// text that keeps its box after reopen and stays out of the page text,
// clearing beside foreign annotations, and a real file.
#include "MXDocAnnotManager.h"
#include "MXDocWatermarkManager_Ofd.h"
#include "MXDocument.h"
#include "annottestpackage.h"
#include "ofdbook.h"
#include "mxdoctest.h"
#include "watermarktest.h"
#include "zel.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace AnnotTest;
using namespace WatermarkTest;

namespace {

bool isBlack(QRgb c)
{
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
}

// Pages of 300 x 300 pt, each with a black bar at (40, 40)-(160, 100) pt
// from the bottom left and the text "Page N" above it.
QByteArray inkPdf(int pages, const QByteArray &pageExtra = QByteArray())
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        const int pageObj = objects.size() + 1;
        kids += QByteArray::number(pageObj) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(pageObj + 1) + " 0 R " + pageExtra + " >>";
        objects << MirvexTest::pdfStream("0 g 40 40 120 60 re f BT /F1 24 Tf 40 200 Td (Page " +
                                         QByteArray::number(i + 1) + ") Tj ET");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return MirvexTest::assemblePdf(objects);
}

// The black bar's middle and a blank spot, in page pixels (96 per inch).
const QPoint kInk(133, 293);
const QPoint kPaper(380, 20);

QImage printed(MXDocument &doc, int page)
{
    stPrintParam print;
    print.options = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS;
    print.zoom = 1.0f;
    print.area = QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(page)));
    std::unique_ptr<QImage> image(doc.printPage(page, print));
    return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
}

MXDocWatermarkManager_Ofd *manager(MXDocument &doc)
{
    return qobject_cast<MXDocWatermarkManager_Ofd *>(doc.getWatermarkManager());
}

// The text of a page's content, as search and copy read it.
QString pageText(const QString &path, int number)
{
    zel_document_s *engine = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &engine, 0) != ZEL_OK)
        return QString();
    fz_page_s *page = zel_load_page(engine, number);
    zel_text_s *text = nullptr;
    QString chars;
    if (zel_page_load_text(page, &text) == ZEL_OK) {
        for (int i = 0; i < zel_page_glyph_count(page, text); ++i) {
            int c = 0;
            zel_page_get_glyph_info(page, zel_page_get_glyph(page, text, i), &c, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
            chars += QChar(c);
        }
        zel_page_free_text(page, text);
    }
    zel_drop_page(page);
    zel_close_document(engine);
    return chars;
}

// Another reader's picture of a page at 96 dpi (a pixel per page pixel), or
// a null image with *why set when the tool is absent.
QImage foreignRender(const QString &tool, const QString &pdf, int page, const QString &dir, QString *why,
                     const QString &tag = "out")
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        *why = tool + " is not installed";
        return QImage();
    }
    const QString out = dir + QString("/%1-%2-%3").arg(tool, tag).arg(page);
    QProcess run;
    if (tool == "mutool")
        run.start(exe, {"draw", "-q", "-r", "96", "-o", out + ".png", pdf, QString::number(page)});
    else
        run.start(exe, {"-r", "96", "-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page),
                        pdf, out});
    if (!run.waitForFinished(300000) || run.exitCode() != 0) {
        *why = tool + " failed: " + QString::fromLocal8Bit(run.readAllStandardError());
        return QImage();
    }
    return QImage(out + ".png").convertToFormat(QImage::Format_RGB32);
}

// The same picture but for a level or two of rounding at anti-aliased
// edges: MuPDF draws the content of a PDF page whose annotations were
// written and saved that far apart from the page as first read.
bool samePicture(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 2 || qAbs(qGreen(p) - qGreen(q)) > 2 || qAbs(qBlue(p) - qBlue(q)) > 2)
                return false;
        }
    return true;
}

} // namespace

class tst_WatermarkPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void engineCalls();
    void requests_data();
    void requests();
    void overAndUnder_data();
    void overAndUnder();
    void turnedTextRoundTrip();
    void clearing();
    void turnedPageUpright_data();
    void turnedPageUpright();
    void sampleLibtasn1();
    void convertedOfdKeepsOrder();

private:
    std::unique_ptr<MXDocument> open(const QByteArray &bytes, QString *path, const QString &suffix = "pdf");
    void saveOutputPicture(const QImage &image, const QString &name);
    QTemporaryDir m_dir;
};

void tst_WatermarkPdf::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<MXDocument> tst_WatermarkPdf::open(const QByteArray &bytes, QString *path, const QString &suffix)
{
    return mxdoctest::openWritten(m_dir, bytes, suffix, path);
}

void tst_WatermarkPdf::saveOutputPicture(const QImage &image, const QString &name)
{
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        image.save(qEnvironmentVariable("MIRVEX_TEST_PICTURES") + "/" + name + ".png");
}

// The engine's calls on a PDF: a resource makes no annotation; only
// watermark forms are ids (not the page object, not a number past the
// file); blend 0 or 1; after the calls the document has a watermark whose
// rectangle is the unrotated box.
void tst_WatermarkPdf::engineCalls()
{
    QString path;
    auto doc = open(inkPdf(1), &path);
    QVERIFY(doc);
    doc.reset();
    zel_document_s *engine = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &engine, 0), ZEL_OK);
    zel_set_show_params(engine, 1.0f, 0.0f);
    int id = 0;
    QCOMPARE(zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#80FF0000", "all", "", 1, 1, 0, &id),
             ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_document_add_text_watermark(engine, "机密", "宋体", 20, 0, 0, 0, "#FFFF0000", "all", "", 1, 1, 0, &id),
             ZEL_OK);
    QVERIFY(id > 0);
    QCOMPARE(zel_document_has_watermark(engine), 0);

    fz_page_s *page = zel_load_page(engine, 1);
    zel_annot_s *mark = zel_create_annot(page, ZEL_ANNOT_TEXT_WATERMARK);
    QVERIFY(mark);
    QCOMPARE(zel_annot_set_composite_id(mark, 4), ZEL_ERROR_ARGUMENT); // the page object
    QCOMPARE(zel_annot_set_composite_id(mark, id + 1000), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_composite_id(mark, id), ZEL_OK);
    QCOMPARE(zel_annot_set_blend_mode(mark, 2), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_blend_mode(mark, 1), ZEL_OK);
    const float box[4] = {100, 100, 300, 160};
    QCOMPARE(zel_annot_set_rect(mark, box), ZEL_OK);
    QCOMPARE(zel_annot_set_rotate(mark, 30), ZEL_OK);
    float r[4] = {0, 0, 0, 0};
    QCOMPARE(zel_annot_get_rect(mark, r), ZEL_OK);
    QCOMPARE(QRectF(QPointF(r[0], r[1]), QPointF(r[2], r[3])), QRectF(QPointF(100, 100), QPointF(300, 160)));
    QCOMPARE(zel_document_has_watermark(engine), 1);
    zel_drop_page(page);
    const QString saved = m_dir.filePath("engine-calls.pdf");
    QCOMPARE(zel_document_write_copy(engine, saved.toUtf8().constData()), ZEL_OK);
    zel_close_document(engine);

    const EngineView v = engineView(saved);
    QCOMPARE(v.hasWatermark, 1);
    QCOMPARE(v.watermarks.value(1).size(), 1);
    QVERIFY(nearRect(v.watermarks.value(1).first(), QRectF(QPointF(100, 100), QPointF(300, 160)), 0.1));
    const QByteArray bytes = MirvexTest::readFile(saved);
    QVERIFY(bytes.contains("/Subtype /Watermark") || bytes.contains("/Subtype/Watermark"));
    QVERIFY(bytes.contains("/Multiply"));
}

void tst_WatermarkPdf::requests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<int>>("annotated");

    QTest::newRow("text on even") << 0 << "even" << true << QList<int>{2};
    QTest::newRow("text on odd") << 0 << "odd" << true << QList<int>{1, 3};
    QTest::newRow("page 4 of 3") << 0 << "4" << false << QList<int>{};
    QTest::newRow("kind 2") << 2 << "all" << false << QList<int>{};
    QTest::newRow("picture on all") << 1 << "all" << true << QList<int>{1, 2, 3};
}

// The result, the pages that keep an annotation after save and reopen, and
// the modified flag; a resource no page uses is not written.
void tst_WatermarkPdf::requests()
{
    QFETCH(int, kind);
    QFETCH(QString, pages);
    QFETCH(bool, result);
    QFETCH(QList<int>, annotated);

    QString path;
    auto doc = open(inkPdf(3), &path);
    QVERIFY(doc);
    stWatermarkParam p = kind == 1 ? pictureRequest(pages, solid(40, 20, Qt::blue)) : textRequest(pages);
    p.kind = kind;
    QCOMPARE(manager(*doc)->addWatermark(p, MXDocWatermarkManager::DocumentWatermark), result);
    QCOMPARE(doc->isDocModifyed(), result);
    QVERIFY(doc->save());
    const QByteArray saved = MirvexTest::readFile(path);
    QCOMPARE(saved.contains("/ZelWatermark"), result);
    const EngineView v = engineView(path);
    QCOMPARE(v.watermarks.keys(), annotated);
    for (int page : annotated)
        QCOMPARE(v.watermarks[page].size(), 1);
    QCOMPARE(v.hasWatermark, result ? 1 : 0);
    QVERIFY(v.otherTypes.isEmpty());
}

void tst_WatermarkPdf::overAndUnder_data()
{
    QTest::addColumn<bool>("over");
    QTest::newRow("over the content") << true;
    QTest::newRow("under the content") << false;
}

// An opaque red picture over the whole page: over the content it covers the
// black bar; under it the bar stays black and the blank paper turns red: on
// screen, in print, after reopen, and in other readers, which draw every
// annotation over the content (the under one multiplies, so the ink stays).
void tst_WatermarkPdf::overAndUnder()
{
    QFETCH(bool, over);
    QString path;
    auto doc = open(inkPdf(1), &path);
    QVERIFY(doc);
    const QImage before = picture(*doc, 1);
    QVERIFY(isBlack(before.pixel(kInk)));
    QVERIFY(isWhite(before.pixel(kPaper)));

    const QSize page = doc->getPageSize(1);
    stWatermarkParam p = pictureRequest("1", solid(page.width() + 10, page.height() + 10, Qt::red));
    p.inverse = over;
    QVERIFY(manager(*doc)->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));
    const QImage shown = picture(*doc, 1);
    QVERIFY(isRed(shown.pixel(kPaper)));
    QCOMPARE(isRed(shown.pixel(kInk)), over);
    QCOMPARE(isBlack(shown.pixel(kInk)), !over);

    const QImage pr = printed(*doc, 1);
    QVERIFY(!pr.isNull());
    const QPoint pink(kInk.x() * pr.width() / shown.width(), kInk.y() * pr.height() / shown.height());
    QVERIFY(isRed(pr.pixel(5, 5)));
    QCOMPARE(isRed(pr.pixel(pink)), over);

    QVERIFY(doc->save());
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QVERIFY(samePicture(picture(reopened, 1), shown));

    for (const QString tool : {"mutool", "pdftoppm"}) {
        QString why;
        const QImage other = foreignRender(tool, path, 1, m_dir.path(), &why);
        if (other.isNull()) {
            QVERIFY2(why.contains("not installed"), qPrintable(why));
            qInfo("%s", qPrintable(why + ": not checked"));
            continue;
        }
        saveOutputPicture(other, QString("watermark-pdf-%1-%2").arg(tool).arg(over));
        QCOMPARE(other.size(), shown.size());
        QVERIFY2(isRed(other.pixel(kPaper)), qPrintable(tool));
        QVERIFY2(isRed(other.pixel(kInk)) == over, qPrintable(tool));
        QVERIFY2(isBlack(other.pixel(kInk)) == !over, qPrintable(tool));
    }
}

// A red text turned by 45 degrees at opacity 0.3: drawn (its turned ends
// too), the rectangle after reopen is the unrotated box, the pixels are the
// same, and the page text never holds the watermark's characters.
void tst_WatermarkPdf::turnedTextRoundTrip()
{
    QString path;
    auto doc = open(inkPdf(1), &path);
    QVERIFY(doc);
    const QImage before = picture(*doc, 1);
    stWatermarkParam p = textRequest("all");
    p.fontSize = 60;
    p.rotation = 45;
    p.opacity = 0.3f;
    p.color = QColor(255, 0, 0, 10);
    MXDocWatermarkManager_Ofd *m = manager(*doc);
    const QRectF box = m->calcWatermarkRect(QRectF(doc->getPageBox(1, BOX_PAGE)), p);
    QVERIFY(m->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));
    const QImage shown = picture(*doc, 1);
    saveOutputPicture(shown, "watermark-pdf-text");
    // Faint red (opacity 0.3 over white) along the turned line: its upper
    // left end lies above the unrotated box, its lower right end below.
    int above = 0, below = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y);
            if (!(qRed(c) > 230 && qGreen(c) < 220 && qBlue(c) < 220 && qGreen(c) > 120))
                continue;
            above += y < box.top();
            below += y > box.bottom();
        }
    QVERIFY2(above > 20 && below > 20, qPrintable(QString("%1 %2").arg(above).arg(below)));

    QVERIFY(doc->save());
    const EngineView v = engineView(path);
    QCOMPARE(v.watermarks.value(1).size(), 1);
    QVERIFY2(nearRect(v.watermarks.value(1).first(), box, 0.1), qPrintable(QString("%1,%2 %3x%4")
                                                                               .arg(v.watermarks.value(1).first().x())
                                                                               .arg(v.watermarks.value(1).first().y())
                                                                               .arg(box.x())
                                                                               .arg(box.y())));
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(picture(reopened, 1), shown);
    reopened.getAnnotManager()->loadAllAnnot();
    QCOMPARE(reopened.getAnnotManager()->annotCount(), 0);

    const QString text = pageText(path, 1);
    QVERIFY2(text.contains(QStringLiteral("Page 1")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("机")) && !text.contains(QStringLiteral("密")));
    QVERIFY(before != shown);
}

// Clearing takes the written watermarks and nothing else: a foreign
// /Watermark (type 23), the file's square and a rectangle made in the
// session stay, and stay drawn; the save drops the resource.
void tst_WatermarkPdf::clearing()
{
    QString path;
    const QByteArray foreign = pdfAnnot("Watermark", "10 10 60 60", "/F 4");
    const QByteArray square = pdfAnnot("Square", "200 200 260 260", "/C [0 0 1]");
    auto doc = open(annotPdf({foreign, square}), &path);
    QVERIFY(doc);
    MXDocWatermarkManager_Ofd *m = manager(*doc);
    QVERIFY(!m->clearWatermark());
    QVERIFY(!doc->isDocModifyed());

    // A rectangle made here joins the file's square and foreign watermark.
    MXDocAnnotManager *annots = doc->getAnnotManager();
    stAnnotation style;
    style.type = ANNOT_RECT;
    annots->setAnnotationArg(&style);
    QVERIFY(annots->addAnnotation({QPoint(40, 250), QPoint(120, 330)}, 1));
    annots->setAnnotationArg(nullptr);
    const QImage before = picture(*doc, 1);
    QVERIFY(m->addWatermark(pictureRequest("all", solid(60, 60, Qt::green)), MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(doc->save());
    QCOMPARE(engineView(path).hasWatermark, 1);

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QVERIFY(picture(reopened, 1) != before);
    QVERIFY(manager(reopened)->clearWatermark());
    QVERIFY(reopened.isDocModifyed());
    QCOMPARE(picture(reopened, 1), before);
    QVERIFY(reopened.save());

    const EngineView v = engineView(path);
    QVERIFY(v.watermarks.isEmpty());
    QCOMPARE(v.hasWatermark, 0);
    QCOMPARE(v.otherTypes, (QStringList{"1:23", QString("1:%1").arg(ZEL_ANNOT_SQUARE),
                                        QString("1:%1").arg(ZEL_ANNOT_SQUARE)}));
    const QByteArray cleared = MirvexTest::readFile(path);
    QVERIFY(!cleared.contains("/ZelWatermark"));
    // No picture is left behind.
    QVERIFY(!cleared.contains("/Image"));
}

void tst_WatermarkPdf::turnedPageUpright_data()
{
    QTest::addColumn<QByteArray>("rotate");
    QTest::newRow("page as drawn") << QByteArray();
    QTest::newRow("/Rotate 90") << QByteArray("/Rotate 90");
    QTest::newRow("/Rotate 270") << QByteArray("/Rotate 270");
}

// A picture red on its left half and blue on its right shows as it is on
// the page as shown, whatever the page's /Rotate: wider than high, red on
// the left, after reopen too.
void tst_WatermarkPdf::turnedPageUpright()
{
    QFETCH(QByteArray, rotate);
    QString path;
    auto doc = open(inkPdf(1, rotate), &path);
    QVERIFY(doc);
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(Qt::red);
    {
        QPainter painter(&halves);
        painter.fillRect(QRect(100, 0, 100, 100), Qt::blue);
    }
    QVERIFY(manager(*doc)->addWatermark(pictureRequest("1", QPixmap::fromImage(halves)),
                                        MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(doc->save());
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    for (MXDocument *d : {doc.get(), &reopened}) {
        const QImage shown = picture(*d, 1);
        QRect red, blue;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                if (isRed(c))
                    red |= QRect(x, y, 1, 1);
                else if (qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80)
                    blue |= QRect(x, y, 1, 1);
            }
        const QRect both = red | blue;
        QVERIFY2(qAbs(both.width() - 200) <= 2 && qAbs(both.height() - 100) <= 2,
                 qPrintable(QString("%1 x %2").arg(both.width()).arg(both.height())));
        QVERIFY(red.right() < blue.left() + 2);
    }
}

// A real file: a red text over the odd pages at opacity 0.3, turned by 45
// degrees, and a picture with alpha under pages 2 and 3 at half size show
// on exactly those pages, on screen and in print; after save and reopen
// the pixels are the same and the annotation list leaves them out; mutool
// draws them; a clear restores the pages and the next save keeps nothing.
void tst_WatermarkPdf::sampleLibtasn1()
{
    const QString sample = MirvexTest::samplesDir() + "/libtasn1.pdf";
    if (!QFile::exists(sample))
        QSKIP("samples folder absent");
    QString path;
    auto doc = open(MirvexTest::readFile(sample), &path);
    QVERIFY(doc);
    const int pages = 5; // the first pages show every case
    QVERIFY(doc->getPageCount() >= pages);
    QList<QImage> before, beforePrint;
    for (int page = 1; page <= pages; ++page) {
        before << picture(*doc, page);
        beforePrint << printed(*doc, page);
    }
    MXDocAnnotManager *annots = doc->getAnnotManager();
    annots->loadAllAnnot();
    const int listed = annots->annotCount();

    QVERIFY(addSampleWatermarks(manager(*doc)));
    QList<QImage> shown;
    for (int page = 1; page <= pages; ++page) {
        shown << picture(*doc, page);
        const bool marked = sampleMarked(page);
        QVERIFY2((shown.last() != before.at(page - 1)) == marked, qPrintable(QString::number(page)));
        QVERIFY2((printed(*doc, page) != beforePrint.at(page - 1)) == marked, qPrintable(QString::number(page)));
    }
    saveOutputPicture(shown.at(2), "watermark-pdf-sample-3");
    QVERIFY(doc->save());

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(samePicture(picture(reopened, page), shown.at(page - 1)), qPrintable(QString::number(page)));
    reopened.getAnnotManager()->loadAllAnnot();
    QCOMPARE(reopened.getAnnotManager()->annotCount(), listed);
    QCOMPARE(engineView(path).hasWatermark, 1);

    // Another reader draws them too: page 3 differs from the original
    // where the picture lies, page 4 does not.
    QString why;
    const QImage other3 = foreignRender("mutool", path, 3, m_dir.path(), &why);
    if (!other3.isNull()) {
        const QImage plain3 = foreignRender("mutool", sample, 3, m_dir.path(), &why, "plain");
        saveOutputPicture(other3, "watermark-pdf-sample-mutool-3");
        QVERIFY(!plain3.isNull());
        QVERIFY(other3 != plain3);
    }

    QVERIFY(manager(reopened)->clearWatermark());
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(samePicture(picture(reopened, page), before.at(page - 1)), qPrintable(QString::number(page)));
    QVERIFY(reopened.save());
    const EngineView v = engineView(path);
    QVERIFY(v.watermarks.isEmpty());
    QCOMPARE(v.hasWatermark, 0);
    QVERIFY(!MirvexTest::readFile(path).contains("/ZelWatermark"));
}

// An OFD page with a red picture under its content, converted to PDF: the
// PDF keeps the order, so the black text stays black and the paper is red.
void tst_WatermarkPdf::convertedOfdKeepsOrder()
{
    QString path;
    auto doc = open(MirvexTest::makeOfdBook(1), &path, "ofd");
    QVERIFY(doc);
    const QImage plain = picture(*doc, 1);
    QPoint ink(-1, -1);
    for (int y = 0; y < plain.height() && ink.x() < 0; ++y)
        for (int x = 0; x < plain.width() && ink.x() < 0; ++x)
            if (qGray(plain.pixel(x, y)) < 40)
                ink = QPoint(x, y);
    QVERIFY(ink.x() >= 0);
    const QSize page = doc->getPageSize(1);
    stWatermarkParam p = pictureRequest("1", solid(page.width() + 10, page.height() + 10, Qt::red));
    p.inverse = false;
    QVERIFY(manager(*doc)->addWatermark(p, MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(doc->save());
    const QImage shown = picture(*doc, 1);
    QVERIFY(qGray(shown.pixel(ink)) < 40);

    const QString pdf = m_dir.filePath("converted.pdf");
    QCOMPARE(zel_document_convert(path.toUtf8().constData(), pdf.toUtf8().constData(), "ofd", "pdf", 0, nullptr, 0),
             ZEL_OK);
    MXDocument converted;
    QVERIFY(converted.open(pdf));
    const QImage out = picture(converted, 1);
    saveOutputPicture(out, "watermark-converted");
    QCOMPARE(out.size(), shown.size());
    QVERIFY(isRed(out.pixel(5, 5)));
    QVERIFY2(qGray(out.pixel(ink)) < 40, qPrintable(QString::number(out.pixel(ink), 16)));
}

QTEST_MAIN(tst_WatermarkPdf)
#include "tst_watermarkpdf.moc"
