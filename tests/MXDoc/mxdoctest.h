/*
 * Builds small PDF, OFD, ZIP and PNG files in memory and opens such bytes as documents, so that a
 * test can state its input in one call. The PDF makers collect object bodies in a list and pass it
 * to assemblePdf; the bodies refer to each other by their place in that list, so the order of
 * appending matters. The OFD makers collect pairs of entry name and content for makeZip, and the
 * names must agree with the paths written inside the XML. openWritten puts bytes into a caller's
 * temporary directory under a fresh name and opens the file.
 */
#ifndef MXDOCTEST_H
#define MXDOCTEST_H

// Small fixture writers shared by the document-model tests.

#include "MXDocument.h"
#include "mirvextest.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace mxdoctest {

using MirvexTest::readFile;
using MirvexTest::samplesDir;
using MirvexTest::writeFile;

// A PDF of `pages` empty pages of width x height points, with a correct
// cross-reference table.
inline QByteArray makePdf(int pages, int width = 595, int height = 842)
{
    // The place in the list is the object number, counted from 1: the catalog is 1, the page tree
    // 2 and page i is 3 + i. Two pages give the kids "3 0 R 4 0 R ", so the last loop has to
    // append exactly one body for each kid.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " "
                + QByteArray::number(height) + "] >>";

    return MirvexTest::assemblePdf(objects);
}

// A PDF of one page of 300 x 150 points whose left third is filled red
// (the rest stays white): 400 x 200 page pixels, red for x < 133.
inline QByteArray makeRedPdf()
{
    // The fill spans the whole page height, so it makes no difference that PDF counts y from the
    // bottom. 100 points at 96 pixels per 72 points end at 133.3 pixels.
    const QByteArray content("1 0 0 rg 0 0 100 150 re f\n");
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 150] /Contents 4 0 R >>";
    objects << MirvexTest::pdfStream(content);
    return MirvexTest::assemblePdf(objects);
}

// A ZIP archive with stored (uncompressed) entries.
inline QByteArray makeZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    MirvexTest::Zip zip;
    for (const auto &entry : entries)
        zip.addRaw(entry.first, entry.second);
    return zip.bytes();
}

// A one-document OFD package of `pages` empty A4 pages.
inline QByteArray makeOfd(int pages)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    entries << qMakePair(QByteArray("OFD.xml"),
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\" DocType=\"OFD\">"
            "<ofd:DocBody><ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID></ofd:DocInfo>"
            "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"));
    QByteArray pageList;
    // BaseLoc is relative to the folder of Document.xml: "Pages/Page_0/Content.xml" here must
    // match the entry "Doc_0/Pages/Page_0/Content.xml" added by the second loop.
    for (int i = 0; i < pages; ++i)
        pageList += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_"
            + QByteArray::number(i) + "/Content.xml\"/>";
    entries << qMakePair(QByteArray("Doc_0/Document.xml"),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
                   "<ofd:MaxUnitID>100</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 "
                   "297</ofd:PhysicalBox>"
                   "</ofd:PageArea></ofd:CommonData><ofd:Pages>")
            + pageList + "</ofd:Pages></ofd:Document>");
    for (int i = 0; i < pages; ++i)
        entries << qMakePair("Doc_0/Pages/Page_" + QByteArray::number(i) + "/Content.xml",
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content>"
                       "<ofd:Layer ID=\"50\"/></ofd:Content></ofd:Page>"));
    return makeZip(entries);
}

// An OFD package of 100 x 100 mm pages, page i filled with colours[i]
// (378 x 378 page pixels).
inline QByteArray makeColourOfd(const QList<QColor> &colours)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    QList<QPair<QByteArray, QByteArray>> entries;
    entries << qMakePair(QByteArray("OFD.xml"),
        "<?xml version=\"1.0\"?><ofd:OFD " + ns + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
        "<ofd:DocInfo><ofd:DocID>colours</ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml"
        "</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray list;
    for (int i = 0; i < colours.size(); ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_"
            + QByteArray::number(i) + "/Content.xml\"/>";
    entries << qMakePair(QByteArray("Doc_0/Document.xml"),
        "<?xml version=\"1.0\"?><ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>"
            + QByteArray::number(10 + colours.size()) + "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
            "0 0 100 100</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>" + list
            + "</ofd:Pages></ofd:Document>");
    for (int i = 0; i < colours.size(); ++i) {
        const QColor c = colours.at(i);
        // Only red, green and blue are written, so the alpha of a colour is dropped. Pure red
        // becomes "255 0 0".
        const QByteArray value = QByteArray::number(c.red()) + " " + QByteArray::number(c.green()) + " "
            + QByteArray::number(c.blue());
        entries << qMakePair("Doc_0/Pages/Page_" + QByteArray::number(i) + "/Content.xml",
            "<?xml version=\"1.0\"?><ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"1\">"
            "<ofd:PathObject ID=\"2\" Boundary=\"0 0 100 100\" Fill=\"true\" Stroke=\"false\">"
            "<ofd:FillColor Value=\"" + value + "\"/><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 "
            "L 0 100 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>");
    }
    return makeZip(entries);
}

// The same as a PDF.
inline QByteArray makeColourPdf(const QList<QColor> &colours)
{
    // 100 mm in points, "283.465". The page box and the fill use the same text, so they are
    // rounded alike and the fill reaches the page edges.
    const QByteArray side = QByteArray::number(100 * 72 / 25.4, 'f', 3);
    // The page tree must be object 2, but its kids are known only after the loop; an empty body
    // holds the place until objects[1] is set below.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (const QColor &c : colours) {
        // Each colour takes two objects, the page and then its content: 3 and 4 for the first
        // colour, 5 and 6 for the second. The number is taken before appending, hence size() + 1.
        const int page = objects.size() + 1;
        kids += QByteArray::number(page) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side
                + "] /Contents " + QByteArray::number(page + 1) + " 0 R >>";
        objects << MirvexTest::pdfStream(QByteArray::number(c.redF(), 'f', 4) + " "
            + QByteArray::number(c.greenF(), 'f', 4) + " " + QByteArray::number(c.blueF(), 'f', 4)
            + " rg 0 0 " + side + " " + side + " re f\n");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(colours.size()) + " >>";
    return MirvexTest::assemblePdf(objects);
}

// Saves a picture of one flat colour and returns false when Qt can't write the path or the format.
// A lossy format may shift the colour a little.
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
        // The length counts the data alone, while the checksum covers type and data. IEND, with no
        // data, thus has length 0 and takes 12 bytes.
        qToBigEndian(quint32(data.size()), b);
        out.append(b, 4);
        out += type + data;
        qToBigEndian(MirvexTest::crc32(type + data), b);
        out.append(b, 4);
        return out;
    };
    QByteArray ihdr;
    char b[4];
    qToBigEndian(width, b);
    ihdr.append(b, 4);
    qToBigEndian(height, b);
    ihdr.append(b, 4);
    // The explicit length is needed because the text holds zero bytes; without it the array would
    // end after two bytes and IHDR would be shorter than its 13 bytes.
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", QByteArray());
}

// Writes `bytes` into a new numbered file "docN.SUFFIX" of `dir` and opens
// it as a document; null when either step fails.  `path`, when given,
// receives the file's path.
inline std::unique_ptr<MXDocument> openWritten(const QTemporaryDir &dir, const QByteArray &bytes,
                                               const QString &suffix, QString *path = nullptr)
{
    static int count = 0;
    const QString file = dir.filePath(QString("doc%1.%2").arg(++count).arg(suffix));
    // Set before anything can fail, so the caller learns the path even when null is returned.
    if (path)
        *path = file;
    std::unique_ptr<MXDocument> doc(new MXDocument);
    // open() is tried only after a successful write. The file stays in the directory, so the
    // caller can save to it and open it again.
    if (!MirvexTest::writeFile(file, bytes) || !doc->open(file))
        return nullptr;
    return doc;
}

} // namespace mxdoctest

#endif // MXDOCTEST_H
