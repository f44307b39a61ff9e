// The ASN.1 node tree (C functions) and the Qt block objects over it.

#include "MXAsn.h"
#include "MXAsnTree.h"

#include <QDir>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QtTest>

#include "stdoutcapture.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The spaces in a literal only set TLV elements apart for the reader, so they are removed before
// fromHex. "3005 0480 020107" gives the same seven bytes as "30050480020107".
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The pointer lives only as long as the QByteArray it came from and while that array is unchanged,
// so callers keep the array in a named variable.
const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Short form of a tree: tag in hex, primitive content after ':',
// constructed children in braces.
QString describe(const stAMXSN_BLOCK_HEADER *node)
{
    // A refused parse returns a null node. It gets a text of its own here, so a table row can
    // expect "null" like any other tree.
    if (!node)
        return QStringLiteral("null");
    QString text = QString::asprintf("%02x", node->tag);
    // Bit 0x20 of the tag marks a constructed element. Only those are walked for children;
    // everything else is printed as content, so 02 01 05 becomes "02:05".
    if (node->tag & 0x20) {
        QStringList children;
        // There is no child count to ask for. The loop relies on MXASNGetChild returning null one
        // past the last child, which buildAndChange checks separately.
        for (int i = 0; MXASNGetChild(node, i); ++i)
            children << describe(MXASNGetChild(node, i));
        return text + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // The content is taken by pointer and length, because DER content may hold zero bytes.
    QByteArray content(reinterpret_cast<const char *>(node->data), int(node->dataLength));
    return text + QLatin1Char(':') + QString::fromLatin1(content.toHex());
}

// Turns a tree into DER in the order the node functions need: MXASNUpdate works out the header
// lengths, MXASNGetBlockLength then gives the total, and MXASNBuildData fills a buffer of exactly
// that size. Asked before the update, a freshly parsed node reports a length of 0. An empty result
// means that one of the steps failed; the node stays with the caller.
QByteArray encode(stAMXSN_BLOCK_HEADER *node)
{
    if (!MXASNUpdate(node))
        return QByteArray();
    QByteArray out(int(MXASNGetBlockLength(node)), '\0');
    if (!MXASNBuildData(node, reinterpret_cast<unsigned char *>(out.data()), size_t(out.size())))
        return QByteArray();
    return out;
}

// Wraps INTEGER 1 in the given number of SEQUENCEs from the inside out, so each pass knows the
// size of the content it encloses. Depth 1 gives 3003020101 and depth 2 gives 30053003020101.
QByteArray nested(int depth)
{
    QByteArray der = hex("020101");
    for (int i = 0; i < depth; ++i) {
        QByteArray length;
        // Short form adds two bytes a level, so the content reaches 129 bytes after 63 levels and
        // the next header needs 81 81. The two-byte form covers content up to 65535 bytes; 5000
        // levels of at most four header bytes stay well below that.
        int n = der.size();
        if (n < 0x80)
            length.append(char(n));
        else if (n < 0x100)
            length.append(char(0x81)).append(char(n));
        else
            length.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xFF));
        der = QByteArray(1, char(0x30)) + length + der;
    }
    return der;
}

// Inputs that the parser meets go to the seed corpus of the fuzz target.
void addSeed(const QString &name, const QByteArray &data)
{
    // The environment variable redirects the seeds; without it they go to a path relative to the
    // binary directory.
    QString dir = qEnvironmentVariable(
        "MIRVEX_FUZZ_CORPUS", QStringLiteral(MIRVEX_BIN_DIR "/../tests/fuzz/corpus"));
    QDir().mkpath(dir + QStringLiteral("/asn"));
    QFile file(dir + QStringLiteral("/asn/") + name);
    // A file that can't be opened is skipped silently, so a tree without write access does not
    // fail the tests. An existing seed of the same name is overwritten, which keeps repeated runs
    // from piling up files.
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}


// Expected times are computed by Qt's calendar, independently of the date arithmetic under test.
// Years before 1970 give negative values.
qint64 utcSecs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

// QtTest runs each private slot as a test of its own, and a slot whose name ends in _data fills
// the table for the slot it is named after. The tests share no members: each builds its own nodes
// or blocks and works only on those. The first group calls the C functions on raw nodes, which
// have to be released with MXASNDeleteBlock; the blocks group goes through MXAsn objects, which
// are plain locals.
class tst_Asn : public QObject
{
    Q_OBJECT

private slots:
    void parseAndEncode_data();
    void parseAndEncode();
    void nestingLimit();
    void lengthOctets_data();
    void lengthOctets();
    void buildAndChange();
    void staleLengthsNeverOverrun();
    void bitString();
    void oidRoundTrip_data();
    void oidRoundTrip();
    void oidRefusals();
    void time_data();
    void time();
    void localGeneralizedTime();

    void blocksOpenAndNavigate();
    void blocksChildLimit();
    void blocksBuild();
    void blocksValues();
    void blocksAddBlockAndRemove();
    void blocksDates();
    void blocksDump();
};

void tst_Asn::parseAndEncode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QByteArray>("encoded");
    // What MXASNCalcBlockLength says of the input: the outer element's
    // header and content, 0 when they do not fit the bytes.
    QTest::addColumn<int>("blockLength");

    QTest::newRow("empty sequence") << hex("3000") << "30{}" << hex("3000") << 2;
    // Length 1 arrives in long form as 81 01 and is written back as the single byte 01. The input
    // is therefore four bytes long, as blockLength says, while the encoding has three.
    QTest::newRow("long length shortened") << hex("02810105") << "02:05" << hex("020105") << 4;
    QTest::newRow("two integers") << hex("3006020105020107") << "30{02:05,02:07}"
                                  << hex("3006020105020107") << 8;
    // The outer length promises five content bytes and only three follow. An element that does not
    // fit is refused whole, unlike a cut-off child, which only ends its parent's list.
    QTest::newRow("sequence longer than the bytes")
        << hex("3005020105") << "null" << QByteArray() << 0;
    // The content is 02 01 05 02: one whole INTEGER and then a lone tag. The tag is dropped and
    // the SEQUENCE shrinks from 4 to 3 content bytes, but blockLength still measures the input, 2
    // + 4 = 6.
    QTest::newRow("cut-off second child dropped")
        << hex("300402010502") << "30{02:05}" << hex("3003020105") << 6;
    QTest::newRow("indefinite length refused") << hex("0480") << "null" << QByteArray() << 0;
    // Not DER: the element is refused, so the SEQUENCE keeps only what came
    // before it instead of an empty OCTET STRING that shifts the rest.
    QTest::newRow("indefinite length inside a sequence")
        << hex("3005 0480 020107") << "30{}" << hex("3000") << 7;
    // The five length bytes spell 1 and one content byte follows, so the element would fit. It is
    // the number of length bytes that gets it refused.
    QTest::newRow("five length bytes refused")
        << hex("0285000000000105") << "null" << QByteArray() << 0;
    // The length bytes 80 00 00 00 stand for 2^31, far more than the single content byte present.
    QTest::newRow("4-byte length of 2^31 refused")
        << hex("02848000000005") << "null" << QByteArray() << 0;
    QTest::newRow("tag only") << hex("30") << "null" << QByteArray() << 0;
    QTest::newRow("trailing bytes ignored") << hex("020105ffff") << "02:05" << hex("020105") << 3;
    // 81 announces one further length byte and the input ends there, so the parser must check the
    // remaining size before reading it.
    QTest::newRow("length byte missing") << hex("0281") << "null" << QByteArray() << 0;
    QTest::newRow("nested context tags")
        << hex("a0053003020102") << "a0{30{02:02}}" << hex("a0053003020102") << 7;
}

void tst_Asn::parseAndEncode()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, tree);
    QFETCH(QByteArray, encoded);
    QFETCH(int, blockLength);
    // The seed is written before any check, so an input that makes a check fail is in the corpus
    // as well.
    addSeed(
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')),
        input);

    stAMXSN_BLOCK_HEADER *node = MXASNAddByData(nullptr, bytesOf(input), size_t(input.size()));
    QCOMPARE(describe(node), tree);
    if (node) {
        QCOMPARE(MXASNGetBlockLength(node), size_t(0)); // no header until updated
        // Comparing hex text rather than raw bytes makes a failure message readable.
        QCOMPARE(encode(node).toHex(), encoded.toHex());
        MXASNDeleteBlock(node);
    }
    // This runs for refused inputs too, where the node is null, because the length calculation
    // works on the bytes and needs no tree.
    QCOMPARE(MXASNCalcBlockLength(bytesOf(input), size_t(input.size())), size_t(blockLength));
}

void tst_Asn::nestingLimit()
{
    // MXASN_MAX_DEPTH nested SEQUENCEs around a primitive INTEGER are the deepest tree that
    // survives whole, so the encoding must equal the input byte for byte.
    QByteArray ok = nested(MXASN_MAX_DEPTH);
    stAMXSN_BLOCK_HEADER *node = MXASNAddByData(nullptr, bytesOf(ok), size_t(ok.size()));
    QVERIFY(node);
    QCOMPARE(encode(node), ok);
    MXASNDeleteBlock(node);

    // One level more: the innermost SEQUENCE is refused, its parent stays
    // empty, and nothing recurses without bound.
    QByteArray deep = nested(MXASN_MAX_DEPTH + 1);
    node = MXASNAddByData(nullptr, bytesOf(deep), size_t(deep.size()));
    QVERIFY(node);
    // With a limit of 3 this text would be "30{30{30{}}}": as many SEQUENCEs as the limit allows,
    // the last one empty.
    const QString kept = QString(QStringLiteral("30{")).repeated(MXASN_MAX_DEPTH - 1)
        + QStringLiteral("30{}") + QString(QLatin1Char('}')).repeated(MXASN_MAX_DEPTH - 1);
    QCOMPARE(describe(node), kept);
    // The expected DER grows outward from the empty SEQUENCE by two bytes a level. The single
    // length byte is right only while the content stays under 128 bytes, which holds for limits up
    // to 64; a higher limit would need long-form lengths here.
    QByteArray keptDer = hex("3000");
    for (int i = 1; i < MXASN_MAX_DEPTH; ++i)
        keptDer = QByteArray(1, char(0x30)) + char(keptDer.size()) + keptDer;
    QCOMPARE(encode(node).toHex(), keptDer.toHex());
    MXASNDeleteBlock(node);

    // Far beyond the limit the outermost element is still well formed, so a node comes back and
    // only the depth is cut. The corpus gets a much smaller sample of 80 levels.
    QByteArray hostile = nested(5000);
    addSeed(QStringLiteral("deep_nesting"), nested(80));
    node = MXASNAddByData(nullptr, bytesOf(hostile), size_t(hostile.size()));
    QVERIFY(node);
    MXASNDeleteBlock(node);
}

void tst_Asn::lengthOctets_data()
{
    // The rows sit on both sides of the changes in length form: up to 127 the length is one byte,
    // above that a count byte 0x80 + n comes before n big-endian bytes. 300 is 0x012c, hence 82 01
    // 2c, and 2^24 is the smallest length that needs four bytes.
    QTest::addColumn<int>("contentLength");
    QTest::addColumn<QByteArray>("lengthOctets");

    QTest::newRow("short form") << 5 << hex("05");
    QTest::newRow("127") << 127 << hex("7f");
    QTest::newRow("200") << 200 << hex("81c8");
    QTest::newRow("300") << 300 << hex("82012c");
    QTest::newRow("70000") << 70000 << hex("83011170");
    QTest::newRow("2^24") << (1 << 24) << hex("8401000000");
}

void tst_Asn::lengthOctets()
{
    QFETCH(int, contentLength);
    QFETCH(QByteArray, lengthOctets);

    stAMXSN_BLOCK_HEADER *node = MXASNAddSample(4, nullptr);
    QByteArray content(contentLength, 'x');
    QVERIFY(MXASNSetBlockData(node, bytesOf(content), size_t(content.size())));
    // The update comes before MXASNGetBlockLength because the header size is only known after it.
    QVERIFY(MXASNUpdate(node));
    QCOMPARE(MXASNCalcLengthBytes(size_t(contentLength)), lengthOctets.size());
    // The total is one tag byte, the length octets and the content; for 300 bytes that is 1 + 3 +
    // 300 = 304.
    QCOMPARE(MXASNGetBlockLength(node), size_t(1 + lengthOctets.size() + contentLength));
    QByteArray der = encode(node);
    QCOMPARE(der.mid(1, lengthOctets.size()).toHex(), lengthOctets.toHex());
    // The encoding reads back to the same content.
    stAMXSN_BLOCK_HEADER *back = MXASNAddByData(nullptr, bytesOf(der), size_t(der.size()));
    QVERIFY(back);
    QCOMPARE(back->dataLength, size_t(contentLength));
    MXASNDeleteBlock(back);
    MXASNDeleteBlock(node);
}

void tst_Asn::buildAndChange()
{
    // The tag has to agree with the kind of node: a struct needs the constructed bit 0x20, and a
    // sample must not have it.
    QVERIFY(!MXASNAddStruct(0x02, nullptr));
    QVERIFY(!MXASNAddSample(0x30, nullptr));

    stAMXSN_BLOCK_HEADER *root = MXASNAddStruct(0x30, nullptr);
    stAMXSN_BLOCK_HEADER *a = MXASNAddSample(0x02, root);
    stAMXSN_BLOCK_HEADER *set = MXASNAddStruct(0x31, root);
    stAMXSN_BLOCK_HEADER *b = MXASNAddSample(0x04, set);
    stAMXSN_BLOCK_HEADER *c = MXASNAddSample(0x05, root);
    QVERIFY(root && a && set && b && c);
    QVERIFY(!MXASNAddSample(0x02, a)); // primitive parents take no children
    // Child 0 of root is a itself, so this also asks a node to become its own child.
    QVERIFY(!MXASNAppendChild(a, MXASNGetChild(root, 0)));

    const unsigned char one[] = {0x01};
    const unsigned char abc[] = {'a', 'b', 'c'};
    QVERIFY(MXASNSetBlockData(a, one, 1));
    QVERIFY(MXASNSetBlockData(b, abc, 3));
    // A constructed node takes its content from its children, so setting bytes on the SET is
    // refused.
    QVERIFY(!MXASNSetBlockData(set, abc, 3));
    // The data length adds up the primitive content below root without any headers: 1 byte in a, 3
    // in b and none in c. The encoding on the next line is 14 bytes long.
    QCOMPARE(MXASNGetDataLength(root), size_t(4));
    QCOMPARE(encode(root).toHex(), hex("300c 020101 3105 0403616263 0500").toHex());

    // Root holds three children, so 0 to 2 are valid. Both neighbours of that range, and any index
    // on a primitive node, give null.
    QVERIFY(!MXASNGetChild(root, -1));
    QVERIFY(!MXASNGetChild(root, 3));
    QVERIFY(!MXASNGetChild(a, 0));

    // Removing the last and then the first child keeps the list ends right,
    // so later appends land at the end.
    QVERIFY(MXASNRemoveChild(root, 2));
    QVERIFY(MXASNAddSample(0x01, root));
    QVERIFY(MXASNRemoveChild(root, 0));
    // An index past the end removes nothing and reports failure, so the list that describe prints
    // afterwards is the one left by the two real removals.
    QVERIFY(!MXASNRemoveChild(root, 5));
    QVERIFY(MXASNAddSample(0x05, root));
    QCOMPARE(describe(root), QStringLiteral("30{31{04:616263},01:,05:}"));

    // A null pointer with length 0 clears the content and counts as success. b is still in the
    // tree at this point, since it hangs below the SET, which was not removed.
    QVERIFY(MXASNSetBlockData(b, nullptr, 0));
    QCOMPARE(b->dataLength, size_t(0));
    // Deleting the root is the only release for the nodes that were attached to it; they are not
    // deleted one by one.
    MXASNDeleteBlock(root);

    // Null nodes are tolerated everywhere.
    QCOMPARE(MXASNUpdate(nullptr), 0);
    QCOMPARE(MXASNGetDataLength(nullptr), size_t(0));
    unsigned char buffer[4];
    QCOMPARE(MXASNBuildData(nullptr, buffer, sizeof(buffer)), 0);
    MXASNDeleteBlock(nullptr);
}

void tst_Asn::staleLengthsNeverOverrun()
{
    stAMXSN_BLOCK_HEADER *root = MXASNAddStruct(0x30, nullptr);
    stAMXSN_BLOCK_HEADER *leaf = MXASNAddSample(0x04, root);
    const unsigned char small[] = {1};
    QVERIFY(MXASNSetBlockData(leaf, small, 1));
    QVERIFY(MXASNUpdate(root));
    // At this size the tree takes five bytes, 30 03 04 01 01, and that is the buffer the grown
    // tree is given below.
    QByteArray before = encode(root);
    // Content grows after the update: the recorded lengths are stale, and
    // encoding into the old size must not write past the buffer.
    QByteArray big(300, 'z');
    QVERIFY(MXASNSetBlockData(leaf, bytesOf(big), size_t(big.size())));
    QByteArray out(before.size(), '\0');
    // The result is left unchecked on purpose of this step: what matters is that nothing is
    // written outside the five bytes.
    MXASNBuildData(root, reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()));
    // The leaf alone holds 300 content bytes, so building it into five bytes must report failure.
    QCOMPARE(
        MXASNBuildData(leaf, reinterpret_cast<unsigned char *>(out.data()), size_t(out.size())), 0);
    // encode updates the lengths again, after which everything fits. The leaf takes 1 + 3 + 300 =
    // 304 bytes, and 304 in turn needs a three-byte length field in the SEQUENCE, giving 308.
    QCOMPARE(encode(root).size(), 1 + 3 + 1 + 3 + 300);
    MXASNDeleteBlock(root);
}

void tst_Asn::bitString()
{
    // The first content byte of a BIT STRING counts the unused bits at its end. Here it is 6, and
    // the data proper is the three bytes 6e 5d c0.
    QByteArray der = hex("0304066e5dc0");
    stAMXSN_BLOCK_HEADER *node = MXASNAddByData(nullptr, bytesOf(der), size_t(der.size()));
    stASN_BIT_STRING bits;
    QVERIFY(MXASNGetBitStringData(node, &bits));
    QCOMPARE(int(bits.unusedBits), 6);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(bits.data), int(bits.length)).toHex(),
        QByteArray("6e5dc0"));

    stAMXSN_BLOCK_HEADER *copy = MXASNAddSample(3, nullptr);
    // The setter puts the unused-bits byte back in front of the data, so the copy encodes to the
    // same six bytes as the source.
    QVERIFY(MXASNSetBitStringData(copy, bits.data, bits.length, bits.unusedBits));
    QCOMPARE(encode(copy).toHex(), der.toHex());
    // The getter hands out a buffer that belongs to the caller and is released with free, not
    // together with the node.
    free(bits.data);

    stAMXSN_BLOCK_HEADER *octets = MXASNAddSample(4, nullptr);
    QVERIFY(!MXASNGetBitStringData(octets, &bits));
    QVERIFY(!MXASNSetBitStringData(octets, bytesOf(der), 1, 0));
    // A BIT STRING without content lacks even the unused-bits byte, so there is nothing to read
    // and the getter fails.
    stAMXSN_BLOCK_HEADER *empty = MXASNAddSample(3, nullptr);
    QVERIFY(!MXASNGetBitStringData(empty, &bits));
    MXASNDeleteBlock(node);
    MXASNDeleteBlock(copy);
    MXASNDeleteBlock(octets);
    MXASNDeleteBlock(empty);
}

void tst_Asn::oidRoundTrip_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");

    // The first byte packs two arcs as 40 * first + second: 2a is 42, hence 1.2. Later arcs use
    // seven bits a byte with the top bit set on all but the last, so 86 48 is 6 * 128 + 72 = 840.
    QTest::newRow("emailAddress") << hex("2a864886f70d010901") << "1.2.840.113549.1.9.1";
    QTest::newRow("subjectKeyIdentifier") << hex("551d0e") << "2.5.29.14";
    // Under arc 2 the second arc may exceed 39, and the packed value then takes several bytes: 88
    // 37 is 8 * 128 + 55 = 1079, and 1079 - 80 = 999.
    QTest::newRow("first arc 2, large second arc") << hex("883703") << "2.999.3";
    QTest::newRow("sha256WithRSAEncryption")
        << hex("2a864886f70d01010b") << "1.2.840.113549.1.1.11";
    QTest::newRow("prime256v1") << hex("2a8648ce3d030107") << "1.2.840.10045.3.1.7";
    QTest::newRow("domainComponent") << hex("0992268993f22c640119") << "0.9.2342.19200300.100.1.25";
    QTest::newRow("zero arc written as one byte") << hex("2a0005") << "1.2.0.5";
    // The largest arc accepted: one bit from 81, 56 bits from the eight ff bytes and seven from 7f
    // make 64 set bits.
    QTest::newRow("64-bit arc") << hex("2a81ffffffffffffffff7f") << "1.2.18446744073709551615";
}

void tst_Asn::oidRoundTrip()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);

    char name[MXASN_OID_TEXT_MAX];
    // The capacity goes in as the buffer size and comes out as the text length without the
    // terminating zero.
    size_t capacity = sizeof(name);
    QVERIFY(MXASNGetOIDName(bytesOf(content), size_t(content.size()), name, &capacity));
    QCOMPARE(QString::fromLatin1(name), text);
    QCOMPARE(capacity, size_t(text.size()));

    unsigned char data[MXASN_OID_DATA_MAX];
    size_t dataCapacity = sizeof(data);
    QByteArray latin = text.toLatin1();
    QVERIFY(MXASNGetOIDData(latin.constData(), data, &dataCapacity));
    QCOMPARE(
        QByteArray(reinterpret_cast<char *>(data), int(dataCapacity)).toHex(), content.toHex());
}

void tst_Asn::oidRefusals()
{
    char name[MXASN_OID_TEXT_MAX];
    size_t capacity = sizeof(name);
    const unsigned char one[] = {0x2a};
    // A single byte is refused although 2a alone would stand for 1.2; the reader wants at least
    // one arc after the first pair.
    QCOMPARE(MXASNGetOIDName(one, 1, name, &capacity), 0);
    const unsigned char two[] = {0x55, 0x1d};
    QCOMPARE(MXASNGetOIDName(two, 2, name, nullptr), 0);

    // Too small a capacity: accepted, nothing copied.
    QByteArray content = hex("2a864886f70d010901");
    // The text has 20 characters. The call returns 1 all the same, so a caller must not take the
    // result alone as a sign that the buffer was filled.
    size_t tiny = 5;
    name[0] = 'X';
    QCOMPARE(MXASNGetOIDName(bytesOf(content), size_t(content.size()), name, &tiny), 1);
    QCOMPARE(tiny, size_t(5));
    QCOMPARE(name[0], 'X');

    // Texts longer than the work area, and arcs beyond 64 bits, are
    // refused instead of overrunning it.
    QByteArray many = hex("2a") + QByteArray(120, char(0x7f));
    QCOMPARE(MXASNGetOIDName(bytesOf(many), size_t(many.size()), name, &capacity), 0);
    // Twelve bytes with seven bits each make an 84-bit arc.
    QByteArray huge = hex("2a") + QByteArray(11, char(0xff)) + hex("7f");
    QCOMPARE(MXASNGetOIDName(bytesOf(huge), size_t(huge.size()), name, &capacity), 0);
    // The seed is a complete element: tag 06, length 0x78 = 120, then exactly 120 content bytes.
    addSeed(QStringLiteral("oid_long"), hex("0678") + many.left(120));

    unsigned char data[MXASN_OID_DATA_MAX];
    size_t dataCapacity = sizeof(data);
    // Letters, signs, an empty text, a lone first arc and a first arc above 2 are refused.
    QCOMPARE(MXASNGetOIDData("1.2.a", data, &dataCapacity), 0);
    QCOMPARE(MXASNGetOIDData("1.2.-3", data, &dataCapacity), 0);
    QCOMPARE(MXASNGetOIDData("", data, &dataCapacity), 0);
    QCOMPARE(MXASNGetOIDData("1", data, &dataCapacity), 0);
    QCOMPARE(MXASNGetOIDData("3.1", data, &dataCapacity), 0);
    // A second arc of 40 or more fits only under arc 2: "1.45.29" would be
    // written as 55 1d, which reads back as "2.5.29".
    QCOMPARE(MXASNGetOIDData("1.45.29", data, &dataCapacity), 0);
    // 0.40 would pack to 40, the same byte as 1.0.
    QCOMPARE(MXASNGetOIDData("0.40", data, &dataCapacity), 0);
    dataCapacity = sizeof(data);
    // 40 + 39 = 79 is 4f, the highest value the first byte can take below arc 2.
    QCOMPARE(MXASNGetOIDData("1.39", data, &dataCapacity), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), int(dataCapacity)).toHex(),
        QByteArray("4f"));
    // The successful call left the size 1 in dataCapacity. The full size is restored so that the
    // refusals below come from the texts and not from a small buffer.
    dataCapacity = sizeof(data);
    QCOMPARE(MXASNGetOIDData("1.2", nullptr, nullptr), 0);
    QCOMPARE(MXASNGetOIDData(nullptr, data, &dataCapacity), 0);
    QByteArray longArc = "1.2." + QByteArray(150, '7');
    QCOMPARE(MXASNGetOIDData(longArc.constData(), data, &dataCapacity), 0);
    // This is 2^64, one more than the largest arc that the round trip accepts.
    QByteArray overflowArc = "1.2.18446744073709551616";
    QCOMPARE(MXASNGetOIDData(overflowArc.constData(), data, &dataCapacity), 0);
    // Each of these arcs is 2^32 - 1 and takes five bytes, so with the first byte the content
    // would come to 201 bytes.
    QByteArray tooMany = "1.2";
    for (int i = 0; i < 40; ++i)
        tooMany += ".4294967295";
    QCOMPARE(MXASNGetOIDData(tooMany.constData(), data, &dataCapacity), 0);

    // Without an output buffer the capacity learns the size.
    size_t needed = 0;
    QCOMPARE(MXASNGetOIDData("2.5.29.15", nullptr, &needed), 1);
    QCOMPARE(needed, size_t(3));
    // Three bytes are needed and two are offered. As with the name lookup the call returns 1 and
    // leaves the capacity alone, so the needed size has to be asked for with a null buffer.
    size_t small = 2;
    QCOMPARE(MXASNGetOIDData("2.5.29.15", data, &small), 1);
    QCOMPARE(small, size_t(2));
}

void tst_Asn::time_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("seconds");

    // Two-digit years split at 50: 00 to 49 belong to 2000 and later, 50 to 99 to the 1900s. Times
    // before 1970 come back as negative seconds with error 0.
    QTest::newRow("UTCTime 49 is 2049")
        << 0x17 << QByteArray("491231235959Z") << 0 << utcSecs(2049, 12, 31, 23, 59, 59);
    QTest::newRow("UTCTime 50 is 1950")
        << 0x17 << QByteArray("500101000000Z") << 0 << utcSecs(1950, 1, 1, 0, 0, 0);
    QTest::newRow("no seconds") << 0x17 << QByteArray("2105111200Z") << 0
                                << utcSecs(2021, 5, 11, 12, 0, 0);
    // A zone is the local offset from UTC and is subtracted: 12:00 at +0800 is 04:00 UTC, and
    // 12:00 at -0130 is 13:30 UTC.
    QTest::newRow("zone +0800") << 0x17 << QByteArray("210511120000+0800") << 0
                                << utcSecs(2021, 5, 11, 4, 0, 0);
    QTest::newRow("zone -0130") << 0x17 << QByteArray("210511120000-0130") << 0
                                << utcSecs(2021, 5, 11, 13, 30, 0);
    // A UTCTime must name its zone, whereas a GeneralizedTime without one is accepted as local
    // time, as localGeneralizedTime shows.
    QTest::newRow("UTCTime without zone") << 0x17 << QByteArray("210511120000") << 1 << qint64(0);
    QTest::newRow("zone +1300") << 0x17 << QByteArray("210511120000+1300") << 1 << qint64(0);
    QTest::newRow("text after zone") << 0x17 << QByteArray("210511120000ZZ") << 1 << qint64(0);
    QTest::newRow("month 13") << 0x17 << QByteArray("211311120000Z") << 1 << qint64(0);
    QTest::newRow("letter in the day") << 0x17 << QByteArray("2105x1120000Z") << 1 << qint64(0);
    // Days are checked against 31 and not against the month, so the surplus day rolls over into
    // May.
    QTest::newRow("31 April is 1 May")
        << 0x17 << QByteArray("210431000000Z") << 0 << utcSecs(2021, 5, 1, 0, 0, 0);
    QTest::newRow("fraction dropped")
        << 0x18 << QByteArray("20210511120000.123Z") << 0 << utcSecs(2021, 5, 11, 12, 0, 0);
    // Midnight at +0100 is 23:00 UTC on the last day of 1969. This case has its own error, 2, and
    // the seconds are 0.
    QTest::newRow("1970 +0100 lies before 1970")
        << 0x18 << QByteArray("19700101000000+0100") << 2 << qint64(0);
    QTest::newRow("year 9999 needs 64 bits")
        << 0x18 << QByteArray("99991231235959Z") << 0 << utcSecs(9999, 12, 31, 23, 59, 59);
    QTest::newRow("leap day 2000")
        << 0x18 << QByteArray("20000229000000Z") << 0 << utcSecs(2000, 2, 29, 0, 0, 0);
    QTest::newRow("year 1600") << 0x18 << QByteArray("16000301000000Z") << 0
                               << utcSecs(1600, 3, 1, 0, 0, 0);
    QTest::newRow("oversized text refused")
        << 0x18 << (QByteArray("20210511120000.") + QByteArray(60, '1') + "Z") << 1 << qint64(0);
    QTest::newRow("not a time tag") << 0x04 << QByteArray("210511120000Z") << 1 << qint64(0);
    QTest::newRow("empty") << 0x17 << QByteArray() << 1 << qint64(0);
}

void tst_Asn::time()
{
    QFETCH(int, tag);
    QFETCH(QByteArray, text);
    QFETCH(int, error);
    QFETCH(qint64, seconds);

    stAMXSN_BLOCK_HEADER *node = MXASNAddSample(tag, nullptr);
    QVERIFY(MXASNSetBlockData(node, bytesOf(text), size_t(text.size())));
    // The start value of -1 is none of the expected errors, so a call that left the variable
    // untouched would be noticed.
    int got = -1;
    qint64 result = MXASNGetTime(node, &got);
    QCOMPARE(got, error);
    QCOMPARE(result, seconds);
    // The error pointer is optional, and leaving it out must not change the result.
    QCOMPARE(MXASNGetTime(node, nullptr), seconds);
    addSeed(
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')),
        encode(node));
    MXASNDeleteBlock(node);
}

void tst_Asn::localGeneralizedTime()
{
    QByteArray text("20210511120000");
    stAMXSN_BLOCK_HEADER *node = MXASNAddSample(0x18, nullptr);
    MXASNSetBlockData(node, bytesOf(text), size_t(text.size()));
    int error = -1;
    qint64 result = MXASNGetTime(node, &error);
    QCOMPARE(error, 0);
    // The expected value also uses the machine's own zone, so the test holds wherever it runs.
    QCOMPARE(result, QDateTime(QDate(2021, 5, 11), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
    MXASNDeleteBlock(node);

    // mypint reads a fixed number of digits and moves the cursor past them. After "12" the cursor
    // stands on 'x'; the second read sets the fault, returns 0 and leaves the cursor there.
    const char *cursor = "12x4";
    int fault = 0;
    QCOMPARE(mypint(&cursor, 2, 0, 99, &fault), 12);
    QCOMPARE(fault, 0);
    QCOMPARE(mypint(&cursor, 2, 0, 99, &fault), 0);
    QCOMPARE(fault, 1);
    QCOMPARE(*cursor, 'x');
    cursor = "75";
    // The fault is cleared by hand so that a 1 left by the previous read can't pass for the result
    // of the range check.
    fault = 0;
    QCOMPARE(mypint(&cursor, 2, 0, 59, &fault), 75); // out of range: flagged, still returned
    QCOMPARE(fault, 1);
}

void tst_Asn::blocksOpenAndNavigate()
{
    QByteArray der = hex("3006020105020107");
    MXAsn asn;
    QVERIFY(!asn.open(nullptr, 5));
    QVERIFY(asn.open(reinterpret_cast<unsigned char *>(der.data()), der.size()));
    QCOMPARE(asn.type(), 0x30);
    QCOMPARE(asn.getChildCount(), 2);
    // The second argument is the tag that the child must have. Without it, as in the next line,
    // the child is handed out whatever its tag.
    QCOMPARE(asn.getChild(1, 2)->toInt(), 7);
    QCOMPARE(int(*asn.getChild(0)), 5);

    // Failed lookups return null and print the failed condition to standard output. The capture
    // starts just before them: one line is expected for the wrong tag and two for the indexes 2
    // and -1.
    StdoutCapture capture;
    QVERIFY(!asn.getChild(1, 4));
    QVERIFY(!asn.getChild(2));
    QVERIFY(!asn.getChild(-1));
    QByteArray out = capture.take();
    QVERIFY(out.contains("!block->checkTag(checkType) fail "));
    QCOMPARE(out.count("(!node || index < 0 || index >= listChild.count()) fail"), 2);

    // A second open replaces the tree; close empties the object.
    QByteArray other = hex("3103020109");
    QVERIFY(asn.open(reinterpret_cast<unsigned char *>(other.data()), other.size()));
    QCOMPARE(asn.type(), 0x31);
    QCOMPARE(asn.getChildCount(), 1);
    // After close the object behaves like one that was never opened: type 0, no children and an
    // empty encoding.
    asn.close();
    QCOMPARE(asn.type(), 0);
    QCOMPARE(asn.getChildCount(), 0);
    QVERIFY(asn.build().isEmpty());

    // The outer length exceeds the bytes given, so the node parser returns null and open reports
    // failure.
    QByteArray broken = hex("3005020105");
    QVERIFY(!asn.open(reinterpret_cast<unsigned char *>(broken.data()), broken.size()));
}

// A certificate is read on the GUI thread: a SEQUENCE of tens of thousands
// of NULLs must load in one walk of its list, and a block lists at most
// kMaxChildren children.
void tst_Asn::blocksChildLimit()
{
    const auto sequenceOfNulls = [](int count) {
        // Each NULL is two bytes, 05 00. For 65536 children the content is 131072 bytes, or 02 00
        // 00, which is why the header is written with the three-byte length form 83.
        const int content = 2 * count;
        QByteArray der = hex("30 83");
        der.append(char(content >> 16)).append(char(content >> 8)).append(char(content));
        for (int i = 0; i < count; ++i)
            der.append(hex("0500"));
        return der;
    };
    QByteArray full = sequenceOfNulls(MXAsnBlock::kMaxChildren);
    MXAsn asn;
    QVERIFY(asn.open(reinterpret_cast<unsigned char *>(full.data()), full.size()));
    QCOMPARE(asn.getChildCount(), MXAsnBlock::kMaxChildren);
    QCOMPARE(asn.getChild(MXAsnBlock::kMaxChildren - 1, 5)->type(), 5);

    QByteArray over = sequenceOfNulls(MXAsnBlock::kMaxChildren + 1);
    StdoutCapture capture;
    // One child too many fails the whole open and leaves the object empty, instead of showing a
    // list that is silently cut short.
    QVERIFY(!asn.open(reinterpret_cast<unsigned char *>(over.data()), over.size()));
    QVERIFY(capture.take().contains("more than 65536 children"));
    QCOMPARE(asn.getChildCount(), 0);
    QCOMPARE(asn.type(), 0);
}

void tst_Asn::blocksBuild()
{
    MXAsn asn;
    // Without an argument create makes a SEQUENCE, as the leading 30 of the result shows.
    QVERIFY(asn.create());
    MXAsnBlock *integer = asn.addSample(2);
    QVERIFY(integer);
    // An INTEGER is signed, so 80 01 would read as negative. setData puts a zero byte in front and
    // the content becomes 00 80 01; 7f 01 below has its top bit clear and is stored as given.
    QVERIFY(integer->setData(hex("8001")));
    asn.update();
    QCOMPARE(asn.build().toHex(), QByteArray("3005020300") + "8001");

    QVERIFY(integer->setData(hex("7f01")));
    QCOMPARE(integer->toByteArray().toHex(), QByteArray("7f01"));

    // Adding needs a constructed parent, and addStruct needs a constructed tag.
    QVERIFY(!integer->addSample(2));
    QVERIFY(!asn.addStruct(2));
    MXAsnBlock *set = asn.addStruct(0x31);
    QVERIFY(set);
    MXAsnBlock *oid = set->addSample(6);
    // For an OBJECT IDENTIFIER the data is dotted text that is converted to content bytes. A text
    // that does not convert is refused and the earlier value stays.
    QVERIFY(oid->setData("2.5.29.15"));
    QCOMPARE(oid->toByteArray().toHex(), QByteArray("551d0f"));
    QVERIFY(!oid->setData("2.5.x"));
    QCOMPARE(oid->toString(), QStringLiteral("2.5.29.15"));
    MXAsnBlock *bits = set->addSample(3);
    // A BIT STRING gets an unused-bits byte of 0 in front, so "AB" is stored as 00 41 42.
    QVERIFY(bits->setData("AB"));
    QVERIFY(!set->setData("x"));
    // The tree has grown since the last update, so the lengths are worked out again before build.
    // The SET holds 5 + 5 = 10 bytes, and the SEQUENCE 4 + 12 = 16, hence 30 10.
    asn.update();
    QCOMPARE(asn.build().toHex(),
        QByteArray("3010 02027f01 310a 0603551d0f 0303004142").replace(' ', ""));
}

void tst_Asn::blocksValues()
{
    // One element read in three ways. A null text skips the text comparison, for content that is
    // not valid UTF-8.
    struct Case
    {
        const char *der;
        int toInt;
        const char *text;
        const char *bytes;
    };
    // Text stops at the first zero byte, so 41 00 42 reads as "A" while the bytes stay complete. A
    // BIT STRING loses its unused-bits byte in both forms, and a constructed block has neither
    // text nor bytes.
    const Case cases[] = {
        {"02020100", 256, "\x01", "0100"},
        {"0203000001", 0, "", "000001"},
        {"020401020304", 0x01020304, "\x01\x02\x03\x04", "01020304"},
        {"0204ffffffff", -1, nullptr, "ffffffff"},
        {"0303004142", 0, "AB", "4142"},
        {"0403410042", 0, "A", "410042"},
        {"0c06e4b8ade69687", 0, "\xe4\xb8\xad\xe6\x96\x87", "e4b8ade69687"},
        {"0603551d0e", 0, "2.5.29.14", "551d0e"},
        {"3000", 0, "", ""},
    };
    for (const Case &c : cases) {
        QByteArray der = hex(c.der);
        MXAsn asn;
        // The DER text doubles as the failure message, which tells the cases of this loop apart.
        QVERIFY2(asn.open(reinterpret_cast<unsigned char *>(der.data()), der.size()), c.der);
        QVERIFY2(asn.toInt() == c.toInt, c.der);
        if (c.text)
            QVERIFY2(asn.toString() == QString::fromUtf8(c.text), c.der);
        QVERIFY2(asn.toByteArray().toHex() == QByteArray(c.bytes), c.der);
    }
    // A block without a node answers with neutral values instead of failing.
    MXAsnBlock nothing;
    QCOMPARE(nothing.toInt(), 0);
    QVERIFY(nothing.toString().isEmpty());
    QVERIFY(!nothing.toDateTime().isValid());
    QCOMPARE(nothing.print(), QStringLiteral("None"));
}

void tst_Asn::blocksAddBlockAndRemove()
{
    MXAsn asn;
    QVERIFY(asn.create(0x30));
    // The parsed element is not attached directly. It comes inside a new SEQUENCE, so child 0 is
    // that holder and the OCTET STRING is the holder's child.
    QVERIFY(asn.addBlock(hex("0402abcd")));
    QCOMPARE(asn.getChildCount(), 1);
    MXAsnBlock *holder = asn.getChild(0);
    QCOMPARE(holder->type(), 0x30);
    QCOMPARE(holder->getChildCount(), 1);
    QCOMPARE(holder->getChild(0)->type(), 4);
    QCOMPARE(holder->getChild(0)->toByteArray().toHex(), QByteArray("abcd"));

    // The length says five bytes and one follows. The parent must not keep an empty holder from
    // the failed attempt.
    QVERIFY(!asn.addBlock(hex("0405ab")));
    QCOMPARE(asn.getChildCount(), 1);
    QVERIFY(!holder->getChild(0)->addBlock(hex("020101")));

    QByteArray der = hex("3006020105020107");
    MXAsn two;
    QVERIFY(two.open(reinterpret_cast<unsigned char *>(der.data()), der.size()));
    // Indexes start at 0, so 2 is one past the end. Removing child 0 moves the INTEGER 7 to its
    // place.
    QVERIFY(!two.remove(2));
    QVERIFY(two.remove(0));
    QCOMPARE(two.getChildCount(), 1);
    QCOMPARE(two.getChild(0)->toInt(), 7);
    two.update();
    QCOMPARE(two.build().toHex(), QByteArray("3003020107"));
}

void tst_Asn::blocksDates()
{
    // create replaces whatever the object held, which lets one MXAsn serve for all dates. Tag 23
    // is UTCTime and 24 is GeneralizedTime.
    auto timeBlock = [](MXAsn &asn, int tag, const QByteArray &text) {
        asn.create(tag);
        asn.setData(text);
    };
    MXAsn asn;
    // The instant with its zone; handed out as the UTC+08:00 wall clock,
    // in local time.
    timeBlock(asn, 23, "210511120000Z");
    QDateTime shown = asn.toDateTime();
    QCOMPARE(shown.timeSpec(), Qt::LocalTime);
    // 12:00 UTC is 20:00 on the UTC+08:00 clock. Comparing in UTC keeps the check independent of
    // the machine's zone.
    QCOMPARE(shown.toUTC(), QDateTime(QDate(2021, 5, 11), QTime(20, 0), Qt::UTC));
    timeBlock(asn, 23, "210511120000+0800");
    // The text's own zone is applied first, giving 04:00 UTC, and the eight hours are added
    // afterwards.
    QCOMPARE(asn.toDateTime().toUTC(), QDateTime(QDate(2021, 5, 11), QTime(12, 0), Qt::UTC));
    timeBlock(asn, 23, "590101000000Z");
    QCOMPARE(asn.toDateTime().toUTC().date(), QDate(1959, 1, 1));
    timeBlock(asn, 23, "490101000000Z");
    QCOMPARE(asn.toDateTime().toUTC().date(), QDate(2049, 1, 1));
    timeBlock(asn, 24, "20510511000000Z");
    QCOMPARE(asn.toDateTime().toUTC(), QDateTime(QDate(2051, 5, 11), QTime(8, 0), Qt::UTC));
    // Hour 99 is out of range, so the date is invalid rather than rolled over into later days.
    timeBlock(asn, 24, "20510599000000Z");
    QVERIFY(!asn.toDateTime().isValid());
    timeBlock(asn, 4, "210511120000Z");
    QVERIFY(!asn.toDateTime().isValid());

    // The text conversion adds the same eight hours but labels the result as UTC. It insists on a
    // zone, so a text of plain digits is invalid at either length.
    QCOMPARE(
        asn.convertDateTime("210511120000Z"), QDateTime(QDate(2021, 5, 11), QTime(20, 0), Qt::UTC));
    QCOMPARE(asn.convertDateTime("210511120000Z").timeSpec(), Qt::UTC);
    QVERIFY(!asn.convertDateTime("210511120000").isValid());
    QVERIFY(!asn.convertDateTime("2105111200000").isValid());
    // 12:00 at -0100 is 13:00 UTC, shown as 21:00.
    QCOMPARE(asn.convertDateTime("210511120000-0100"),
        QDateTime(QDate(2021, 5, 11), QTime(21, 0), Qt::UTC));
}

void tst_Asn::blocksDump()
{
    QByteArray der = hex("3003020105");
    MXAsn asn;
    QVERIFY(asn.open(reinterpret_cast<unsigned char *>(der.data()), der.size()));
    StdoutCapture capture;
    asn.dump();
    // Each block starts with a line break and each level is indented by four spaces; no line break
    // follows the last block.
    QCOMPARE(capture.take(), QByteArray("\nSEQUENCE\n    INTEGER       length =7"));

    MXAsn integer;
    integer.create(2);
    integer.setData(hex("010001"));
    // The length counts the characters of the printed data, not the content bytes: " { 01 00 01 }"
    // has 13. One byte 05 gives " { 05 }" and so the 7 in the dump above.
    QCOMPARE(integer.print(), QStringLiteral("INTEGER       length =13"));
    QCOMPARE(integer.printData(), QStringLiteral(" { 01 00 01 }"));
    MXAsn text;
    text.create(12);
    text.setData("abc");
    // Text is counted as characters instead of hex pairs, so "abc" with its braces and spaces
    // makes 8.
    QCOMPARE(text.print(), QStringLiteral("UTF8 STRING       length =8"));
    MXAsn odd;
    odd.create(0x11);
    QCOMPARE(odd.print(), QStringLiteral("UNKNOWN"));
    MXAsn context;
    context.create(0xA0);
    QCOMPARE(context.print(), QStringLiteral("CONTEXT SPECIFIC"));
    QCOMPARE(context.printData(), QStringLiteral(" { }"));
}

// No window is needed, so the tests run on a machine without a display.
QTEST_GUILESS_MAIN(tst_Asn)
#include "tst_asn.moc"
