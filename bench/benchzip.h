// A stored (uncompressed) ZIP written as it goes, for benchmarks that
// generate OFD packages.
#ifndef BENCHZIP_H
#define BENCHZIP_H

#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// An entry's local header (to `local`) and directory record (to
// `central`): method 0 (stored) or 8 (deflated), `packed` bytes as stored
// of `size` bytes inflated, its local header at `offset`.
inline void put_headers(std::string &local, std::string &central, const std::string &name, uint32_t crc,
                        uint32_t packed, uint32_t size, uint16_t method, uint64_t offset)
{
    for (std::string *h : {&local, &central}) {
        const bool dir = h == &central;
        put(*h, dir ? 0x02014b50 : 0x04034b50, 4);
        if (dir)
            put(*h, 20, 2);
        put(*h, 20, 2);
        put(*h, 0x0800, 2); // UTF-8 names
        put(*h, method, 2);
        put(*h, 0, 4); // time and date
        put(*h, crc, 4);
        put(*h, packed, 4);
        put(*h, size, 4);
        put(*h, uint32_t(name.size()), 2);
        put(*h, 0, 2);
        if (dir) {
            put(*h, 0, 2);
            put(*h, 0, 2);
            put(*h, 0, 2);
            put(*h, 0, 4);
            put(*h, uint32_t(offset), 4);
        }
        *h += name;
    }
}

inline void put_end(std::string &out, uint32_t entries, uint32_t central_size, uint64_t central_at)
{
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, std::min<uint32_t>(entries, 0xffff), 2);
    put(out, std::min<uint32_t>(entries, 0xffff), 2);
    put(out, central_size, 4);
    put(out, uint32_t(central_at), 4);
    put(out, 0, 2);
}

// A whole ZIP in memory; `deflate` (when given) packs each entry's bytes,
// which are then stored deflated (method 8), else they are stored as they are.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>> &files,
                          std::string (*deflate)(const std::string &) = nullptr)
{
    std::string out, central;
    for (const auto &f : files) {
        const std::string packed = deflate ? deflate(f.second) : std::string();
        const std::string &data = deflate ? packed : f.second;
        put_headers(out, central, f.first, crc32_of(f.second), uint32_t(data.size()), uint32_t(f.second.size()),
                    deflate ? 8 : 0, out.size());
        out += data;
    }
    const uint64_t at = out.size();
    out += central;
    put_end(out, uint32_t(files.size()), uint32_t(central.size()), at);
    return out;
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
        put_headers(head, m_central, name, crc, uint32_t(data.size()), size, uint16_t(method), m_offset);
        write(head);
        write(data);
        m_entries++;
    }
    bool finish()
    {
        std::string end;
        put_end(end, m_entries, uint32_t(m_central.size()), m_offset);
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
