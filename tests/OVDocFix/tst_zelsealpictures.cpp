// Seals as other producers write them: signature values with a non-zero
// unused-bits octet in their hash and signature BIT STRINGs (read, noted,
// verified on their merits), values with a refused field that still show
// their picture, seal pictures without transparency that let the page
// through (screen, print and OFD->PDF drawn by poppler), and highlights
// that keep their text visible in a converted PDF.
#include "annottestpackage.h"
#include "sealtest.h"

#include <QtTest>

using namespace SealTest;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 48 && qAbs(qGreen(a) - qGreen(b)) <= 48 &&
           qAbs(qBlue(a) - qBlue(b)) <= 48;
}

QString rgbText(QRgb c)
{
    return QString::number(c & 0xffffff, 16).rightJustified(6, '0');
}

QString reportValue(const QString &report, const QString &key)
{
    QStringList values;
    for (const QString &line : report.split('\n'))
        if (line.startsWith(key + "="))
            values << line.mid(key.size() + 1);
    return values.join('|');
}

// ---- signature values with odd BIT STRINGs ----------------------------------

QByteArray bitsWith(const QByteArray &bytes, int unused)
{
    return tlv(0x03, QByteArray(1, char(unused)) + bytes);
}

// How a value departs from the plain one the tests make.
struct Oddity {
    int hashBits = 0, signatureBits = 0, makerBits = 0; // unused-bits octets
    bool signedAgain = true;   // the signer signs the value as it is now
    QByteArray signerCert;     // null: the signer's real one
    QByteArray makerCert;      // null: the maker's real one
    bool oddExtension = false; // SES_SealInfo with an extension of no known shape
};

QByteArray oddSealInfo(const Signer &s, const SealSpec &spec, bool oddExtension)
{
    const QByteArray info = sealInfo(s, spec);
    if (!oddExtension)
        return info;
    QByteArray content = derContent(info) + integer(7);
    return tlv(0x30, content);
}

// An SES_Signature v4 over signatureXml with the oddities; the signature
// is made over the value with the oddities (signedAgain) or over the plain
// value (a value rewritten after signing).
QByteArray oddValue(const Signer &s, const SealSpec &spec, const QByteArray &xml, const Oddity &o)
{
    const QByteArray info = oddSealInfo(s, spec, o.oddExtension);
    const QByteArray makerSig = signWith(s.rootKey, info);
    const QByteArray makerCert = o.makerCert.isNull() ? s.rootCert : o.makerCert;
    auto tbsWith = [&](int hashBits, int makerBits) {
        const QByteArray seal = seq({info, octets(makerCert), oid(algorithmOf(s.rootKey)), bitsWith(makerSig, makerBits)});
        return seq({integer(4), seal, gtime(spec.signTime), bitsWith(digest(xml), hashBits),
            ia5("/Doc_0/Signs/Sign_0/Signature.xml")});
    };
    const QByteArray tbs = tbsWith(o.hashBits, o.makerBits);
    const QByteArray signedTbs = o.signedAgain ? tbs : tbsWith(0, 0);
    return seq({tbs, octets(o.signerCert.isNull() ? s.signerCert : o.signerCert), oid(algorithmOf(s.signerKey)),
        bitsWith(signWith(s.signerKey, signedTbs), o.signatureBits)});
}

} // namespace

Q_DECLARE_METATYPE(Oddity)

class TestZelSealPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void oddValues_data();
    void oddValues();
    void pictureLetsThePageThrough_data();
    void pictureLetsThePageThrough();
    void convertedHighlightKeepsItsText();
    void oversizedPictureLeavesOnlyTheSeal_data();
    void oversizedPictureLeavesOnlyTheSeal();

private:
    zel_document_s *open(const QByteArray &bytes) { return OfdTextTest::openPackage(m_dir, bytes); }
    QImage poppler(const QString &pdf, const QString &name);

    QTemporaryDir m_dir;
    QString m_trust;
    Signer m_signer;
};

void TestZelSealPictures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_signer = Signer::make();
    m_trust = m_dir.filePath("trust");
    QVERIFY(QDir().mkpath(m_trust));
    QVERIFY(MirvexTest::writeFile(m_trust + "/root.pem", pem(m_signer.rootCert)));
    qputenv("MIRVEX_SEAL_TRUST", m_trust.toUtf8());
    zel_library_init(1, 0);
}

void TestZelSealPictures::oddValues_data()
{
    QTest::addColumn<Oddity>("oddity");
    QTest::addColumn<QByteArray>("pictureType");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reasonPart");
    QTest::addColumn<bool>("noted");
    QTest::addColumn<bool>("drawn");

    for (int bits : {1, 3, 7}) {
        Oddity hash, signature, maker;
        hash.hashBits = bits;
        signature.signatureBits = bits;
        maker.makerBits = bits;
        QTest::addRow("dataHash octet %d, signed so", bits) << hash << QByteArray("png") << "valid" << "" << true << true;
        QTest::addRow("signature octet %d", bits) << signature << QByteArray("png") << "valid" << "" << true << true;
        QTest::addRow("maker's signature octet %d, signed so", bits)
            << maker << QByteArray("png") << "valid" << "" << true << true;
    }
    // Octets rewritten after signing change what the signer signed.
    Oddity rewrittenHash;
    rewrittenHash.hashBits = 3;
    rewrittenHash.signedAgain = false;
    QTest::newRow("dataHash octet 3 written after signing")
        << rewrittenHash << QByteArray("png") << "invalid" << "签名验证失败" << true << true;
    Oddity rewrittenMaker;
    rewrittenMaker.makerBits = 7;
    rewrittenMaker.signedAgain = false;
    QTest::newRow("maker's octet 7 written after signing")
        << rewrittenMaker << QByteArray("png") << "invalid" << "签名验证失败" << true << true;
    // Refused fields: the picture still shows, the report says why.
    Oddity notBits;
    notBits.hashBits = 8;
    QTest::newRow("octet 8: no BIT STRING")
        << notBits << QByteArray("png") << "cannot" << "TBS_Sign" << false << true;
    Oddity garbageSigner;
    garbageSigner.signerCert = "not a certificate";
    QTest::newRow("signer certificate of garbage")
        << garbageSigner << QByteArray("png") << "invalid" << "签名证书无法解析" << false << true;
    Oddity truncatedMaker;
    truncatedMaker.makerCert = m_signer.rootCert.left(m_signer.rootCert.size() / 2);
    QTest::newRow("maker certificate cut short")
        << truncatedMaker << QByteArray("png") << "invalid" << "制章人证书无法解析" << false << true;
    Oddity extension;
    extension.oddExtension = true;
    QTest::newRow("seal extension of no known shape")
        << extension << QByteArray("png") << "cannot" << "扩展数据" << false << true;
    QTest::newRow("unknown picture type") << Oddity() << QByteArray("svg") << "valid" << "" << false << false;
}

void TestZelSealPictures::oddValues()
{
    QFETCH(Oddity, oddity);
    QFETCH(QByteArray, pictureType);
    QFETCH(QString, state);
    QFETCH(QString, reasonPart);
    QFETCH(bool, noted);
    QFETCH(bool, drawn);
    SealSpec spec;
    spec.pictureType = pictureType;
    spec.picture = framedPng(kRed);
    Entries e = document(QString());
    const QByteArray xml = signatureXml(e, stamp("20 20 40 40"));
    seal(e, m_signer, spec, stamp("20 20 40 40"), oddValue(m_signer, spec, xml, oddity));
    zel_document_s *doc = open(zipOf(e));
    QVERIFY(doc);
    zel_sign_s *sign = zel_get_sign_list(doc);
    QVERIFY(sign);

    const zel_result result = zel_verify(doc, nullptr, sign, 0);
    char *report = zel_verify_get_report(doc, sign);
    const QString text = QString::fromUtf8(report);
    zel_free(report);
    QVERIFY2(reportValue(text, "state") == state, qPrintable(text));
    QCOMPARE(result == ZEL_OK, state == "valid");
    QVERIFY2(reportValue(text, "reason").contains(reasonPart), qPrintable(text));
    QCOMPARE(reportValue(text, "note") == "non-zero unused-bits octet", noted);
    if (state != "cannot") {
        QCOMPARE(reportValue(text, "seal"), QString("测试印章"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, sign)), QString("测试印章"));
    }

    const QImage page = zeltestRenderPage(doc, 1, 1.0f, 0);
    const QRgb middle = page.pixel(OfdTest::px(40), OfdTest::px(40));
    QVERIFY2(near(middle, drawn ? kRed : kWhite), qPrintable(rgbText(middle)));
    zel_close_document(doc);
}

// ---- pictures without transparency ------------------------------------------

namespace {

// A GIF of the picture's colours (at most four), LZW codes kept at 9 bits
// by a clear code every 250 codes; the white entry transparent if asked.
QByteArray gifOf(const QImage &img, bool whiteTransparent)
{
    const QVector<QRgb> palette = {kWhite, kBlue, kRed, kBlack};
    QByteArray out = "GIF89a";
    auto le16 = [&](int v) { out += char(v & 0xff); out += char(v >> 8); };
    le16(img.width());
    le16(img.height());
    out += char(0xf1); // global table of 4 entries
    out += char(0);
    out += char(0);
    for (QRgb c : palette)
        out += QByteArray() + char(qRed(c)) + char(qGreen(c)) + char(qBlue(c));
    if (whiteTransparent)
        out += QByteArray("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);
    out += char(0x2c);
    le16(0);
    le16(0);
    le16(img.width());
    le16(img.height());
    out += char(0);
    out += char(8); // minimum code size: 256 literal codes, clear 256, end 257
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        for (bits += 9; bits >= 8; bits -= 8, acc >>= 8)
            data += char(acc & 0xff);
    };
    put(256);
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            if (++n % 250 == 0)
                put(256);
            put(qMax(0, palette.indexOf(img.pixel(x, y) | 0xff000000u)));
        }
    put(257);
    if (bits > 0)
        data += char(acc & 0xff);
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += char(block.size()) + block;
    }
    out += char(0);
    out += ';';
    return out;
}

// A 40 x 40 picture: white, with blue ink in its top-left quarter.
QImage inkedPicture(QImage::Format format)
{
    QImage img(40, 40, format);
    img.fill(kWhite);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            img.setPixel(x, y, kBlue);
    return img;
}

QString square(double x, double y, double w, double h, const QString &rgb, int id)
{
    return QString("<ofd:PathObject ID=\"%6\" Boundary=\"%1 %2 %3 %4\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"%5\"/><ofd:AbbreviatedData>M 0 0 L %3 0 L %3 %4 L 0 %4 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(rgb)
        .arg(id);
}

// The picture as a small OFD package: a white fill and the blue ink.
QByteArray inkedOfd()
{
    Entries e = document(square(0, 0, 40, 40, "255 255 255", 30) + square(0, 0, 10, 10, "0 0 255", 31));
    setEntry(e, "OFD.xml", OfdTest::ofdXml());
    setEntry(e, "Doc_0/Document.xml", OfdTest::documentXml("0 0 40 40", 1));
    return zipOf(e);
}

QImage printed(zel_document_s *doc)
{
    int32_t box[4] = {};
    zel_document_get_page_box(doc, 1, 0, box);
    const float b[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
    zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, b,
        ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS | ZEL_PRINT_JOB, 1, nullptr, 0, 96, 96);
    if (!pix || zel_pixmap_get_depth(pix) != 4)
        return QImage();
    const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
    QImage image = QImage(zel_pixmap_get_data(pix), w, h, w * 4, QImage::Format_ARGB32_Premultiplied).copy();
    zel_drop_pixmap(doc, pix);
    return image;
}

// ---- pictures that claim more pixels than may be decoded --------------------

QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; i++)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

QByteArray le(quint32 v, int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; i++)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return be32(quint32(data.size())) + body +
           be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

// A PNG of side x side RGB pixels whose data holds its first rows only: a
// few hundred bytes that ask for side * side * 3 bytes once decoded.
QByteArray hugePng(int side)
{
    const QByteArray ihdr = be32(quint32(side)) + be32(quint32(side)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray rows(2 * (1 + 3 * side), 0);
    const QByteArray zlib = qCompress(rows).mid(4); // qCompress puts the length in front
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", QByteArray());
}

// A 24-bit BMP of side x side pixels holding one row.
QByteArray hugeBmp(int side)
{
    const QByteArray row(((3 * side + 3) / 4) * 4, 0);
    const QByteArray info = le(40, 4) + le(quint32(side), 4) + le(quint32(side), 4) + le(1, 2) + le(24, 2) +
                            le(0, 4) + le(0, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    return "BM" + le(quint32(14 + 40 + row.size()), 4) + le(0, 4) + le(14 + 40, 4) + info + row;
}

// A GIF whose screen and only image are side x side pixels, with a few
// codes of data.
QByteArray hugeGif(int side)
{
    const QByteArray size = le(quint32(side), 2) + le(quint32(side), 2);
    return "GIF89a" + size + QByteArray("\x80\x00\x00", 3) + QByteArray("\xff\xff\xff\x00\x00\x00", 6) +
           QByteArray("\x2c\x00\x00\x00\x00", 5) + size + QByteArray("\x00\x02\x02\x4c\x01\x00\x3b", 7);
}

// The seal picture as a small OFD package whose page shows such a PNG
// over a white fill.
QByteArray ofdWithHugePicture(int side)
{
    Entries e = document(square(0, 0, 40, 40, "255 255 255", 30) +
                         "<ofd:ImageObject ID=\"31\" ResourceID=\"40\" Boundary=\"0 0 40 40\" CTM=\"40 0 0 40 0 0\"/>");
    setEntry(e, "OFD.xml", OfdTest::ofdXml());
    setEntry(e, "Doc_0/Document.xml", OfdTest::documentXml("0 0 40 40", 1));
    setEntry(e, "Doc_0/DocumentRes.xml",
             OfdTest::resXml("<ofd:MultiMedias><ofd:MultiMedia ID=\"40\" Type=\"Image\">"
                             "<ofd:MediaFile>big.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>"));
    setEntry(e, "Doc_0/Res/big.png", hugePng(side));
    return zipOf(e);
}

QString lastError(zel_document_s *doc)
{
    char *msg = zel_get_error_msg(doc, zel_get_last_error(doc));
    const QString text = QString::fromUtf8(msg ? msg : "");
    zel_free(msg);
    return text;
}

QString incompleteReason(zel_document_s *doc, int *page)
{
    char *reason = nullptr;
    *page = zel_document_get_incomplete_page(doc, &reason);
    const QString text = QString::fromUtf8(reason ? reason : "");
    zel_free(reason);
    return text;
}

} // namespace

QImage TestZelSealPictures::poppler(const QString &pdf, const QString &name)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        return QImage();
    QProcess run;
    run.start(pdftoppm, {"-r", "96", "-png", "-singlefile", pdf, m_dir.filePath(name)});
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return QImage();
    return QImage(m_dir.filePath(name + ".png"));
}

void TestZelSealPictures::pictureLetsThePageThrough_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("through"); // the red code under the seal shows

    const QImage opaque = inkedPicture(QImage::Format_RGB32);
    QTest::newRow("opaque BMP") << QByteArray("bmp") << OfdTest::imageBytes(opaque, "BMP", 95) << true;
    QTest::newRow("JPEG") << QByteArray("jpg") << OfdTest::imageBytes(opaque, "JPG", 95) << true;
    QTest::newRow("GIF without a transparent colour") << QByteArray("gif") << gifOf(opaque, false) << true;
    QTest::newRow("GIF with white transparent") << QByteArray("gif") << gifOf(opaque, true) << true;
    QTest::newRow("GIF bytes declared bmp") << QByteArray("bmp") << gifOf(opaque, false) << true;
    QTest::newRow("PNG without alpha") << QByteArray("png") << OfdTest::imageBytes(opaque, "PNG", 95) << true;
    QTest::newRow("OFD picture with a white fill") << QByteArray("ofd") << inkedOfd() << true;
    // A PNG with alpha says itself what is see-through: its opaque white
    // covers the page as it always did.
    QTest::newRow("PNG with alpha, opaque white")
        << QByteArray("png") << OfdTest::imageBytes(inkedPicture(QImage::Format_ARGB32), "PNG", 95) << false;
}

void TestZelSealPictures::pictureLetsThePageThrough()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, picture);
    QFETCH(bool, through);
    // A red code at 35..45 mm under the seal at 20..60 mm; the seal's ink
    // lies at 20..30 mm over white page.
    Entries e = document(square(35, 35, 10, 10, "255 0 0", 3));
    SealSpec spec;
    spec.pictureType = type;
    spec.picture = picture;
    seal(e, m_signer, spec, stamp("20 20 40 40"));
    const QByteArray package = zipOf(e);
    zel_document_s *doc = open(package);
    QVERIFY(doc);
    const QList<QPair<QString, QImage>> views = {
        {"screen", zeltestRenderPage(doc, 1, 1.0f, 0)}, {"print", printed(doc)}};
    zel_close_document(doc);

    const QString src = m_dir.filePath(QString("see-through-%1.ofd").arg(QTest::currentDataTag()));
    const QString dst = src + ".pdf";
    QVERIFY(MirvexTest::writeFile(src, package));
    QCOMPARE(zel_document_convert(src.toUtf8().constData(), dst.toUtf8().constData(), "ofd", "pdf", 0, "*", 0),
        zel_result(ZEL_OK));
    const QImage pdf = poppler(dst, QFileInfo(dst).completeBaseName());
    for (const auto &view : views + QList<QPair<QString, QImage>>{{"pdftoppm", pdf}}) {
        if (view.second.isNull() && view.first == "pdftoppm")
            QSKIP("poppler's pdftoppm is not installed (Debian package poppler-utils)");
        QVERIFY2(!view.second.isNull(), qPrintable(view.first));
        const QRgb code = view.second.pixel(OfdTest::px(40), OfdTest::px(40));
        const QRgb ink = view.second.pixel(OfdTest::px(25), OfdTest::px(25));
        const QRgb paper = view.second.pixel(OfdTest::px(50), OfdTest::px(25));
        QVERIFY2(near(code, through ? kRed : kWhite), qPrintable(view.first + ": code " + rgbText(code)));
        QVERIFY2(near(ink, kBlue), qPrintable(view.first + ": ink " + rgbText(ink)));
        QVERIFY2(near(paper, kWhite), qPrintable(view.first + ": paper " + rgbText(paper)));
    }
}

void TestZelSealPictures::convertedHighlightKeepsItsText()
{
    // A black block (the text) under a yellow highlight at 20..50 mm.
    Entries e = unzip(AnnotTest::annotPackage(
        {AnnotTest::annot(100, "Type=\"Highlight\"", "20 20 30 30", "255 255 0")}));
    setEntry(e, "Doc_0/Pages/Page_0/Content.xml",
        OfdTest::pageXml("<ofd:Layer ID=\"2\" Type=\"Body\">" + square(30, 30, 10, 10, "0 0 0", 3) + "</ofd:Layer>"));
    const QString src = m_dir.filePath("highlight.ofd"), dst = m_dir.filePath("highlight.pdf");
    QVERIFY(MirvexTest::writeFile(src, zipOf(e)));
    QCOMPARE(zel_document_convert(src.toUtf8().constData(), dst.toUtf8().constData(), "ofd", "pdf", 0, "*", 0),
        zel_result(ZEL_OK));
    const QImage pdftoppm = poppler(dst, "highlight-poppler");
    const QString mutool = QStandardPaths::findExecutable("mutool");
    if (pdftoppm.isNull() || mutool.isEmpty())
        QSKIP("pdftoppm or mutool is not installed (Debian packages poppler-utils, mupdf-tools)");
    QProcess run;
    const QString drawn = m_dir.filePath("highlight-mutool.png");
    run.start(mutool, {"draw", "-r", "96", "-o", drawn, dst, "1"});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    for (const QImage &image : {pdftoppm, QImage(drawn)}) {
        QVERIFY(!image.isNull());
        const QRgb text = image.pixel(OfdTest::px(35), OfdTest::px(35));
        const QRgb marked = image.pixel(OfdTest::px(25), OfdTest::px(25));
        QVERIFY2(near(text, kBlack), qPrintable(rgbText(text)));
        QVERIFY2(near(marked, qRgb(255, 255, 0)), qPrintable(rgbText(marked)));
    }
}

void TestZelSealPictures::oversizedPictureLeavesOnlyTheSeal_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason");

    const QString limit = " of 20000 x 20000 pixels not drawn: more than 67108864 pixels";
    QTest::newRow("PNG") << QByteArray("png") << hugePng(20000) << "seal picture of signature 1" + limit;
    QTest::newRow("BMP") << QByteArray("bmp") << hugeBmp(20000) << "seal picture of signature 1" + limit;
    QTest::newRow("GIF") << QByteArray("gif") << hugeGif(20000) << "seal picture of signature 1" + limit;
    QTest::newRow("picture in an OFD picture")
        << QByteArray("ofd") << ofdWithHugePicture(20000) << "seal picture of signature 1: image 40" + limit;
}

// A seal picture that claims more pixels than any picture may decode to is
// measured before decoding and left out alone: the page is drawn, printed
// and converted with everything else on it, and reported incomplete with a
// reason that names the picture, as a page with such an ImageObject is.
void TestZelSealPictures::oversizedPictureLeavesOnlyTheSeal()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);
    // A red code at 35..45 mm under the seal at 20..60 mm, a blue one clear
    // of it at 70..80 mm.
    Entries e = document(square(35, 35, 10, 10, "255 0 0", 3) + square(70, 70, 10, 10, "0 0 255", 4));
    SealSpec spec;
    spec.pictureType = type;
    spec.picture = picture;
    seal(e, m_signer, spec, stamp("20 20 40 40"));
    const QByteArray package = zipOf(e);
    zel_document_s *doc = open(package);
    QVERIFY(doc);
    int page = 0;
    for (int round = 0; round < 2; round++) { // the second drawing replays the page's lists
        const QImage screen = zeltestRenderPage(doc, 1, 1.0f, 0);
        QVERIFY2(!screen.isNull(), qPrintable(lastError(doc)));
        QVERIFY2(near(screen.pixel(OfdTest::px(40), OfdTest::px(40)), kRed),
                 qPrintable(rgbText(screen.pixel(OfdTest::px(40), OfdTest::px(40)))));
        QVERIFY(near(screen.pixel(OfdTest::px(75), OfdTest::px(75)), kBlue));
        QCOMPARE(incompleteReason(doc, &page), reason);
        QCOMPARE(page, 1);
    }
    const QImage print = printed(doc);
    QVERIFY(!print.isNull());
    QVERIFY(near(print.pixel(OfdTest::px(40), OfdTest::px(40)), kRed));
    QCOMPARE(incompleteReason(doc, &page), reason);
    QCOMPARE(page, 1);
    zel_close_document(doc);

    const QString src = m_dir.filePath(QString("huge-%1.ofd").arg(QString(type)));
    const QString dst = src + ".pdf";
    QVERIFY(MirvexTest::writeFile(src, package));
    zel_document_convert(src.toUtf8().constData(), dst.toUtf8().constData(), "ofd", "pdf", 0, "*", 0);
    zel_document_s *pdf = nullptr;
    QCOMPARE(zel_open_document(dst.toUtf8().constData(), &pdf, 0), 0);
    const QImage written = zeltestRenderPage(pdf, 1, 1.0f, 0);
    zel_close_document(pdf);
    QVERIFY(near(written.pixel(OfdTest::px(40), OfdTest::px(40)), kRed));
    QVERIFY(near(written.pixel(OfdTest::px(75), OfdTest::px(75)), kBlue));
}

QTEST_GUILESS_MAIN(TestZelSealPictures)
#include "tst_zelsealpictures.moc"
