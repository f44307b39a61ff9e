// Lays the user manual's text out on A4 pages and writes it as an OFD
// package: write-manual SOURCE.txt TARGET.ofd FONTFILE FAMILY
//
// The text is written as TextObjects in one face (FAMILY, a face of
// FONTFILE), measured with that face's advances and embedded as a cut to
// the characters drawn: a reader draws the letters where the layout put
// them, and the text stays searchable and copyable.  Each chapter gets an
// outline entry.
//
// Source format, one paragraph per line:
//   "% text"   the cover's title (first) and subtitle (second)
//   "# text"   a chapter: starts a new page
//   "## text"  a section heading
//   "- text"   a list item (bullet, hanging indent)
//   anything else is body text; empty lines only separate.
//
// Lines break between CJK characters and between Latin words; a Latin word
// is split only when it alone is wider than the line.

#include "manual-font.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>

namespace {

// Page geometry in millimetres.
const double kPageWidth = 210;
const double kPageHeight = 297;
const double kMarginX = 25;
const double kMarginTop = 25;
const double kMarginBottom = 27;
const double kTextWidth = kPageWidth - 2 * kMarginX;

struct Style {
    double size;        // font size, mm
    double lineFactor;  // line height / size
    double spaceBefore; // mm
    const char *color;  // "r g b"
};

const Style kBody {3.9, 1.75, 1.6, "40 40 40"};
const Style kItem {3.9, 1.75, 0.6, "40 40 40"};
const Style kSection {5.0, 1.6, 5.0, "30 30 30"};
const Style kChapter {7.0, 1.6, 0, "65 127 232"};
const Style kTitle {11.0, 1.5, 0, "65 127 232"};
const Style kSubtitle {5.0, 1.6, 8, "90 90 90"};

struct Line {
    double x, y; // top left of the line box
    double size;
    QString color;
    QString text;
};

struct Page {
    QList<Line> lines;
};

struct Chapter {
    QString title;
    int page;
};

bool isWide(QChar c)
{
    const ushort u = c.unicode();
    return u >= 0x1100 && !(u >= 0x2000 && u <= 0x206F && u != 0x2014 && u != 0x2026
                              && u != 0x201C && u != 0x201D && u != 0x2018 && u != 0x2019);
}

// The face every line is measured with; set once, before the layout.
const ManualFont *manualFace = nullptr;

double charWidth(QChar c, double size)
{
    return manualFace->advance(c.unicode()) * size;
}

// Signs a line should not start with: they stay on the line before, even
// past its end.
bool isClosing(QChar c)
{
    static const QString closing = QStringLiteral("，。、；：？！）》」』”’,.;:?!)");
    return closing.contains(c);
}

// Splits text into lines no wider than width (the first `firstIndent`
// less, later ones `restIndent` less).
QStringList breakLines(const QString &text, double size, double width)
{
    QStringList lines;
    QString current;
    double used = 0;
    int i = 0;
    while (i < text.size()) {
        // The next unbreakable piece: one wide character, or a run of
        // narrow non-space characters, or one space.
        int end = i + 1;
        if (!isWide(text.at(i)) && !text.at(i).isSpace()) {
            while (end < text.size() && !isWide(text.at(end)) && !text.at(end).isSpace())
                ++end;
        }
        while (end < text.size() && isClosing(text.at(end)))
            ++end;
        const QString piece = text.mid(i, end - i);
        double w = 0;
        for (QChar c : piece)
            w += charWidth(c, size);
        const bool fits = used + w <= width + 0.01;
        if (!fits && !current.isEmpty() && !(piece.size() == 1 && piece.at(0).isSpace())) {
            lines << current.trimmed();
            current.clear();
            used = 0;
        }
        if (current.isEmpty() && piece.at(0).isSpace()) {
            i = end;
            continue;
        }
        // A narrow word wider than a whole line is cut where it overflows.
        if (w > width && current.isEmpty()) {
            for (QChar c : piece) {
                if (used + charWidth(c, size) > width && !current.isEmpty()) {
                    lines << current;
                    current.clear();
                    used = 0;
                }
                current += c;
                used += charWidth(c, size);
            }
        } else {
            current += piece;
            used += w;
        }
        i = end;
    }
    if (!current.trimmed().isEmpty())
        lines << current.trimmed();
    return lines;
}

class Layout
{
public:
    QList<Page> pages;
    QList<Chapter> chapters;

    void title(const QString &text, const Style &style)
    {
        if (pages.isEmpty())
            newPage(), m_y = 90;
        for (const QString &l : breakLines(text, style.size, kTextWidth)) {
            double w = 0;
            for (QChar c : l)
                w += charWidth(c, style.size);
            m_y += style.spaceBefore;
            put(kMarginX + (kTextWidth - w) / 2, l, style);
        }
    }

    void chapter(const QString &text)
    {
        if (pages.isEmpty() || m_y > kMarginTop || m_cover)
            newPage();
        chapters << Chapter {text, pages.size() - 1};
        block(text, kChapter, 0, QString());
        m_y += 3;
    }

    void block(const QString &text, const Style &style, double indent, const QString &bullet)
    {
        if (pages.isEmpty())
            newPage();
        const QStringList lines = breakLines(text, style.size, kTextWidth - indent);
        const double height = style.size * style.lineFactor;
        // A heading stays with at least two lines after it.
        const double keep = &style == &kSection ? height + 2 * kBody.size * kBody.lineFactor : height;
        if (m_y > kMarginTop)
            m_y += style.spaceBefore;
        if (m_y + keep > kPageHeight - kMarginBottom)
            newPage();
        for (int i = 0; i < lines.size(); ++i) {
            if (m_y + height > kPageHeight - kMarginBottom)
                newPage();
            if (i == 0 && !bullet.isEmpty())
                put(kMarginX + indent - style.size * 1.2, bullet, style, false);
            put(kMarginX + indent, lines.at(i), style);
        }
    }

private:
    void newPage()
    {
        m_cover = pages.isEmpty();
        pages.append(Page());
        m_y = kMarginTop;
    }

    void put(double x, const QString &text, const Style &style, bool advance = true)
    {
        pages.last().lines << Line {x, m_y, style.size, QString::fromLatin1(style.color), text};
        if (advance)
            m_y += style.size * style.lineFactor;
    }

    double m_y = 0;
    bool m_cover = false;
};

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString number(double v)
{
    return QString::number(v, 'f', 2);
}

QByteArray textObject(int id, const Line &line)
{
    // The box reaches the page's right edge, so that no reader's rounding
    // clips a line's last letter.
    const double w = kPageWidth - line.x;
    const double h = line.size * 1.4;
    return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 %4 %5\" Font=\"1\" Size=\"%6\">"
                          "<ofd:FillColor Value=\"%7\"/><ofd:TextCode X=\"0\" Y=\"%8\">%9</ofd:TextCode>"
                          "</ofd:TextObject>")
        .arg(id)
        .arg(number(line.x), number(line.y), number(w), number(h), number(line.size),
            line.color, number(line.size * 1.05), escaped(line.text))
        .toUtf8();
}

const QByteArray kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The font is ID 1, page i is ID 2 + i; object ids start above them.
// The characters drawn are added to `drawn`, for the font's cut.
QByteArray pageXml(const Page &page, int pageIndex, int pageCount, int *nextId, QString *drawn)
{
    QByteArray units;
    for (const Line &line : page.lines) {
        units += textObject((*nextId)++, line);
        *drawn += line.text;
    }
    if (pageIndex > 0) {
        const Line footer {0, kPageHeight - 18, 3.2, QStringLiteral("130 130 130"),
            QStringLiteral("%1 / %2").arg(pageIndex + 1).arg(pageCount)};
        Line centred = footer;
        double w = 0;
        for (QChar c : footer.text)
            w += charWidth(c, footer.size);
        centred.x = (kPageWidth - w) / 2;
        units += textObject((*nextId)++, centred);
        const Line header {kMarginX, 12, 3.2, QStringLiteral("130 130 130"), QStringLiteral("Mirvex用户手册")};
        units += textObject((*nextId)++, header);
        *drawn += footer.text + header.text;
    }
    return kDecl + "<ofd:Page " + kNs + "><ofd:Content><ofd:Layer ID=\"" + QByteArray::number((*nextId)++)
        + "\" Type=\"Body\">" + units + "</ofd:Layer></ofd:Content></ofd:Page>\n";
}

// --- A ZIP archive with stored entries ---------------------------------------------

quint32 crc32(const QByteArray &data)
{
    static quint32 table[256];
    if (!table[1]) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put16(QByteArray &out, quint32 v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

class Zip
{
public:
    void add(const QByteArray &name, const QByteArray &data)
    {
        const quint32 offset = quint32(m_out.size());
        const quint32 crc = crc32(data);
        // Version, UTF-8 names, stored, a fixed time (1980-01-01) so the
        // package is the same on every build.
        auto common = [&](QByteArray &o) {
            put16(o, 0x0800);
            put16(o, 0);
            put16(o, 0);
            put16(o, 0x21);
            put32(o, crc);
            put32(o, quint32(data.size()));
            put32(o, quint32(data.size()));
            put16(o, quint32(name.size()));
            put16(o, 0);
        };
        put32(m_out, 0x04034b50);
        put16(m_out, 20);
        common(m_out);
        m_out += name + data;
        put32(m_central, 0x02014b50);
        put16(m_central, 20);
        put16(m_central, 20);
        common(m_central);
        put16(m_central, 0);
        put16(m_central, 0);
        put16(m_central, 0);
        put32(m_central, 0);
        put32(m_central, offset);
        m_central += name;
        ++m_count;
    }

    QByteArray bytes() const
    {
        QByteArray out = m_out + m_central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint32(m_count));
        put16(out, quint32(m_count));
        put32(out, quint32(m_central.size()));
        put32(out, quint32(m_out.size()));
        put16(out, 0);
        return out;
    }

private:
    QByteArray m_out, m_central;
    int m_count = 0;
};

// --- The package -------------------------------------------------------------------

Layout layOut(const QString &source)
{
    Layout layout;
    int titles = 0;
    for (QString line : source.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("% ")))
            layout.title(line.mid(2), titles++ == 0 ? kTitle : kSubtitle);
        else if (line.startsWith(QLatin1String("## ")))
            layout.block(line.mid(3), kSection, 0, QString());
        else if (line.startsWith(QLatin1String("# ")))
            layout.chapter(line.mid(2));
        else if (line.startsWith(QLatin1String("- ")))
            layout.block(line.mid(2), kItem, kItem.size * 1.5, QStringLiteral("•"));
        else
            layout.block(line, kBody, 0, QString());
    }
    return layout;
}

// The package, or an empty array (with `error`) when the face lacks a
// character drawn or cannot be cut.
QByteArray package(const Layout &layout, const QString &title, const QString &family, QString *error)
{
    Zip zip;
    zip.add("OFD.xml",
        kDecl + "<ofd:OFD " + kNs + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo>"
            "<ofd:DocID>4d6972766578557365724d616e75616c</ofd:DocID><ofd:Title>" + escaped(title).toUtf8()
            + "</ofd:Title><ofd:Author>Mirvex</ofd:Author><ofd:Creator>Mirvex</ofd:Creator></ofd:DocInfo>"
              "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>\n");

    const int pageCount = layout.pages.size();
    int nextId = pageCount + 2;
    QByteArray list;
    QString drawn;
    for (int i = 0; i < pageCount; ++i) {
        list += "<ofd:Page ID=\"" + QByteArray::number(i + 2) + "\" BaseLoc=\"Pages/Page_" + QByteArray::number(i)
            + "/Content.xml\"/>";
        zip.add("Doc_0/Pages/Page_" + QByteArray::number(i) + "/Content.xml",
            pageXml(layout.pages.at(i), i, pageCount, &nextId, &drawn));
    }
    QByteArray outline;
    for (const Chapter &c : layout.chapters) {
        outline += "<ofd:OutlineElem Title=\"" + escaped(c.title).toUtf8()
            + "\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\""
            + QByteArray::number(c.page + 2) + "\" Left=\"0\" Top=\"0\"/></ofd:Goto></ofd:Action></ofd:Actions>"
              "</ofd:OutlineElem>";
    }
    zip.add("Doc_0/Document.xml",
        kDecl + "<ofd:Document " + kNs + "><ofd:CommonData><ofd:MaxUnitID>" + QByteArray::number(nextId)
            + "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
              "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
            + list + "</ofd:Pages><ofd:Outlines>" + outline + "</ofd:Outlines></ofd:Document>\n");
    for (uint c : drawn.toUcs4()) {
        if (c > 0x20 && !manualFace->covers(c)) {
            *error = QStringLiteral("the face \"%1\" has no glyph for U+%2")
                         .arg(family)
                         .arg(c, 4, 16, QLatin1Char('0'));
            return QByteArray();
        }
    }
    const QByteArray cut = manualFace->subset(drawn);
    if (cut.isEmpty()) {
        *error = QStringLiteral("the face \"%1\" could not be cut").arg(family);
        return QByteArray();
    }
    const QByteArray fontFile = QString(family).remove(QLatin1Char(' ')).toUtf8() + ".otf";
    zip.add("Doc_0/Res/" + fontFile, cut);
    zip.add("Doc_0/PublicRes.xml",
        kDecl + "<ofd:Res " + kNs + " BaseLoc=\"Res\"><ofd:Fonts>"
            "<ofd:Font ID=\"1\" FontName=\"" + escaped(family).toUtf8() + "\" FamilyName=\""
            + escaped(family).toUtf8() + "\" Serif=\"true\"><ofd:FontFile>" + fontFile
            + "</ofd:FontFile></ofd:Font></ofd:Fonts></ofd:Res>\n");
    return zip.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: write-manual SOURCE.txt TARGET.ofd FONTFILE FAMILY\n");
        return 2;
    }
    ManualFont face;
    QString error;
    if (!face.open(args.at(3), args.at(4), &error)) {
        std::fprintf(stderr, "write-manual: %s\n", qPrintable(error));
        return 1;
    }
    manualFace = &face;
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "write-manual: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QString source = QString::fromUtf8(in.readAll());
    const Layout layout = layOut(source);
    QString title = QStringLiteral("Mirvex用户手册");
    for (const QString &line : source.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("% "))) {
            title = line.mid(2).trimmed();
            break;
        }
    }
    const QByteArray bytes = package(layout, title, args.at(4), &error);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "write-manual: %s\n", qPrintable(error));
        return 1;
    }
    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit()) {
        std::fprintf(stderr, "write-manual: cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
