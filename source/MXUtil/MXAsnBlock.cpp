/*
 * Mirrors the nodes of the C tree as Qt objects, so that callers can walk, read, edit and encode
 * ASN.1 without handling nodes. load() builds one block per node, and the methods that add or
 * remove change the tree and the block list together. Edits do not refresh the lengths recorded in
 * the enclosing nodes, so update() must run on the root before build(). The readers give an empty,
 * zero or invalid value when the node is missing or its tag does not suit them.
 */
#include "MXAsnBlock.h"

#include "MXDerCommon.h"

#include <QDebug>

#include <climits>
#include <cstdio>

using namespace MXDer;

namespace {

// Deep copy of a node's content, so the result outlives the node. Constructed nodes carry no data
// of their own and give an empty array.
QByteArray contentOf(const stAMXSN_BLOCK_HEADER *node)
{
    if (!node || !node->data || node->dataLength == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(node->data), int(node->dataLength));
}

QByteArray upToZero(const QByteArray &bytes)
{
    int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Looks up the whole identifier octet, class and constructed bits included: SEQUENCE is therefore
// 0x30 rather than 16, and 0xA1 has no name although 0xA0 has.
const char *tagName(int tag)
{
    switch (tag) {
    case 1:
        return "BOOLEAN";
    case 2:
        return "INTEGER";
    case 3:
        return "BIT STRING";
    case 4:
        return "OCTET STRING";
    case 5:
        return "NULL";
    case 6:
        return "OBJECT IDENTIFIER";
    case 7:
        return "OBJECT DESCRIPTOR";
    case 8:
        return "EXTERNAL";
    case 9:
        return "REAL";
    case 10:
        return "ENUMERATED";
    case 12:
        return "UTF8 STRING";
    case 13:
        return "RELATIVE OID";
    case 18:
        return "NUMERIC STRING";
    case 19:
        return "PRINTABLE STRING";
    case 20:
        return "TELETEX STRING";
    case 21:
        return "VIDEOTEX STRING";
    case 22:
        return "IA5 STRING";
    case 23:
        return "UTC TIME";
    case 24:
        return "GENERALIZED TIME";
    case 25:
        return "GRAPHIC STRING";
    case 26:
        return "VISIBLE STRING";
    case 27:
        return "GENERAL STRING";
    case 28:
        return "UNIVERSAL STRING";
    case 29:
        return "CHARACTER STRING";
    case 30:
        return "BMP STRING";
    case 0x30:
        return "SEQUENCE";
    case 0x31:
        return "SET";
    case 0xA0:
        return "CONTEXT SPECIFIC";
    default:
        return nullptr;
    }
}

} // namespace

MXAsnBlock::MXAsnBlock(QObject *parent)
    : QObject(parent)
{
}

MXAsnBlock::~MXAsnBlock() = default;

void MXAsnBlock::clearChildren()
{
    qDeleteAll(m_children);
    m_children.clear();
}

// Recurses through load() of each child block and sets m_node last, so a refused tree does not
// become this block's node.
bool MXAsnBlock::load(stAMXSN_BLOCK_HEADER *header)
{
    if (!header)
        return false;
    clearChildren();
    // The child list is walked once: asking for child i by its index would
    // walk it from the start every time.
    int count = 0;
    for (const stAMXSN_CHILD_ENTRY *entry = (header->tag & 0x20) ? header->firstChild : nullptr;
         entry; entry = entry->next) {
        if (++count > kMaxChildren) {
            writeOut("ASN.1 block with more than 65536 children refused");
            clearChildren();
            return false;
        }
        auto *block = new MXAsnBlock(this);
        if (!block->load(entry->child)) {
            delete block;
            clearChildren();
            return false;
        }
        // Kept in the order of the node's child list; remove() uses one index for both lists.
        m_children.append(block);
    }
    m_node = header;
    return true;
}

int MXAsnBlock::type() const
{
    return m_node ? m_node->tag : 0;
}

bool MXAsnBlock::checkTag(int type) const
{
    return m_node && m_node->tag == type;
}

MXAsnBlock *MXAsnBlock::getChild(int index, int checkType)
{
    if (!m_node || index < 0 || index >= m_children.count()) {
        writeOut("(!node || index < 0 || index >= listChild.count()) fail");
        return nullptr;
    }
    MXAsnBlock *block = m_children.at(index);
    if (!block) {
        writeOut("OVAsnBlock* block = listChild.at(index); fail");
        return nullptr;
    }
    if (checkType != 0 && !block->checkTag(checkType)) {
        writeOut("!block->checkTag(checkType) fail ");
        return nullptr;
    }
    return block;
}

MXAsnBlock *MXAsnBlock::addSample(int tagType)
{
    if (!m_node || !(m_node->tag & 0x20))
        return nullptr;
    auto *block = new MXAsnBlock(this);
    block->m_node = MXASNAddSample(tagType, m_node);
    m_children.append(block);
    return block;
}

MXAsnBlock *MXAsnBlock::addStruct(int tagType)
{
    if (!m_node || !(m_node->tag & 0x20) || !(tagType & 0x20))
        return nullptr;
    auto *block = new MXAsnBlock(this);
    block->m_node = MXASNAddStruct(tagType, m_node);
    m_children.append(block);
    return block;
}

bool MXAsnBlock::addBlock(QByteArray data)
{
    if (!m_node || !(m_node->tag & 0x20))
        return false;
    stAMXSN_BLOCK_HEADER *element = MXASNAddByData(
        m_node, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    if (!element)
        return false;
    // Computes lengths inside the new element only; those of this node and its ancestors wait for
    // update().
    MXASNUpdate(element);
    // The new block stands for this block's node, so the parsed element is
    // reached as the last child of the new block.
    auto *block = new MXAsnBlock(this);
    bool loaded = block->load(m_node);
    // Appended even when load() fails: the element is already in the tree, and remove() counts on
    // one block per child.
    m_children.append(block);
    return loaded;
}

bool MXAsnBlock::remove(int index)
{
    if (index < 0 || index >= m_children.count())
        return false;
    if (!MXASNRemoveChild(m_node, index))
        return false;
    delete m_children.takeAt(index);
    return true;
}

void MXAsnBlock::update()
{
    // Recomputes this node and everything below it, not its ancestors; call it on the root after
    // the last edit.
    MXASNUpdate(m_node);
}

QByteArray MXAsnBlock::build() const
{
    // A total of 0 means that update() has not yet succeeded on this node. The upper limit is what
    // the int size of the array below can express.
    if (!m_node || m_node->totalLength == 0 || m_node->totalLength > size_t(INT_MAX))
        return QByteArray();
    QByteArray out(int(m_node->totalLength), '\0');
    if (!MXASNBuildData(m_node, reinterpret_cast<unsigned char *>(out.data()), size_t(out.size())))
        return QByteArray();
    return out;
}

// Stores the value in the form the tag requires; for an OBJECT IDENTIFIER the input is dotted
// text, not encoded bytes. Constructed nodes are refused, since their content is their children.
bool MXAsnBlock::setData(QByteArray data)
{
    if (!m_node || (m_node->tag & 0x20))
        return false;
    switch (m_node->tag) {
    // Bytes 80 01 are stored as 00 80 01, which still reads as 32769.
    case kTagInteger:
        // A set top bit would make the value negative.
        if (!data.isEmpty() && (static_cast<unsigned char>(data.at(0)) & 0x80))
            data.prepend('\0');
        break;
    case kTagOid: {
        unsigned char content[256];
        size_t capacity = sizeof(content);
        if (!MXASNGetOIDData(data.constData(), content, &capacity) || capacity > sizeof(content))
            return false;
        data = QByteArray(reinterpret_cast<const char *>(content), int(capacity));
        break;
    }
    case kTagBitString:
        // The first content byte of a BIT STRING counts unused bits; 0 says that the data fills
        // whole bytes. toString() and toByteArray() drop it again.
        data.prepend('\0');
        break;
    default:
        break;
    }
    return MXASNSetBlockData(m_node, reinterpret_cast<const unsigned char *>(data.constData()),
               size_t(data.size()))
        != 0;
}

QString MXAsnBlock::toString() const
{
    if (!m_node || (m_node->tag & 0x20))
        return QString();
    if (m_node->tag == kTagOid) {
        char text[MXASN_OID_TEXT_MAX];
        size_t capacity = sizeof(text);
        text[0] = '\0';
        if (!MXASNGetOIDName(m_node->data, m_node->dataLength, text, &capacity))
            return QString();
        return QString::fromLatin1(text);
    }
    QByteArray content = contentOf(m_node);
    if (m_node->tag == kTagBitString)
        content = content.mid(1);
    // Text ends at the first zero byte, so binary content should be read through toByteArray(),
    // which keeps zeros.
    return QString::fromUtf8(upToZero(content));
}

QByteArray MXAsnBlock::toByteArray() const
{
    if (!m_node || (m_node->tag & 0x20))
        return QByteArray();
    QByteArray content = contentOf(m_node);
    return m_node->tag == kTagBitString ? content.mid(1) : content;
}

int MXAsnBlock::toInt() const
{
    if (!m_node || m_node->tag != kTagInteger)
        return 0;
    size_t length = m_node->dataLength;
    // A result of 0 can mean the value 0, another tag, or a content that is not 1, 2 or 4 bytes
    // long.
    if (length != 1 && length != 2 && length != 4)
        return 0;
    quint32 value = 0;
    for (size_t i = 0; i < length; ++i)
        value = (value << 8) | m_node->data[i];
    return int(value);
}

// Parses through a temporary node that has no parent, so it must be deleted on both outcomes.
QDateTime MXAsnBlock::instantFromTimeText(int tag, const QByteArray &text)
{
    if (tag != kTagUtcTime && tag != kTagGeneralizedTime)
        return QDateTime();
    stAMXSN_BLOCK_HEADER *node = MXASNAddSample(tag, nullptr);
    if (!node)
        return QDateTime();
    // Starts as an error so that a failed copy of the text, after which MXASNGetTime() is not
    // called, also gives an invalid result.
    int error = MXASN_TIME_FORMAT;
    qint64 secs = 0;
    if (MXASNSetBlockData(
            node, reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size())))
        secs = MXASNGetTime(node, &error);
    MXASNDeleteBlock(node);
    if (error != MXASN_TIME_OK)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

QDateTime MXAsnBlock::toDateTime() const
{
    if (!m_node || (m_node->tag != kTagUtcTime && m_node->tag != kTagGeneralizedTime))
        return QDateTime();
    int error = MXASN_TIME_FORMAT;
    qint64 secs = MXASNGetTime(m_node, &error);
    if (error != MXASN_TIME_OK)
        return QDateTime();
    // The fixed offset is added before the change to local time, so the result differs by that
    // offset from what instantFromTimeText() gives for the same text.
    return QDateTime::fromSecsSinceEpoch(secs + kPresentationOffsetSecs, Qt::UTC).toLocalTime();
}

QDateTime MXAsnBlock::convertDateTime(QByteArray text)
{
    QDateTime instant = instantFromTimeText(kTagUtcTime, text);
    if (!instant.isValid())
        return QDateTime();
    // Adds the same offset as toDateTime() but stays in UTC instead of changing to local time.
    return instant.addSecs(kPresentationOffsetSecs);
}

// Content bytes 01 FF print as { 01 FF }, while UTF8 STRING and UTC TIME content prints as text. A
// constructed or missing node prints empty braces.
QString MXAsnBlock::printData() const
{
    QString text = QStringLiteral(" { ");
    if (m_node && !(m_node->tag & 0x20)) {
        QByteArray content = contentOf(m_node);
        if (m_node->tag == kTagUtf8String || m_node->tag == kTagUtcTime) {
            text += QString::fromUtf8(upToZero(content)) + QLatin1Char(' ');
        } else {
            for (char byte : content)
                text += QString::asprintf("%02X ", static_cast<unsigned char>(byte));
        }
    }
    return text + QLatin1Char('}');
}

QString MXAsnBlock::print() const
{
    if (!m_node)
        return QStringLiteral("None");
    int tag = m_node->tag;
    const char *name = tagName(tag);
    if (!name)
        return QStringLiteral("UNKNOWN");
    if (tag == 5 || tag == 0x30 || tag == 0x31 || tag == 0xA0)
        return QString::fromLatin1(name);
    // The number counts the characters printData() returns, braces and spaces included: a content
    // of one byte 05 gives 7.
    return QString::fromLatin1(name) + QStringLiteral("       length =")
        + QString::number(printData().size());
}

// Prints depth first, each level four spaces further in.
void MXAsnBlock::dump(int level)
{
    if (m_node) {
        QByteArray line = "\n" + QByteArray(level * 4, ' ') + print().toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    for (MXAsnBlock *child : qAsConst(m_children)) {
        if (child)
            child->dump(level + 1);
    }
}
