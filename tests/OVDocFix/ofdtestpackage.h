// Small OFD packages written by the tests: a stored (uncompressed) ZIP
// writer and a one-page document around the page XML a case gives.
#ifndef OFDTESTPACKAGE_H
#define OFDTESTPACKAGE_H

#include "zel.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <stdint.h>

namespace OfdTest {

inline uint32_t crc32(const QByteArray &data)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put16(QByteArray &out, unsigned v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

inline void put32(QByteArray &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

struct Entry {
    QByteArray name; // bytes as stored
    QByteArray data; // as stored (deflated when method is 8)
    bool utf8Flag;
    int method = 0;
    uint32_t crc = 0;
    uint32_t size = 0; // uncompressed
};

// A ZIP archive of stored entries, in the order they are added.
class Zip
{
public:
    void add(const QString &name, const QByteArray &data)
    {
        m_entries.append({name.toUtf8(), data, true, 0, crc32(data), uint32_t(data.size())});
    }
    // A name stored as raw bytes without the UTF-8 flag (e.g. GBK).
    void addRaw(const QByteArray &name, const QByteArray &data)
    {
        m_entries.append({name, data, false, 0, crc32(data), uint32_t(data.size())});
    }
    // A deflated entry: qCompress's zlib stream without its length prefix,
    // zlib header and checksum is the raw deflate data ZIP wants.
    void addDeflated(const QString &name, const QByteArray &data)
    {
        const QByteArray z = qCompress(data, 9);
        m_entries.append({name.toUtf8(), z.mid(6, z.size() - 10), true, 8, crc32(data), uint32_t(data.size())});
    }
    QByteArray bytes() const
    {
        QByteArray out, central;
        for (const Entry &e : m_entries) {
            const uint32_t offset = uint32_t(out.size());
            const uint32_t crc = e.crc;
            const unsigned flags = e.utf8Flag ? 0x0800 : 0;
            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, flags);
            put16(out, unsigned(e.method));
            put16(out, 0);
            put16(out, 0x21);
            put32(out, crc);
            put32(out, uint32_t(e.data.size()));
            put32(out, e.size);
            put16(out, unsigned(e.name.size()));
            put16(out, 0);
            out += e.name;
            out += e.data;
            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            put16(central, flags);
            put16(central, unsigned(e.method));
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, uint32_t(e.data.size()));
            put32(central, e.size);
            put16(central, unsigned(e.name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, offset);
            central += e.name;
        }
        const uint32_t cdOffset = uint32_t(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, unsigned(m_entries.size()));
        put16(out, unsigned(m_entries.size()));
        put32(out, uint32_t(central.size()));
        put32(out, cdOffset);
        put16(out, 0);
        return out;
    }

private:
    QList<Entry> m_entries;
};

inline const char *ns() { return "xmlns:ofd=\"http://www.ofdspec.org/2016\""; }

inline QByteArray ofdXml(const QString &docRoot = "Doc_0/Document.xml")
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
                   "<ofd:DocBody><ofd:DocInfo><ofd:DocID>test</ofd:DocID><ofd:Title>Fixture</ofd:Title>"
                   "</ofd:DocInfo><ofd:DocRoot>%2</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
        .arg(ns(), docRoot)
        .toUtf8();
}

// Document.xml: a PageArea of the given box, DocumentRes.xml as resource
// file, extra CommonData (templates) and the given number of pages at
// Pages/Page_N/Content.xml.
inline QByteArray documentXml(const QString &pageArea, int pages, const QString &commonExtra = QString())
{
    QString list;
    for (int i = 0; i < pages; i++)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(1000 + i).arg(i);
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                   "<ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>%2</ofd:PhysicalBox>"
                   "</ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>%3</ofd:CommonData>"
                   "<ofd:Pages>%4</ofd:Pages></ofd:Document>")
        .arg(ns(), pageArea, commonExtra, list)
        .toUtf8();
}

inline QByteArray resXml(const QString &inner)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>")
        .arg(ns(), inner)
        .toUtf8();
}

// A page whose Content holds the given layers' XML; `head` goes before
// Content (Area, Template, PageRes).
inline QByteArray pageXml(const QString &layers, const QString &head = QString())
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1>%2<ofd:Content>%3</ofd:Content></ofd:Page>")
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

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Page pixels of a length in millimetres at zoom 1.
inline int px(double mm) { return int(mm * 96.0 / 25.4 + 0.5); }

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace OfdTest

#endif
