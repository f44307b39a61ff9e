/*
 * Encodes a byte string as a PDF417 symbol and draws it into an image. Setting the text runs the
 * whole chain: codewords with length, data and padding, then the error correction over them, then
 * the matrix with its row indicators, then the picture. The row and padding counts are not stored
 * but computed again from text, column count and level at each step, so those must not change
 * during a run, and the counting formulas must agree with what the encoding steps append.
 */
#include "MXPdf417.h"

#include <cstring>

namespace {

const unsigned kModulus = 929;
const unsigned kPad = 900;
const unsigned kLatchByte = 901;
const unsigned kLatchByteSix = 924;
const unsigned kEciDesignator = 927;
const unsigned kStartPattern = 0x1FEA8; // 17 modules
const unsigned kStopPattern = 0x3FA29; // 18 modules
// The check length at level 8, 2 << 8; it sizes the work arrays.
const int kMaxEcLength = 512;

// Coefficients a0..a(k-1) of the Reed-Solomon generator polynomial
// (x - 3)(x - 3^2)...(x - 3^k) over the integers modulo 929, as the
// standard defines them for k error-correction codewords.
struct EcTable
{
    unsigned coefficients[kMaxEcLength];
};

// Builds the product one factor at a time. For k = 2 the roots are 3 and 9: after the first round
// poly is 926, 1 (926 is -3 modulo 929), after the second 27, 917, 1.
EcTable makeEcTable(int k)
{
    EcTable table;
    unsigned poly[kMaxEcLength + 1];
    std::memset(poly, 0, sizeof(poly));
    poly[0] = 1; // lowest power first
    unsigned root = 1;
    for (int i = 1; i <= k; ++i) {
        root = root * 3 % kModulus;
        // multiply by (x - root)
        for (int j = i; j >= 0; --j) {
            // j runs downward so that poly[j - 1] still holds the previous round's value here.
            unsigned shifted = j > 0 ? poly[j - 1] : 0;
            unsigned product = poly[j] * root % kModulus;
            poly[j] = (shifted + kModulus - product) % kModulus;
        }
    }
    // The leading coefficient, poly[k], is 1 and is left out; GenerateEC relies on that.
    for (int j = 0; j < k; ++j)
        table.coefficients[j] = poly[j];
    return table;
}

// Lengths are 2 << level, so levels 5 to 8 have a table. The first call builds all four; other
// lengths give null.
const unsigned *ecCoefficients(long length)
{
    static const EcTable level5 = makeEcTable(64);
    static const EcTable level6 = makeEcTable(128);
    static const EcTable level7 = makeEcTable(256);
    static const EcTable level8 = makeEcTable(512);
    switch (length) {
    case 64:
        return level5.coefficients;
    case 128:
        return level6.coefficients;
    case 256:
        return level7.coefficients;
    case 512:
        return level8.coefficients;
    default:
        return nullptr;
    }
}

} // namespace

MXPdf417::MXPdf417(QObject *parent)
    : QObject(parent)
{
    InitArray();
}

void MXPdf417::InitArray()
{
    std::memset(m_matrix, 0, sizeof(m_matrix));
}

void MXPdf417::SetText(QByteArray text)
{
    SetText(text, NoEci);
}

void MXPdf417::SetText(QByteArray text, int eci)
{
    m_text = text;
    // The number must fit the single codeword that follows the designator, hence 0 to 899;
    // anything else counts as no ECI.
    m_eci = (eci >= 0 && eci < int(kPad)) ? eci : NoEci;
    m_codewords.clear();
    Pdf417EnCode();
}

long MXPdf417::GetErrorCorrectionLength() const
{
    return 2L << m_errorLevel;
}

// Codewords before padding: five for each full six bytes, one for each byte left over, and two for
// the length codeword and the latch. 20 bytes give 15 + 2 + 2 = 19. It must match what
// Pdf417EnCode and ByteCompact push.
long MXPdf417::GetCodeCount() const
{
    const long length = m_text.size();
    long count = 5 * (length / 6) + length % 6 + 2;
    if (m_eci != NoEci)
        count += 2;
    return count;
}

// Pads up to a full last row; m_columns includes the two indicator columns and must be above 2.
// With 8 data columns and level 5, 19 + 64 = 83 leaves 3 over, so 5 pads make 88, or 11 rows. An
// even fit gets a whole row of pads, never none.
long MXPdf417::FillCount() const
{
    const long dataColumns = m_columns - 2;
    return dataColumns - (GetCodeCount() + GetErrorCorrectionLength()) % dataColumns;
}

long MXPdf417::GetRowCount() const
{
    return (GetErrorCorrectionLength() + GetCodeCount() + FillCount()) / (m_columns - 2);
}

void MXPdf417::Pdf417EnCode()
{
    if (m_text.isEmpty() || GetRowCount() > MaxRows)
        return;
    m_codewords.clear();
    // The length codeword counts itself, the data and the pads, but not the check codewords: 19 +
    // 5 = 24 in the example of FillCount.
    m_codewords.push_back(unsigned(GetCodeCount() + FillCount()));
    if (m_eci != NoEci) {
        m_codewords.push_back(kEciDesignator);
        m_codewords.push_back(unsigned(m_eci));
    }
    ByteCompact();
    // Pads go in before GenerateEC, because the check codewords cover them too.
    for (long i = 0; i < FillCount(); ++i)
        m_codewords.push_back(kPad);
    GenerateEC();
    DoRowsColumns();
    EncodeBMP();
}

// Rewrites six bytes, a number in base 256, as five digits in base 900; 900^5 is above 256^6, so
// five suffice. A value of 1024 becomes 0, 0, 0, 1, 124.
void MXPdf417::ByteCompact()
{
    const int length = m_text.size();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_text.constData());
    // The choice tells a reader whether single bytes follow the groups of six.
    m_codewords.push_back(length % 6 == 0 ? kLatchByteSix : kLatchByte);
    int pos = 0;
    for (; pos + 6 <= length; pos += 6) {
        quint64 value = 0;
        for (int i = 0; i < 6; ++i)
            value = (value << 8) | bytes[pos + i];
        unsigned digits[5];
        // Remainders come lowest first, so the digits are filled from the back to stand highest
        // first.
        for (int i = 4; i >= 0; --i) {
            digits[i] = unsigned(value % 900);
            value /= 900;
        }
        m_codewords.insert(m_codewords.end(), digits, digits + 5);
    }
    for (; pos < length; ++pos)
        m_codewords.push_back(bytes[pos]);
}

// Divides the codewords, taken as a polynomial, by the generator; e holds the running remainder
// with its highest power at k - 1.
void MXPdf417::GenerateEC()
{
    const long k = GetErrorCorrectionLength();
    const unsigned *a = ecCoefficients(k);
    if (!a)
        return;
    unsigned e[kMaxEcLength];
    std::memset(e, 0, sizeof(e));
    for (unsigned d : m_codewords) {
        const unsigned t = (d + e[k - 1]) % kModulus;
        // Downward again, so that e[j - 1] is still the value from before this codeword.
        for (long j = k - 1; j >= 1; --j)
            e[j] = (e[j - 1] + (kModulus - t * a[j] % kModulus)) % kModulus;
        e[0] = (kModulus - t * a[0] % kModulus) % kModulus;
    }
    // Appended negated and highest power first, which makes the full sequence divisible by the
    // generator. This waits until the loop over m_codewords is done, since appending may move its
    // storage.
    for (long j = k - 1; j >= 0; --j)
        m_codewords.push_back((kModulus - e[j]) % kModulus);
}

void MXPdf417::DoRowsColumns()
{
    const long rows = GetRowCount();
    for (long r = 0; r < rows; ++r) {
        DoRowBegin(int(r));
        for (long c = 0; c < m_columns - 2; ++c)
            DoData(r, c);
        DoRowEnd(int(r));
    }
}

// Row indicators tell a reader the row count, the column count and the
// error-correction level; which of the three a side carries turns with the
// row's cluster.
void MXPdf417::DoRowBegin(int row)
{
    const long rows = GetRowCount();
    // With 11 rows, level 5 and 8 data columns, rows 0, 1 and 2 carry 3, 16 and 7 on the left and
    // 7, 3 and 16 on the right. Each further group of three rows adds 30.
    const long base = 30 * (row / 3);
    long value = 0;
    switch (row % 3) {
    case 0:
        value = base + (rows - 1) / 3;
        break;
    case 1:
        value = base + 3 * m_errorLevel + (rows - 1) % 3;
        break;
    default:
        value = base + (m_columns - 2 - 1);
        break;
    }
    m_matrix[row][0] = unsigned(value);
}

void MXPdf417::DoData(long row, long column)
{
    // The codewords fill the data columns row by row: with 8 of them, row 2, column 3 takes
    // codeword 19.
    const size_t index = size_t(row * (m_columns - 2) + column);
    m_matrix[row][1 + column] = index < m_codewords.size() ? m_codewords[index] : kPad;
}

void MXPdf417::DoRowEnd(int row)
{
    const long rows = GetRowCount();
    const long base = 30 * (row / 3);
    long value = 0;
    switch (row % 3) {
    case 0:
        value = base + (m_columns - 2 - 1);
        break;
    case 1:
        value = base + (rows - 1) / 3;
        break;
    default:
        value = base + 3 * m_errorLevel + (rows - 1) % 3;
        break;
    }
    m_matrix[row][m_columns - 1] = unsigned(value);
}

void MXPdf417::EncodeBMP()
{
    if (m_text.isEmpty())
        return;
    const int rows = int(GetRowCount());
    // Start, columns and stop take 17 * (m_columns + 2) + 1 modules; the other 4 stay white at the
    // right. Ten columns give 205 + 4 = 209.
    const int width = m_moduleWidth * (17 * (m_columns + 2) + 5);
    const int height = m_rowHeight * rows + 4 * m_moduleWidth;
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    auto setBlack = [&](int x, int y) {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return;
        uchar *pixel = image.scanLine(y) + 3 * x;
        pixel[0] = pixel[1] = pixel[2] = 0;
    };
    // The outline: its right and bottom edges lie outside the picture, so
    // only the top row and the left column show.
    for (int x = 0; x < width; ++x)
        setBlack(x, 0);
    for (int y = 0; y < height; ++y)
        setBlack(0, y);

    std::vector<bool> modules;
    modules.reserve(17 * (m_columns + 1) + 18);
    for (int r = 0; r < rows; ++r) {
        modules.clear();
        // The highest bit is the leftmost module, here and in the patterns below.
        for (int bit = 16; bit >= 0; --bit)
            modules.push_back((kStartPattern >> bit) & 1);
        for (int c = 0; c < m_columns; ++c) {
            const unsigned codeword = m_matrix[r][c] % kModulus;
            // Neighbouring rows use different pattern sets, in the same turn of three as the row
            // indicators.
            const unsigned pattern = MXPDF417_BITS[r % 3][codeword];
            for (int bit = 16; bit >= 0; --bit)
                modules.push_back((pattern >> bit) & 1);
        }
        for (int bit = 17; bit >= 0; --bit)
            modules.push_back((kStopPattern >> bit) & 1);
        // Each row keeps to its own pixel lines: a row that also painted
        // the first line of the next one would merge their bars there, and
        // readers lose large symbols to the errors this makes.
        for (size_t i = 0; i < modules.size(); ++i) {
            if (!modules[i])
                continue;
            for (int dx = 0; dx < m_moduleWidth; ++dx)
                for (int y = r * m_rowHeight; y < (r + 1) * m_rowHeight; ++y)
                    setBlack(int(i) * m_moduleWidth + dx, y);
        }
    }
    m_image = image;
}
