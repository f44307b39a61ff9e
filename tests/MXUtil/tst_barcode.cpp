// PDF417 encoder and barcode pictures; symbols are read back with an
// independent decoder (ZXingReader) where it is installed.

#include "MXBarCode.h"
#include "MXPdf417.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The start pattern is 17 modules wide, read from the top bit with 1 for a dark module.
const unsigned kStart = 0x1FEA8;
// The stop pattern has 18 modules, one more than the other patterns, so that the symbol ends with
// a bar.
const unsigned kStop = 0x3FA29;

// Plain ASCII letters, with a length that is also the number of bytes to encode.
QByteArray bytesOfLength(int length)
{
    QByteArray text;
    for (int i = 0; i < length; ++i)
        text.append(char('A' + i % 26));
    return text;
}

// The codeword polynomial of a valid symbol vanishes at 3^1 .. 3^k
// (modulo 929): an independent check of the error-correction codewords.
bool syndromesVanish(const std::vector<unsigned> &codewords, int k)
{
    // The first codeword is the highest coefficient and each value is computed by Horner's rule.
    // The products stay below 929 * 929, so unsigned arithmetic can't overflow before the
    // remainder is taken.
    unsigned root = 1;
    for (int i = 1; i <= k; ++i) {
        root = root * 3 % 929;
        unsigned value = 0;
        for (unsigned c : codewords)
            value = (value * root + c) % 929;
        if (value != 0)
            return false;
    }
    return true;
}

bool isDark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Reads modules from left to right into one number, the leftmost in the highest bit. This is the
// bit order of the start and stop constants and of MXPDF417_BITS, so the values compare directly.
unsigned readModules(const QImage &image, int x, int y, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 1) | (isDark(image, x + i, y) ? 1u : 0u);
    return value;
}

} // namespace

// Most tests check codewords and pixels against values worked out here, and so run without outside
// tools. Only decodeRoundTrip needs the external reader, and it skips itself when the reader is
// absent.
class tst_BarCode : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void codewordsOfOneByte();
    void byteCompaction();
    void symbolCharacterTable();
    void pictureLayout();
    void secondTextReplaces();
    void barCodeBase64();
    void decodeRoundTrip_data();
    void decodeRoundTrip();

private:
    QString decode(const QImage &symbol, QByteArray *bytes, bool *hasEci);
};

void tst_BarCode::sizes_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pads");
    QTest::addColumn<int>("rows");

    // The total is one length codeword, one mode codeword, the data, the pads and 64
    // error-correction codewords, in rows of five. One byte gives 1 + 1 + 1 + 3 + 64 = 70, which
    // is 14 rows.
    QTest::newRow("1 byte") << 1 << 3 << 14;
    // 1 + 1 + 4 + 64 = 70 would already fill 14 rows, yet five pads are added and make it 15.
    QTest::newRow("4 bytes fill whole rows: a row of pads") << 4 << 5 << 15;
    // Six bytes pack into five codewords: 1 + 1 + 5 + 4 + 64 = 75.
    QTest::newRow("6 bytes, one group") << 6 << 4 << 15;
    QTest::newRow("7 bytes") << 7 << 3 << 15;
    QTest::newRow("459 bytes, the largest") << 459 << 1 << 90;
    // 460 bytes make 76 groups of six and four single bytes, or 384 codewords. With 2 + 64 they
    // fill 90 rows exactly, and the extra row of pads takes the symbol over the limit.
    QTest::newRow("460 bytes, too many rows") << 460 << 5 << 91;
}

void tst_BarCode::sizes()
{
    QFETCH(int, length);
    QFETCH(int, pads);
    QFETCH(int, rows);

    MXPdf417 pdf417;
    pdf417.SetText(bytesOfLength(length));
    QCOMPARE(pdf417.FillCount(), long(pads));
    QCOMPARE(pdf417.GetRowCount(), long(rows));
    QCOMPARE(pdf417.GetErrorCorrectionLength(), 64L);
    const QImage image = pdf417.image();
    // Too large a text produces neither picture nor codewords, but the row and pad counts can
    // still be asked for.
    if (rows > MXPdf417::MaxRows) {
        QVERIFY(image.isNull());
        QVERIFY(pdf417.codewords().empty());
        return;
    }
    // Start, seven characters and stop take 17 + 7 * 17 + 18 = 154 pixels across, and four more
    // follow. Each row is two pixels high, with four lines below.
    QCOMPARE(image.size(), QSize(158, 2 * rows + 4));
    QCOMPARE(image.format(), QImage::Format_RGB888);
    const auto &codewords = pdf417.codewords();
    QCOMPARE(long(codewords.size()), 5L * rows);
    // The first codeword counts itself, the data and the pads, but not the error correction.
    QCOMPARE(long(codewords[0]), pdf417.GetCodeCount() + pdf417.FillCount());
    // Both codewords switch to byte mode; 924 is for lengths that are a multiple of six, 901 for
    // the rest.
    QCOMPARE(codewords[1], length % 6 ? 901u : 924u);
    QVERIFY(syndromesVanish(codewords, 64));
}

void tst_BarCode::codewordsOfOneByte()
{
    MXPdf417 pdf417;
    pdf417.SetText(QByteArray(1, char(0xFF)));
    const auto &cw = pdf417.codewords();
    QCOMPARE(cw.size(), size_t(70));
    const std::vector<unsigned> data(cw.begin(), cw.begin() + 6);
    // Three codewords of content and three pads make the leading 6. Pads have the value 900.
    QCOMPARE(data, (std::vector<unsigned> {6, 901, 255, 900, 900, 900}));
    QCOMPARE(pdf417.GetRowCount(), 14L);

    // Row indicators of 14 rows, level 5, five data columns.
    QCOMPARE(pdf417.cell(0, 0), 4u); // (14 - 1) / 3
    QCOMPARE(pdf417.cell(0, 6), 4u); // columns - 1
    QCOMPARE(pdf417.cell(1, 0), 16u); // 3 * 5 + (14 - 1) % 3
    QCOMPARE(pdf417.cell(1, 6), 4u);
    QCOMPARE(pdf417.cell(2, 0), 4u);
    QCOMPARE(pdf417.cell(2, 6), 16u);
    QCOMPARE(pdf417.cell(3, 0), 34u); // next group of three rows adds 30
    QCOMPARE(pdf417.cell(0, 1), 6u);
    // Columns 0 and 6 hold the row indicators, which leaves five codewords a row, so the sixth one
    // opens row 1.
    QCOMPARE(pdf417.cell(1, 1), cw[5]);
}

void tst_BarCode::byteCompaction()
{
    MXPdf417 pdf417;
    pdf417.SetText(QByteArray(6, char(0xFF)));
    // 2^48 - 1 in base 900.
    quint64 value = (quint64(1) << 48) - 1;
    std::vector<unsigned> digits(5);
    for (int i = 4; i >= 0; --i) {
        digits[size_t(i)] = unsigned(value % 900);
        value /= 900;
    }
    const auto &cw = pdf417.codewords();
    QCOMPARE(cw[0], 7u + 4u);
    QCOMPARE(cw[1], 924u);
    QCOMPARE(std::vector<unsigned>(cw.begin() + 2, cw.begin() + 7), digits);
    QCOMPARE(pdf417.GetRowCount(), 15L);

    // Behind an ECI designator the data moves two codewords on.
    MXPdf417 eci;
    // 26 is the ECI number for UTF-8. Codeword 927 and the number come before the mode codeword,
    // so the bytes start at index 4 instead of 2.
    eci.SetText("abc", 26);
    const auto &withEci = eci.codewords();
    QCOMPARE(std::vector<unsigned>(withEci.begin(), withEci.begin() + 6),
        (std::vector<unsigned> {
            unsigned(eci.GetCodeCount() + eci.FillCount()), 927, 26, 901, 'a', 'b'}));
    QVERIFY(syndromesVanish(withEci, 64));
}

void tst_BarCode::symbolCharacterTable()
{
    // Every pattern has four bars and four spaces of 1 to 6 modules, starts
    // with a bar, and lies in the cluster of its table.
    for (int cluster = 0; cluster < 3; ++cluster) {
        QSet<unsigned> seen;
        for (int value = 0; value < 929; ++value) {
            const unsigned pattern = MXPDF417_BITS[cluster][value];
            QVERIFY(pattern < (1u << 17));
            QVERIFY((pattern >> 16) & 1);
            QVERIFY(!(pattern & 1));
            int widths[8];
            int run = 0, count = 0;
            for (int bit = 16; bit >= 0; --bit) {
                ++run;
                // A run ends where the next bit differs, or at bit 0, which has no next bit to
                // look at.
                const bool last
                    = bit == 0 || (((pattern >> bit) & 1) != ((pattern >> (bit - 1)) & 1));
                if (last) {
                    QVERIFY(count < 8);
                    widths[count++] = run;
                    run = 0;
                }
            }
            QCOMPARE(count, 8);
            for (int w : widths)
                QVERIFY(w >= 1 && w <= 6);
            // Clusters are numbered 0, 3 and 6. The eight widths add up to 17, so the difference
            // of the bars can't fall below -9, and adding 9 keeps the remainder from turning
            // negative.
            QCOMPARE((widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9, 3 * cluster);
            // Within a cluster no two values may share a pattern, or a reader could not tell them
            // apart.
            seen.insert(pattern);
        }
        QCOMPARE(seen.size(), 929);
    }
}

void tst_BarCode::pictureLayout()
{
    MXPdf417 pdf417;
    pdf417.SetText("Mirvex");
    const QImage image = pdf417.image();
    const int rows = int(pdf417.GetRowCount());
    // Both pixel lines of a row show that row alone (the top line of the
    // first row also carries the outline).
    for (int r = 0; r < rows; ++r) {
        for (int y = 2 * r + (r == 0 ? 1 : 0); y < 2 * r + 2; ++y) {
            QCOMPARE(readModules(image, 0, y, 17), kStart);
            QCOMPARE(readModules(image, 136, y, 18), kStop);
            // Characters start at x = 17 and are 17 wide, so the seventh ends at 136, where the
            // stop pattern begins. The tables alternate with the row number modulo 3.
            for (int c = 0; c < 7; ++c)
                QCOMPARE(readModules(image, 17 + 17 * c, y, 17),
                    MXPDF417_BITS[r % 3][pdf417.cell(r, c)]);
            for (int x = 154; x < image.width(); ++x)
                QVERIFY(!isDark(image, x, y));
        }
    }
    // The outline shows as the top row and the left column; white rows
    // follow the last symbol row.
    for (int x = 0; x < image.width(); ++x)
        QVERIFY(isDark(image, x, 0));
    for (int y = 0; y < image.height(); ++y)
        QVERIFY(isDark(image, 0, y));
    for (int y = 2 * rows; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            QVERIFY(!isDark(image, x, y));
}

void tst_BarCode::secondTextReplaces()
{
    MXPdf417 pdf417;
    pdf417.SetText(bytesOfLength(200));
    const QImage large = pdf417.image();
    pdf417.SetText("x");
    // One byte needs 14 rows: 2 * 14 + 4 = 32 pixels. A height left over from the 200-byte symbol
    // would show here.
    QCOMPARE(pdf417.image().height(), 32);
    QVERIFY(large.height() > 32);
    pdf417.SetText(QByteArray());
    QCOMPARE(pdf417.image().height(), 32); // nothing encoded: picture kept
    MXPdf417 fresh;
    fresh.SetText(QByteArray());
    QVERIFY(fresh.image().isNull());
}

void tst_BarCode::barCodeBase64()
{
    MXBarCode barCode;
    QVERIFY(barCode.GetBarCodeBase64(QString(), 2, QString()).isEmpty());
    // The pictures below are made with 2 as the second argument; 1 yields an empty result.
    QVERIFY(barCode.GetBarCodeBase64(QStringLiteral("A"), 1, QString()).isEmpty());
    const QByteArray base64
        = barCode.GetBarCodeBase64(QStringLiteral("A"), 2, QStringLiteral("bm90IGEgbG9nbw=="));
    QVERIFY(!base64.isEmpty());
    QVERIFY(!base64.contains('\n'));
    // Padded base64 always comes in groups of four characters.
    QCOMPARE(base64.size() % 4, 0);
    QImage image;
    QVERIFY(image.loadFromData(QByteArray::fromBase64(base64), "PNG"));
    QCOMPARE(image.size(), QSize(158, 32));
    QCOMPARE(barCode.GetBarCodeBase64(QStringLiteral("A"), 2, QString()), base64); // logo ignored

    // This character is one byte in Latin-1 and two in UTF-8. That 459 of them still fit shows
    // they are encoded as Latin-1.
    QVERIFY(barCode.GetBarCodeBase64(QString(460, QChar(0xE9)), 2, QString()).isEmpty());
    QImage largest;
    QVERIFY(largest.loadFromData(
        QByteArray::fromBase64(barCode.GetBarCodeBase64(QString(459, QChar(0xE9)), 2, QString()))));
    QCOMPARE(largest.height(), 2 * 90 + 4);

    QImage null;
    QVERIFY(barCode.GetImageBase64(null).isEmpty());
    QVERIFY(barCode.CreateQRCodeBase64(QStringLiteral("x"), QString(), 100).isEmpty());
}

// Returns the reader's report and fills in the raw bytes and the ECI flag. Without the reader it
// returns an empty string and leaves both outputs alone.
QString tst_BarCode::decode(const QImage &symbol, QByteArray *bytes, bool *hasEci)
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
    if (reader.isEmpty())
        return QString();
    // The picture has no quiet zone of its own; the page it lands on
    // gives it one.
    const int scale = 3, margin = 30;
    // Whole-number scaling gives each module exactly three pixels, so the bars keep their
    // proportions.
    QImage page(symbol.width() * scale + 2 * margin, symbol.height() * scale + 2 * margin,
        QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(
        QRect(margin, margin, symbol.width() * scale, symbol.height() * scale), symbol);
    painter.end();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("symbol.png"));
    page.save(path);
    QProcess process;
    // The reader runs twice on the same file: with -bytes it prints only the content, and without
    // it the report that names the ECI state.
    process.start(reader,
        {QStringLiteral("-format"), QStringLiteral("PDF417"), QStringLiteral("-bytes"), path});
    process.waitForFinished(300000);
    *bytes = process.readAllStandardOutput();
    process.start(reader, {QStringLiteral("-format"), QStringLiteral("PDF417"), path});
    process.waitForFinished(300000);
    const QString report = QString::fromUtf8(process.readAllStandardOutput());
    *hasEci = report.contains(QLatin1String("HasECI:     true"));
    return report;
}

void tst_BarCode::decodeRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("eci");

    QTest::newRow("one letter") << "A" << false;
    QTest::newRow("six letters") << "Mirvex" << false;
    // The euro sign has no place in Latin-1 and would switch the text to UTF-8, so it is removed
    // to keep this row free of an ECI.
    QTest::newRow("Latin-1 accents")
        << QString::fromUtf8("Übergabe à Paris: 5 €?").remove(QChar(0x20AC)) << false;
    QTest::newRow("Chinese as UTF-8 behind ECI 26")
        << QString::fromUtf8("中文条码测试：电子签章") << true;
    // One character outside Latin-1 is enough to send the whole text as UTF-8.
    QTest::newRow("mixed Chinese and Latin") << QString::fromUtf8("OFD 文档 No.42") << true;
    QTest::newRow("270 characters") << QString::fromLatin1(bytesOfLength(270)) << false;
    QTest::newRow("459 characters") << QString::fromLatin1(bytesOfLength(459)) << false;
    // Four characters repeated 37 times are 148 characters or 444 UTF-8 bytes, close to the
    // largest size.
    QTest::newRow("150 Chinese characters") << QString::fromUtf8("电子签章").repeated(37) << true;
}

void tst_BarCode::decodeRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, eci);
    if (QStandardPaths::findExecutable(QStringLiteral("ZXingReader")).isEmpty())
        QSKIP("ZXingReader (zxing-cpp-tools) is not installed");

    MXBarCode barCode;
    QImage symbol;
    QVERIFY(
        symbol.loadFromData(QByteArray::fromBase64(barCode.GetBarCodeBase64(text, 2, QString()))));
    QByteArray bytes;
    bool hasEci = false;
    const QString report = decode(symbol, &bytes, &hasEci);
    QVERIFY2(!bytes.isEmpty(), qPrintable(report));
    QCOMPARE(hasEci, eci);
    // The bytes are compared in the encoding that the symbol announces, so a wrong ECI and a wrong
    // conversion both show up.
    QCOMPARE(bytes, eci ? text.toUtf8() : text.toLatin1());
}

// Painting into a QImage without text needs no GUI application.
QTEST_GUILESS_MAIN(tst_BarCode)
#include "tst_barcode.moc"
