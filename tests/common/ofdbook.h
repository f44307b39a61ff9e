// A generated OFD document of many pages, each with text and shapes, for
// tests and benchmarks that need a long real document: every page has a
// title, a few lines of Chinese and Latin text, a frame, a filled box and a
// curve.  Page sizes are A4 portrait, every seventh page A4 landscape when
// `mixedSizes` is set.
#ifndef OFDBOOK_H
#define OFDBOOK_H

#include "mirvextest.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace MirvexTest {

// Builds OFD packages in memory as strings of XML and packs them with Zip, so the same arguments
// ask for the same document. ofdBookPage writes one page's content; makeOfdBook wraps a run of
// such pages in a package, and the two makers below it add tags and an attachment, or several
// documents and versions. Nothing checks the result: the parts hold together only because the IDs,
// relative paths and entry names written in separate strings agree. A page owns the ten IDs from
// 1999 + index * 10 to 2008 + index * 10, its layer taking the first.
inline QByteArray ofdBookPage(int index, bool landscape)
{
    const double w = landscape ? 297 : 210;
    const double h = landscape ? 210 : 297;
    QString units;
    // The frame keeps 10 mm from each page edge: "10 10 190 277" in portrait, "10 10 277 190" in
    // landscape. One arg() call fills every place its marker stands in, so the boundary and the
    // path get the same size.
    units += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"10 10 %2 %3\" LineWidth=\"0.5\">"
                            "<ofd:StrokeColor Value=\"40 60 120\"/>"
                            "<ofd:AbbreviatedData>M 0 0 L %2 0 L %2 %3 L 0 %3 C</ofd:AbbreviatedData>"
                            "</ofd:PathObject>")
                 .arg(2000 + index * 10)
                 .arg(w - 20)
                 .arg(h - 20);
    // The red value tells pages apart: 0 on the first, 37 on the second, 259 % 256 = 3 on the
    // eighth. As 37 is odd, it repeats only after 256 pages.
    units += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"20 40 60 30\" Fill=\"true\" Stroke=\"false\">"
                            "<ofd:FillColor Value=\"%2 180 90\"/>"
                            "<ofd:AbbreviatedData>M 0 0 L 60 0 L 60 30 L 0 30 C</ofd:AbbreviatedData>"
                            "</ofd:PathObject>")
                 .arg(2001 + index * 10)
                 .arg((index * 37) % 256);
    // Path points count from the boundary's corner, so this curve runs from (90, 100) to (190,
    // 100) on the page.
    units += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"90 40 100 60\" LineWidth=\"1\">"
                            "<ofd:StrokeColor Value=\"200 40 40\"/>"
                            "<ofd:AbbreviatedData>M 0 60 B 30 0 70 0 100 60</ofd:AbbreviatedData>"
                            "</ofd:PathObject>")
                 .arg(2002 + index * 10);
    // The title counts pages from 1 while index counts from 0. Its ID, 2003 on the first page, is
    // what the semantic tree further down links to, so the two must change together.
    units += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 15 170 15\" Font=\"1\" Size=\"8\">"
                            "<ofd:FillColor Value=\"0 0 0\"/>"
                            "<ofd:TextCode X=\"0\" Y=\"10\">第 %2 页 Page %2</ofd:TextCode></ofd:TextObject>")
                 .arg(2003 + index * 10)
                 .arg(index + 1);
    // Five lines use up the page's IDs, 2004 to 2008 for index 0; a sixth would take 2009, the
    // layer ID of the next page. The last line ends at 150 + 8 = 158 mm, which still fits a
    // landscape page.
    for (int line = 0; line < 5; ++line) {
        units += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4\">"
                                "<ofd:TextCode X=\"0\" Y=\"5\">电子文档的版式阅读 Fixed layout reading %3</ofd:TextCode>"
                                "</ofd:TextObject>")
                     .arg(2004 + index * 10 + line)
                     .arg(110 + line * 10)
                     .arg(line + 1);
    }
    // Left empty in portrait, so such a page states no size and takes the document's page area. A
    // `pageBox` given to makeOfdBook therefore reaches the portrait pages only, and their drawing
    // stays laid out for A4.
    QString area;
    if (landscape)
        area = QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 %1 %2</ofd:PhysicalBox></ofd:Area>").arg(w).arg(h);
    // The objects go in last, so no later arg() call can mistake part of them for a marker.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">%1<ofd:Content>"
                          "<ofd:Layer ID=\"%2\" Type=\"Body\">%3</ofd:Layer></ofd:Content></ofd:Page>")
        .arg(area)
        .arg(1999 + index * 10)
        .arg(units)
        .toUtf8();
}

// The permission part that forbids exporting, for `documentExtras`.
inline QByteArray ofdNoExportPermission()
{
    return QByteArrayLiteral("<ofd:Permissions><ofd:Export>false</ofd:Export></ofd:Permissions>");
}

// `documentExtras` is put into Document.xml after the page list
// (permissions, view preferences: "<ofd:Permissions>...</ofd:Permissions>");
// `files` are added to the package as they are (names from its root);
// `pageBox` is the document's page area in millimetres.
inline QByteArray makeOfdBook(int pages, bool mixedSizes = false, const QByteArray &documentExtras = QByteArray(),
                              const QList<QPair<QString, QByteArray>> &files = {},
                              const QByteArray &pageBox = QByteArrayLiteral("0 0 210 297"),
                              bool deflateFiles = false)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + ns
                + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>book</ofd:DocID>"
                  "<ofd:Title>Book</ofd:Title></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                  "</ofd:DocBody></ofd:OFD>");
    QByteArray list;
    // Page IDs count from 10 and stay below the first layer ID, 1999, for up to 1989 pages.
    // BaseLoc is relative to Doc_0 and must match the entry names given to the pages below.
    for (int i = 0; i < pages; ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_" + QByteArray::number(i)
            + "/Content.xml\"/>";
    // The maximum lies above every ID the pages use: for 2 pages it is 2030, while the last text
    // line has 2018. `documentExtras` goes in unescaped, so it must be well-formed and use the ofd
    // prefix declared here.
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + ns
                + "><ofd:CommonData><ofd:MaxUnitID>" + QByteArray::number(2000 + pages * 10 + 10)
                + "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>" + pageBox + "</ofd:PhysicalBox></ofd:PageArea>"
                  "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
                + list + "</ofd:Pages>" + documentExtras + "</ofd:Document>");
    // Font 1 is the one the pages' text objects name. It is given by name only, without a font
    // file.
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + ns
                + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                  "</ofd:Fonts></ofd:Res>");
    // Pages 7, 14, 21 and so on are landscape, so `mixedSizes` changes nothing in a book of fewer
    // than seven pages.
    for (int i = 0; i < pages; ++i)
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), ofdBookPage(i, mixedSizes && i % 7 == 6));
    // Deflated, files that share one buffer are compressed once.
    QByteArray plain, deflated;
    uint32_t crc = 0;
    for (const auto &file : files) {
        if (!deflateFiles) {
            zip.add(file.first, file.second);
            continue;
        }
        // Compares buffer addresses, not contents, and remembers only the last buffer: entries
        // sharing one must follow each other to gain from it. Equal bytes held in another buffer
        // are just compressed again.
        if (plain.isNull() || file.second.constData() != plain.constData()) {
            plain = file.second;
            const QByteArray z = qCompress(plain, 9);
            // Cuts 4 bytes of length prefix and 2 of zlib header from the front and 4 of checksum
            // from the end: 100 bytes from qCompress leave 90.
            deflated = z.mid(6, z.size() - 10);
            // Taken over the uncompressed bytes, as ZIP headers want, and kept with the deflated
            // data so that both always belong to the same buffer.
            crc = crc32(plain);
        }
        zip.addDeflatedAs(file.first, deflated, crc, uint32_t(plain.size()));
    }
    return zip.bytes();
}

// A book of two pages that opens on navigation view `pageMode`
// ("UseCustomTags", "UseAttatchs") and carries a semantic tree 公文 with
// 标题 (linked to page 1's title) and 正文, and a text attachment "说明.txt".
inline QByteArray makeOfdBookWithTagsAndAttachment(const QByteArray &pageMode)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    // These paths are relative to Doc_0, where Document.xml is, whereas the entry names below
    // start at the package's root. `pageMode` is inserted as it is.
    const QByteArray extras = "<ofd:VPreferences><ofd:PageMode>" + pageMode
        + "</ofd:PageMode></ofd:VPreferences><ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
          "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>";
    // Each list names its file relative to its own folder: note.txt in Attachs, Tag_0.xml in Tags.
    // The reference pairs page ID 10, the first page, with object 2003, that page's title.
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("Doc_0/Attachs/Attachments.xml"),
         head + "<ofd:Attachments " + ns
             + "><ofd:Attachment ID=\"900\" Name=\"说明\" Format=\"txt\" CreationDate=\"2024-05-01\" Size=\"0.1\""
               " Visible=\"true\" Usage=\"none\"><ofd:FileLoc>note.txt</ofd:FileLoc></ofd:Attachment></ofd:Attachments>"},
        {QStringLiteral("Doc_0/Attachs/note.txt"), QByteArrayLiteral("附件的文字 note\n")},
        {QStringLiteral("Doc_0/Tags/CustomTags.xml"),
         head + "<ofd:CustomTags " + ns
             + "><ofd:CustomTag TypeID=\"\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>"},
        {QStringLiteral("Doc_0/Tags/Tag_0.xml"),
         head + "<公文><标题><ObjectRef PageRef=\"10\">2003</ObjectRef></标题><正文/></公文>"},
    };
    return makeOfdBook(2, false, extras, files);
}

// A Document.xml of one A4 page whose content is at `pageLoc` (relative to
// the Document.xml's folder).
inline QByteArray ofdOnePageDocument(const QByteArray &pageLoc)
{
    // 3000 is enough for the pages placed here: the highest index used below is 3, whose last
    // object has ID 2038.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">"
           "<ofd:CommonData><ofd:MaxUnitID>3000</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
           "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>"
           "<ofd:Pages><ofd:Page ID=\"10\" BaseLoc=\""
        + pageLoc + "\"/></ofd:Pages></ofd:Document>";
}

// A package of two documents of one page each; the second has versions 1,
// 2 and 3 (`current` marked current), each a Document.xml of its own.
inline QByteArray makeOfdTwoDocuments(int current = 2)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    Zip zip;
    QByteArray versions;
    // Each version gets its own page, made with index v, so its title tells which one was opened:
    // version 1 reads "Page 2", version 3 "Page 4", and the first document "Page 1".
    for (int v = 1; v <= 3; ++v) {
        const QByteArray n = QByteArray::number(v);
        // `current` must be 1, 2 or 3: any other value marks no version, and the DocRoot written
        // below would name a document the package does not hold.
        versions += "<ofd:Version ID=\"" + n + "\" Index=\"" + n + "\" Current=\""
            + (v == current ? "true" : "false") + "\" BaseLoc=\"Doc_1/Version_" + n + ".xml\"/>";
        zip.add(QStringLiteral("Doc_1/Version_%1.xml").arg(v),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:DocVersion " + ns + " ID=\"" + n
                    + "\" Version=\"1.0\"><ofd:DocRoot>Document_" + n + ".xml</ofd:DocRoot></ofd:DocVersion>");
        zip.add(QStringLiteral("Doc_1/Document_%1.xml").arg(v), ofdOnePageDocument("Pages/Page_" + n + "/Content.xml"));
        zip.add(QStringLiteral("Doc_1/Pages/Page_%1/Content.xml").arg(v), ofdBookPage(v, false));
    }
    // Added after the loop because it needs the finished version list. With the default 2, the
    // second DocRoot is Doc_1/Document_2.xml, the same document that the version marked current
    // leads to.
    zip.add(QStringLiteral("OFD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + ns
                + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>first</ofd:DocID>"
                  "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody><ofd:DocBody>"
                  "<ofd:DocInfo><ofd:DocID>second</ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_1/Document_"
                + QByteArray::number(current) + ".xml</ofd:DocRoot><ofd:Versions>" + versions
                + "</ofd:Versions></ofd:DocBody></ofd:OFD>");
    zip.add(QStringLiteral("Doc_0/Document.xml"), ofdOnePageDocument("Pages/Page_0/Content.xml"));
    zip.add(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), ofdBookPage(0, false));
    // Each Document.xml looks for PublicRes.xml in its own folder, so both folders need a copy;
    // the three versions share the one in Doc_1.
    const QByteArray res = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + ns
        + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/></ofd:Fonts></ofd:Res>";
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"), res);
    zip.add(QStringLiteral("Doc_1/PublicRes.xml"), res);
    return zip.bytes();
}

} // namespace MirvexTest

#endif // OFDBOOK_H
