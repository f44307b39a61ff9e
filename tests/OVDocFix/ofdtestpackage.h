// Small OFD packages written by the tests: a one-page document around the
// page XML a case gives.
#ifndef OFDTESTPACKAGE_H
#define OFDTESTPACKAGE_H

#include "mirvextest.h"
#include "zel.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <stdint.h>

namespace OfdTest {

using MirvexTest::Zip;

inline const char *ns()
{
    return "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
}

inline QByteArray ofdXml(const QString &docRoot = "Doc_0/Document.xml")
{
    return QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
        "<ofd:DocBody><ofd:DocInfo><ofd:DocID>test</ofd:DocID><ofd:Title>Fixture</ofd:Title>"
        "</ofd:DocInfo><ofd:DocRoot>%2</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
        .arg(ns(), docRoot)
        .toUtf8();
}

// Document.xml: a PageArea of the given box, DocumentRes.xml as resource
// file, extra CommonData (templates) and the given number of pages at
// Pages/Page_N/Content.xml.
inline QByteArray documentXml(
    const QString &pageArea, int pages, const QString &commonExtra = QString())
{
    QString list;
    for (int i = 0; i < pages; i++)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>")
                    .arg(1000 + i)
                    .arg(i);
    return QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
        "<ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>%2</ofd:PhysicalBox>"
        "</ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>%3</ofd:CommonData>"
        "<ofd:Pages>%4</ofd:Pages></ofd:Document>")
        .arg(ns(), pageArea, commonExtra, list)
        .toUtf8();
}

inline QByteArray resXml(const QString &inner)
{
    return QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>")
        .arg(ns(), inner)
        .toUtf8();
}

// A page whose Content holds the given layers' XML; `head` goes before
// Content (Area, Template, PageRes).
inline QByteArray pageXml(const QString &layers, const QString &head = QString())
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page "
                   "%1>%2<ofd:Content>%3</ofd:Content></ofd:Page>")
        .arg(ns(), head, layers)
        .toUtf8();
}

// A one-page package of 100 x 100 mm with one body layer holding `units`.
inline Zip onePage(const QString &units, const QString &resources = QString(),
    const QString &commonExtra = QString(), const QString &head = QString())
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 1, commonExtra));
    zip.add("Doc_0/DocumentRes.xml", resXml(resources));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
        pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>").arg(units), head));
    return zip;
}

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Page pixels of a length in millimetres at zoom 1.
inline int px(double mm)
{
    return int(mm * 96.0 / 25.4 + 0.5);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace OfdTest

#endif
