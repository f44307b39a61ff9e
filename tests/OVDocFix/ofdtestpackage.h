// Small OFD packages written by the tests: a one-page document around the
// page XML a case gives.
#ifndef OFDTESTPACKAGE_H
#define OFDTESTPACKAGE_H

#include "mirvextest.h"
#include "zel.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <stdint.h>
#include <zlib.h>

namespace OfdTest {

using MirvexTest::Zip;

inline const char *ns()
{
    return "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
}

inline QByteArray ofdXml(const QString &docRoot = "Doc_0/Document.xml")
{
    return QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
        "<ofd:DocBody><ofd:DocInfo><ofd:DocID>test</ofd:DocID><ofd:Title>Fixture</ofd:Title>"
        "</ofd:DocInfo><ofd:DocRoot>%2</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
        .arg(ns(), docRoot)
        .toUtf8();
}

// Document.xml: a PageArea of the given box, DocumentRes.xml as resource
// file, extra CommonData (templates) and the given number of pages at
// Pages/Page_N/Content.xml.
inline QByteArray documentXml(
    const QString &pageArea, int pages, const QString &commonExtra = QString())
{
    QString list;
    for (int i = 0; i < pages; i++)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>")
                    .arg(1000 + i)
                    .arg(i);
    return QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
        "<ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>%2</ofd:PhysicalBox>"
        "</ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>%3</ofd:CommonData>"
        "<ofd:Pages>%4</ofd:Pages></ofd:Document>")
        .arg(ns(), pageArea, commonExtra, list)
        .toUtf8();
}

inline QByteArray resXml(const QString &inner)
{
    return QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>")
        .arg(ns(), inner)
        .toUtf8();
}

// A page whose Content holds the given layers' XML; `head` goes before
// Content (Area, Template, PageRes).
inline QByteArray pageXml(const QString &layers, const QString &head = QString())
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page "
                   "%1>%2<ofd:Content>%3</ofd:Content></ofd:Page>")
        .arg(ns(), head, layers)
        .toUtf8();
}

// A one-page package of 100 x 100 mm with one body layer holding `units`.
inline Zip onePage(const QString &units, const QString &resources = QString(),
    const QString &commonExtra = QString(), const QString &head = QString())
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 1, commonExtra));
    zip.add("Doc_0/DocumentRes.xml", resXml(resources));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
        pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>").arg(units), head));
    return zip;
}

// A picture encoded in a format Qt writes ("PNG", "JPEG", "BMP", ...);
// quality -1 is the format's default.
inline QByteArray imageBytes(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray pngOf(const QImage &image)
{
    return imageBytes(image, "PNG");
}

// A PNG of side x side pixels of noise, which does not compress; another
// seed, other pixels.
inline QByteArray noisePng(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed >> 8);
        }
    return pngOf(image);
}

// Page pixels of a length in millimetres at zoom 1.
inline int px(double mm)
{
    return int(mm * 96.0 / 25.4 + 0.5);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A filled square of `side` mm at (x, y) mm, its colour "r g b".
inline QString square(double x, double y, double side, const QString &rgb, int id = 3)
{
    return QString("<ofd:PathObject ID=\"%5\" Boundary=\"%1 %2 %3 %3\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"%4\"/><ofd:AbbreviatedData>M 0 0 L %3 0 L %3 %3 L 0 %3 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(x)
        .arg(y)
        .arg(side)
        .arg(rgb)
        .arg(id);
}

// A filled square of the colour over the whole of a page of `mm` millimetres.
inline QString fillUnit(const QColor &c, double mm = 100, int id = 3)
{
    return QString("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 %2 %2\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"%3 %4 %5\"/><ofd:AbbreviatedData>M 0 0 L %2 0 L %2 %2 "
                   "L 0 %2 C</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(mm)
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

// A package of 100 x 100 mm pages, page i filled with colours[i]; object
// IDs count from `firstId`, MaxUnitID is the largest; `afterPages` goes into
// Document.xml after its Pages.
inline Zip colourPages(const QList<QColor> &colours, int firstId = 1,
    const QString &afterPages = QString())
{
    Zip zip;
    QString list;
    int id = firstId;
    QList<QByteArray> pages;
    for (const QColor &c : colours) {
        const int pageId = id++, layerId = id++, unitId = id++;
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>")
                    .arg(pageId)
                    .arg(pages.size());
        pages << pageXml(QString("<ofd:Layer ID=\"%1\" Type=\"Body\">%2</ofd:Layer>")
                             .arg(layerId)
                             .arg(fillUnit(c, 100, unitId)));
    }
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                "<ofd:MaxUnitID>%2</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>%3</ofd:Pages>%4"
                "</ofd:Document>")
            .arg(ns())
            .arg(id - 1)
            .arg(list, afterPages)
            .toUtf8());
    for (int i = 0; i < pages.size(); i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pages.at(i));
    return zip;
}

// A package opened through the engine; null when it does not open.
inline zel_document_s *openOfdFile(const QString &path)
{
    zel_document_s *doc = nullptr;
    return zel_open_document(QFile::encodeName(path).constData(), &doc, 0) == ZEL_OK ? doc : nullptr;
}

// The top left 100 x 100 mm of a page drawn at zoom 1; null when it
// cannot be drawn.
inline QImage drawSquarePage(zel_document_s *doc, int page)
{
    fz_page_s *p = zel_load_page(doc, page);
    zel_pixmap *pix = nullptr;
    QImage out;
    if (p && zel_page_get_custom_pixmap(p, &pix, 0, 0, px(100), px(100), 1, 0) == ZEL_OK) {
        const int w = zel_pixmap_get_width(pix);
        out = QImage(zel_pixmap_get_data(pix), w, zel_pixmap_get_height(pix), 4 * w,
                     QImage::Format_ARGB32_Premultiplied)
                  .copy();
        zel_drop_pixmap(doc, pix);
    }
    zel_drop_page(p);
    return out;
}

// One entry of a ZIP as stored: its name's bytes, method, CRC, sizes and
// compressed bytes.
struct StoredEntry
{
    QByteArray name;
    int method = 0;
    quint32 crc = 0;
    quint64 size = 0;
    QByteArray data;
};

// An entry's bytes, inflated when it is deflated; empty on a broken stream.
inline QByteArray entryBytes(const StoredEntry &e)
{
    if (e.method == 0)
        return e.data;
    QByteArray out(int(e.size), 0);
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK)
        return QByteArray();
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(e.data.constData()));
    z.avail_in = uInt(e.data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.avail_out == 0 ? out : QByteArray();
}

// The entries of a ZIP through its central directory, in its order (empty
// when it is not a ZIP the tests understand).
inline QList<StoredEntry> storedEntries(const QByteArray &zip)
{
    auto u16 = [&](int at) { return quint32(uchar(zip[at])) | quint32(uchar(zip[at + 1])) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    QList<StoredEntry> out;
    const int end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return out;
    const quint32 count = u16(end + 10);
    int at = u32(end + 16);
    for (quint32 i = 0; i < count && at + 46 <= zip.size(); i++) {
        if (u32(at) != 0x02014b50)
            return {};
        StoredEntry e;
        e.method = int(u16(at + 10));
        e.crc = u32(at + 16);
        const quint32 csize = u32(at + 20);
        e.size = u32(at + 24);
        const quint32 nlen = u16(at + 28), elen = u16(at + 30), clen = u16(at + 32);
        const quint32 local = u32(at + 42);
        e.name = zip.mid(at + 46, nlen);
        const int data = local + 30 + u16(local + 26) + u16(local + 28);
        e.data = zip.mid(data, csize);
        out << e;
        at += 46 + nlen + elen + clen;
    }
    return out;
}

// Composite units that use each other ten times over six levels: two
// thousand million path commands of `rgb` fill from a few kilobytes (a
// page no clock lets finish).  The resource file's units, the outermost
// with ID 56.
inline QString compositeUnitsTenTimesSixDeep(const QString &rgb)
{
    const QString leaf = "M 0 0 L 20 0 L 20 20 L 0 20 C" + QString(" L 0 0").repeated(2000);
    QString res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"50\" Width=\"20\" Height=\"20\">"
                  "<ofd:Content><ofd:PathObject ID=\"51\" Boundary=\"0 0 20 20\" Fill=\"true\" Stroke=\"false\">"
                  "<ofd:FillColor Value=\"" + rgb + "\"/><ofd:AbbreviatedData>" + leaf +
                  "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit>";
    for (int level = 1; level <= 6; level++) {
        QString uses;
        for (int i = 0; i < 10; i++)
            uses += QString("<ofd:CompositeObject ID=\"52\" ResourceID=\"%1\" Boundary=\"0 0 20 20\"/>")
                        .arg(49 + level);
        res += QString("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"20\" Height=\"20\"><ofd:Content>%2"
                       "</ofd:Content></ofd:CompositeGraphicUnit>").arg(50 + level).arg(uses);
    }
    return res + "</ofd:CompositeGraphicUnits>";
}

} // namespace OfdTest

#endif
