// A stored (uncompressed) ZIP written as it goes, for benchmarks that
// generate OFD packages.
#ifndef BENCHZIP_H
#define BENCHZIP_H

#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <string>

namespace BenchZip {

inline uint32_t crc32_of(const std::string &data)
{
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            table[i] = c;
        }
    uint32_t crc = 0xffffffffu;
    for (unsigned char ch : data)
        crc = table[(crc ^ ch) & 0xff] ^ (crc >> 8);
    return ~crc;
}

inline void put(std::string &out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += char((v >> (8 * i)) & 0xff);
}

class ZipWriter
{
public:
    explicit ZipWriter(const std::string &path) : m_file(fopen(path.c_str(), "wb")) {}
    ~ZipWriter()
    {
        if (m_file)
            fclose(m_file);
    }
    bool ok() const { return m_file && !m_failed; }
    void add(const std::string &name, const std::string &data)
    {
        addStored(name, data, crc32_of(data), uint32_t(data.size()), 0);
    }
    // A deflated entry (the program links zlib).
    void addDeflated(const std::string &name, const std::string &data)
    {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        std::string packed(deflateBound(&z, data.size()), '\0');
        z.next_in = (Bytef *)data.data();
        z.avail_in = (uInt)data.size();
        z.next_out = (Bytef *)&packed[0];
        z.avail_out = (uInt)packed.size();
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        addStored(name, packed, crc32_of(data), uint32_t(data.size()), 8);
    }
    // An entry as stored: its bytes, the content's CRC and size, the method.
    void addStored(const std::string &name, const std::string &data, uint32_t crc, uint32_t size, int method)
    {
        std::string head;
        for (std::string *h : {&head, &m_central}) {
            const bool central = h == &m_central;
            put(*h, central ? 0x02014b50 : 0x04034b50, 4);
            if (central)
                put(*h, 20, 2);
            put(*h, 20, 2);
            put(*h, 0x0800, 2); // UTF-8 names
            put(*h, uint32_t(method), 2);
            put(*h, 0, 4);      // time and date
            put(*h, crc, 4);
            put(*h, uint32_t(data.size()), 4);
            put(*h, size, 4);
            put(*h, uint32_t(name.size()), 2);
            put(*h, 0, 2);
            if (central) {
                put(*h, 0, 2);
                put(*h, 0, 2);
                put(*h, 0, 2);
                put(*h, 0, 4);
                put(*h, uint32_t(m_offset), 4);
            }
            *h += name;
        }
        write(head);
        write(data);
        m_entries++;
    }
    bool finish()
    {
        std::string end;
        put(end, 0x06054b50, 4);
        put(end, 0, 4);
        put(end, std::min<uint32_t>(m_entries, 0xffff), 2);
        put(end, std::min<uint32_t>(m_entries, 0xffff), 2);
        put(end, uint32_t(m_central.size()), 4);
        put(end, uint32_t(m_offset), 4);
        put(end, 0, 2);
        write(m_central);
        write(end);
        const bool done = ok() && fclose(m_file) == 0;
        m_file = nullptr;
        return done;
    }

private:
    void write(const std::string &s)
    {
        if (m_file && fwrite(s.data(), 1, s.size(), m_file) != s.size())
            m_failed = true;
        m_offset += s.size();
    }
    FILE *m_file;
    bool m_failed = false;
    uint64_t m_offset = 0;
    uint32_t m_entries = 0;
    std::string m_central;
};

} // namespace BenchZip

#endif // BENCHZIP_H
