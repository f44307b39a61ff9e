// Packages with annotations written by the tests: OFD pages with their
// annotation files, and PDF pages with their /Annots.
#ifndef ANNOTTESTPACKAGE_H
#define ANNOTTESTPACKAGE_H

#include "ofdtestpackage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AnnotTest {

using namespace OfdTest;

// A filled square unit of the colour, `side` mm, at the Boundary's corner.
inline QString squareUnit(double side, const QString &rgb, int id = 500)
{
    return QString("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 %2 %2\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"%3\"/><ofd:AbbreviatedData>M 0 0 L %2 0 L %2 %2 L 0 %2 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(side)
        .arg(rgb);
}

// An Annot with the given attributes and inner elements before an
// Appearance at `box` ("x y w h" mm) drawing a filled square of the colour.
inline QString annot(int id, const QString &attrs, const QString &box, const QString &rgb = "255 0 0",
              const QString &inner = QString())
{
    const QStringList parts = box.split(' ');
    return QString("<ofd:Annot ID=\"%1\" %2>%3<ofd:Appearance Boundary=\"%4\">%5</ofd:Appearance>"
                   "</ofd:Annot>")
        .arg(id)
        .arg(attrs, inner, box, squareUnit(parts.value(2).toDouble(), rgb, id + 1));
}

inline QString parameter(const QString &name, const QString &value)
{
    return QString("<ofd:Parameters><ofd:Parameter Name=\"%1\">%2</ofd:Parameter></ofd:Parameters>")
        .arg(name, value);
}

// A package of `pages` white 100 x 100 mm pages (IDs 1000, 1001, ...);
// files[i] is the Annot elements of page i (none: the page has no file).
// Without any file the document names no annotation list.
inline QByteArray annotPackage(const QStringList &files, int pages = 1)
{
    Zip zip;
    QString list, pageList, entries;
    for (int i = 0; i < pages; i++)
        pageList += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(1000 + i).arg(i);
    for (int i = 0; i < files.size(); i++)
        if (!files.at(i).isNull())
            entries += QString("<ofd:Page PageID=\"%1\"><ofd:FileLoc>Page_%2/Annotation.xml</ofd:FileLoc>"
                               "</ofd:Page>")
                           .arg(1000 + i)
                           .arg(i);
    const bool listed = !entries.isEmpty();
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox>"
                    "</ofd:PageArea></ofd:CommonData><ofd:Pages>%2</ofd:Pages>%3</ofd:Document>")
                .arg(ns(), pageList,
                     listed ? QString("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>") : QString())
                .toUtf8());
    for (int i = 0; i < pages; i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                        pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"/>"));
    if (listed)
        zip.add("Doc_0/Annots/Annotations.xml",
                QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations %1>%2</ofd:Annotations>")
                    .arg(ns(), entries)
                    .toUtf8());
    for (int i = 0; i < files.size(); i++)
        if (!files.at(i).isNull())
            zip.addDeflated(QString("Doc_0/Annots/Page_%1/Annotation.xml").arg(i),
                            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot %1>%2</ofd:PageAnnot>")
                                .arg(ns(), files.at(i))
                                .toUtf8());
    return zip.bytes();
}

// A one-page PDF of 300 x 300 pt whose /Annots are the given dictionaries
// (objects 5 on; "%N" in a text is replaced by the number of entry N).
inline QByteArray annotPdf(const QList<QByteArray> &annots, const QByteArray &pageExtra = QByteArray())
{
    QByteArray refs;
    for (int i = 0; i < annots.size(); i++)
        refs += QByteArray::number(5 + i) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents 4 0 R /Annots [" +
            refs + "] " + pageExtra + " >>",
        MirvexTest::pdfStream(QByteArray()),
    };
    for (QByteArray a : annots) {
        for (int i = 0; i < annots.size(); i++)
            a.replace("%" + QByteArray::number(i), QByteArray::number(5 + i) + " 0 R");
        objects << a;
    }
    return MirvexTest::assemblePdf(objects);
}

// A PDF annotation dictionary with an appearance-less square at the
// rectangle (points) and extra keys.
inline QByteArray pdfAnnot(const QByteArray &subtype, const QByteArray &rect, const QByteArray &extra = QByteArray())
{
    return "<< /Type /Annot /Subtype /" + subtype + " /Rect [" + rect + "] " + extra + " >>";
}

} // namespace AnnotTest

#endif // ANNOTTESTPACKAGE_H
