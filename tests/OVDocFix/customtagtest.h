// Packages with custom tags for the engine's and the document model's
// tag tests: pages of two TextObjects and a PathObject each, and a tag
// list naming the tag files a test gives.
#ifndef CUSTOMTAGTEST_H
#define CUSTOMTAGTEST_H

#include "ofdtestpackage.h"

#include <QList>
#include <QPair>

namespace CustomTagTest {

using OfdTest::Zip;
using OfdTest::ns;
using OfdTest::ofdXml;
using OfdTest::resXml;
using OfdTest::pageXml;
using OfdTest::fillUnit;

// Font resources: a Latin font the text objects use.
inline QString tagFonts()
{
    return "<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"黑体\"/><ofd:Font ID=\"2\" FontName=\"Arial\"/></ofd:Fonts>";
}

// A text object of one line at (x, y) mm.
inline QString text(int id, double x, double y, const QString &chars)
{
    return QString("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 60 8\" Font=\"2\" Size=\"5\">"
                   "<ofd:TextCode X=\"0\" Y=\"5\">%4</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(chars);
}

static const char *const kTagNs = "xmlns:t=\"urn:test-tags\"";

// pageCount pages (IDs 1000, 1001, ...) of 100 x 100 mm: page n holds TextObjects
// n*10+1 ("Alpha<n>") and n*10+2 ("Beta<n>") and PathObject n*10+3; the tag
// list names the given tag files (name -> XML) in order.
// The files of one document (DocBody) of the package, below folder `dir`.
inline void addTaggedBody(Zip &zip, const QString &dir, const QList<QPair<QString, QByteArray>> &tagFiles,
    bool withList, int pageCount)
{
    QString pages;
    for (int i = 0; i < pageCount; i++)
        pages += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(1000 + i).arg(i);
    zip.add(dir + "/Document.xml",
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                "<ofd:MaxUnitID>2000</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                "</ofd:CommonData><ofd:Pages>%2</ofd:Pages>%3</ofd:Document>")
            .arg(ns(), pages, withList ? "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>" : "")
            .toUtf8());
    zip.add(dir + "/DocumentRes.xml", resXml(tagFonts()));
    for (int i = 0; i < pageCount; i++) {
        const int n = i + 1;
        const QString units = text(n * 10 + 1, 10, 10, QString("Alpha%1").arg(n))
            + text(n * 10 + 2, 10, 40, QString("Beta%1").arg(n)) + fillUnit(Qt::red, 5, n * 10 + 3);
        zip.add(QString(dir + "/Pages/Page_%1/Content.xml").arg(i),
            pageXml(QString("<ofd:Layer ID=\"%1\" Type=\"Body\">%2</ofd:Layer>").arg(n * 10 + 9).arg(units)));
    }
    if (withList) {
        QString list;
        for (const auto &f : tagFiles)
            list += QString("<ofd:CustomTag TypeID=\"t\"><ofd:FileLoc>%1</ofd:FileLoc></ofd:CustomTag>").arg(f.first);
        zip.add(dir + "/Tags/CustomTags.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags %1>%2</ofd:CustomTags>")
                .arg(ns(), list)
                .toUtf8());
        for (const auto &f : tagFiles)
            if (!f.second.isNull())
                zip.add(dir + "/Tags/" + f.first, f.second);
    }
}

inline Zip taggedPackage(const QList<QPair<QString, QByteArray>> &tagFiles, bool withList = true,
    int pageCount = 3)
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    addTaggedBody(zip, "Doc_0", tagFiles, withList, pageCount);
    return zip;
}

inline QByteArray tagFile(const QString &inner, const QString &root = "t:Doc")
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><%1 %2 %3>%4</%1>")
        .arg(root, kTagNs, ns(), inner)
        .toUtf8();
}

} // namespace CustomTagTest

#endif // CUSTOMTAGTEST_H
