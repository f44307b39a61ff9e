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

QTEST_GUILESS_MAIN(TestZelGroupPages)
#include "tst_zelgrouppages.moc"
