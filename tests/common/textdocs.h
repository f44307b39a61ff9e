// Documents of text lines written by the tests: OFD packages and PDFs whose
// pages each hold the given lines, one under the other, so that searches
// and selections have known glyphs to find.  OFD lines are in 5 mm 宋体 on
// 100 x 100 mm pages (378 x 378 page pixels), baselines 8 mm apart from
// 20 mm; PDF lines in 12 pt Helvetica on 300 x 300 pt pages (400 x 400
// page pixels), baselines 20 pt apart from the top's 40 pt.
#ifndef TEXTDOCS_H
#define TEXTDOCS_H

#include "mirvextest.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace MirvexTest {

// An OFD package of 100 x 100 mm pages whose font 1 is 宋体: page i holds
// one body layer of ID layers[i].first with the units layers[i].second.
// The content of page brokenPage (counted from 1) is cut in half, or
// replaced by brokenContent when given, so that the page cannot be loaded.
// `resources` goes into the public resources after the font (composite
// units, pictures...).
inline QByteArray ofdUnitPages(const QList<QPair<int, QString>> &layers, int maxUnitId, int brokenPage = 0,
                               const QByteArray &brokenContent = QByteArray(), const QString &resources = QString())
{
    const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");
    Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 Version=\"1.0\" "
                           "DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>text</ofd:DocID>"
                           "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
                           "</ofd:OFD>")
                .arg(ns)
                .toUtf8());
    QString list;
    for (int i = 0; i < layers.size(); ++i)
        list += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(10 + i).arg(i);
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                           "<ofd:MaxUnitID>%2</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                           "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                           "</ofd:CommonData><ofd:Pages>%3</ofd:Pages></ofd:Document>")
                .arg(ns)
                .arg(maxUnitId)
                .arg(list)
                .toUtf8());
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\"><ofd:Fonts>"
                           "<ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/></ofd:Fonts>%2</ofd:Res>")
                .arg(ns, resources)
                .toUtf8());
    for (int i = 0; i < layers.size(); ++i) {
        const QByteArray content =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content>"
                           "<ofd:Layer ID=\"%2\" Type=\"Body\">%3</ofd:Layer></ofd:Content></ofd:Page>")
                .arg(ns)
                .arg(layers.at(i).first)
                .arg(layers.at(i).second)
                .toUtf8();
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                i + 1 != brokenPage        ? content
                : brokenContent.isNull() ? content.left(content.size() / 2)
                                         : brokenContent);
    }
    return zip.bytes();
}

// Page i of the package holds pages[i]; each TextObject has its own ID.
// The content of page brokenPage (counted from 1) is cut in half, or
// replaced by brokenContent when given.
inline QByteArray ofdTextPages(const QList<QStringList> &pages, int brokenPage = 0,
                               const QByteArray &brokenContent = QByteArray())
{
    int id = 1000;
    QList<QPair<int, QString>> layers;
    for (const QStringList &lines : pages) {
        QString units;
        for (int l = 0; l < lines.size(); ++l)
            units += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"5\">"
                                    "<ofd:TextCode X=\"10\" Y=\"%2\">%3</ofd:TextCode></ofd:TextObject>")
                         .arg(id++)
                         .arg(20 + 8 * l)
                         .arg(lines.at(l).toHtmlEscaped());
        layers.append({id++, units});
    }
    return ofdUnitPages(layers, id, brokenPage, brokenContent);
}

// Page i of the PDF holds pages[i], in Latin-1 characters.
inline QByteArray pdfTextPages(const QList<QStringList> &pages)
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    QByteArray kids;
    for (const QStringList &lines : pages) {
        QByteArray content = "BT /F1 12 Tf 20 260 Td\n";
        for (int l = 0; l < lines.size(); ++l) {
            QByteArray escaped = lines.at(l).toLatin1();
            escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
            content += (l ? "0 -20 Td " : "") + QByteArray("(") + escaped + ") Tj\n";
        }
        content += "ET\n";
        const int page = objects.size() + 1;
        kids += QByteArray::number(page) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents "
                + QByteArray::number(page + 1) + " 0 R >>";
        objects << pdfStream(content);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    return assemblePdf(objects);
}

} // namespace MirvexTest

#endif // TEXTDOCS_H
