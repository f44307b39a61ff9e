// Templates for the generator's tests: a plain A4 OFD package made into a
// template by the engine's conversion, with the given field records in its
// form store; and readers of what a filled page shows.
#ifndef OVLTEST_H
#define OVLTEST_H

#include "mirvextest.h"
#include "ovl.h"
#include "zel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace OvlTest {

using MirvexTest::Zip;

inline QByteArray a4Package(const QString &layerUnits = QString())
{
    const char *ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    Zip zip;
    zip.add("OFD.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
                               "<ofd:DocBody><ofd:DocInfo><ofd:DocID>t</ofd:DocID></ofd:DocInfo>"
                               "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
                           .arg(ns)
                           .toUtf8());
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>10</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
                    "</ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                    "</ofd:Pages></ofd:Document>")
                .arg(ns)
                .toUtf8());
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content><ofd:Layer ID=\"2\">%2"
                    "</ofd:Layer></ofd:Content></ofd:Page>")
                .arg(ns, layerUnits)
                .toUtf8());
    return zip.bytes();
}

// A template at `path` holding the records (in order), its page drawing
// `layerUnits`; false on failure.
inline bool writeTemplate(const QString &path, const QStringList &records, const QString &layerUnits = QString())
{
    const QString plain = path + ".plain.ofd";
    if (!MirvexTest::writeFile(plain, a4Package(layerUnits)))
        return false;
    const bool converted = zel_conver_to_ofd(QFile::encodeName(plain).constData(), QFile::encodeName(path).constData()) == ZEL_OK;
    QFile::remove(plain);
    if (!converted)
        return false;
    zel_document_s *doc = nullptr;
    if (zel_open_document(QFile::encodeName(path).constData(), &doc, 0) != ZEL_OK)
        return false;
    void *form = zel_open_form_page(doc, 1);
    bool ok = form != nullptr;
    for (const QString &record : records)
        ok = ok && zel_save_string2field(form, nullptr, record.toUtf8().constData()) != nullptr;
    zel_close_form_page(form);
    ok = ok && zel_save_document(doc) == ZEL_OK;
    zel_close_document(doc);
    return ok;
}

// A hand-made record: the root, the base attributes and `extra`.
inline QString record(const QString &root, int id, const QString &dataRef, const QRectF &mm,
                      const QString &extra = QString(), const QString &children = QString())
{
    return QString("<%1 ID=\"%2\" DataRef=\"%3\" Boundary=\"%4 %5 %6 %7\" Page=\"1\" %8>%9</%1>")
        .arg(root)
        .arg(id)
        .arg(dataRef)
        .arg(mm.x(), 0, 'f', 4)
        .arg(mm.y(), 0, 'f', 4)
        .arg(mm.width(), 0, 'f', 4)
        .arg(mm.height(), 0, 'f', 4)
        .arg(extra, children);
}

// A data document with the values in order.
inline QByteArray data(const QList<QPair<QString, QString>> &values, const QString &root = "OrvantaOfdDesigner")
{
    QString xml = "<" + root + "><Page pageID=\"1\">";
    for (const auto &v : values)
        xml += "<" + v.first + ">" + v.second.toHtmlEscaped() + "</" + v.first + ">";
    return (xml + "</Page></" + root + ">").toUtf8();
}

inline int generate(const QString &templ, const QByteArray &data, const QString &out)
{
    return ovl_generate_ofd(templ.toUtf8().constData(), data.constData(), data.size(), out.toUtf8().constData());
}

// A page's text: each glyph with its box (page pixels) and the ID of the
// object that drew it.
struct Glyph
{
    QString character;
    QRectF box;
    int object = 0;
    bool gapBefore = false; // the engine reads a space before it
};

inline QList<Glyph> pageGlyphs(const QString &file, int page = 1)
{
    QList<Glyph> glyphs;
    zel_document_s *doc = nullptr;
    if (zel_open_document(QFile::encodeName(file).constData(), &doc, 0) != ZEL_OK)
        return glyphs;
    fz_page_s *p = zel_load_page(doc, page);
    zel_text_s *text = nullptr;
    if (p && zel_page_load_text(p, &text) == ZEL_OK) {
        const int n = zel_page_glyph_count(p, text);
        for (int i = 0; i < n; ++i) {
            int c = 0, ref = 0;
            float l = 0, t = 0, w = 0, h = 0;
            zel_page_get_glyph_info(p, zel_page_get_glyph(p, text, i), &c, &l, &t, &w, &h, &ref);
            zel_glyph_s *glyph = zel_page_get_glyph(p, text, i);
            glyphs.append({QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1), QRectF(l, t, w, h), ref,
                           zel_page_get_glyph_break(p, glyph) == ZEL_GLYPH_SPACE});
        }
        zel_page_free_text(p, text);
    }
    zel_drop_page(p);
    zel_close_document(doc);
    return glyphs;
}

inline QRectF pxOf(const QRectF &mm)
{
    const double k = 96.0 / 25.4;
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

// The characters whose boxes' centres lie in the rectangle (millimetres).
inline QString textIn(const QList<Glyph> &glyphs, const QRectF &mm)
{
    const QRectF r = pxOf(mm);
    QString out;
    for (const Glyph &g : glyphs)
        if (r.contains(g.box.center()))
            out += g.character;
    return out;
}

// The text in the rectangle (millimetres) as a reader reads it out: a
// space wherever the engine sees a gap between glyphs ("M am m oth" when
// letters are placed with widths other than those of the face drawn).
inline QString readOut(const QList<Glyph> &glyphs, const QRectF &mm)
{
    const QRectF r = pxOf(mm);
    QString out;
    for (const Glyph &g : glyphs) {
        if (!r.contains(g.box.center()))
            continue;
        if (g.gapBefore && !out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
        if (g.character != QLatin1String(" ") || !out.endsWith(QLatin1Char(' ')))
            out += g.character;
    }
    return out.trimmed();
}

// The names of a package's entries, from its central directory.
inline QStringList packageEntries(const QString &file)
{
    const QByteArray zip = MirvexTest::readFile(file);
    auto u16 = [&](int at) { return quint32(uchar(zip[at])) | quint32(uchar(zip[at + 1])) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    QStringList names;
    const int end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return names;
    const quint32 count = u16(end + 10);
    qint64 at = u32(end + 16);
    for (quint32 i = 0; i < count && at + 46 <= zip.size() && u32(int(at)) == 0x02014b50; ++i) {
        const int n = int(at);
        names << QString::fromUtf8(zip.mid(n + 46, int(u16(n + 28))));
        at += 46 + u16(n + 28) + u16(n + 30) + u16(n + 32);
    }
    return names;
}

inline QString allText(const QList<Glyph> &glyphs)
{
    QString out;
    for (const Glyph &g : glyphs)
        out += g.character;
    return out;
}

// Page 1 drawn at zoom 1 (page pixels).
inline QImage render(const QString &file, int page = 1)
{
    QImage image;
    zel_document_s *doc = nullptr;
    if (zel_open_document(QFile::encodeName(file).constData(), &doc, 0) != ZEL_OK)
        return image;
    fz_page_s *p = zel_load_page(doc, page);
    zel_pixmap *pix = nullptr;
    if (p && zel_page_get_custom_pixmap(p, &pix, 0, 0, 794, 1123, 1.0f, 0) == ZEL_OK && pix) {
        const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
        image = QImage(zel_pixmap_get_data(pix), w, h, 4 * w, QImage::Format_ARGB32_Premultiplied).copy();
    }
    zel_drop_pixmap(doc, pix);
    zel_drop_page(p);
    zel_close_document(doc);
    return image;
}

inline QString base64Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// What ZXingReader reads in a picture, "" when the tool is missing.
inline QString decodeQr(const QImage &image, const QString &dir, bool *haveTool)
{
    const QString tool = QStandardPaths::findExecutable("ZXingReader");
    *haveTool = !tool.isEmpty();
    if (tool.isEmpty())
        return QString();
    const QString png = dir + "/qr-read.png";
    image.save(png);
    QProcess p;
    p.start(tool, {"-format", "QRCode", "-bytes", png});
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace OvlTest

#endif // OVLTEST_H
