// Conversion to PDF under the engine's drawing bounds.  Pages written as
// pictures are drawn as every road draws a page (one drawing's clock, each
// call weighed at the picture's resolution) and the pages drawn in part
// are named; a vector page the clock cut is named too; a composite unit
// used many times is written once, as a PDF form that every use paints;
// large pictures are written as the reader draws them.  The written PDFs
// are read back with MuPDF itself.
#include "failurecontext.h"
#include "drawingtimelimit.h"
#include "converttest.h"
#include "emptyjpx.h"
#include "ofdtexttest.h"
#include "type3testpdf.h"
#include "zigzagfont.h"

#include <QtTest>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <zlib.h>

using namespace OfdTest;
using ConvertTest::differingShare;
using ConvertTest::lastError;
using ConvertTest::namedPages;
using OfdTextTest::fonts;

namespace {

const QRgb kRed = qRgb(255, 0, 0);

using MirvexTest::TimeLimit;

// Far below what the heavy shapes ask (seconds to minutes), far above what
// the few objects drawn before them take in any build.
const qint64 kShortLimit = 300;
// The clock lifted, for the rows written whole: what keeps their heavy
// parts from being drawn is that vectors are not rasterised (no call is
// weighed, none left out), not time; under a short clock their verdict
// would hang on the machine's speed and load.
const qint64 kLiftedLimit = 600000;


// One stroked path of `segments` lines from the top of the 100 mm page to
// its bottom, a little further right each time: few bytes, seconds of
// rasterising.
QString pageHighPath(int segments)
{
    QString data = "M 0 0";
    data.reserve(segments * 16 + 8);
    for (int i = 1; i <= segments; i++)
        data += QString(" L %1 %2").arg(i * 90.0 / segments, 0, 'f', 4).arg(i % 2 ? 100 : 0);
    return QString("<ofd:PathObject ID=\"20\" Boundary=\"0 0 100 100\" LineWidth=\"0.1\"><ofd:AbbreviatedData>"
                   "%1</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(data);
}

// A 200 x 200 pt PDF page with a red square at its lower left, then `ops`.
QByteArray pdfPage(const QByteArray &ops, const QByteArray &resources = "<< >>")
{
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 5 0 R >>",
        MirvexTest::pdfStream("1 0 0 rg 10 160 30 30 re f " + ops),
        resources,
    });
}

QByteArray pdfPageHighPath(int segments)
{
    QByteArray ops = "0 0 1 RG 0.2 w 0 0 m";
    for (int i = 1; i <= segments; i++)
        ops += " " + QByteArray::number(i * 150.0 / segments, 'f', 3) + (i % 2 ? " 200 l" : " 0 l");
    return pdfPage(ops + " S");
}

// The 200 pt page above using a form nested `depth` deep, each form using
// the next `uses` times, the last a small fill.
QByteArray pdfNestedForms(int depth, int uses)
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 5 0 R >>",
        MirvexTest::pdfStream("1 0 0 rg 10 160 30 30 re f /Fm1 Do"),
        "<< /XObject << /Fm1 6 0 R >> >>",
    };
    for (int i = 0; i < depth; i++) {
        const QByteArray data = i + 1 < depth ? QByteArray("/Fm1 Do ").repeated(uses) : QByteArray("50 50 1 1 re f");
        objects << "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Fm1 " +
                       QByteArray::number(7 + i) + " 0 R >> >> /Length " + QByteArray::number(data.size()) +
                       " >>\nstream\n" + data + "\nendstream";
    }
    return MirvexTest::assemblePdf(objects);
}

// The 200 pt page above with a JPEG 2000 picture (an empty codestream of
// side x side, see emptyjpx.h) over its middle.
QByteArray pdfJpxPage(quint32 side, int comps, int levels, int blockExp)
{
    const QByteArray data = JpxTest::emptyCodestream(side, comps, levels, blockExp);
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 5 0 R >>",
        MirvexTest::pdfStream("1 0 0 rg 10 160 30 30 re f q 100 0 0 100 50 50 cm /Im1 Do Q"),
        "<< /XObject << /Im1 6 0 R >> >>",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
            QByteArray::number(side) + " /ColorSpace " + (comps == 3 ? "/DeviceRGB" : "/DeviceGray") +
            " /BitsPerComponent 8 /Filter /JPXDecode /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
            data + "\nendstream",
    });
}

// One text of `glyphs` W's of the standard Helvetica at 400 pt, each drawn
// back over the one before: every one too large for the glyph cache.
QByteArray pdfStackedGlyphs(int glyphs)
{
    QByteArray ops = "0 0 1 rg BT /F1 400 Tf 0 20 Td [";
    for (int i = 0; i < glyphs; i++)
        ops += "(W) 944 ";
    return pdfPage(ops + "] TJ ET", "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
}

// A PNG of width x height RGBA pixels, every one `rgba` (not
// premultiplied), deflated row by row: a few hundred kilobytes for
// hundreds of megabytes decoded.
QByteArray rgbaPng(int width, int height, QRgb rgba)
{
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        const quint32 n = quint32(data.size());
        out += char(n >> 24);
        out += char(n >> 16);
        out += char(n >> 8);
        out += char(n);
        const QByteArray body = type + data;
        const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        out += body;
        out += char(crc >> 24);
        out += char(crc >> 16);
        out += char(crc >> 8);
        out += char(crc);
        return out;
    };
    QByteArray ihdr;
    for (quint32 v : {quint32(width), quint32(height)})
        for (int s = 24; s >= 0; s -= 8)
            ihdr += char(v >> s);
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA
    QByteArray row(1 + 4 * width, '\0');
    for (int x = 0; x < width; x++) {
        row[1 + 4 * x] = char(qRed(rgba));
        row[2 + 4 * x] = char(qGreen(rgba));
        row[3 + 4 * x] = char(qBlue(rgba));
        row[4 + 4 * x] = char(qAlpha(rgba));
    }
    z_stream z{};
    deflateInit(&z, 6);
    QByteArray idat, out(1 << 16, '\0');
    for (int y = 0; y <= height; y++) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            idat.append(out.constData(), out.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
           chunk("IEND", QByteArray());
}

// A page showing each PNG over the whole 100 mm page, after a red square.
QByteArray pagePictures(const QList<QByteArray> &pngs)
{
    QString units = square(10, 10, 20, "255 0 0", 3), media;
    for (int i = 0; i < pngs.size(); i++) {
        units += QString("<ofd:ImageObject ID=\"%1\" ResourceID=\"%2\" Boundary=\"0 0 100 100\" "
                         "CTM=\"100 0 0 100 0 0\"/>")
                     .arg(20 + i)
                     .arg(40 + i);
        media += QString("<ofd:MultiMedia ID=\"%1\" Type=\"Image\"><ofd:MediaFile>p%2.png</ofd:MediaFile>"
                         "</ofd:MultiMedia>")
                     .arg(40 + i)
                     .arg(i);
    }
    Zip zip = onePage(units, "<ofd:MultiMedias>" + media + "</ofd:MultiMedias>");
    for (int i = 0; i < pngs.size(); i++)
        zip.add(QString("Doc_0/Res/p%1.png").arg(i), pngs[i]);
    return zip.bytes();
}

zel_result convert(const QString &src, const QString &dst, const char *from, float dpi)
{
    return zel_document_convert(src.toUtf8().constData(), dst.toUtf8().constData(), from, "pdf", 0, "*", dpi);
}

// What a written PDF holds, read with MuPDF: its form XObjects and the
// bytes of their content, and page 1's content.
struct PdfForms {
    bool read = false;
    int forms = 0;
    QByteArray formContent; // every form's content, one after another
    QByteArray pageContent;
};

PdfForms readForms(const QString &path)
{
    PdfForms out;
    const QByteArray file = path.toUtf8();
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return out;
    pdf_document *doc = nullptr;
    pdf_page *page = nullptr;
    fz_buffer *buf = nullptr;
    fz_var(doc);
    fz_var(page);
    fz_var(buf);
    fz_try(ctx)
    {
        doc = pdf_open_document(ctx, file.constData());
        for (int num = 1; num < pdf_xref_len(ctx, doc); num++) {
            pdf_obj *obj = pdf_load_object(ctx, doc, num);
            const bool form = pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Form));
            pdf_drop_obj(ctx, obj);
            if (!form)
                continue;
            out.forms++;
            buf = pdf_load_stream_number(ctx, doc, num);
            out.formContent.append(reinterpret_cast<const char *>(buf->data), int(buf->len));
            fz_drop_buffer(ctx, buf);
            buf = nullptr;
        }
        page = pdf_load_page(ctx, doc, 0);
        buf = pdf_load_stream(ctx, pdf_page_contents(ctx, page));
        out.pageContent = QByteArray(reinterpret_cast<const char *>(buf->data), int(buf->len));
        out.read = true;
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_drop_page(ctx, reinterpret_cast<fz_page *>(page));
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) out.read = false;
    fz_drop_context(ctx);
    return out;
}

// Uses of forms in a content stream: "/Name Do" of the names the engine
// gives its forms (MuPDF writes one operator a line).
int formUses(const QByteArray &content)
{
    int uses = 0;
    for (const QByteArray &line : content.split('\n'))
        uses += line.startsWith("/MxFm") && line.endsWith(" Do");
    return uses;
}

QRgb pixelAtMm(const QImage &image, double xmm, double ymm)
{
    return image.pixel(px(xmm), px(ymm)) | 0xff000000u;
}

} // namespace

class TestZelConvertLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void roadsAndShapes_data();
    void roadsAndShapes();
    void compositeUnitUsedOftenWrittenOnce();
    void compositeUnitsAsTheReaderDrawsThem();
    void largePicturesWritten_data();
    void largePicturesWritten();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestZelConvertLimits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

QString TestZelConvertLimits::write(const QString &name, const QByteArray &bytes)
{
    const QString file = m_dir.filePath(name);
    return MirvexTest::writeFile(file, bytes) ? file : QString();
}

// The conversion's "resolution" of a row that makes a template instead.
const float kTemplate = -1;

void TestZelConvertLimits::roadsAndShapes_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<float>("dpi");
    // What the page is named for ("": written whole).
    QTest::addColumn<QString>("named");
    const QByteArray longPath = onePage(square(10, 10, 20, "255 0 0", 3) + pageHighPath(30000)).bytes();
    QString fills;
    for (int i = 0; i < 20000; i++)
        fills += square(40, 40, 60, "0 0 255", 100 + i);
    const QByteArray manyFills = onePage(square(10, 10, 20, "255 0 0", 3) + fills).bytes();
    // Glyphs of 3,000 points zig-zagging across their em, each at a size
    // of its own, so that each is rasterised anew (the glyph cache keeps
    // a glyph by its size), as the bars text of 120 distinct glyphs is.
    const QString cg = "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\">"
                       "<ofd:Glyphs>1</ofd:Glyphs></ofd:CGTransform>";
    QString glyphs;
    for (int i = 0; i < 2000; i++)
        glyphs += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"3\" Size=\"%2\">%3"
                          "<ofd:TextCode X=\"%4\" Y=\"95\">A</ofd:TextCode></ofd:TextObject>")
                      .arg(100 + i)
                      .arg(30 + i * 0.01)
                      .arg(cg)
                      .arg(i % 60);
    Zip zigzag = onePage(square(10, 10, 20, "255 0 0", 3) + glyphs,
                         fonts("<ofd:Font ID=\"3\" FontName=\"ZigZag\"><ofd:FontFile>zigzag.ttf</ofd:FontFile>"
                               "</ofd:Font>"));
    zigzag.add("Doc_0/Res/zigzag.ttf", ZigZagFont::font(3000));
    const QByteArray heavyGlyphs = zigzag.bytes();
    // A template of one long path named by the page 100 times: each use
    // reads the path anew, seconds to record however it is written.
    QString uses;
    for (int i = 0; i < 100; i++)
        uses += "<ofd:Template TemplateID=\"5\" ZOrder=\"Foreground\"/>";
    Zip templates = onePage(square(10, 10, 20, "255 0 0", 3), QString(),
                            "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>", uses);
    templates.add("Doc_0/Tpls/Tpl_0/Content.xml",
                  pageXml("<ofd:Layer ID=\"6\" Type=\"Body\">" + pageHighPath(100000) + "</ofd:Layer>"));
    const QByteArray templateUsedOften = templates.bytes();

    // JPEG 2000 that MuPDF would decode for seconds when it loads the
    // picture, before any call is weighed: its header refuses it first.
    Zip jpxPackage = onePage(square(10, 10, 20, "255 0 0", 3) +
                                 "<ofd:ImageObject ID=\"5\" ResourceID=\"30\" Boundary=\"30 30 60 60\" "
                                 "CTM=\"60 0 0 60 0 0\"/>",
                             "<ofd:MultiMedias><ofd:MultiMedia ID=\"30\" Type=\"Image\"><ofd:MediaFile>big.j2k"
                             "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    jpxPackage.add("Doc_0/Res/big.j2k", JpxTest::emptyCodestream(8000));
    const QByteArray ofdJpx = jpxPackage.bytes();
    QTest::newRow("a PDF's JPEG 2000 of 8000 x 8000, pages as pictures")
        << pdfJpxPage(8000, 3, 0, 6) << true << 150.0f << "(at a picture)";
    QTest::newRow("a PDF's JPEG 2000 of 12000 x 12000, pages as pictures")
        << pdfJpxPage(12000, 3, 0, 6) << true << 150.0f << "(at a picture)";
    QTest::newRow("a PDF's JPEG 2000 in code blocks of 4 x 4, pages as pictures")
        << pdfJpxPage(4000, 1, 5, 2) << true << 72.0f << "(at a picture)";
    QTest::newRow("a JPEG 2000 of 8000 x 8000, pages as pictures") << ofdJpx << false << 300.0f << "(at a picture)";
    // Copied as it is, never decoded.
    QTest::newRow("a JPEG 2000 of 8000 x 8000, vectors") << ofdJpx << false << 0.0f << QString();
    QTest::newRow("one long path, pages as pictures") << longPath << false << 150.0f << "(at a path)";
    QTest::newRow("one long path, vectors") << longPath << false << 0.0f << QString();
    QTest::newRow("a PDF's long path, pages as pictures") << pdfPageHighPath(30000) << true << 150.0f
                                                          << "(at a path)";
    QTest::newRow("2,000 heavy glyphs each at its own size, pages as pictures")
        << heavyGlyphs << false << 150.0f << "page cut short";
    QTest::newRow("2,000 heavy glyphs each at its own size, vectors") << heavyGlyphs << false << 0.0f << QString();
    QTest::newRow("a PDF's stacked large glyphs, pages as pictures") << pdfStackedGlyphs(48000) << true << 72.0f
                                                                     << "page cut short";
    QTest::newRow("20,000 page fills, pages as pictures") << manyFills << false << 150.0f << "page cut short";
    QTest::newRow("a long path's template used 100 times, vectors") << templateUsedOften << false << 0.0f
                                                                   << "page cut short";
    // Type 3 glyphs whose procedures show glyphs or draw pictures a minute
    // or more: each left out by its weight on a page written as a picture.
    for (const float dpi : {72.0f, 300.0f}) {
        QTest::addRow("a PDF's Type 3 glyphs of page-size Type 3 glyphs, pages as pictures of %g dpi", double(dpi))
            << Type3TestPdf::nestedGlyphs(40, 2000, 500) << true << dpi << "(at a glyph)";
        QTest::addRow("a PDF's Type 3 glyphs of JBIG2 masks declaring large pages, pages as pictures of %g dpi",
                      double(dpi))
            << Type3TestPdf::pictureGlyphs(50, 30000, 100) << true << dpi << "(at a glyph)";
        QTest::addRow("a PDF's Type 3 glyph of forms nested 8 deep, pages as pictures of %g dpi", double(dpi))
            << Type3TestPdf::formGlyphs(8, 8) << true << dpi << "(at a glyph)";
    }
    // Forms that use forms are read again as often as their uses multiply:
    // foreseen before the page runs, whatever its resolution.
    QTest::newRow("a PDF's forms nested 8 deep, pages as pictures of 150 dpi")
        << pdfNestedForms(8, 8) << true << 150.0f << "its drawing would take more than";
    // Made a template (an OFD file of the designer's), read as the
    // conversion to PDF reads it (a minute and 2.5 GB before).
    QTest::newRow("a PDF's forms nested 8 deep, as a template")
        << pdfNestedForms(8, 8) << true << kTemplate << "its drawing would take more than";
    QTest::newRow("a PDF's Type 3 glyph of forms nested 8 deep, as a template")
        << Type3TestPdf::formGlyphs(8, 8) << true << kTemplate << "(at a glyph)";
}

// Every road of the conversion is bounded as drawing is: a page written as
// a picture weighs its calls at its resolution and ends at the drawing's
// clock, a vector page ends at the clock, and either way the page is named
// with the reason and holds what was drawn before the cut.  A long path
// costs a vector page nothing to write: it is written whole.
void TestZelConvertLimits::roadsAndShapes()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, pdf);
    QFETCH(float, dpi);
    QFETCH(QString, named);
    const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const bool made = dpi == kTemplate;
    const QString src = write(tag + (pdf ? ".pdf" : ".ofd"), source),
                  out = m_dir.filePath(tag + (made ? "-out.ofd" : "-out.pdf"));
    zel_result rc;
    {
        TimeLimit limit(named.isEmpty() ? kLiftedLimit : kShortLimit);
        rc = made ? zel_conver_to_ofd(src.toUtf8().constData(), out.toUtf8().constData())
                  : convert(src, out, pdf ? "pdf" : "ofd", dpi);
    }
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    const QList<QPair<int, QString>> pages = namedPages();
    if (named.isEmpty()) {
        QVERIFY2(pages.isEmpty(), qPrintable(pages.value(0).second));
    } else {
        QStringList said;
        for (const auto &page : pages)
            said << QString("page %1: %2").arg(page.first).arg(page.second);
        QVERIFY2(pages.size() == 1 && pages[0].first == 1 && pages[0].second.contains(named),
                 qPrintable(QString("expected page 1 named for \"%1\"; named: %2")
                                .arg(named, said.isEmpty() ? QString("none") : said.join("; "))));
    }
    // What was drawn before the heavy part is there.
    zel_document_s *doc = nullptr;
    const zel_result opened = zel_open_document(out.toUtf8().constData(), &doc, 0);
    QVERIFY2(opened == 0, qPrintable("what was written does not open: " + lastError(opened)));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    const QPoint red = pdf ? QPoint(25 * 96 / 72, 25 * 96 / 72) : QPoint(px(20), px(20));
    const QRgb drawn = image.isNull() ? 0 : image.pixel(red) | 0xff000000u;
    QVERIFY2(drawn == kRed, qPrintable(QString("the red square drawn before the heavy part is #%1 in what was written")
                                           .arg(drawn & 0xffffff, 6, 16, QChar('0'))));
}

// The composite unit of one 200,000-segment path used 50,000 times on a
// page becomes one form of that path and 50,000 uses of it: a small file,
// the same bytes every time, the whole page.  The row is about what is
// written, not how fast: its clock is lifted, since under the sanitizers a
// loaded machine took more than a third of the default clock for it.
void TestZelConvertLimits::compositeUnitUsedOftenWrittenOnce()
{
    const QString src = MirvexTest::fixturesDir() + "/hostile/composite-unit-used-50000-times.ofd";
    if (!QFile::exists(src))
        QSKIP("fixture not found (set MIRVEX_FIXTURES or MIRVEX_SAMPLES)");
    QByteArray written[2];
    for (int run = 0; run < 2; run++) {
        const QString out = m_dir.filePath(QString("units-%1.pdf").arg(run));
        zel_result rc = ZEL_OK;
        {
            TimeLimit limit(kLiftedLimit);
            rc = convert(src, out, "ofd", 0);
        }
        QVERIFY2(rc == 0, qPrintable(lastError(rc)));
        QVERIFY2(namedPages().isEmpty(), qPrintable(namedPages().value(0).second));
        written[run] = MirvexTest::readFile(out);
        const PdfForms pdf = readForms(out);
        QVERIFY(pdf.read);
        QCOMPARE(pdf.forms, 1);
        QCOMPARE(formUses(pdf.pageContent), 50000);
        QVERIFY(pdf.formContent.count(" l\n") >= 200000);
    }
    QVERIFY2(written[0].size() < 1024 * 1024, qPrintable(QString::number(written[0].size())));
    QVERIFY(written[0] == written[1]);
}

// Units used many times, placed, turned, scaled, nested, under another
// line setting and inside a translucent unit, are written as forms where
// a form says the same, and drawn as the reader draws the page.
void TestZelConvertLimits::compositeUnitsAsTheReaderDrawsThem()
{
    const QString unit =
        "<ofd:CompositeGraphicUnit ID=\"60\" Width=\"10\" Height=\"10\"><ofd:Content>" +
        square(0, 0, 6, "255 0 0", 61) +
        "<ofd:PathObject ID=\"62\" Boundary=\"0 0 10 10\" LineWidth=\"0.8\"><ofd:AbbreviatedData>M 1 9 L 9 1"
        "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit>"
        "<ofd:CompositeGraphicUnit ID=\"70\" Width=\"30\" Height=\"15\"><ofd:Content>"
        "<ofd:CompositeObject ID=\"71\" ResourceID=\"60\" Boundary=\"0 0 10 10\"/>"
        "<ofd:CompositeObject ID=\"72\" ResourceID=\"60\" Boundary=\"15 0 10 10\" CTM=\"1.5 0 0 1.5 0 0\"/>"
        "</ofd:Content></ofd:CompositeGraphicUnit>";
    auto use = [](int unit, double x, double y, const QString &more = QString()) {
        return QString("<ofd:CompositeObject ID=\"90\" ResourceID=\"%1\" Boundary=\"%2 %3 30 30\" %4/>")
            .arg(unit)
            .arg(x)
            .arg(y)
            .arg(more);
    };
    QString plain, green;
    for (int i = 0; i < 4; i++)
        plain += use(60, 5 + 12 * i, 5);
    plain += use(60, 5, 20, "CTM=\"0 1 -1 0 10 0\"") + use(60, 20, 20, "CTM=\"2 0 0 0.5 0 0\"");
    plain += use(70, 5, 45) + use(70, 40, 45) + use(60, 5, 65, "Alpha=\"128\"") + use(60, 20, 65, "Alpha=\"128\"");
    for (int i = 0; i < 3; i++)
        green += use(60, 50 + 12 * i, 80);
    const QString layers = "<ofd:Layer ID=\"2\" Type=\"Body\">" + plain +
                           "</ofd:Layer><ofd:Layer ID=\"3\" Type=\"Body\" DrawParam=\"80\">" + green + "</ofd:Layer>";
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 1));
    zip.add("Doc_0/DocumentRes.xml",
            resXml("<ofd:DrawParams><ofd:DrawParam ID=\"80\"><ofd:StrokeColor Value=\"0 160 0\"/></ofd:DrawParam>"
                   "</ofd:DrawParams><ofd:CompositeGraphicUnits>" + unit + "</ofd:CompositeGraphicUnits>"));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(layers));
    const QString src = write("units.ofd", zip.bytes()), out = m_dir.filePath("units-out.pdf");
    const zel_result rc = convert(src, out, "ofd", 0);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QVERIFY(namedPages().isEmpty());

    // Unit 60 as the body layer draws it, as the green layer does, and as
    // unit 70 does inside it; unit 70 itself.  The translucent uses are
    // drawn in place (a form cannot carry the group's opacity to each
    // thing in it).
    const PdfForms pdf = readForms(out);
    QVERIFY(pdf.read);
    QCOMPARE(pdf.forms, 4);
    QCOMPARE(formUses(pdf.pageContent), 6 + 2 + 3);
    QCOMPARE(formUses(pdf.formContent), 2);

    zel_document_s *ofd = nullptr, *written = nullptr;
    QCOMPARE(zel_open_document(src.toUtf8().constData(), &ofd, 0), zel_result(0));
    QCOMPARE(zel_open_document(out.toUtf8().constData(), &written, 0), zel_result(0));
    zel_set_show_params(ofd, 1.0f, 0.0f);
    zel_set_show_params(written, 1.0f, 0.0f);
    for (const float zoom : {1.0f, 3.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        const QImage want = zeltestRenderPage(ofd, 1, zoom, 0.0f), got = zeltestRenderPage(written, 1, zoom, 0.0f);
        const double share = differingShare(want, got);
        if (share > 0.002) {
            want.save(m_dir.filePath("units-want.png"));
            got.save(m_dir.filePath("units-got.png"));
        }
        QVERIFY2(share <= 0.002, qPrintable(QString("zoom %1: %2% of the pixels differ").arg(zoom).arg(share * 100)));
        if (zoom == 1.0f) {
            QCOMPARE(pixelAtMm(got, 52, 80 + 9.5), pixelAtMm(want, 52, 80 + 9.5));
            QCOMPARE(qGreen(pixelAtMm(got, 50 + 5, 80 + 5)), 160); // the green layer's stroke
        }
    }
    zel_close_document(ofd);
    zel_close_document(written);
}

void TestZelConvertLimits::largePicturesWritten_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("compare"); // with the reader's own drawing
    QTest::newRow("two transparent RGBA PNGs of 8192 x 8191") << QByteArray() << false;
    // Quarters of colours and opacities, and a band of every opacity:
    // what Qt's encoder makes of it takes every PNG filter.
    QImage rgba(4096, 4096, QImage::Format_ARGB32);
    for (int y = 0; y < rgba.height(); y++) {
        QRgb *line = reinterpret_cast<QRgb *>(rgba.scanLine(y));
        for (int x = 0; x < rgba.width(); x++) {
            const QRgb quarter[4] = {qRgba(255, 0, 0, 255), qRgba(0, 160, 0, 128), qRgba(0, 0, 255, 0),
                                     qRgba(x * 255 / 4096, 0, 255 - y * 255 / 4096, 255)};
            line[x] = y % 512 < 64 ? qRgba(0, 0, 0, x * 255 / 4096) : quarter[(y >= 2048) * 2 + (x >= 2048)];
        }
    }
    QTest::newRow("an RGBA PNG of 4096 x 4096") << pngOf(rgba) << true;
    QImage grey(4096, 4096, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); y++)
        for (int x = 0; x < grey.width(); x++)
            grey.scanLine(y)[x] = uchar((x / 64 + y / 64) % 2 ? x * 255 / 4096 : 255 - y * 255 / 4096);
    QTest::newRow("a grey PNG of 4096 x 4096") << pngOf(grey) << true;
    QTest::newRow("an RGB PNG of 4096 x 4096") << pngOf(rgba.convertToFormat(QImage::Format_RGB32)) << true;
    QTest::newRow("an RGBA PNG of 1024 x 1024") << pngOf(rgba.scaled(1024, 1024)) << true;
}

// Pictures the reader draws are written, with their transparency, the
// large PNGs without being decoded whole (two RGBA PNGs of 8192 x 8191
// held 520-775 MiB for 2-8 s, see bench/draw-bound -C): the PDF shows
// what the reader shows.
void TestZelConvertLimits::largePicturesWritten()
{
    QFETCH(QByteArray, png);
    QFETCH(bool, compare);
    const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const QByteArray source = png.isEmpty() ? pagePictures({rgbaPng(8192, 8191, 0), rgbaPng(8192, 8191, 0)})
                                            : pagePictures({png});
    const QString src = write(tag + ".ofd", source), out = m_dir.filePath(tag + ".pdf");
    zel_result rc;
    {
        // Whole however slow the build: what is checked is what is written.
        TimeLimit limit(600000);
        rc = convert(src, out, "ofd", 0);
    }
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QVERIFY2(namedPages().isEmpty(), qPrintable(namedPages().value(0).second));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(out.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage got = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    if (!compare) {
        // The red square shows through the transparent pictures.
        QCOMPARE(pixelAtMm(got, 20, 20), kRed);
        QCOMPARE(pixelAtMm(got, 70, 70), qRgb(255, 255, 255));
        return;
    }
    zel_document_s *ofd = nullptr;
    QCOMPARE(zel_open_document(src.toUtf8().constData(), &ofd, 0), zel_result(0));
    zel_set_show_params(ofd, 1.0f, 0.0f);
    const QImage want = zeltestRenderPage(ofd, 1, 1.0f, 0.0f);
    zel_close_document(ofd);
    // A PDF picture and its soft mask are thinned apart, where the reader
    // thins the picture with its opacity: they differ where an opaque row
    // meets a transparent one (about 0.8 % of this page's pixels, MuPDF's
    // own writing of the small one alike).
    const double share = differingShare(want, got, 24);
    if (share > 0.015) {
        want.save(m_dir.filePath(tag + "-want.png"));
        got.save(m_dir.filePath(tag + "-got.png"));
    }
    QVERIFY2(share <= 0.015, qPrintable(QString("%1% of the pixels differ").arg(share * 100)));
    for (const QPointF &at : {QPointF(30, 20), QPointF(70, 20), QPointF(30, 80), QPointF(80, 80), QPointF(50, 50)}) {
        const QRgb p = pixelAtMm(want, at.x(), at.y()), q = pixelAtMm(got, at.x(), at.y());
        QVERIFY2(qAbs(qRed(p) - qRed(q)) <= 8 && qAbs(qGreen(p) - qGreen(q)) <= 8 && qAbs(qBlue(p) - qBlue(q)) <= 8,
                 qPrintable(QString("at %1, %2 mm: %3 against %4").arg(at.x()).arg(at.y()).arg(q, 0, 16).arg(p, 0, 16)));
    }
}

QTEST_GUILESS_MAIN(TestZelConvertLimits)
#include "tst_zelconvertlimits.moc"
