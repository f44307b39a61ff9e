// Helpers of the OFD text, font, shading and annotation tests: open a
// package written by the test, read a page's glyphs and picture.
#ifndef OFDTEXTTEST_H
#define OFDTEXTTEST_H

#include "ofdtestpackage.h"
#include "zeltestpdf.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

namespace OfdTextTest {

struct Glyph {
    int c;
    QRectF box; // page pixels
    int line;   // reading line on the page, counted from 0
    int ref;    // OFD: the TextObject's ID
    int brk;    // ZEL_GLYPH_JOINED, _SPACE or _LINE before the glyph
};

// Font resources most fixtures use: a Chinese name that no machine embeds
// and a Latin one.
inline QString fonts(const QString &extra = QString())
{
    return "<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"黑体\"/><ofd:Font ID=\"2\" FontName=\"Arial\"/>" +
           extra + "</ofd:Fonts>";
}

// A TextObject on the whole 100 x 100 mm page.
inline QString textObject(const QString &attrs, const QString &inner)
{
    return QString("<ofd:TextObject ID=\"10\" Boundary=\"0 0 100 100\" %1>%2</ofd:TextObject>")
        .arg(attrs, inner);
}

// Writes the bytes to `name` in dir and opens the file; null on error.
inline zel_document_s *openNamed(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    if (!OfdTest::writeFile(path, bytes))
        return nullptr;
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    return doc;
}

// Writes the package and opens it; null (with a failed check) on error.
inline zel_document_s *openPackage(QTemporaryDir &dir, const QByteArray &bytes)
{
    static int count = 0;
    zel_document_s *doc = openNamed(dir, QString("fixture%1.ofd").arg(++count), bytes);
    if (doc)
        zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

inline QVector<Glyph> pageGlyphs(zel_document_s *doc, int number, bool *ok = nullptr)
{
    QVector<Glyph> out;
    if (ok)
        *ok = false;
    fz_page_s *page = zel_load_page(doc, number);
    if (!page)
        return out;
    zel_text_s *text = nullptr;
    if (zel_page_load_text(page, &text) == 0) {
        const int n = zel_page_glyph_count(page, text);
        int line = 0;
        for (int i = 0; i < n; i++) {
            int c = 0, ref = 0;
            float x = 0, y = 0, w = 0, h = 0;
            zel_glyph_s *glyph = zel_page_get_glyph(page, text, i);
            if (zel_page_get_glyph_info(page, glyph, &c, &x, &y, &w, &h, &ref) != 0)
                continue;
            const int brk = zel_page_get_glyph_break(page, glyph);
            line += brk == ZEL_GLYPH_LINE;
            out.append({c, QRectF(x, y, w, h), line, ref, brk});
        }
        if (ok)
            *ok = true;
    }
    zel_page_free_text(page, text);
    zel_drop_page(page);
    return out;
}

inline QString textOf(const QVector<Glyph> &glyphs)
{
    QString s;
    for (const Glyph &g : glyphs)
        s += QString::fromUcs4(reinterpret_cast<const char32_t *>(&g.c), 1);
    return s;
}

// The glyphs as text read: a space or a line break where the engine puts
// one between them.
inline QString readingText(const QVector<Glyph> &glyphs)
{
    QString s;
    for (const Glyph &g : glyphs) {
        if (g.brk == ZEL_GLYPH_LINE)
            s += '\n';
        else if (g.brk == ZEL_GLYPH_SPACE)
            s += ' ';
        s += QString::fromUcs4(reinterpret_cast<const char32_t *>(&g.c), 1);
    }
    return s;
}

// Pixels darker than the threshold on all channels ("ink").
inline int inkCount(const QImage &image, int threshold = 160)
{
    int n = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) < threshold && qGreen(p) < threshold && qBlue(p) < threshold;
        }
    return n;
}

// Bounding box of the ink.
inline QRect inkBox(const QImage &image, int threshold = 160)
{
    QRect box;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < threshold && qGreen(p) < threshold && qBlue(p) < threshold)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace OfdTextTest

#endif
