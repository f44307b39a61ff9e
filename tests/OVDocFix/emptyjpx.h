// JPEG 2000 codestreams made by the tests, without an encoder: a header
// that declares a picture and its coding, every packet empty.  A decoder
// takes one for a picture of that size and fills it (mid grey), setting up
// every tile, code block and precinct the header asks for.
#ifndef EMPTYJPX_H
#define EMPTYJPX_H

#include <QByteArray>

namespace JpxTest {

inline QByteArray be16(unsigned v)
{
    QByteArray b(2, 0);
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

inline QByteArray be32(quint32 v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

// side x side pixels of `comps` 8-bit components in one tile, `levels`
// wavelet levels, code blocks of 2^blockExp samples square, one layer.
inline QByteArray emptyCodestream(quint32 side, int comps = 3, int levels = 0, int blockExp = 6)
{
    QByteArray b = be16(0xff4f);
    b += be16(0xff51) + be16(38 + 3 * comps) + be16(0) + be32(side) + be32(side) + be32(0) + be32(0) +
         be32(side) + be32(side) + be32(0) + be32(0) + be16(comps);
    for (int c = 0; c < comps; c++)
        b += QByteArray::fromHex("070101"); // 8 bits, not subsampled
    // COD: default precincts, one layer, no colour transform, the levels
    // and code blocks asked for, the reversible filter.
    b += be16(0xff52) + be16(12) + QByteArray::fromHex("00000001") + char(0) + char(levels) +
         char(blockExp - 2) + char(blockExp - 2) + char(0) + char(1);
    // QCD: no quantisation, guard bits 2, one exponent for each sub-band.
    const int bands = 1 + 3 * levels;
    b += be16(0xff5c) + be16(3 + bands) + char(0x40) + QByteArray(bands, char(0x40));
    const QByteArray packets(comps, '\0');
    const QByteArray sot = be16(0xff90) + be16(10) + be16(0) + be32(quint32(12 + 2 + packets.size())) +
                           char(0) + char(1);
    return b + sot + be16(0xff93) + packets + be16(0xffd9);
}

// The same codestream in a JP2 file (side x side, one grey component, as
// its image header says), its codestream box after `freeBoxes` empty free
// boxes: a reader that gives up on a file of many boxes never learns what
// the picture costs.
inline QByteArray jp2WithFreeBoxes(const QByteArray &codestream, quint32 side, int freeBoxes,
                                   bool headerFirst = true)
{
    QByteArray f = be32(12) + "jP  " + QByteArray::fromHex("0d0a870a");
    f += be32(20) + "ftypjp2 " + be32(0) + "jp2 ";
    const QByteArray header = be32(45) + "jp2h" + be32(22) + "ihdr" + be32(side) + be32(side) +
                              QByteArray::fromHex("000107070000") + be32(15) + "colr" +
                              QByteArray::fromHex("01000000000011");
    if (headerFirst)
        f += header;
    for (int i = 0; i < freeBoxes; i++)
        f += be32(8) + "free";
    f += be32(quint32(8 + codestream.size())) + "jp2c" + codestream;
    // Some writers put the header box after the codestream.
    return headerFirst ? f : f + header;
}

} // namespace JpxTest

#endif
