#ifndef MXDOCTEST_H
#define MXDOCTEST_H

// Small fixture writers shared by the document-model tests.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>

namespace mxdoctest {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF of `pages` empty pages of width x height points, with a correct
// cross-reference table.
inline QByteArray makePdf(int pages, int width = 595, int height = 842)
{
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " "
                       + QByteArray::number(height) + "] >>";

    QByteArray pdf("%PDF-1.4\n");
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of one page of 300 x 150 points whose left third is filled red
// (the rest stays white): 400 x 200 page pixels, red for x < 133.
inline QByteArray makeRedPdf()
{
    const QByteArray content("1 0 0 rg 0 0 100 150 re f\n");
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 150] /Contents 4 0 R >>";
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    QByteArray pdf("%PDF-1.4\n");
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP archive with stored (uncompressed) entries.
inline QByteArray makeZip(const QList<QPair<QByteArray, QByteArray> > &entries)
{
    auto le16 = [](QByteArray &out, quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    auto le32 = [](QByteArray &out, quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    QByteArray zip;
    QByteArray central;
    for (const auto &entry : entries) {
        const quint32 offset = quint32(zip.size());
        const quint32 crc = crc32(entry.second);
        const quint32 size = quint32(entry.second.size());
        le32(zip, 0x04034b50); le16(zip, 20); le16(zip, 0); le16(zip, 0); le16(zip, 0); le16(zip, 0);
        le32(zip, crc); le32(zip, size); le32(zip, size);
        le16(zip, quint16(entry.first.size())); le16(zip, 0);
        zip += entry.first;
        zip += entry.second;

        le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0); le16(central, 0);
        le16(central, 0); le16(central, 0); le32(central, crc); le32(central, size); le32(central, size);
        le16(central, quint16(entry.first.size())); le16(central, 0); le16(central, 0); le16(central, 0);
        le16(central, 0); le32(central, 0); le32(central, offset);
        central += entry.first;
    }
    const quint32 centralOffset = quint32(zip.size());
    zip += central;
    le32(zip, 0x06054b50); le16(zip, 0); le16(zip, 0);
    le16(zip, quint16(entries.size())); le16(zip, quint16(entries.size()));
    le32(zip, quint32(central.size())); le32(zip, centralOffset); le16(zip, 0);
    return zip;
}

// A one-document OFD package of `pages` empty A4 pages.
inline QByteArray makeOfd(int pages)
{
    QList<QPair<QByteArray, QByteArray> > entries;
    entries << qMakePair(QByteArray("OFD.xml"), QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\" DocType=\"OFD\">"
        "<ofd:DocBody><ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID></ofd:DocInfo>"
        "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"));
    QByteArray pageList;
    for (int i = 0; i < pages; ++i)
        pageList += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_"
                    + QByteArray::number(i) + "/Content.xml\"/>";
    entries << qMakePair(QByteArray("Doc_0/Document.xml"), QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
        "<ofd:MaxUnitID>100</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
        "</ofd:PageArea></ofd:CommonData><ofd:Pages>") + pageList + "</ofd:Pages></ofd:Document>");
    for (int i = 0; i < pages; ++i)
        entries << qMakePair("Doc_0/Pages/Page_" + QByteArray::number(i) + "/Content.xml", QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content>"
            "<ofd:Layer ID=\"50\"/></ofd:Content></ofd:Page>"));
    return makeZip(entries);
}

inline bool writeImage(const QString &path, const char *format, int width = 8, int height = 6)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image.save(path, format);
}

// A PNG that declares width x height pixels but carries no picture data.
inline QByteArray makePngHeaderOnly(quint32 width, quint32 height)
{
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        char b[4];
        qToBigEndian(quint32(data.size()), b);
        out.append(b, 4);
        out += type + data;
        qToBigEndian(crc32(type + data), b);
        out.append(b, 4);
        return out;
    };
    QByteArray ihdr;
    char b[4];
    qToBigEndian(width, b);
    ihdr.append(b, 4);
    qToBigEndian(height, b);
    ihdr.append(b, 4);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", QByteArray());
}

inline QString samplesDir()
{
    const QByteArray env = qgetenv("MIRVEX_SAMPLES");
    return env.isEmpty() ? QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples") : QString::fromLocal8Bit(env);
}

} // namespace mxdoctest

#endif // MXDOCTEST_H
