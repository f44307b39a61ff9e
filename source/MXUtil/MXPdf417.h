#ifndef MXPDF417_H
#define MXPDF417_H

#include "MXUtil_global.h"

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <vector>

extern const unsigned int MXPDF417_BITS[3][929];

// PDF417 symbol (ISO/IEC 15438) for a byte string: byte compaction,
// error-correction level 5 and five data columns, drawn one pixel per
// module and two pixels per row.
class MXUTIL_EXPORT MXPdf417 : public QObject
{
    Q_OBJECT
public:
    enum { MaxRows = 90, MatrixColumns = 32, NoEci = -1 };

    explicit MXPdf417(QObject *parent = nullptr);

    void SetText(QByteArray text);
    // The same behind an Extended Channel Interpretation designator (for
    // example 26 for UTF-8 bytes).
    void SetText(QByteArray text, int eci);

    void Pdf417EnCode();
    long GetErrorCorrectionLength() const;
    long GetCodeCount() const;
    long FillCount() const;
    long GetRowCount() const;

    void ByteCompact();
    void GenerateEC();
    void DoRowsColumns();
    void DoRowBegin(int row);
    void DoData(long row, long column);
    void DoRowEnd(int row);
    void EncodeBMP();
    void InitArray();

    const std::vector<unsigned> &codewords() const { return m_codewords; }
    unsigned cell(int row, int column) const { return m_matrix[row][column]; }
    QImage image() const { return m_image; }

private:
    int m_errorLevel = 5;
    int m_moduleWidth = 1;
    int m_rowHeight = 2;
    int m_columns = 7;
    std::vector<unsigned> m_codewords;
    unsigned m_matrix[MaxRows][MatrixColumns];
    QByteArray m_text;
    QImage m_image;
    int m_eci = NoEci;
};

#endif // MXPDF417_H
