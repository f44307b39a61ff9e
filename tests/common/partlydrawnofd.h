// A small OFD package of three 100 x 100 mm pages that the engine draws
// only in part after the first: page 2 holds an object under more clips
// than may be in force ("object 7 not drawn: ..."), page 3 a PNG that
// claims 20000 x 20000 pixels ("image 40 of 20000 x 20000 pixels not
// drawn: ..."), a few hundred bytes that would take 1.2 GB decoded.  Page
// 1 is a red square at 10..30 mm.
#ifndef PARTLYDRAWNOFD_H
#define PARTLYDRAWNOFD_H

#include "mirvextest.h"

#include <QByteArray>
#include <QString>

namespace MirvexTest {

// A PNG of side x side RGB pixels holding its first two rows only.
inline QByteArray pngClaimingPixels(int side)
{
    // PNG keeps its numbers most significant byte first whatever the machine's order: 20000 is
    // 0x4E20 and becomes 00 00 4E 20.
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; i++)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    // The length counts the data alone, while the checksum covers the type and the data; IEND,
    // with no data, still carries its type and checksum.
    auto chunk = [&be32](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(crc32(body));
    };
    // Eight bits a sample, colour type 2 (RGB), then zeros for compression, filter and
    // interlacing. The length 5 has to be given: without it the literal would end at its first
    // zero byte.
    const QByteArray ihdr = be32(quint32(side)) + be32(quint32(side)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // A row is one filter byte and three bytes a pixel, so side 20000 gives 2 * 60001 = 120002
    // zero bytes: two black rows, unfiltered.
    const QByteArray rows(2 * (1 + 3 * side), 0);
    // qCompress puts four bytes of uncompressed length before the zlib stream; IDAT must hold the
    // stream alone, hence mid(4).
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(rows).mid(4)) +
           chunk("IEND", QByteArray());
}

inline QByteArray partlyDrawnOfd()
{
    const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");
    QString clips;
    // The clips are all the same triangle: their number is what matters, not their shape.
    for (int i = 0; i < 40; i++)
        clips += QStringLiteral("<ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 9 0 L 9 9 C"
                                "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>");
    // Path coordinates start at the Boundary's corner, so 0..20 here lands at 10..30 mm on the
    // page.
    const QString square = QStringLiteral("<ofd:PathObject ID=\"6\" Boundary=\"10 10 20 20\" Fill=\"true\">"
                                          "<ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>"
                                          "M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>");
    // Indexed by page, from 0. Each page starts with the square, so pages 2 and 3 still show
    // something beside what is left out. The engine's messages name the path by its object ID, 7,
    // but the picture by its resource ID, 40, not by its object's 8.
    const QString units[3] = {
        square,
        square + QStringLiteral("<ofd:PathObject ID=\"7\"><ofd:Clips>%1</ofd:Clips><ofd:AbbreviatedData>"
                                "M 0 0 L 5 5</ofd:AbbreviatedData></ofd:PathObject>")
                     .arg(clips),
        square + QStringLiteral("<ofd:ImageObject ID=\"8\" Boundary=\"50 50 40 40\" CTM=\"40 0 0 40 0 0\" "
                                "ResourceID=\"40\"/>"),
    };
    Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
                           "<ofd:DocBody><ofd:DocInfo><ofd:DocID>partly</ofd:DocID></ofd:DocInfo>"
                           "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
                .arg(ns)
                .toUtf8());
    QString pages;
    // IDs count from 1 and folders from 0; the folders must match the entries the last loop adds.
    for (int n = 0; n < 3; n++)
        pages += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(n + 1).arg(n);
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                           "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                           "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                           "</ofd:CommonData><ofd:Pages>%2</ofd:Pages></ofd:Document>")
                .arg(ns, pages)
                .toUtf8());
    // The picture's path is put together from the Res base and the file name, beside this entry:
    // Doc_0/Res/big.png, the name it is added under below.
    zip.add(QStringLiteral("Doc_0/DocumentRes.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\"><ofd:MultiMedias>"
                           "<ofd:MultiMedia ID=\"40\" Type=\"Image\"><ofd:MediaFile>big.png</ofd:MediaFile>"
                           "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>")
                .arg(ns)
                .toUtf8());
    for (int n = 0; n < 3; n++)
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(n),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content>"
                               "<ofd:Layer ID=\"2\" Type=\"Body\">%2</ofd:Layer></ofd:Content></ofd:Page>")
                    .arg(ns, units[n])
                    .toUtf8());
    zip.add(QStringLiteral("Doc_0/Res/big.png"), pngClaimingPixels(20000));
    return zip.bytes();
}

} // namespace MirvexTest

#endif
