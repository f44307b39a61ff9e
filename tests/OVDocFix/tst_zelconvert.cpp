// Conversions through the engine: OFD to PDF (zel_document_convert) and
// PDF, OFD or pictures to OFD (zel_conver_to_ofd), compared with what the
// source shows and says; the template mark and zel_is_designer_doc; a
// conversion on a worker thread while another document renders.
#include "converttest.h"
#include "ofdtexttest.h"
#include "partlydrawnofd.h"

#include <QHash>
#include <QSet>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

using OfdTest::Zip;
using ConvertTest::differingShare;
using ConvertTest::lastError;

namespace {

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 160, 0), kWhite(255, 255, 255);

zel_document_s *openDoc(const QString &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

zel_result toPdf(const QString &src, const QString &dst, const char *pages = "*", int trim = 0,
                 float dpi = 0)
{
    return zel_document_convert(src.toUtf8().constData(), dst.toUtf8().constData(), "ofd", "pdf",
                                (unsigned char)trim, pages, dpi);
}

zel_result toOfd(const QString &src, const QString &dst)
{
    return zel_conver_to_ofd(src.toUtf8().constData(), dst.toUtf8().constData());
}

// The page's text without white space: the two kinds place blanks
// differently (OFD has no space glyphs, PDF extraction adds them).
QString pageText(zel_document_s *doc, int page)
{
    QString text = OfdTextTest::textOf(OfdTextTest::pageGlyphs(doc, page));
    text.remove(QRegularExpression("\\s"));
    return text;
}

// The same, of the glyphs on the page only: text beyond the page's edges
// shows nowhere, and MuPDF's text extraction of a PDF leaves it out.
QString visibleText(zel_document_s *doc, int page)
{
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, page, 0, box);
    const QRectF area(0, 0, box[2] - box[0], box[3] - box[1]);
    QVector<OfdTextTest::Glyph> glyphs = OfdTextTest::pageGlyphs(doc, page);
    glyphs.erase(std::remove_if(glyphs.begin(), glyphs.end(),
                     [&](const OfdTextTest::Glyph &g) { return !area.contains(g.box.center()); }),
        glyphs.end());
    QString text = OfdTextTest::textOf(glyphs);
    text.remove(QRegularExpression("\\s"));
    return text;
}

// The characters of a text, sorted: pages whose reading order differs
// still give the same characters.
QString sortedChars(const QString &text)
{
    QVector<uint> chars = text.toUcs4();
    std::sort(chars.begin(), chars.end());
    return QString::fromUcs4(chars.constData(), chars.size());
}

// Whether every character of `part` is among those of `whole`, as often.
bool containsChars(const QString &whole, const QString &part)
{
    QHash<uint, int> count;
    for (uint c : whole.toUcs4())
        count[c]++;
    for (uint c : part.toUcs4())
        if (--count[c] < 0)
            return false;
    return true;
}

bool near(QRgb p, QColor c, int step = 40)
{
    return qAbs(qRed(p) - c.red()) <= step && qAbs(qGreen(p) - c.green()) <= step &&
           qAbs(qBlue(p) - c.blue()) <= step;
}

// The fonts of a PDF that are not embedded, as pdffonts lists them; null
// when pdffonts is absent.
bool unembeddedFonts(const QString &pdf, QStringList *fonts)
{
    const QString tool = QStandardPaths::findExecutable("pdffonts");
    if (tool.isEmpty())
        return false;
    QProcess p;
    p.start(tool, {pdf});
    if (!p.waitForFinished(300000))
        return false;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (lines.size() < 2)
        return false;
    const int column = lines.at(0).indexOf(" emb ") + 1;
    for (int i = 2; i < lines.size(); i++)
        if (lines.at(i).mid(column, 3).trimmed() == "no")
            fonts->append(lines.at(i).simplified());
    return true;
}

// qpdf's verdict on a PDF's structure and the decoding of every stream:
// empty when sound; false when qpdf is not installed.
bool qpdfFindings(const QString &pdf, QString *findings)
{
    const QString tool = QStandardPaths::findExecutable("qpdf");
    if (tool.isEmpty())
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {"--check", pdf});
    if (!p.waitForFinished(300000)) {
        *findings = "qpdf did not finish";
        return true;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        *findings = QString::fromUtf8(p.readAll());
    return true;
}

// The bytes of every entry whose name matches, in the package order.
QList<QByteArray> packageEntries(const QString &path, const QRegularExpression &name)
{
    QList<QByteArray> out;
    for (const OfdTest::StoredEntry &e : OfdTest::storedEntries(MirvexTest::readFile(path)))
        if (name.match(QString::fromUtf8(e.name)).hasMatch())
            out << OfdTest::entryBytes(e);
    return out;
}

// JPEG bytes without their APP14 (Adobe) segment.
QByteArray withoutAdobeMarker(const QByteArray &jpeg)
{
    QByteArray out = jpeg.left(2);
    int at = 2;
    while (at + 4 <= jpeg.size()) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xda) {
            out += jpeg.mid(at);
            break;
        }
        const int len = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (marker != 0xee)
            out += jpeg.mid(at, 2 + len);
        at += 2 + len;
    }
    return out;
}

// The dictionaries of the PDF's image objects, as written (uncompressed).
QStringList imageDictionaries(const QString &pdf)
{
    const QString text = QString::fromLatin1(MirvexTest::readFile(pdf));
    QStringList out;
    QRegularExpressionMatchIterator it = QRegularExpression("<<[^>]*/Subtype\\s*/Image[^>]*>>").globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(0);
    return out;
}

const char *kLatinFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// A page with an axial shading (red to blue across the top half), a red
// picture shown through an image mask (left half only) and a line of text
// in an embedded font (or the named Arial when fontFile is empty).
QByteArray shadedPage(const QByteArray &fontFile = QByteArray())
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(kRed);
    QImage mask(4, 4, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 4; y++)
        for (int x = 2; x < 4; x++)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    QString fonts = "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Arial\"/>";
    if (!fontFile.isEmpty())
        fonts = "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Liberation Sans\"><ofd:FontFile>sans.ttf"
                "</ofd:FontFile></ofd:Font>";
    const QString resources =
        fonts + "</ofd:Fonts><ofd:MultiMedias><ofd:MultiMedia ID=\"70\" Type=\"Image\" Format=\"PNG\">"
                "<ofd:MediaFile>picture.png</ofd:MediaFile></ofd:MultiMedia><ofd:MultiMedia ID=\"71\" "
                "Type=\"Image\"><ofd:MediaFile>mask.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>";
    const QString units =
        "<ofd:PathObject ID=\"3\" Boundary=\"0 0 100 40\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor>"
        "<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\"><ofd:Segment Position=\"0\"><ofd:Color "
        "Value=\"255 0 0\"/></ofd:Segment><ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/>"
        "</ofd:Segment></ofd:AxialShd></ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 40 "
        "L 0 40 C</ofd:AbbreviatedData></ofd:PathObject>"
        "<ofd:ImageObject ID=\"4\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"70\" "
        "ImageMask=\"71\"/>"
        "<ofd:TextObject ID=\"5\" Boundary=\"0 75 100 20\" Font=\"2\" Size=\"8\"><ofd:TextCode X=\"5\" "
        "Y=\"10\">Convert me</ofd:TextCode></ofd:TextObject>";
    Zip zip = OfdTest::onePage(units, resources);
    zip.add("Doc_0/Res/picture.png", OfdTest::pngOf(picture));
    zip.add("Doc_0/Res/mask.png", OfdTest::pngOf(mask));
    if (!fontFile.isEmpty())
        zip.add("Doc_0/Res/sans.ttf", fontFile);
    return zip.bytes();
}

// A picture of another tool: page n of the PDF at 96 dpi through pdftoppm
// or mutool; null when the tool is not installed.
QImage toolPicture(const QString &tool, const QString &pdf, int n, const QString &prefix)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QImage();
    QProcess p;
    if (tool == "mutool")
        p.start(program, {"draw", "-q", "-r", "96", "-o", prefix + ".png", pdf, QString::number(n)});
    else
        p.start(program, {"-r", "96", "-f", QString::number(n), "-l", QString::number(n), "-singlefile", "-png",
                          pdf, prefix});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return QImage(1, 1, QImage::Format_RGB32); // differs from every page
    return QImage(prefix + ".png");
}

// The pictures of a PDF as pdfimages lists them: each use with its page
// and its object number; false when pdfimages is not installed.
bool imageUses(const QString &pdf, QList<QPair<int, int>> *uses)
{
    const QString tool = QStandardPaths::findExecutable("pdfimages");
    if (tool.isEmpty())
        return false;
    QProcess p;
    p.start(tool, {"-list", pdf});
    if (!p.waitForFinished(300000))
        return false;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (int i = 2; i < lines.size(); i++) {
        const QStringList f = lines.at(i).simplified().split(' ');
        if (f.size() >= 12 && f.at(2) == "image")
            uses->append({f.at(0).toInt(), f.at(10).toInt()});
    }
    return true;
}

// A TrueType font file without its name table, as some OFD producers
// embed their subsets.
QByteArray withoutNameTable(const QByteArray &font)
{
    auto u16 = [&](int at) { return (uchar(font[at]) << 8) | uchar(font[at + 1]); };
    auto u32 = [&](int at) { return quint32(u16(at)) << 16 | quint32(u16(at + 2)); };
    auto put32 = [](QByteArray *b, int at, quint32 v) {
        for (int i = 0; i < 4; i++)
            (*b)[at + i] = char(v >> (24 - 8 * i));
    };
    QList<int> kept;
    for (int t = 0; t < u16(4); t++)
        if (font.mid(12 + 16 * t, 4) != "name")
            kept << 12 + 16 * t;
    QByteArray out = font.left(12);
    out[4] = char(kept.size() >> 8);
    out[5] = char(kept.size() & 0xff);
    for (int record : kept)
        out += font.mid(record, 16);
    for (int i = 0; i < kept.size(); i++) {
        put32(&out, 12 + 16 * i + 8, quint32(out.size()));
        out += font.mid(int(u32(kept[i] + 8)), int(u32(kept[i] + 12)));
        while (out.size() % 4)
            out += '\0';
    }
    return out;
}

QColor pageColour(int n)
{
    return QColor::fromHsv((n * 67) % 360, 230, 200);
}

// Raw deflate data of `data` in stored (uncompressed) blocks: two fonts of
// one size stored this way have one stored size too.
QByteArray storedBlocks(const QByteArray &data)
{
    QByteArray out;
    for (int at = 0; at < data.size(); at += 65535) {
        const int n = qMin(65535, data.size() - at);
        out += char(at + n >= data.size() ? 1 : 0);
        out += char(n & 0xff);
        out += char(n >> 8);
        out += char(~n & 0xff);
        out += char((~n >> 8) & 0xff);
        out += data.mid(at, n);
    }
    return out;
}

} // namespace

class TestZelConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void ofdSamplesToPdf_data();
    void ofdSamplesToPdf();
    void shadingImageMaskAndText();
    void shadingsDrawnByPoppler();
    void shadingAfterTranslucentFillStaysOpaque();
    void pictureDrawnManyTimesIsWrittenOnce();
    void jpegKeepsItsColours_data();
    void jpegKeepsItsColours();
    void sealPicturesWrittenOncePerSeal();
    void namelessFontTakesItsDeclaredName_data();
    void namelessFontTakesItsDeclaredName();
    void keptFontCutsServeTheirOwnGlyphs();
    void cjkCutHoldsOnlyItsGlyphs();
    void pageListsAndResolution_data();
    void pageListsAndResolution();
    void trimSubsetsOwnFonts();
    void embeddedFontKeepsPackageBytes();
    void unsoundFontEntryIsNotCopied_data();
    void unsoundFontEntryIsNotCopied();
    void fontStoredTwiceIsWrittenOnce_data();
    void fontStoredTwiceIsWrittenOnce();
    void refusalsLeaveTheTarget_data();
    void refusalsLeaveTheTarget();
    void progressAndStop_data();
    void progressAndStop();
    void stopReachesThePageBeingDrawn_data();
    void stopReachesThePageBeingDrawn();
    void partlyWrittenPagesAreNamed_data();
    void partlyWrittenPagesAreNamed();
    void pagesConvertInBoundedMemory_data();
    void pagesConvertInBoundedMemory();
    void pdfSamplesToOfd_data();
    void pdfSamplesToOfd();
    void pdfPagesCutOutDespiteDanglingReferences();
    void picturesToOfd_data();
    void picturesToOfd();
    void templateMark();
    void templateSurvivesSave();
    void convertWhileAnotherRenders();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
    bool m_samples = false;
};

void TestZelConvert::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_samples = QDir(MirvexTest::samplesDir()).exists();
    zel_library_init(1, 0);
}

QString TestZelConvert::write(const QString &name, const QByteArray &bytes)
{
    const QString file = path(name);
    return MirvexTest::writeFile(file, bytes) ? file : QString();
}

void TestZelConvert::ofdSamplesToPdf_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(MirvexTest::samplesDir());
    for (const QString &name : dir.entryList({"*.ofd"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
    if (!dir.exists())
        QTest::newRow("none") << QString();
}

// Every sample becomes a PDF with its pages, looking as our own rendering
// of the OFD does, with the same text, every font embedded.
void TestZelConvert::ofdSamplesToPdf()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    const QString pdf = path(QFileInfo(file).completeBaseName() + ".pdf");
    const zel_result rc = toPdf(file, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *ofd = openDoc(file);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(ofd && out);
    QCOMPARE(zel_document_get_format(out), int(ZEL_FORMAT_PDF));
    QCOMPARE(zel_count_pages(out), zel_count_pages(ofd));
    for (int n = 1; n <= zel_count_pages(ofd); n++) {
        const QImage want = zeltestRenderPage(ofd, n, 1, 0);
        const QImage got = zeltestRenderPage(out, n, 1, 0);
        const double share = differingShare(want, got);
        if (share > 0.01) {
            want.save(path(QString("want-%1.png").arg(n)));
            got.save(path(QString("got-%1.png").arg(n)));
        }
        QVERIFY2(share <= 0.01, qPrintable(QString("page %1: %2% of the pixels differ").arg(n).arg(share * 100)));
        // The PDF holds the annotations and seals as page content, and so
        // their text as well.
        const QString want_text = visibleText(ofd, n), got_text = pageText(out, n);
        QVERIFY2(containsChars(got_text, want_text),
            qPrintable(QString("page %1:\n%2\n%3").arg(n).arg(sortedChars(want_text), sortedChars(got_text))));
    }
    zel_close_document(ofd);
    zel_close_document(out);
    // Streams are deflated by the engine itself before MuPDF writes them.
    QString findings;
    if (qpdfFindings(pdf, &findings))
        QVERIFY2(findings.isEmpty(), qPrintable(findings));
    QStringList missing;
    if (!unembeddedFonts(pdf, &missing))
        QSKIP("pdffonts is not installed: fonts not checked");
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join("; ")));
}

// What MuPDF's PDF writer drops comes through: the shading as a PDF
// shading, the masked picture as a picture of just that object; the text
// beside them stays text.
void TestZelConvert::shadingImageMaskAndText()
{
    const QString src = write("shaded.ofd", shadedPage());
    const QString pdf = path("shaded.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *doc = openDoc(pdf);
    QVERIFY(doc);
    const QImage page = zeltestRenderPage(doc, 1, 1, 0);
    auto at = [&](double xmm, double ymm) { return page.pixel(OfdTest::px(xmm), OfdTest::px(ymm)); };
    QVERIFY(near(at(2, 20), kRed, 30));
    QVERIFY(near(at(98, 20), kBlue, 30));
    QVERIFY(near(at(50, 20), QColor(128, 0, 128), 40)); // half way
    QVERIFY(near(at(55, 60), kRed));                   // the picture where the mask lets it through
    QVERIFY(near(at(65, 60), kWhite, 10));             // and nothing where it does not
    QCOMPARE(pageText(doc, 1), QString("Convertme"));
    zel_close_document(doc);
}

// The shadings sample becomes PDF shadings (no pictures) that poppler's
// pdftoppm draws as our reader draws the OFD pages.
void TestZelConvert::shadingsDrawnByPoppler()
{
    const QString file = MirvexTest::samplesDir() + "/zc310__helloworld-shadings.ofd";
    if (!QFile::exists(file))
        QSKIP("sample not found (set MIRVEX_SAMPLES)");
    const QString tool = QStandardPaths::findExecutable("pdftoppm");
    if (tool.isEmpty())
        QSKIP("pdftoppm is not installed");
    const QString pdf = path("shadings.pdf");
    const zel_result rc = toPdf(file, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    const QByteArray bytes = MirvexTest::readFile(pdf);
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    QVERIFY(text.contains(QRegularExpression("/ShadingType\\s*2")));
    QVERIFY(text.contains(QRegularExpression("/ShadingType\\s*3")));
    QVERIFY(!text.contains(QRegularExpression("/Subtype\\s*/Image")));
    zel_document_s *ofd = openDoc(file);
    QVERIFY(ofd);
    for (int n = 1; n <= zel_count_pages(ofd); n++) {
        const QString prefix = path(QString("poppler-%1").arg(n));
        QProcess p;
        p.start(tool, {"-r", "96", "-f", QString::number(n), "-l", QString::number(n), "-singlefile", "-png",
                       pdf, prefix});
        QVERIFY(p.waitForFinished(300000));
        QCOMPARE(p.exitCode(), 0);
        const QImage want = zeltestRenderPage(ofd, n, 1, 0);
        const QImage got(prefix + ".png");
        const double share = differingShare(want, got);
        if (share > 0.02)
            want.save(path(QString("want-shading-%1.png").arg(n)));
        QVERIFY2(share <= 0.02, qPrintable(QString("page %1: %2% of the pixels differ").arg(n).arg(share * 100)));
    }
    zel_close_document(ofd);
}

// A shading drawn right after a translucent fill is as opaque in the PDF
// as on our page: MuPDF and poppler draw the converted page as we draw the
// OFD one.
void TestZelConvert::shadingAfterTranslucentFillStaysOpaque()
{
    const QString units =
        "<ofd:PathObject ID=\"3\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\" Alpha=\"100\">"
        "<ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C"
        "</ofd:AbbreviatedData></ofd:PathObject>"
        "<ofd:PathObject ID=\"4\" Boundary=\"50 10 40 60\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor>"
        "<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"40 0\"><ofd:Segment Position=\"0\"><ofd:Color "
        "Value=\"0 160 0\"/></ofd:Segment><ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/>"
        "</ofd:Segment></ofd:AxialShd></ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 60 L 0 60 C"
        "</ofd:AbbreviatedData></ofd:PathObject>";
    const QString src = write("after-translucent.ofd", OfdTest::onePage(units).bytes());
    const QString pdf = path("after-translucent.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *ofd = openDoc(src);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(ofd && out);
    const QImage want = zeltestRenderPage(ofd, 1, 1, 0);
    QVERIFY(near(want.pixel(OfdTest::px(52), OfdTest::px(40)), kGreen, 30));
    QVERIFY(near(want.pixel(OfdTest::px(25), OfdTest::px(25)), QColor(255, 155, 155), 30));
    QList<QPair<QString, QImage>> pictures = {{"engine", zeltestRenderPage(out, 1, 1, 0)}};
    for (const QString tool : {"mutool", "pdftoppm"}) {
        const QImage got = toolPicture(tool, pdf, 1, path("after-translucent-" + tool));
        if (!got.isNull())
            pictures.append({tool, got});
    }
    zel_close_document(ofd);
    zel_close_document(out);
    for (const auto &p : pictures) {
        QVERIFY2(near(p.second.pixel(OfdTest::px(52), OfdTest::px(40)), kGreen, 30), qPrintable(p.first));
        const double share = differingShare(want, p.second);
        QVERIFY2(share <= 0.01, qPrintable(QString("%1: %2% of the pixels differ").arg(p.first).arg(share * 100)));
    }
}

// Each distinct picture is one image object of the PDF, however often and
// on however many pages it is drawn, and whether the document holds it
// once or twice; every use still shows it in its place.
void TestZelConvert::pictureDrawnManyTimesIsWrittenOnce()
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(kRed);
    for (int y = 4; y < 8; y++)
        for (int x = 0; x < 8; x++)
            picture.setPixel(x, y, kBlue.rgb()); // red above blue: a picture turned over shows
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(kGreen);
    const QString resources =
        "<ofd:MultiMedias><ofd:MultiMedia ID=\"70\" Type=\"Image\"><ofd:MediaFile>a.png</ofd:MediaFile>"
        "</ofd:MultiMedia><ofd:MultiMedia ID=\"71\" Type=\"Image\"><ofd:MediaFile>copy-of-a.png</ofd:MediaFile>"
        "</ofd:MultiMedia><ofd:MultiMedia ID=\"72\" Type=\"Image\"><ofd:MediaFile>b.png</ofd:MediaFile>"
        "</ofd:MultiMedia></ofd:MultiMedias>";
    auto image = [](int id, double x, double y, int res, const QString &extra = QString()) {
        return QString("<ofd:ImageObject ID=\"%1\" Boundary=\"%2 %3 20 20\" CTM=\"20 0 0 20 0 0\" "
                       "ResourceID=\"%4\" %5/>")
            .arg(id)
            .arg(x)
            .arg(y)
            .arg(res)
            .arg(extra);
    };
    const QString first = image(3, 5, 5, 70) + image(4, 40, 5, 70) + image(5, 75, 5, 70) + image(6, 5, 40, 72);
    const QString second = image(7, 5, 5, 70) + image(8, 40, 5, 71) + image(9, 75, 5, 70, "Alpha=\"128\"");
    Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    zip.add("Doc_0/Document.xml", OfdTest::documentXml("0 0 100 100", 2));
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(resources));
    for (int n = 0; n < 2; n++)
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(n),
                OfdTest::pageXml(QString("<ofd:Layer ID=\"2\">%1</ofd:Layer>").arg(n ? second : first)));
    zip.add("Doc_0/Res/a.png", OfdTest::pngOf(picture));
    zip.add("Doc_0/Res/copy-of-a.png", OfdTest::pngOf(picture));
    zip.add("Doc_0/Res/b.png", OfdTest::pngOf(other));
    const QString src = write("pictures.ofd", zip.bytes());
    const QString pdf = path("pictures.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));

    const QByteArray bytes = MirvexTest::readFile(pdf);
    QCOMPARE(QString::fromLatin1(bytes.constData(), bytes.size()).count(QRegularExpression("/Subtype\\s*/Image")),
             2);
    zel_document_s *ofd = openDoc(src);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(ofd && out);
    for (int n = 1; n <= 2; n++) {
        const QImage want = zeltestRenderPage(ofd, n, 1, 0), got = zeltestRenderPage(out, n, 1, 0);
        QVERIFY(near(got.pixel(OfdTest::px(15), OfdTest::px(8)), kRed));
        QVERIFY(near(got.pixel(OfdTest::px(15), OfdTest::px(22)), kBlue));
        const double share = differingShare(want, got);
        QVERIFY2(share <= 0.01, qPrintable(QString("page %1: %2% of the pixels differ").arg(n).arg(share * 100)));
    }
    zel_close_document(ofd);
    zel_close_document(out);
    QList<QPair<int, int>> uses;
    if (!imageUses(pdf, &uses))
        QSKIP("pdfimages is not installed: the uses were not listed");
    QCOMPARE(uses.size(), 7);
    QSet<int> objects;
    for (const auto &u : uses)
        objects.insert(u.second);
    QCOMPARE(objects.size(), 2);
}

void TestZelConvert::jpegKeepsItsColours_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("inverted"); // the PDF must say the samples are inverted
    QTest::addColumn<bool>("colours");  // left half red, right half blue in the PDF

    const QString fixture = MirvexTest::fixturesDir() + "/pictures/cmyk-jpeg-inverted-adobe.ofd";
    const QList<QByteArray> found = packageEntries(fixture, QRegularExpression("\\.jpg$"));
    const QByteArray cmyk = found.value(0);
    // Inverted CMYK samples under Adobe's marker, as image editors write them.
    QTest::newRow("CMYK with Adobe marker") << cmyk << true << true;
    // The same samples without the marker are read as they stand: the PDF
    // stays as it was (what they show is the file's own affair).
    QTest::newRow("CMYK without Adobe marker") << (cmyk.isEmpty() ? cmyk : withoutAdobeMarker(cmyk)) << false
                                               << false;
    QImage picture(240, 120, QImage::Format_RGB32);
    picture.fill(kRed);
    for (int y = 0; y < 120; y++)
        for (int x = 120; x < 240; x++)
            picture.setPixel(x, y, kBlue.rgb());
    QTest::newRow("RGB") << OfdTest::imageBytes(picture, "JPEG", 95) << false << true;
    QTest::newRow("grey") << OfdTest::imageBytes(picture.convertToFormat(QImage::Format_Grayscale8), "JPEG", 95)
                          << false << false;
}

// A JPEG goes into the PDF as it is, and every PDF reader shows what the
// screen shows: a CMYK JPEG with Adobe's marker (inverted samples) carries
// a Decode array that turns them over; other JPEGs are written as before.
void TestZelConvert::jpegKeepsItsColours()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, inverted);
    QFETCH(bool, colours);
    if (jpeg.isEmpty())
        QSKIP("fixture pictures/cmyk-jpeg-inverted-adobe.ofd not found (set MIRVEX_FIXTURES)");
    Zip zip = OfdTest::onePage("<ofd:ImageObject ID=\"4\" ResourceID=\"3\" Boundary=\"0 0 100 50\" "
                               "CTM=\"100 0 0 50 0 0\"/>",
                               "<ofd:MultiMedias><ofd:MultiMedia ID=\"3\" Type=\"Image\" Format=\"JPEG\">"
                               "<ofd:MediaFile>picture.jpg</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    zip.add("Doc_0/Res/picture.jpg", jpeg);
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
    const QString src = write(tag + ".ofd", zip.bytes());
    const QString pdf = path(tag + ".pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    const QStringList images = imageDictionaries(pdf);
    QCOMPARE(images.size(), 1);
    QVERIFY2(images[0].contains("/DCTDecode"), qPrintable(images[0]));
    QCOMPARE(images[0].contains(QRegularExpression("/Decode\\s*\\[\\s*1 0 1 0 1 0 1 0\\s*\\]")), inverted);
    QCOMPARE(images[0].contains("/Decode"), inverted);
    if (!colours)
        return;
    const QPoint left(OfdTest::px(25), OfdTest::px(25)), right(OfdTest::px(75), OfdTest::px(25));
    zel_document_s *ofd = openDoc(src);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(ofd && out);
    const QImage screen = zeltestRenderPage(ofd, 1, 1, 0), written = zeltestRenderPage(out, 1, 1, 0);
    zel_close_document(ofd);
    zel_close_document(out);
    QVERIFY2(near(screen.pixel(left), kRed) && near(screen.pixel(right), kBlue), "the screen");
    QVERIFY2(near(written.pixel(left), kRed) && near(written.pixel(right), kBlue),
             qPrintable(QString("the PDF drawn by the engine: %1 / %2")
                            .arg(QColor(written.pixel(left)).name(), QColor(written.pixel(right)).name())));
    for (const QString tool : {"pdftoppm", "mutool"}) {
        const QImage theirs = toolPicture(tool, pdf, 1, path(tag + "-" + tool));
        if (theirs.isNull())
            continue; // not installed
        QVERIFY2(near(theirs.pixel(left), kRed, 60) && near(theirs.pixel(right), kBlue, 120),
                 qPrintable(QString("%1: %2 / %3").arg(tool, QColor(theirs.pixel(left)).name(),
                                                         QColor(theirs.pixel(right)).name())));
    }
}

// A signature stamped five times writes its seal picture once.
void TestZelConvert::sealPicturesWrittenOncePerSeal()
{
    const QString file = MirvexTest::samplesDir() + "/ofdrw__h.ofd";
    if (!QFile::exists(file))
        QSKIP("sample not found (set MIRVEX_SAMPLES)");
    const QString pdf = path("h.pdf");
    const zel_result rc = toPdf(file, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QList<QPair<int, int>> uses;
    if (!imageUses(pdf, &uses))
        QSKIP("pdfimages is not installed");
    QSet<int> objects;
    for (const auto &u : uses)
        objects.insert(u.second);
    QVERIFY2(uses.size() >= 5, qPrintable(QString::number(uses.size())));
    QCOMPARE(objects.size(), 1);
}

void TestZelConvert::namelessFontTakesItsDeclaredName_data()
{
    QTest::addColumn<int>("trim");
    QTest::newRow("font written whole") << 0;
    QTest::newRow("font cut to its glyphs") << 1;
}

// A font file without a name table is written under the name its
// resource declares (with a subset's tag when cut), never "(null)".
void TestZelConvert::namelessFontTakesItsDeclaredName()
{
    QFETCH(int, trim);
    const QByteArray font = MirvexTest::readFile(kLatinFont);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    Zip zip = OfdTest::onePage(
        "<ofd:TextObject ID=\"5\" Boundary=\"0 20 100 20\" Font=\"2\" Size=\"8\"><ofd:TextCode X=\"5\" "
        "Y=\"10\">Convert me</ofd:TextCode></ofd:TextObject>",
        "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"DeclaredSans\" FamilyName=\"Declared\"><ofd:FontFile>"
        "bare.ttf</ofd:FontFile></ofd:Font></ofd:Fonts>");
    zip.add("Doc_0/Res/bare.ttf", withoutNameTable(font));
    const QString src = write("nameless.ofd", zip.bytes());
    const QString pdf = path(QString("nameless-%1.pdf").arg(trim));
    const zel_result rc = toPdf(src, pdf, "*", trim);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    const QByteArray bytes = MirvexTest::readFile(pdf);
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    QStringList names;
    QRegularExpressionMatchIterator it = QRegularExpression("/BaseFont\\s*/([^\\s/<>\\[\\]()]+)").globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QVERIFY2(QRegularExpression(trim ? "^[A-Z]{6}\\+DeclaredSans$" : "^([A-Z]{6}\\+)?DeclaredSans$")
                     .match(name)
                     .hasMatch(),
                 qPrintable(names.join(' ')));
    zel_document_s *out = openDoc(pdf);
    QVERIFY(out);
    QCOMPARE(pageText(out, 1), QString("Convertme"));
    zel_close_document(out);
}

// Cuts of installed fonts are kept for the process by face and glyph set:
// documents that use different glyphs of the same substitute each get
// theirs, converted in turn and again.
void TestZelConvert::keptFontCutsServeTheirOwnGlyphs()
{
    const QString texts[] = {"Convert me", "Quartz jumps", "Convert me"};
    for (int i = 0; i < 3; i++) {
        const QString units = QString("<ofd:TextObject ID=\"5\" Boundary=\"0 10 100 30\" Font=\"2\" Size=\"12\">"
                                      "<ofd:TextCode X=\"2\" Y=\"15\">%1</ofd:TextCode></ofd:TextObject>")
                                  .arg(texts[i]);
        const QString src = write(QString("cut%1.ofd").arg(i),
                                  OfdTest::onePage(units, "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Arial\"/></ofd:Fonts>")
                                      .bytes());
        const QString pdf = path(QString("cut%1.pdf").arg(i));
        const zel_result rc = toPdf(src, pdf);
        QVERIFY2(rc == 0, qPrintable(lastError(rc)));
        zel_document_s *ofd = openDoc(src);
        zel_document_s *out = openDoc(pdf);
        QVERIFY(ofd && out);
        QCOMPARE(pageText(out, 1), QString(texts[i]).remove(' '));
        // A glyph missing from the cut is about 0.2 % of this page, black
        // against white; glyphs placed a pixel apart differ by less.
        const QImage want = zeltestRenderPage(ofd, 1, 1, 0), got = zeltestRenderPage(out, 1, 1, 0);
        zel_close_document(ofd);
        zel_close_document(out);
        const double share = differingShare(want, got, 160);
        QVERIFY2(share < 0.0005, qPrintable(QString("%1: %2% of the pixels differ").arg(texts[i]).arg(share * 100)));
    }
}

// A few characters of an installed CJK face (tens of thousands of glyphs)
// make a cut of a few kilobytes: the glyphs drawn, numbered anew, and no
// empty slot, width or offset for every glyph between them.  The text
// written with the new numbers still reads and looks as the page does.
void TestZelConvert::cjkCutHoldsOnlyItsGlyphs()
{
    const QString text = QString::fromUtf8("电子发票号码壹贰叁");
    const QString units = QString("<ofd:TextObject ID=\"5\" Boundary=\"0 10 150 30\" Font=\"2\" Size=\"12\">"
                                  "<ofd:TextCode X=\"2\" Y=\"15\">%1</ofd:TextCode></ofd:TextObject>")
                              .arg(text);
    const QString src = write("cjk.ofd", OfdTest::onePage(units, QString::fromUtf8(
                                             "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"宋体\"/></ofd:Fonts>"))
                                             .bytes());
    const QString pdf = path("cjk.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QVERIFY2(QFileInfo(pdf).size() < 40000, qPrintable(QString("%1 bytes").arg(QFileInfo(pdf).size())));
    zel_document_s *ofd = openDoc(src);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(ofd && out);
    QCOMPARE(pageText(out, 1), text);
    const QImage want = zeltestRenderPage(ofd, 1, 1, 0), got = zeltestRenderPage(out, 1, 1, 0);
    zel_close_document(ofd);
    zel_close_document(out);
    const double share = differingShare(want, got, 160);
    QVERIFY2(share < 0.0005, qPrintable(QString("%1% of the pixels differ").arg(share * 100)));
    QString findings;
    if (qpdfFindings(pdf, &findings))
        QVERIFY2(findings.isEmpty(), qPrintable(findings));
}

void TestZelConvert::pageListsAndResolution_data()
{
    QTest::addColumn<QString>("pages");
    QTest::addColumn<float>("dpi");
    QTest::addColumn<QList<int>>("expected"); // page n of the source is colour n
    QTest::newRow("2,1 in that order") << "2,1" << 0.f << QList<int>{2, 1};
    QTest::newRow("all") << "*" << 0.f << QList<int>{1, 2, 3};
    QTest::newRow("range and list") << "3,1-2" << 0.f << QList<int>{3, 1, 2};
    QTest::newRow("pictures of 72 dpi") << "1,3" << 72.f << QList<int>{1, 3};
}

void TestZelConvert::pageListsAndResolution()
{
    QFETCH(QString, pages);
    QFETCH(float, dpi);
    QFETCH(QList<int>, expected);
    const QString src = write("colours.ofd", OfdTest::colourPages({pageColour(1), pageColour(2), pageColour(3)}).bytes());
    const QString pdf = path("colours.pdf");
    const zel_result rc = toPdf(src, pdf, pages.toUtf8().constData(), 0, dpi);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *doc = openDoc(pdf);
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), expected.size());
    for (int i = 0; i < expected.size(); i++) {
        const QImage page = zeltestRenderPage(doc, i + 1, 1, 0);
        QCOMPARE(page.size(), QSize(OfdTest::px(100), OfdTest::px(100)));
        QVERIFY2(near(page.pixel(page.width() / 2, page.height() / 2), pageColour(expected.at(i)), 6),
            qPrintable(QString("page %1").arg(i + 1)));
    }
    zel_close_document(doc);

    // Pictures of a page carry no text; vector pages keep it.
    const QString text = write("text.ofd", shadedPage());
    QCOMPARE(toPdf(text, pdf, "1", 0, dpi), zel_result(0));
    doc = openDoc(pdf);
    QVERIFY(doc);
    QCOMPARE(pageText(doc, 1), dpi > 0 ? QString() : QString("Convertme"));
    zel_close_document(doc);
}

// Trim 0 keeps the document's own fonts whole, trim 1 cuts them to the
// glyphs used: a much smaller file with the same text and look.
void TestZelConvert::trimSubsetsOwnFonts()
{
    const QByteArray font = MirvexTest::readFile(kLatinFont);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    const QString src = write("embedded.ofd", shadedPage(font));
    const QString whole = path("whole.pdf"), cut = path("cut.pdf");
    QCOMPARE(toPdf(src, whole, "*", 0), zel_result(0));
    QCOMPARE(toPdf(src, cut, "*", 1), zel_result(0));
    const qint64 wholeSize = QFileInfo(whole).size(), cutSize = QFileInfo(cut).size();
    QVERIFY2(wholeSize > font.size() / 2, qPrintable(QString::number(wholeSize))); // compressed, but all there
    QVERIFY2(cutSize * 2 < wholeSize, qPrintable(QString("%1 vs %2").arg(cutSize).arg(wholeSize)));
    zel_document_s *a = openDoc(whole);
    zel_document_s *b = openDoc(cut);
    QVERIFY(a && b);
    QCOMPARE(pageText(a, 1), QString("Convertme"));
    QCOMPARE(pageText(b, 1), QString("Convertme"));
    QVERIFY(differingShare(zeltestRenderPage(a, 1, 1, 0), zeltestRenderPage(b, 1, 1, 0)) < 0.001);
    zel_close_document(a);
    zel_close_document(b);
}

// A font the document embeds, written whole, takes the deflated bytes it
// has in the package; an entry of the same size holding other bytes (met
// first) is not taken for it.  The font still draws and reads in the PDF.
void TestZelConvert::embeddedFontKeepsPackageBytes()
{
    const QByteArray font = MirvexTest::readFile(kLatinFont);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    const QString units = "<ofd:TextObject ID=\"5\" Boundary=\"0 10 100 30\" Font=\"2\" Size=\"12\">"
                          "<ofd:TextCode X=\"2\" Y=\"15\">Packed once</ofd:TextCode></ofd:TextObject>";
    Zip zip = OfdTest::onePage(units, "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Liberation Sans\"><ofd:FontFile>"
                                      "sans.ttf</ofd:FontFile></ofd:Font></ofd:Fonts>");
    QByteArray decoy = font;
    decoy.fill('\x55');
    zip.addDeflated("Doc_0/Res/decoy.bin", decoy);
    zip.addDeflated("Doc_0/Res/sans.ttf", font);
    const QString src = write("packed.ofd", zip.bytes());
    const QString pdf = path("packed.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    const QByteArray z = qCompress(font, 9);
    QVERIFY(MirvexTest::readFile(pdf).contains(z.mid(6, z.size() - 10)));
    zel_document_s *ofd = openDoc(src);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(ofd && out);
    QCOMPARE(pageText(out, 1), QString("Packedonce"));
    const double share = differingShare(zeltestRenderPage(ofd, 1, 1, 0), zeltestRenderPage(out, 1, 1, 0), 160);
    zel_close_document(ofd);
    zel_close_document(out);
    QVERIFY2(share < 0.0005, qPrintable(QString("%1% of the pixels differ").arg(share * 100)));
    QString findings;
    if (qpdfFindings(pdf, &findings))
        QVERIFY2(findings.isEmpty(), qPrintable(findings));
}

// The deflated bytes of a font entry are copied only when they are exactly
// one deflate stream of the font at the size the package gives: bytes after
// the stream's end (which a reader of the package ignores) would go into
// the PDF's font stream, and a stream cut short or a size that lies is not
// the font.  The conversion still succeeds, its text reads and qpdf finds
// nothing wrong.
void TestZelConvert::unsoundFontEntryIsNotCopied_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("bytes after the stream's end") << 0;
    QTest::newRow("stream cut short") << 1;
    QTest::newRow("size claimed larger") << 2;
}

void TestZelConvert::unsoundFontEntryIsNotCopied()
{
    QFETCH(int, fault);
    const QByteArray font = MirvexTest::readFile(kLatinFont);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    const QString units = "<ofd:TextObject ID=\"5\" Boundary=\"0 10 100 30\" Font=\"2\" Size=\"12\">"
                          "<ofd:TextCode X=\"2\" Y=\"15\">Tail end</ofd:TextCode></ofd:TextObject>";
    Zip zip = OfdTest::onePage(units, "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Liberation Sans\"><ofd:FontFile>"
                                      "sans.ttf</ofd:FontFile></ofd:Font></ofd:Fonts>");
    const QByteArray z = qCompress(font, 9);
    QByteArray stored = z.mid(6, z.size() - 10);
    QByteArray claimed = font;
    if (fault == 0)
        stored += QByteArray("after the end of the stream");
    else if (fault == 1)
        stored.chop(stored.size() / 2);
    else
        claimed += QByteArray(100, '\0');
    zip.addDeflatedAs("Doc_0/Res/sans.ttf", stored, claimed);
    const QString src = write("unsound.ofd", zip.bytes());
    const QString pdf = path("unsound.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QVERIFY(!MirvexTest::readFile(pdf).contains(stored));
    zel_document_s *out = openDoc(pdf);
    QVERIFY(out);
    QCOMPARE(pageText(out, 1), QString("Tailend"));
    zel_close_document(out);
    QString findings;
    if (qpdfFindings(pdf, &findings))
        QVERIFY2(findings.isEmpty(), qPrintable(findings));
}

// A package that stores one font file again under a second font is
// written with the font once; two fonts that only share their sizes
// (stored and inflated) are both written.  Both texts read either way.
void TestZelConvert::fontStoredTwiceIsWrittenOnce_data()
{
    QTest::addColumn<bool>("twins");
    QTest::addColumn<int>("fontFiles");
    QTest::newRow("same bytes") << true << 1;
    QTest::newRow("same sizes, other bytes") << false << 2;
}

void TestZelConvert::fontStoredTwiceIsWrittenOnce()
{
    QFETCH(bool, twins);
    QFETCH(int, fontFiles);
    const QByteArray font = MirvexTest::readFile(kLatinFont);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    QByteArray other = font;
    if (!twins) {
        const int at = other.indexOf("Liberation");
        QVERIFY(at > 0);
        other[at] = 'l'; /* a name, which no glyph depends on */
    }
    const QString units = "<ofd:TextObject ID=\"5\" Boundary=\"0 10 100 30\" Font=\"2\" Size=\"12\">"
                          "<ofd:TextCode X=\"2\" Y=\"15\">First</ofd:TextCode></ofd:TextObject>"
                          "<ofd:TextObject ID=\"6\" Boundary=\"0 50 100 30\" Font=\"3\" Size=\"12\">"
                          "<ofd:TextCode X=\"2\" Y=\"15\">Second</ofd:TextCode></ofd:TextObject>";
    Zip zip = OfdTest::onePage(
        units, "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Liberation Sans\"><ofd:FontFile>a.ttf</ofd:FontFile>"
               "</ofd:Font><ofd:Font ID=\"3\" FontName=\"Liberation Sans\"><ofd:FontFile>b.ttf</ofd:FontFile>"
               "</ofd:Font></ofd:Fonts>");
    zip.addDeflatedAs("Doc_0/Res/a.ttf", storedBlocks(font), font);
    zip.addDeflatedAs("Doc_0/Res/b.ttf", storedBlocks(other), other);
    const QString src = write("twins.ofd", zip.bytes());
    const QString pdf = path("twins.pdf");
    const zel_result rc = toPdf(src, pdf);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QCOMPARE(MirvexTest::readFile(pdf).count("/FontFile2"), fontFiles);
    zel_document_s *out = openDoc(pdf);
    QVERIFY(out);
    QCOMPARE(pageText(out, 1), QString("FirstSecond"));
    zel_close_document(out);
}

void TestZelConvert::refusalsLeaveTheTarget_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<float>("dpi");
    QTest::addColumn<int>("code");
    QTest::newRow("a text naming no page") << "ofd" << "pdf" << "9" << 0.f << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("a word") << "ofd" << "pdf" << "all" << 0.f << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("an empty text") << "ofd" << "pdf" << "" << 0.f << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("negative resolution") << "ofd" << "pdf" << "*" << -1.f << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("to another format") << "ofd" << "docx" << "*" << 0.f << int(ZEL_ERROR_UNSUPPORTED);
    QTest::newRow("said to be a PDF") << "pdf" << "pdf" << "*" << 0.f << int(ZEL_ERROR_FORMAT);
}

void TestZelConvert::refusalsLeaveTheTarget()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, pages);
    QFETCH(float, dpi);
    QFETCH(int, code);
    const QString src = write("refused.ofd", OfdTest::colourPages({kRed, kBlue}).bytes());
    const QString dst = write("kept.pdf", "what was there before");
    const zel_result rc = zel_document_convert(src.toUtf8().constData(), dst.toUtf8().constData(),
        from.toUtf8().constData(), to.toUtf8().constData(), 0, pages.toUtf8().constData(), dpi);
    QCOMPARE(rc, zel_result(code));
    QVERIFY(!lastError(rc).isEmpty());
    QCOMPARE(MirvexTest::readFile(dst), QByteArray("what was there before"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.mxsave-|^\\.?kept.pdf.")),
             QStringList());
    // A conversion onto its own source is refused too.
    QCOMPARE(toPdf(src, src), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(toOfd(src, src), zel_result(ZEL_ERROR_ARGUMENT));
}

void TestZelConvert::progressAndStop_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<float>("dpi");
    QTest::addColumn<int>("stopAt"); // 0: never
    QTest::newRow("OFD, every page") << "ofd" << 0.f << 0;
    QTest::newRow("OFD, stop at page 2") << "ofd" << 0.f << 2;
    QTest::newRow("OFD as pictures, stop at page 2") << "ofd" << 72.f << 2;
    QTest::newRow("OFD, stop after the last page") << "ofd" << 0.f << 3;
    QTest::newRow("PDF pages copied, every page") << "pdf" << 0.f << 0;
    QTest::newRow("PDF pages copied, stop at page 2") << "pdf" << 0.f << 2;
}

// The progress call sees every page once, in order; a stop leaves the
// older target's bytes and no temporary file behind.
void TestZelConvert::progressAndStop()
{
    QFETCH(QString, from);
    QFETCH(float, dpi);
    QFETCH(int, stopAt);
    QString src = write("progress.ofd", OfdTest::colourPages({kRed, kBlue, kGreen}).bytes());
    if (from == "pdf") {
        const QString ofd = src;
        src = path("progress-source.pdf");
        QCOMPARE(toPdf(ofd, src), zel_result(ZEL_OK));
    }
    const QString dst = write("progress-out.pdf", "older bytes");
    struct Seen {
        QList<int> done;
        int total = 0;
        int stopAt = 0;
    } seen;
    seen.stopAt = stopAt;
    auto fn = [](void *user, int done, int total) -> int {
        auto *s = static_cast<Seen *>(user);
        s->done << done;
        s->total = total;
        return done == s->stopAt ? 1 : 0;
    };
    const zel_result rc = zel_document_convert_progress(src.toUtf8().constData(),
        dst.toUtf8().constData(), from.toUtf8().constData(), "pdf", 0, "*", dpi, fn, &seen);
    const QList<int> expected = stopAt ? QList<int>{1, 2, 3}.mid(0, stopAt) : QList<int>{1, 2, 3};
    QCOMPARE(seen.done, expected);
    QCOMPARE(seen.total, 3);
    if (stopAt) {
        QCOMPARE(rc, zel_result(ZEL_ERROR_CANCELLED));
        QVERIFY(!lastError(rc).isEmpty());
        QCOMPARE(MirvexTest::readFile(dst), QByteArray("older bytes"));
    } else {
        QCOMPARE(rc, zel_result(ZEL_OK));
        zel_document_s *doc = openDoc(dst);
        QVERIFY(doc);
        QCOMPARE(zel_count_pages(doc), 3);
        zel_close_document(doc);
    }
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.progress-out")),
             QStringList());
}

void TestZelConvert::stopReachesThePageBeingDrawn_data()
{
    QTest::addColumn<float>("dpi");
    // Whether the stop is asked before the conversion starts.
    QTest::addColumn<bool>("before");
    QTest::newRow("vectors, while page 1 is recorded") << 0.f << false;
    QTest::newRow("pages as pictures, while page 1 is drawn") << 72.f << false;
    QTest::newRow("asked before the start") << 0.f << true;
}

// A stop asked through zel_convert_stop_request while the first of three
// pages is being drawn (from inside that drawing, once it has begun, as a
// user's stop can come at any moment of it): that drawing is stopped, the
// failure says so, and no other drawing begins, neither another page's
// nor the writing of the one drawn.  What comes after the stop is counted
// in drawings begun, not timed.
void TestZelConvert::stopReachesThePageBeingDrawn()
{
    QFETCH(float, dpi);
    QFETCH(bool, before);
    const QString src = write("stopped.ofd", OfdTest::colourPages({kRed, kBlue, kGreen}).bytes());
    const QString dst = write("stopped-out.pdf", "older bytes");
    struct Drawings {
        zel_convert_stop *stop = nullptr;
        std::atomic<int> begun{0};
    } drawings;
    drawings.stop = zel_new_convert_stop();
    QVERIFY(drawings.stop);
    const auto dropStop = qScopeGuard([&drawings] { zel_drop_convert_stop(drawings.stop); });
    zel_set_drawing_hook_for_test(
        [](void *arg) {
            auto *d = static_cast<Drawings *>(arg);
            if (d->begun++ == 0)
                zel_convert_stop_request(d->stop);
        },
        &drawings);
    const auto dropHook = qScopeGuard([] { zel_set_drawing_hook_for_test(nullptr, nullptr); });
    if (before)
        zel_convert_stop_request(drawings.stop);
    const zel_result rc = zel_document_convert_stoppable(src.toUtf8().constData(), dst.toUtf8().constData(),
        "ofd", "pdf", 0, "*", dpi, nullptr, nullptr, drawings.stop);
    QCOMPARE(rc, zel_result(ZEL_ERROR_CANCELLED));
    QCOMPARE(drawings.begun.load(), before ? 0 : 1);
    if (!before)
        QVERIFY2(lastError(rc).contains("page 1: page cut short: its drawing was stopped"), qPrintable(lastError(rc)));
    QCOMPARE(MirvexTest::readFile(dst), QByteArray("older bytes"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.stopped-out")),
             QStringList());
    // A null stop converts as before.
    QCOMPARE(zel_document_convert_stoppable(src.toUtf8().constData(), dst.toUtf8().constData(), "ofd", "pdf", 0,
                 "*", dpi, nullptr, nullptr, nullptr),
        zel_result(ZEL_OK));
}

void TestZelConvert::partlyWrittenPagesAreNamed_data()
{
    QTest::addColumn<QString>("pages");
    QTest::addColumn<float>("dpi");
    QTest::addColumn<QList<int>>("named"); // in the order written
    QTest::newRow("vectors") << "*" << 0.0f << QList<int>{2, 3};
    QTest::newRow("pages as pictures") << "*" << 72.0f << QList<int>{2, 3};
    QTest::newRow("pages listed backwards") << "3,1,2" << 0.0f << QList<int>{3, 2};
    QTest::newRow("whole pages only") << "1" << 0.0f << QList<int>{};
}

// A conversion writes a page the engine draws only in part as far as it
// goes, and names it with the reason drawing gives: every such page, in
// the order written, for the calling thread until its next conversion.
void TestZelConvert::partlyWrittenPagesAreNamed()
{
    QFETCH(QString, pages);
    QFETCH(float, dpi);
    QFETCH(QList<int>, named);
    const QString src = write("partly.ofd", MirvexTest::partlyDrawnOfd());
    QMap<int, QString> drawn; // what drawing each page says
    zel_document_s *doc = openDoc(src);
    QVERIFY(doc);
    for (int n = 1; n <= 3; n++) {
        QVERIFY(!zeltestRenderPage(doc, n, 1, 0).isNull());
        char *reason = nullptr;
        if (zel_document_get_incomplete_page(doc, &reason) == n)
            drawn[n] = QString::fromUtf8(reason);
        zel_free(reason);
    }
    zel_close_document(doc);
    QCOMPARE(drawn.keys(), (QList<int>{2, 3}));

    const QString pdf = path(QString("partly-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
    const zel_result rc = toPdf(src, pdf, pages.toUtf8().constData(), 0, dpi);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QList<int> got;
    for (const QPair<int, QString> &page : ConvertTest::namedPages()) {
        QCOMPARE(page.second, drawn.value(page.first));
        got << page.first;
    }
    QCOMPARE(got, named);
    // Page 1 is written whole whatever came after it.
    zel_document_s *out = openDoc(pdf);
    QVERIFY(out);
    const int first = pages.split(',').indexOf("1") + (pages == "*" ? 2 : 1);
    const QImage picture = zeltestRenderPage(out, first, 1, 0);
    zel_close_document(out);
    QVERIFY(near(picture.pixel(OfdTest::px(20), OfdTest::px(20)), kRed));

    // A conversion that fails names nothing, nor does one of whole pages.
    QVERIFY(toPdf(src, path("never.pdf"), "9") != 0);
    QCOMPARE(zel_convert_get_incomplete_page(0, nullptr), 0);
    if (!named.isEmpty()) {
        QCOMPARE(toPdf(src, pdf, "1"), zel_result(0));
        QCOMPARE(zel_convert_get_incomplete_page(0, nullptr), 0);
    }
}

void TestZelConvert::pagesConvertInBoundedMemory_data()
{
    QTest::addColumn<float>("dpi");
    QTest::addColumn<bool>("ownPicture"); // each page draws a picture of its own
    QTest::newRow("vector pages") << 0.f << false;
    QTest::newRow("pages as pictures") << 10.f << false;
    QTest::newRow("vector pages, a picture each") << 0.f << true;
    QTest::newRow("pages as pictures, a picture each") << 10.f << true;
}

// What a conversion holds does not grow with its pages: each page's list
// and streams are let go once it is written, and so are its pictures once
// no page left needs them.  Under a budget of 24 MiB, 400 pages of 200
// paths each (some 50 MiB of lists and content held to the end before),
// or each with a picture of its own (some 30 MiB of pictures), convert
// whole, the last page as it should be, and the conversion leaves nothing
// in the temporary folder.
void TestZelConvert::pagesConvertInBoundedMemory()
{
    QFETCH(float, dpi);
    QFETCH(bool, ownPicture);
    const int pages = 400;
    Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    zip.add("Doc_0/Document.xml", OfdTest::documentXml("0 0 100 100", pages));
    QString media;
    if (ownPicture) {
        // Noise does not compress: each picture keeps its 75 KiB.
        for (int n = 0; n < pages; n++) {
            zip.add(QString("Doc_0/Res/pic_%1.png").arg(n), OfdTest::noisePng(160, quint32(n + 1)));
            media += QString("<ofd:MultiMedia ID=\"%1\" Type=\"Image\" Format=\"PNG\">"
                             "<ofd:MediaFile>pic_%2.png</ofd:MediaFile></ofd:MultiMedia>")
                         .arg(5000 + n)
                         .arg(n);
        }
        media = "<ofd:MultiMedias>" + media + "</ofd:MultiMedias>";
    }
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(media));
    for (int n = 0; n < pages; n++) {
        QString units;
        if (ownPicture)
            units += QString("<ofd:ImageObject ID=\"8\" Boundary=\"50 10 40 40\" CTM=\"40 0 0 40 0 0\" "
                             "ResourceID=\"%1\"/>")
                         .arg(5000 + n);
        // The last page draws the first page's picture again, long after
        // the conversion let it go.
        if (ownPicture && n == pages - 1)
            units += "<ofd:ImageObject ID=\"7\" Boundary=\"50 55 40 40\" CTM=\"40 0 0 40 0 0\" "
                     "ResourceID=\"5000\"/>";
        for (int i = 0; i < 200; i++)
            units += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 4 4\" Fill=\"true\">"
                             "<ofd:FillColor Value=\"%4 %5 0\"/><ofd:AbbreviatedData>M 0 0 L 4 0 L 4 4 L 0 4 C"
                             "</ofd:AbbreviatedData></ofd:PathObject>")
                         .arg(10 + i)
                         .arg(i % 20 * 5)
                         .arg(i / 20 * 5 + 40)
                         .arg(n % 256)
                         .arg(i);
        units += "<ofd:PathObject ID=\"9\" Boundary=\"10 10 20 20\" Fill=\"true\"><ofd:FillColor Value=\"0 0 255\"/>"
                 "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>";
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(n),
                        OfdTest::pageXml(QString("<ofd:Layer ID=\"2\">%1</ofd:Layer>").arg(units)));
    }
    const QString src = write("many-pages.ofd", zip.bytes());
    const QString pdf = path("many-pages.pdf");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    zel_library_set_memory_budget(24 << 20);
    const zel_result rc = toPdf(src, pdf, "*", 0, dpi);
    zel_library_set_memory_budget(0);
    qputenv("TMPDIR", oldTmp);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    zel_document_s *doc = openDoc(pdf);
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), pages);
    const QImage last = zeltestRenderPage(doc, pages, 1, 0);
    QVERIFY(near(last.pixel(OfdTest::px(20), OfdTest::px(20)), qRgb(0, 0, 255), 6));
    if (ownPicture && dpi == 0) {
        // The last page's own picture, and the first page's.
        QVERIFY2(last.pixelColor(OfdTest::px(70), OfdTest::px(30)) != QColor(Qt::white),
                 "the last page's picture is missing");
        QVERIFY2(last.pixelColor(OfdTest::px(70), OfdTest::px(75)) != QColor(Qt::white),
                 "the first page's picture is missing from the last page");
    }
    if (ownPicture && dpi == 0) {
        // Each picture is written once, also the one known again by its
        // bytes after the conversion let go of it.
        const QByteArray written = MirvexTest::readFile(pdf);
        const int images = written.count("/Subtype/Image") + written.count("/Subtype /Image");
        QCOMPARE(images, pages);
    }
    zel_close_document(doc);
}

void TestZelConvert::pdfSamplesToOfd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("embedded"); // the PDF embeds its fonts
    // Share of pixels allowed to differ: a font the PDF only names is drawn
    // with an installed face of that name by the OFD reader (its own
    // metrics, the PDF's positions), with MuPDF's own face in the PDF.
    QTest::addColumn<double>("tolerance");
    QTest::newRow("embedded Type 1") << "libtasn1.pdf" << "1-4" << true << 0.01;
    QTest::newRow("fonts not embedded") << "valgrind_manual.pdf" << "1,5,9" << false << 0.03;
    QTest::newRow("shared-mime-info") << "shared-mime-info-spec.pdf" << "1-3" << true << 0.01;
}

// PDF pages become OFD pages that look the same and give the same text,
// written as visible TextObjects rather than paths.
void TestZelConvert::pdfSamplesToOfd()
{
    QFETCH(QString, name);
    QFETCH(QString, pages);
    QFETCH(bool, embedded);
    QFETCH(double, tolerance);
    const QString file = QDir(MirvexTest::samplesDir()).filePath(name);
    if (!QFile::exists(file))
        QSKIP("sample not found (set MIRVEX_SAMPLES)");
    // The pages asked for, cut out first as the page insertion does.
    const QString part = path("part.pdf"), ofd = path("part.ofd");
    QCOMPARE(zel_document_convert(file.toUtf8().constData(), part.toUtf8().constData(), "pdf", "pdf", 0,
        pages.toUtf8().constData(), 0), zel_result(0));
    const zel_result rc = toOfd(part, ofd);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *pdf = openDoc(part);
    zel_document_s *out = openDoc(ofd);
    QVERIFY(pdf && out);
    QCOMPARE(zel_document_get_format(out), int(ZEL_FORMAT_OFD));
    QCOMPARE(zel_count_pages(out), zel_count_pages(pdf));
    for (int n = 1; n <= zel_count_pages(pdf); n++) {
        const QImage want = zeltestRenderPage(pdf, n, 1, 0);
        const QImage got = zeltestRenderPage(out, n, 1, 0);
        const double share = differingShare(want, got);
        if (share > tolerance) {
            want.save(path(QString("want-%1.png").arg(n)));
            got.save(path(QString("got-%1.png").arg(n)));
        }
        QVERIFY2(share <= tolerance, qPrintable(QString("page %1: %2% of the pixels differ").arg(n).arg(share * 100)));
        const QString text = pageText(pdf, n);
        QVERIFY(!text.isEmpty());
        QCOMPARE(sortedChars(pageText(out, n)), sortedChars(text));
    }
    zel_close_document(pdf);
    zel_close_document(out);

    const QList<QByteArray> contents = packageEntries(ofd, QRegularExpression("^Doc_0/Pages/Page_\\d+/Content.xml$"));
    QVERIFY(!contents.isEmpty());
    const QByteArray first = contents.first();
    QVERIFY2(first.count("<ofd:TextObject") > 3, first.left(2000).constData());
    QVERIFY(!first.contains("<ofd:TextObject ID=\"") || first.count("Fill=\"false\"") < first.count("<ofd:TextObject"));
    const QList<QByteArray> res = packageEntries(ofd, QRegularExpression("^Doc_0/PublicRes.xml$"));
    QCOMPARE(res.size(), 1);
    QVERIFY(res.first().contains("<ofd:Font "));
    QCOMPARE(res.first().contains("<ofd:FontFile>"), embedded);
}

// PDF pages cut out of a file (a conversion to PDF, an insertion) whose
// resources name an object past the file's last: such a reference reads
// as null, and the pages are copied whole rather than the copy failing.
void TestZelConvert::pdfPagesCutOutDespiteDanglingReferences()
{
    const QByteArray drawn = "0 0 1 rg 120 120 40 40 re f";
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                            "/Resources << /XObject << /Fm2 9 0 R >> >> /Length " +
                            QByteArray::number(drawn.size()) + " >>\nstream\n" + drawn + "\nendstream";
    const QString src = write("dangling.pdf", MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /XObject << /Fm1 5 0 R /Gone 12 0 R >> >> >>",
        MirvexTest::pdfStream("1 0 0 rg 20 20 40 40 re f /Fm1 Do"),
        form,
    }));
    const QString out = path("dangling-out.pdf");
    const zel_result rc = zel_document_convert(src.toUtf8().constData(), out.toUtf8().constData(), "pdf", "pdf", 0,
                                               "*", 0);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *doc = openDoc(out);
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 1);
    const QImage page = zeltestRenderPage(doc, 1, 1, 0);
    zel_close_document(doc);
    // 96 px to 72 pt; PDF y grows upwards.
    const auto at = [&page](double x, double y) {
        return page.pixel(int(x * 96 / 72), int((200 - y) * 96 / 72)) | 0xff000000u;
    };
    QCOMPARE(at(40, 40), qRgb(255, 0, 0));
    QCOMPARE(at(140, 140), qRgb(0, 0, 255));
}

void TestZelConvert::picturesToOfd_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("dpm"); // dots per metre written in the file; 0: none
    QTest::addColumn<QSizeF>("mm");
    QTest::newRow("PNG at 96 dpi by default") << "png" << 0 << QSizeF(400 * 25.4 / 96, 300 * 25.4 / 96);
    QTest::newRow("PNG of 300 dpi") << "png" << 11811 << QSizeF(400 * 25.4 / 300, 300 * 25.4 / 300);
    QTest::newRow("JPEG") << "jpg" << 0 << QSizeF(400 * 25.4 / 96, 300 * 25.4 / 96);
}

// A picture becomes one page its size, the file embedded unchanged.
void TestZelConvert::picturesToOfd()
{
    QFETCH(QString, format);
    QFETCH(int, dpm);
    QFETCH(QSizeF, mm);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(kGreen);
    for (int y = 0; y < 150; y++)
        for (int x = 0; x < 200; x++)
            image.setPixel(x, y, kRed.rgb());
    if (dpm) {
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }
    const QByteArray bytes = OfdTest::imageBytes(image, format == "png" ? "PNG" : "JPEG", 95);
    const QString src = write("picture." + format, bytes);
    const QString ofd = path("picture.ofd");
    const zel_result rc = toOfd(src, ofd);
    QVERIFY2(rc == 0, qPrintable(lastError(rc)));
    zel_document_s *doc = openDoc(ofd);
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 1);
    const QImage page = zeltestRenderPage(doc, 1, 1, 0);
    QVERIFY2(qAbs(page.width() - OfdTest::px(mm.width())) <= 1 && qAbs(page.height() - OfdTest::px(mm.height())) <= 1,
        qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
    QVERIFY(near(page.pixel(page.width() / 4, page.height() / 4), kRed));
    QVERIFY(near(page.pixel(page.width() * 3 / 4, page.height() * 3 / 4), kGreen));
    zel_close_document(doc);
    const QList<QByteArray> files = packageEntries(ofd, QRegularExpression("^Doc_0/Res/.*\\.(png|jpg)$"));
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first(), bytes);
    QCOMPARE(zel_is_designer_doc(ofd.toUtf8().constData()), 0);
}

// Converted files are templates; documents of any other origin are not.
void TestZelConvert::templateMark()
{
    auto isTemplate = [](const QString &file) { return zel_is_designer_doc(file.toUtf8().constData()) == 0; };
    const QString plain = write("plain.ofd", OfdTest::colourPages({kRed, kBlue}).bytes());
    const QString fromOfd = path("from-ofd.ofd");
    QCOMPARE(toOfd(plain, fromOfd), zel_result(0));
    QVERIFY(!isTemplate(plain));
    QVERIFY(isTemplate(fromOfd));
    zel_document_s *doc = openDoc(fromOfd);
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 2);
    QVERIFY(near(zeltestRenderPage(doc, 2, 0.2f, 0).pixel(30, 30), kBlue, 4));
    zel_close_document(doc);
    // The mark is an extension whose data names an empty form store.
    const QList<QByteArray> lists = packageEntries(fromOfd, QRegularExpression("^Doc_0/Extensions.xml$"));
    QCOMPARE(lists.size(), 1);
    QVERIFY2(lists.first().contains("AppName=\"Mirvex.Template\""), lists.first().constData());
    QVERIFY(lists.first().contains("Forms.xml"));

    const QString pdf = path("plain.pdf");
    QCOMPARE(toPdf(plain, pdf), zel_result(0));
    QVERIFY(!isTemplate(pdf));
    const QString fromPdf = path("from-pdf.ofd");
    QCOMPARE(toOfd(pdf, fromPdf), zel_result(0));
    QVERIFY(isTemplate(fromPdf));
    // Converting a template again keeps it one.
    const QString again = path("again.ofd");
    QCOMPARE(toOfd(fromPdf, again), zel_result(0));
    QVERIFY(isTemplate(again));

    QVERIFY(!isTemplate(path("no-such-file.ofd")));
    QVERIFY(!isTemplate(write("broken.ofd", "PK\x03\x04 not a package")));
    QVERIFY(!isTemplate(QString()));
    if (m_samples) {
        const QDir dir(MirvexTest::samplesDir());
        for (const QString &name : dir.entryList({"*.ofd", "*.pdf"}, QDir::Files))
            QVERIFY2(!isTemplate(dir.filePath(name)), qPrintable(name));
    }
}

// A marked template without fields, edited, saved and opened again, is
// still a template.
void TestZelConvert::templateSurvivesSave()
{
    const QString plain = write("plain2.ofd", OfdTest::colourPages({kRed}).bytes());
    const QString marked = path("marked.ofd");
    QCOMPARE(toOfd(plain, marked), zel_result(0));
    zel_document_s *doc = openDoc(marked);
    QVERIFY(doc);
    zel_drop_page(zel_insert_page_with_box(doc, 2, 0, 0, 210, 297));
    QCOMPARE(zel_count_pages(doc), 2);
    QCOMPARE(zel_save_document(doc), zel_result(0));
    const QString copy = path("marked-copy.ofd");
    QCOMPARE(zel_saveas_document(doc, copy.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    for (const QString &file : {marked, copy}) {
        QCOMPARE(zel_is_designer_doc(file.toUtf8().constData()), 0);
        zel_document_s *again = openDoc(file);
        QVERIFY(again);
        QCOMPARE(zel_count_pages(again), 2);
        zel_close_document(again);
    }
}

// The conversion has its own engine context: another document renders on
// this thread meanwhile, and both come out right.
void TestZelConvert::convertWhileAnotherRenders()
{
    const QString src = write("worker.ofd", shadedPage());
    const QString other = write("other.ofd", OfdTest::colourPages({kRed, kBlue, kGreen}).bytes());
    zel_document_s *doc = openDoc(other);
    QVERIFY(doc);
    // A plain thread: joining it orders its result before the checks for
    // ThreadSanitizer too (QThread's waits happen inside Qt).
    std::atomic<bool> done(false);
    zel_result result = -1;
    const QString pdfPath = path("worker.pdf");
    std::thread worker([&] {
        result = toPdf(src, pdfPath);
        done = true;
    });
    int rendered = 0;
    bool right = true;
    while (!done || rendered < 6) {
        const int n = rendered % 3 + 1;
        const QImage page = zeltestRenderPage(doc, n, 0.3f, 0);
        right = right && near(page.pixel(page.width() / 2, page.height() / 2), n == 1 ? kRed : n == 2 ? kBlue : kGreen, 4);
        rendered++;
    }
    worker.join();
    QVERIFY(right);
    QCOMPARE(result, zel_result(0));
    zel_close_document(doc);
    zel_document_s *pdf = openDoc(path("worker.pdf"));
    QVERIFY(pdf);
    QCOMPARE(pageText(pdf, 1), QString("Convertme"));
    zel_close_document(pdf);
}

QTEST_GUILESS_MAIN(TestZelConvert)
#include "tst_zelconvert.moc"
