// A small OFD package whose one page draws nine pictures, each a distinct
// entry of 60 MiB (zeros) stored as about 60 KB of deflate data: about
// half a megabyte that asks for 540 MiB, more than inserting pages may add
// to a document.  The pictures are not real images; nothing needs to read
// them for the insertion to be refused.  Tests that use it link zlib.
#ifndef OVERSIZEDOFD_H
#define OVERSIZEDOFD_H

#include "mirvextest.h"

#include <QByteArray>
#include <QString>

#include <zlib.h>

namespace MirvexTest {

inline QByteArray oversizedPicturesOfd()
{
    const QByteArray zeros(60 << 20, '\0');
    const QByteArray z = qCompress(zeros, 9);
    const QByteArray deflated = z.mid(6, z.size() - 10);
    const uint32_t crc = uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size())));
    const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");
    QString media, units;
    for (int k = 0; k < 9; k++) {
        media += QStringLiteral("<ofd:MultiMedia ID=\"%1\" Type=\"Image\" Format=\"PNG\">"
                                "<ofd:MediaFile>big_%2.png</ofd:MediaFile></ofd:MultiMedia>")
                     .arg(30 + k)
                     .arg(k);
        units += QStringLiteral("<ofd:ImageObject ID=\"%1\" Boundary=\"%2 0 10 10\" CTM=\"10 0 0 10 0 0\" "
                                "ResourceID=\"%3\"/>")
                     .arg(50 + k)
                     .arg(k * 10)
                     .arg(30 + k);
    }
    Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
                           "<ofd:DocBody><ofd:DocInfo><ofd:DocID>big</ofd:DocID></ofd:DocInfo>"
                           "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
                .arg(ns)
                .toUtf8());
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                           "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                           "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                           "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                           "</ofd:Pages></ofd:Document>")
                .arg(ns)
                .toUtf8());
    zip.add(QStringLiteral("Doc_0/DocumentRes.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\">"
                           "<ofd:MultiMedias>%2</ofd:MultiMedias></ofd:Res>")
                .arg(ns, media)
                .toUtf8());
    zip.add(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content>"
                           "<ofd:Layer ID=\"2\" Type=\"Body\">%2</ofd:Layer></ofd:Content></ofd:Page>")
                .arg(ns, units)
                .toUtf8());
    for (int k = 0; k < 9; k++)
        zip.addDeflatedAs(QStringLiteral("Doc_0/Res/big_%1.png").arg(k), deflated, crc, uint32_t(zeros.size()));
    return zip.bytes();
}

} // namespace MirvexTest

#endif
