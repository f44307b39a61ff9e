// A generated OFD package of text-heavy pages, for the text benchmarks:
// every A4 page holds 26 lines of mixed Chinese and Latin text, about 1,200
// glyphs, one TextObject per line.  Chosen pages carry extra words, so that
// a search has a known set of hits among many pages without any.
#ifndef TEXT_PACKAGE_H
#define TEXT_PACKAGE_H

#include "mirvextest.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace BenchText {

// pages: the page count; words: page (from 1) -> a word put on that page's
// middle line, once.
inline QByteArray textPackage(int pages, const QMap<int, QString> &words)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + ns
                + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>text</ofd:DocID>"
                  "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray list;
    for (int i = 0; i < pages; ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_" + QByteArray::number(i)
            + "/Content.xml\"/>";
    const int lines = 26;
    int id = 100;
    QList<QByteArray> contents;
    for (int p = 1; p <= pages; ++p) {
        QString units;
        for (int l = 0; l < lines; ++l) {
            QString text = QStringLiteral("第%1页第%2行 文字检索 text search line %2 of page %1 中英文混排")
                               .arg(p)
                               .arg(l + 1);
            if (l == lines / 2 && words.contains(p))
                text += QLatin1Char(' ') + words.value(p);
            units += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 210 297\" Font=\"1\" Size=\"3.5\">"
                                    "<ofd:TextCode X=\"12\" Y=\"%2\">%3</ofd:TextCode></ofd:TextObject>")
                         .arg(id++)
                         .arg(20 + 10 * l)
                         .arg(text.toHtmlEscaped());
        }
        contents << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content>"
                                   "<ofd:Layer ID=\"%2\" Type=\"Body\">%3</ofd:Layer></ofd:Content></ofd:Page>")
                        .arg(QString::fromLatin1(ns))
                        .arg(id++)
                        .arg(units)
                        .toUtf8();
    }
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>"
                + QByteArray::number(id)
                + "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                  "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
                + list + "</ofd:Pages></ofd:Document>");
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + ns
                + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                  "</ofd:Fonts></ofd:Res>");
    for (int i = 0; i < contents.size(); ++i)
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), contents.at(i));
    return zip.bytes();
}

} // namespace BenchText

#endif // TEXT_PACKAGE_H
