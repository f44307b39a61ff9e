// Fixture writers shared by the tests of every library: files, the sample
// documents' folder, PDFs assembled from their objects, and stored ZIP
// archives (OFD packages).
#ifndef MIRVEXTEST_H
#define MIRVEXTEST_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <stdint.h>

namespace MirvexTest {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The process's peak resident memory in KiB ("VmHWM"), or -1.
inline qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder of the real sample documents: $MIRVEX_SAMPLES, else
// ../shared/samples beside the source tree.  Tests skip when it is absent.
inline QString samplesDir()
{
    QString dir = qEnvironmentVariable("MIRVEX_SAMPLES");
    if (dir.isEmpty())
        dir = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples");
    return QDir(dir).absolutePath();
}

// The folder of the shared made-up fixtures: $MIRVEX_FIXTURES, else
// "fixtures" beside the samples' folder.  Tests skip when it is absent.
inline QString fixturesDir()
{
    QString dir = qEnvironmentVariable("MIRVEX_FIXTURES");
    if (dir.isEmpty())
        dir = samplesDir() + "/../fixtures";
    return QDir(dir).absolutePath();
}

// A PDF stream object around content.
inline QByteArray pdfStream(const QByteArray &content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
        + "\nendstream";
}

// A PDF of the given objects' bodies (numbered from 1, object 1 the
// catalogue) with a correct cross-reference table; trailerExtra goes into
// the trailer dictionary ("/Info 4 0 R /ID [<01> <01>]").
inline QByteArray assemblePdf(const QList<QByteArray> &objects, const QByteArray &trailerExtra = QByteArray())
{
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R " + trailerExtra + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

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

// A ZIP archive written entry by entry, in the order they are added.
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
        m_entries.append(
            {name.toUtf8(), z.mid(6, z.size() - 10), true, 8, crc32(data), uint32_t(data.size())});
    }
    // A deflated entry whose headers claim `declaredSize` uncompressed bytes
    // (a package lying about an entry's size).
    void addDeflatedClaiming(const QString &name, const QByteArray &data, uint32_t declaredSize)
    {
        const QByteArray z = qCompress(data, 9);
        m_entries.append({name.toUtf8(), z.mid(6, z.size() - 10), true, 8, crc32(data), declaredSize});
    }
    // A deflated entry stored as the given bytes (raw deflate data, sound
    // or not) for the content `plain`, whose size and CRC the headers give.
    void addDeflatedAs(const QString &name, const QByteArray &deflated, const QByteArray &plain)
    {
        m_entries.append({name.toUtf8(), deflated, true, 8, crc32(plain), uint32_t(plain.size())});
    }
    // The same with the content's CRC and size given (a large content
    // whose CRC the caller computed once).
    void addDeflatedAs(const QString &name, const QByteArray &deflated, uint32_t crc, uint32_t size)
    {
        m_entries.append({name.toUtf8(), deflated, true, 8, crc, size});
    }
    QByteArray bytes() const
    {
        QByteArray out, central;
        for (const Entry &e : m_entries) {
            const uint32_t offset = uint32_t(out.size());
            const unsigned flags = e.utf8Flag ? 0x0800 : 0;
            put32(out, 0x04034b50);
            put16(out, 20);
            putCommon(out, e, flags);
            put16(out, 0);
            out += e.name;
            out += e.data;
            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            putCommon(central, e, flags);
            put16(central, 0); // extra field
            put16(central, 0); // comment
            put16(central, 0); // disk
            put16(central, 0); // internal attributes
            put32(central, 0); // external attributes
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
    struct Entry
    {
        QByteArray name; // bytes as stored
        QByteArray data; // as stored (deflated when method is 8)
        bool utf8Flag;
        int method = 0;
        uint32_t crc = 0;
        uint32_t size = 0; // uncompressed
    };

    static void put16(QByteArray &out, unsigned v)
    {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    }
    static void put32(QByteArray &out, uint32_t v)
    {
        put16(out, v & 0xffff);
        put16(out, v >> 16);
    }
    // Flags, method, time, date, CRC, sizes and name length: the fields the
    // local header and the central directory share.
    static void putCommon(QByteArray &out, const Entry &e, unsigned flags)
    {
        put16(out, flags);
        put16(out, unsigned(e.method));
        put16(out, 0);
        put16(out, 0x21);
        put32(out, e.crc);
        put32(out, uint32_t(e.data.size()));
        put32(out, e.size);
        put16(out, unsigned(e.name.size()));
    }

    QList<Entry> m_entries;
};

} // namespace MirvexTest

#endif // MIRVEXTEST_H
