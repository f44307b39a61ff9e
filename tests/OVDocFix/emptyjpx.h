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

} // namespace JpxTest

#endif
