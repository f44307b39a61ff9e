// Pages whose content lies in one page-size transparency group, as office
// suites and print systems write them, drawn on the largest pictures asked
// of them: a program of its own, as each row draws pictures of some 60
// million pixels twice.
#include "drawingtimelimit.h"
#include "ofdtexttest.h"
#include "type3testpdf.h"
#include "zeltestpdf.h"
#include "zellimitstest.h"

#include <QtTest>

using namespace OfdTextTest;

namespace {

// A page of `width` x `height` pt whose content is one form of the page's
// size holding lines of text and a few paths, as office suites and print
// systems write pages; in an isolated transparency group when `grouped`,
// otherwise the same ink without it.
QByteArray pageInOneGroupPdf(int width, int height, bool grouped)
{
    QByteArray body = "0 0 0 rg BT /F1 24 Tf\n";
    for (int y = height - 60, line = 0; y > 60 && line < 40; y -= height / 24, line++)
        body += "1 0 0 1 40 " + QByteArray::number(y) + " Tm (Line " + QByteArray::number(line) +
                " of the form: Name, Address, Signature) Tj\n";
    body += "ET 0 0 1 RG 4 w 30 30 m " + QByteArray::number(width - 30) + " 30 l S\n"
            "1 0 0 rg 40 40 60 60 re f 0 0.6 0 rg " + QByteArray::number(width - 100) + " " +
            QByteArray::number(height - 100) + " 60 60 re f\n";
    const QByteArray box = "[0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) + "]";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << /XObject << /G0 5 0 R >> >> >>",
        MirvexTest::pdfStream("/G0 Do"),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                          (grouped ? " /Group << /S /Transparency /I true >>" : "") +
                          " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                      body),
    });
}

// `uses` uses on an A4 page of a chain of `depth` forms, each holding a
// transparency group of the whole page (isolated or not) and painting the
// next through a fill alpha of 0.5 and Multiply; each group fills the page
// before it paints the next when `filled`.  A red square is drawn first.
QByteArray groupChainPdf(bool isolated, bool filled, int depth = 10, int uses = 20)
{
    const QByteArray box = "[0 0 595 842]";
    const QByteArray state = "/ExtGState << /GS1 << /ca 0.5 /CA 0.5 /BM /Multiply >> >>";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << /XObject << /Fm1 5 0 R >> " +
            state + " >> >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f\n/GS1 gs\n" + QByteArray("/Fm1 Do\n").repeated(uses)),
    };
    for (int level = 0; level < depth; level++) {
        const QByteArray fill = filled ? "0.9 0.9 0 rg 0 0 595 842 re f " : "";
        const QByteArray body =
            level + 1 < depth ? fill + "/GS1 gs /Fm1 Do" : QByteArray("0 1 0 rg 60 60 200 200 re f");
        objects << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency" +
                                            (isolated ? " /I true" : "") + " >> /Resources << " + state +
                                            " /XObject << /Fm1 " + QByteArray::number(6 + level) + " 0 R >> >>",
                                        body);
    }
    return MirvexTest::assemblePdf(objects);
}

// Dark pixels of a picture (the forms' text and lines), row by row.
qint64 darkPixels(const QImage &image)
{
    qint64 n = 0;
    for (int y = 0; y < image.height(); y++) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            n += qGray(row[x]) < 160;
    }
    return n;
}

} // namespace

class TestZelGroupPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void pageInOneGroupDrawnWholeLarge_data();
    void pageInOneGroupDrawnWholeLarge();
    void groupsNestedPastWhatIsHeldEndEarly_data();
    void groupsNestedPastWhatIsHeldEndEarly();

private:
    zel_document_s *openFile(const QString &name, const QByteArray &bytes) { return openNamed(m_dir, name, bytes); }
    QTemporaryDir m_dir;
};

void TestZelGroupPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

// A page whose content lies in one page-size transparency group is drawn
// whole on the largest pictures asked of it, and shows the same ink as the
// same page without the group: the group's picture is as large as the
// page's, which its size is bounded by, and the time it costs is the
// page's clock's to judge (lifted here: the verdict is the weight's).
void TestZelGroupPages::pageInOneGroupDrawnWholeLarge_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("zoom"); // 0: printed at `dpi`
    QTest::addColumn<int>("dpi");    // converted to PDF as pictures when zoom is not 0 and dpi is
    QTest::newRow("A4 at zoom 8") << 595 << 842 << 8.0f << 0;
    QTest::newRow("A4 turned a quarter at zoom 8") << 842 << 595 << 8.0f << 0;
    QTest::newRow("A1 at zoom 3") << 1684 << 2384 << 3.0f << 0;
    QTest::newRow("A0 at zoom 2") << 2384 << 3370 << 2.0f << 0;
    QTest::newRow("A1 printed at 300 dpi") << 1684 << 2384 << 0.0f << 300;
    QTest::newRow("A1 converted to pictures at 300 dpi") << 1684 << 2384 << 1.0f << 300;
    QTest::newRow("A4 converted to pictures at 768 dpi") << 595 << 842 << 1.0f << 768;
}

void TestZelGroupPages::pageInOneGroupDrawnWholeLarge()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, zoom);
    QFETCH(int, dpi);
    MirvexTest::TimeLimit generous(600000);
    qint64 ink[2] = {0, 0};
    for (const bool grouped : {false, true}) {
        const QByteArray what = grouped ? "in its group" : "without the group";
        const QString name = QString("one-group-%1-%2.pdf").arg(QTest::currentDataTag()).arg(grouped);
        const QByteArray bytes = pageInOneGroupPdf(width, height, grouped);
        QImage image;
        QPair<int, QByteArray> missing;
        if (zoom > 0 && dpi > 0) {
            // Converted: each page one picture of `dpi`, then the written
            // page read back small enough to count its ink.
            const QString src = m_dir.filePath(name), dst = m_dir.filePath(name + ".out.pdf");
            QFile file(src);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            file.close();
            const zel_result rc = zel_document_convert(QFile::encodeName(src).constData(),
                                                       QFile::encodeName(dst).constData(), "pdf", "pdf", 0, "*",
                                                       float(dpi));
            QVERIFY2(rc == ZEL_OK, (what + ": conversion failed with " + QByteArray::number(int(rc))).constData());
            char *reason = nullptr;
            const int cut = zel_convert_get_incomplete_page(0, &reason);
            missing = qMakePair(cut, QByteArray(reason));
            zel_free(reason);
            zel_document_s *written = nullptr;
            QVERIFY2(zel_open_document(QFile::encodeName(dst).constData(), &written, 0) == 0 && written,
                     (what + ": the converted file does not open").constData());
            image = zeltestRenderPage(written, 1, 1.0f, 0.0f);
            zel_close_document(written);
        } else {
            zel_document_s *doc = openFile(name, bytes);
            QVERIFY(doc);
            int32_t box[4] = {0, 0, 0, 0};
            QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
            if (zoom > 0) {
                fz_page_s *page = zel_load_page(doc, 1);
                QVERIFY(page);
                image = zeltestRender(page, QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]), zoom, 0.0f);
                zel_drop_page(page);
            } else {
                const float area[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
                image = printedPage(doc, area, dpi / 96.0f);
            }
            missing = incomplete(doc);
            zel_close_document(doc);
        }
        QVERIFY2(!image.isNull(), (what + ": no picture").constData());
        QVERIFY2(missing.first == 0, (what + ": page named as drawn in part: " + missing.second).constData());
        ink[grouped] = darkPixels(image);
        QVERIFY2(ink[grouped] > 0, (what + ": the picture is blank").constData());
    }
    // The group changes nothing of what is drawn: the same ink, give or
    // take the edges of the glyphs blended once more.
    QVERIFY2(qAbs(ink[1] - ink[0]) <= ink[0] / 100,
             qPrintable(QString("ink in the group %1, without it %2").arg(ink[1]).arg(ink[0])));
}

// A page whose page-size groups nest past what the groups in force may
// hold is in part at that size however long it runs; blended back through
// an alpha and a mode, each level drawn costs the whole picture's pixels
// several times over (twenty uses of ten nested levels: 10 s at zoom 4, and
// 10 s and 660 MB at zoom 8, to draw two levels of each).  Its forecast
// judges it against the plain limit, as the larger picture's longer one is
// for pages drawn whole: it ends early and says what it left out, under
// the engine's own clock.  Within what may be held, the same chain is drawn
// whole and not ended early.  The verdicts are the forecast's and the
// message's, not a time.
void TestZelGroupPages::groupsNestedPastWhatIsHeldEndEarly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("inPart"); // past what may be held: ended early, the groups said
    QTest::newRow("not isolated, each level filled, zoom 4") << groupChainPdf(false, true) << 4.0f << true;
    QTest::newRow("not isolated, zoom 4") << groupChainPdf(false, false) << 4.0f << true;
    QTest::newRow("isolated, zoom 8") << groupChainPdf(true, false) << 8.0f << true;
    QTest::newRow("isolated, two levels, zoom 2, all held") << groupChainPdf(true, false, 2) << 2.0f << false;
}

void TestZelGroupPages::groupsNestedPastWhatIsHeldEndEarly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(float, zoom);
    QFETCH(bool, inPart);
    zel_document_s *doc = openFile(QString("chain-%1.pdf").arg(QTest::currentDataTag()), bytes);
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
    const auto missing = incomplete(doc);
    zel_drawing_forecast_for_test told{0, 0, 0, 0};
    const bool seen = zel_get_drawing_forecast_for_test(&told) == 0;
    zel_close_document(doc);
    QVERIFY2(!image.isNull(), "no picture");
    const QByteArray said = QString("foreseen at %1 ms%2, given %3 ms of %4; page %5 named: %6")
                                .arg(told.foreseen_ms, 0, 'f', 0)
                                .arg(told.ended_early ? ", ended early" : "")
                                .arg(told.given_ms, 0, 'f', 0)
                                .arg(told.whole_ms, 0, 'f', 0)
                                .arg(missing.first)
                                .arg(QString::fromUtf8(missing.second))
                                .toUtf8();
    QVERIFY2(seen, "no forecast told");
    QVERIFY2(bool(told.ended_early) == inPart,
             (inPart ? "not ended early by its forecast: " : "ended early: ") + said);
    if (inPart)
        QVERIFY2(missing.first == 1 && missing.second.contains("in force would hold more than"), said.constData());
    else
        QVERIFY2(missing.first == 0, said.constData());
    // What comes before the groups is drawn: the red square (multiplied
    // by the yellow of the groups filled).
    const double px = zoom * 96 / 72;
    const QRgb first = image.pixel(int(20 * px), image.height() - int(20 * px));
    QVERIFY2(qRed(first) > 200 && qGreen(first) < 40 && qBlue(first) < 40,
             qPrintable(QString("the red square drawn first is #%1").arg(first & 0xffffff, 6, 16, QChar('0'))));
}

QTEST_GUILESS_MAIN(TestZelGroupPages)
#include "tst_zelgrouppages.moc"
