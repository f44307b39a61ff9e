/*
 * Reads and writes DER over plain byte buffers. The reader moves a position through a view: next()
 * is the one place that parses a header and advances, and the typed reads check the tag with
 * peekTag() before calling it. Content is decoded by free functions, so integers and object
 * identifiers can also be handled without a reader. The writer appends to its own buffer, and
 * nested values are built inside out, because a length precedes its content.
 */
#include "oes-der.h"

#include <cstring>

namespace oes {

bool Bytes::operator==(const Bytes &o) const
{
    // The size test comes first so that memcmp does not receive the null data pointer an empty
    // view may hold.
    return size == o.size && (size == 0 || std::memcmp(data, o.data, size) == 0);
}

unsigned char DerReader::peekTag() const
{
    return atEnd() ? 0 : m_in.data[m_pos];
}

// On failure the position and out stay unchanged. On success the position moves past the whole
// element, so constructed content is skipped unless the caller opens a new reader on it.
bool DerReader::next(Tlv &out)
{
    const size_t left = m_in.size - m_pos;
    if (m_pos >= m_in.size || left < 2)
        return false;
    const unsigned char *p = m_in.data + m_pos;
    const unsigned char t = p[0];
    if ((t & 0x1F) == 0x1F) // multi-byte tag numbers do not occur in seals
        return false;
    size_t header = 2;
    size_t length = p[1];
    // Long form: the low seven bits count the length bytes that follow. For 30 82 01 00, count is
    // 2, length becomes 256 and header 4. Checking left against 2 + count keeps these bytes inside
    // the input and keeps left - header below from wrapping.
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        if (count == 0 || count > 4 || left < 2 + count) // indefinite or absurd
            return false;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | p[2 + i];
        header += count;
    }
    if (length > left - header)
        return false;
    out.tag = t;
    out.whole = Bytes(p, header + length);
    out.content = Bytes(p + header, length);
    m_pos += header + length;
    return true;
}

// A wrong tag consumes nothing, so a caller may still try another. At the end peekTag() gives 0,
// which matches none of the named tags.
bool DerReader::read(unsigned char expected, Tlv &out)
{
    return peekTag() == expected && next(out);
}

// An absent element is success with present false; false is returned just for an element that has
// the tag but does not parse.
bool DerReader::readOptional(unsigned char expected, Tlv &out, bool &present)
{
    present = !atEnd() && peekTag() == expected;
    return !present || next(out);
}

bool DerReader::readInteger(int64_t &value)
{
    Tlv t;
    return read(tag::Integer, t) && derDecodeInteger(t.content, value);
}

bool DerReader::readString(unsigned char expected, std::string &value)
{
    Tlv t;
    if (!read(expected, t))
        return false;
    value = t.content.text();
    return true;
}

bool DerReader::readOid(std::string &dotted)
{
    Tlv t;
    return read(tag::Oid, t) && derDecodeOid(t.content, dotted);
}

bool DerReader::readBits(Bytes &bits)
{
    Tlv t;
    // The first content byte counts unused bits and must be 0. The result is a view into the
    // reader's input, without that byte.
    if (!read(tag::BitString, t) || t.content.size < 1 || t.content.data[0] != 0)
        return false;
    bits = Bytes(t.content.data + 1, t.content.size - 1);
    return true;
}

bool DerReader::readTime(std::string &text)
{
    const unsigned char t = peekTag();
    if (t != tag::UtcTime && t != tag::GeneralizedTime)
        return false;
    return readString(t, text);
}

bool derDecodeInteger(Bytes content, int64_t &value)
{
    if (content.size < 1 || content.size > 8)
        return false;
    // Starting from all ones for a negative number extends the sign: FF gives -1, while 00 80
    // gives 128.
    uint64_t v = (content.data[0] & 0x80) ? ~uint64_t(0) : 0;
    for (size_t i = 0; i < content.size; ++i)
        v = (v << 8) | content.data[i];
    value = int64_t(v);
    return true;
}

bool derDecodeOid(Bytes content, std::string &dotted)
{
    if (content.size < 1 || content.size > 128)
        return false;
    dotted.clear();
    uint64_t arc = 0;
    bool first = true;
    for (size_t i = 0; i < content.size; ++i) {
        const unsigned char b = content.data[i];
        // Refuses an arc whose next shift by seven would push bits out of the 64-bit value.
        if (arc > (~uint64_t(0) >> 7))
            return false;
        arc = (arc << 7) | (b & 0x7F);
        if (b & 0x80)
            continue;
        // The first value packs two arcs as 40 * first + second. 42 gives "1.2"; from 80 on the
        // first arc is 2, so 1079 gives "2.999".
        if (first) {
            const uint64_t top = arc < 80 ? arc / 40 : 2;
            dotted = std::to_string(top) + '.' + std::to_string(arc - top * 40);
            first = false;
        } else {
            dotted += '.' + std::to_string(arc);
        }
        arc = 0;
    }
    // A continuation bit on the last byte means the final arc was cut off; dotted then holds just
    // the arcs before it.
    return !(content.data[content.size - 1] & 0x80);
}

namespace {

bool parseArcs(const std::string &dotted, std::vector<uint64_t> &arcs)
{
    uint64_t arc = 0;
    bool digits = false;
    // Runs one step past the text so that the last arc is stored like those ended by a dot. An
    // empty arc, as in "1..2", fails through digits.
    for (size_t i = 0; i <= dotted.size(); ++i) {
        if (i == dotted.size() || dotted[i] == '.') {
            if (!digits)
                return false;
            arcs.push_back(arc);
            arc = 0;
            digits = false;
        } else if (dotted[i] >= '0' && dotted[i] <= '9') {
            // The bound keeps arcs near 48 bits, so neither the step below nor arcs[0] * 40 +
            // arcs[1] in derEncodeOid() can overflow.
            if (arc > 0xFFFFFFFFFFFFull / 10)
                return false;
            arc = arc * 10 + uint64_t(dotted[i] - '0');
            digits = true;
        } else {
            return false;
        }
    }
    return arcs.size() >= 2 && arcs[0] <= 2 && (arcs[0] == 2 || arcs[1] < 40);
}

// Groups of seven bits are collected lowest first and written in reverse, with the high bit on
// those before the last: 10197 becomes CF 55.
void putBase128(Buffer &out, uint64_t v)
{
    unsigned char tmp[10];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(tmp[--n] | 0x80);
    out.push_back(tmp[0]);
}

} // namespace

bool derEncodeOid(const std::string &dotted, Buffer &content)
{
    std::vector<uint64_t> arcs;
    if (!parseArcs(dotted, arcs))
        return false;
    content.clear();
    putBase128(content, arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i)
        putBase128(content, arcs[i]);
    return true;
}

// The content must not view this writer's own buffer, which may move while growing.
void DerWriter::add(unsigned char t, Bytes content)
{
    m_out.push_back(t);
    const size_t n = content.size;
    if (n < 0x80) {
        m_out.push_back(static_cast<unsigned char>(n));
    } else {
        unsigned char len[sizeof(size_t)];
        size_t count = 0;
        // Long form without leading zeros: 256 is collected as 00 01 and written as 82 01 00.
        for (size_t v = n; v; v >>= 8)
            len[count++] = static_cast<unsigned char>(v & 0xFF);
        m_out.push_back(static_cast<unsigned char>(0x80 | count));
        while (count)
            m_out.push_back(len[--count]);
    }
    if (n)
        m_out.insert(m_out.end(), content.data, content.data + n);
}

void DerWriter::add(unsigned char t, const std::string &content)
{
    add(t, Bytes(reinterpret_cast<const unsigned char *>(content.data()), content.size()));
}

void DerWriter::integer(int64_t value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(uint64_t(value) >> (56 - 8 * i));
    // Minimal form: drop leading bytes that only repeat the sign.
    int start = 0;
    // Stopping at 7 leaves one byte for 0 and -1. 128 keeps its leading zero, 00 80, since 80
    // alone would read as -128.
    while (start < 7
           && ((bytes[start] == 0x00 && !(bytes[start + 1] & 0x80))
               || (bytes[start] == 0xFF && (bytes[start + 1] & 0x80))))
        ++start;
    add(tag::Integer, Bytes(bytes + start, size_t(8 - start)));
}

bool DerWriter::oid(const std::string &dotted)
{
    Buffer content;
    if (!derEncodeOid(dotted, content))
        return false;
    add(tag::Oid, Bytes(content));
    return true;
}

void DerWriter::bits(Bytes bytes)
{
    Buffer content;
    content.reserve(bytes.size + 1);
    content.push_back(0);
    if (bytes.size)
        content.insert(content.end(), bytes.data, bytes.data + bytes.size);
    add(tag::BitString, Bytes(content));
}

void DerWriter::raw(Bytes der)
{
    if (der.size)
        m_out.insert(m_out.end(), der.data, der.data + der.size);
}

} // namespace oes
