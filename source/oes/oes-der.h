// DER reading and writing for the seal structures.  The reader works on a
// view of the caller's bytes and never copies them, so a signature can be
// checked over exactly the bytes that were signed.  It accepts definite
// lengths and single-byte tags only, and every read is bounded by what is
// left of the enclosing value.
#ifndef OES_DER_H
#define OES_DER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oes {

using Buffer = std::vector<unsigned char>;

// A view of bytes owned elsewhere.
struct Bytes
{
    const unsigned char *data = nullptr;
    size_t size = 0;

    Bytes() = default;
    Bytes(const unsigned char *d, size_t n) : data(d), size(n) { }
    Bytes(const Buffer &b) : data(b.data()), size(b.size()) { }
    bool empty() const { return size == 0; }
    Buffer copy() const { return data ? Buffer(data, data + size) : Buffer(); }
    std::string text() const
    {
        return data ? std::string(reinterpret_cast<const char *>(data), size) : std::string();
    }
    bool operator==(const Bytes &o) const;
    bool operator!=(const Bytes &o) const { return !(*this == o); }
};

namespace tag {
enum : unsigned char {
    Boolean = 0x01,
    Integer = 0x02,
    BitString = 0x03,
    OctetString = 0x04,
    Oid = 0x06,
    Utf8String = 0x0C,
    PrintableString = 0x13,
    Ia5String = 0x16,
    UtcTime = 0x17,
    GeneralizedTime = 0x18,
    Sequence = 0x30,
    Context0 = 0xA0,
};
}

// One element: its tag, the whole encoding and the content.
struct Tlv
{
    unsigned char tag = 0;
    Bytes whole;
    Bytes content;
};

class DerReader
{
public:
    explicit DerReader(Bytes in) : m_in(in) { }
    explicit DerReader(const Tlv &constructed) : m_in(constructed.content) { }

    bool atEnd() const { return m_pos >= m_in.size; }
    // The tag of the next element, 0 at the end.
    unsigned char peekTag() const;
    bool next(Tlv &out);
    // The next element, which must carry the tag.
    bool read(unsigned char expected, Tlv &out);
    // Reads the next element when it carries the tag; present tells.
    bool readOptional(unsigned char expected, Tlv &out, bool &present);

    bool readInteger(int64_t &value);
    bool readString(unsigned char expected, std::string &value);
    bool readOid(std::string &dotted);
    // A BIT STRING without unused bits; bits gets its bytes.
    bool readBits(Bytes &bits);
    // A UTCTime or GeneralizedTime as stored.
    bool readTime(std::string &text);

private:
    Bytes m_in;
    size_t m_pos = 0;
};

// A signed INTEGER of at most 8 content bytes.
bool derDecodeInteger(Bytes content, int64_t &value);
// Dotted text of an OBJECT IDENTIFIER's content; false when malformed.
bool derDecodeOid(Bytes content, std::string &dotted);
bool derEncodeOid(const std::string &dotted, Buffer &content);

class DerWriter
{
public:
    void add(unsigned char t, Bytes content);
    void add(unsigned char t, const std::string &content);
    void integer(int64_t value);
    bool oid(const std::string &dotted);
    void bits(Bytes bytes);
    // A nested value: wraps what the inner writer holds.
    void wrap(unsigned char t, const DerWriter &inner) { add(t, Bytes(inner.m_out)); }
    // Bytes that are already DER.
    void raw(Bytes der);
    const Buffer &bytes() const { return m_out; }

private:
    Buffer m_out;
};

} // namespace oes

#endif
