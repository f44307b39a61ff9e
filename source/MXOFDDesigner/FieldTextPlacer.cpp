#include "FieldTextPlacer.h"

#include "FieldTextLayout.h"

#include "zel.h"

#include <QDomElement>
#include <QHash>
#include <QMutex>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>

#include <fontconfig/fontconfig.h>

#include <limits>

namespace {

const double kNoLimit = std::numeric_limits<double>::infinity();

// A paint device of exactly 96 dpi whatever the screen, so that the layout
// is the page's at zoom 1.
QPaintDevice *pageDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

// A face whose printable ASCII is half an em wide and whose Chinese is an
// em wide, as the engine draws a Chinese system font that is not embedded;
// empty when it is not installed.
QString halfWidthFamily()
{
    static const QString family = [] {
        const QString mono = QStringLiteral("Noto Sans Mono CJK SC");
        return QFontDatabase().families().contains(mono) ? mono : QString();
    }();
    return family;
}

// Whether the text is measured with halfWidthFamily().
bool measuresHalfWidth(const FieldTextStyle &style)
{
    const QString family = style.family.isEmpty() ? QStringLiteral("宋体") : style.family;
    return zel_font_ascii_half_em(family.toUtf8().constData()) && !halfWidthFamily().isEmpty();
}

QFont fontOf(const FieldTextStyle &style, int points)
{
    const QString family = style.family.isEmpty() ? QStringLiteral("宋体") : style.family;
    // The half-width face measures the letters as drawn with no widths of
    // our own: the toolkit's letter spacing, given per character, is
    // dropped or scaled when the screen is not at 96 dpi, so the page would
    // follow the machine it was made on.
    QFont font(measuresHalfWidth(style) ? halfWidthFamily()
                                        : FieldTextPlacer::drawingFamily(family, style.bold, style.italic));
    font.setPointSize(qMax(1, points));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return font;
}

// Gives the layout's characters the widths the engine draws them with: in
// a family it draws as a Chinese system font, each printable ASCII
// character takes half an em, whatever the substitute face's own width
// (its "M" is narrowed to that).  Measured with the face's widths instead,
// the letters would stand apart ("M am m oth").
void widthsAsDrawn(QTextLayout &layout, const QFont &font, const FieldTextStyle &style)
{
    const QString family = style.family.isEmpty() ? QStringLiteral("宋体") : style.family;
    if (!zel_font_ascii_half_em(family.toUtf8().constData()) || measuresHalfWidth(style))
        return;
    QFont plain = font;
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF metrics(plain, pageDevice());
    const double halfEm = font.pointSizeF() * 96.0 / 72.0 / 2;
    const QString text = layout.text();
    QVector<QTextLayout::FormatRange> ranges;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c <= 0x20 || c >= 0x7f)
            continue;
        QTextLayout::FormatRange range;
        range.start = i;
        range.length = 1;
        range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        range.format.setFontLetterSpacing(style.letterSpacing + halfEm - metrics.horizontalAdvance(text.at(i)));
        ranges.append(range);
    }
    if (!ranges.isEmpty())
        layout.setFormats(ranges);
}

// The lines of a laid-out text drawn at `origin` (page pixels), the first
// `lines` of them (all for -1); characters that start right of `right`
// are left out.
bool collect(QTextLayout &layout, const QPointF &origin, double sizeMM, QList<FieldTextLine> *out, int lines = -1,
             double right = kNoLimit)
{
    bool leftOut = false;
    const QString text = layout.text();
    const int count = lines < 0 ? layout.lineCount() : qMin(lines, layout.lineCount());
    for (int l = 0; l < count; ++l) {
        const QTextLine line = layout.lineAt(l);
        FieldTextLine piece;
        piece.size = sizeMM;
        const double baseline = origin.y() + line.y() + line.ascent();
        // A line wider than the box (a long value that is not wrapped)
        // starts at the box's left edge whatever the alignment, so that
        // its beginning shows and only its end passes the field.
        const bool wide = line.naturalTextWidth() > line.width() + 0.01;
        double shift = 0;
        bool lineCut = false;
        QVector<double> starts;
        const int end = line.textStart() + line.textLength();
        for (int i = line.textStart(); i < end; ++i) {
            const QChar c = text.at(i);
            if (c.isLowSurrogate())
                continue;
            if (c == QChar::LineSeparator || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                continue;
            double x = origin.x() + line.cursorToX(i);
            if (starts.isEmpty() && wide)
                shift = origin.x() - x;
            x += shift;
            if (x > right) {
                lineCut = true;
                break;
            }
            starts.append(x);
            piece.text += c;
            if (c.isHighSurrogate() && i + 1 < end)
                piece.text += text.at(i + 1);
        }
        if (piece.text.trimmed().isEmpty())
            continue;
        leftOut = leftOut || lineCut;
        piece.x = starts.first() * FieldTextPlacer::mmPerPx;
        piece.y = baseline * FieldTextPlacer::mmPerPx;
        for (int i = 1; i < starts.size(); ++i)
            piece.deltas.append((starts.at(i) - starts.at(i - 1)) * FieldTextPlacer::mmPerPx);
        out->append(piece);
    }
    return leftOut;
}

// Lines taller than the box start at its top, whatever the alignment: the
// first lines stay whole inside the field and only the last ones pass its
// bottom (where the field clips them), never both edges at once.
double verticalOffset(int alignment, double available, double used)
{
    if (used > available)
        return 0;
    if (alignment & Qt::AlignVCenter)
        return (available - used) / 2;
    if (alignment & Qt::AlignBottom)
        return available - used;
    return 0;
}

// Whether the text has a character written right to left: its lines are
// then laid out whole (the order of a line can follow text after it).
bool hasRightToLeft(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

struct Placing
{
    QFont font;
    QTextOption option;
    double sizeMM = 0;
    double gap = 0; // between lines, page pixels
};

// Lays `text` out in lines of `width` page pixels at `at`, in a box
// `height` tall with the style's vertical alignment, and collects the
// lines.  With `shown` valid (page pixels), only what can show inside it is
// laid out and collected; true when some of the text (other than blanks
// below the lines kept) was left out.
//
// Lines are broken greedily, so a line that another follows in the head of
// a text is that line of the whole text too: the head is laid out, four
// times longer each round, until a line starts below what shows (the lines
// above it are then the whole text's, and a text taller than its box
// starts at the top).  Unwrapped lines are laid out whole (the height of
// the last one can come from a character far to the right) and only cut
// where they leave the field.
bool placeText(const QString &text, const FieldTextStyle &style, const Placing &p, QPointF at, double width,
               double height, const QRectF &shown, QList<FieldTextLine> *out)
{
    const bool cutting = shown.isValid() && !hasRightToLeft(text);
    // A glyph may reach left of where it starts: an em more is kept.
    const double right = cutting ? shown.right() + p.sizeMM / FieldTextPlacer::mmPerPx : kNoLimit;
    const double bottom = qMax(shown.bottom(), at.y() + height);
    const bool heads = cutting && p.option.wrapMode() != QTextOption::NoWrap;
    for (int part = 4096;; part *= 4) {
        int cut = heads ? qMin(part, text.size()) : text.size();
        if (cut < text.size() && text.at(cut - 1).isHighSurrogate())
            ++cut;
        const bool whole = cut >= text.size();
        QTextLayout layout(whole ? text : text.left(cut), p.font, pageDevice());
        layout.setTextOption(p.option);
        widthsAsDrawn(layout, p.font, style);
        double y = 0;
        int below = -1;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            if (heads && at.y() + y >= bottom) {
                below = line.lineNumber();
                break;
            }
            y += line.height() + p.gap;
        }
        layout.endLayout();
        if (below >= 0) {
            const int start = layout.lineAt(below).textStart();
            const bool rest = !QStringRef(&text, start, text.size() - start).trimmed().isEmpty();
            return collect(layout, at, p.sizeMM, out, below, right) || rest;
        }
        if (whole) {
            at.ry() += verticalOffset(style.alignment, height, layout.lineCount() ? y - p.gap : 0);
            int shownLines = layout.lineCount();
            for (int l = 0; cutting && l < shownLines; ++l) {
                if (at.y() + layout.lineAt(l).y() >= bottom)
                    shownLines = l;
            }
            bool rest = false;
            if (shownLines < layout.lineCount()) {
                const int start = layout.lineAt(shownLines).textStart();
                rest = !QStringRef(&text, start, text.size() - start).trimmed().isEmpty();
            }
            return collect(layout, at, p.sizeMM, out, shownLines, right) || rest;
        }
    }
}

// The family of face `index` of the font file at `path`, its English name
// first; empty when fontconfig does not list that face.
QString familyOfFace(const QByteArray &path, int index)
{
    if (!FcInit())
        return QString();
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    QString family;
    if (pattern && objects) {
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8 *>(path.constData()));
        FcPatternAddInteger(pattern, FC_INDEX, index);
        if (FcFontSet *faces = FcFontList(nullptr, pattern, objects)) {
            for (int f = 0; f < faces->nfont && family.isEmpty(); ++f) {
                FcChar8 *name = nullptr;
                FcChar8 *lang = nullptr;
                for (int i = 0; FcPatternGetString(faces->fonts[f], FC_FAMILY, i, &name) == FcResultMatch; ++i) {
                    const bool english = FcPatternGetString(faces->fonts[f], FC_FAMILYLANG, i, &lang) == FcResultMatch &&
                                         qstrcmp(reinterpret_cast<const char *>(lang), "en") == 0;
                    if (family.isEmpty() || english)
                        family = QString::fromUtf8(reinterpret_cast<const char *>(name));
                    if (english)
                        break;
                }
            }
            FcFontSetDestroy(faces);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return family;
}

} // namespace

QString FieldTextPlacer::drawingFamily(const QString &family, bool bold, bool italic)
{
    // Asked per text drawn; the answer holds for the process.
    static QMutex lock;
    static QHash<QString, QString> known;
    const QString key = family + QLatin1Char('\n') + QLatin1Char(bold ? 'b' : '-') + QLatin1Char(italic ? 'i' : '-');
    QMutexLocker hold(&lock);
    auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    QString found = family;
    char *path = nullptr;
    int index = 0;
    if (zel_font_find_substitute(family.toUtf8().constData(), bold, italic, &path, &index) == ZEL_OK && path) {
        const QString face = familyOfFace(QByteArray(path), index);
        if (!face.isEmpty())
            found = face;
    }
    zel_free(path);
    known.insert(key, found);
    return found;
}

FieldTextStyle FieldTextPlacer::styleOf(const QDomElement &record)
{
    static const int horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    static const int vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    const FieldRecord::Text text = FieldRecord::readText(record);
    FieldTextStyle style;
    style.family = text.fontName;
    style.pointSize = int(text.fontSize);
    style.bold = text.weight >= 700;
    style.italic = text.italic;
    style.letterSpacing = text.letterSpacing;
    style.alignment = horizontal[qBound(0, text.horizontal, 3)] | vertical[qBound(0, text.vertical, 2)];
    style.wordWrap = text.wordWrap;
    style.rules = FieldRecord::readLayouts(record);
    return style;
}

QRectF FieldTextPlacer::contentOf(const FieldRecord::Base &base)
{
    const QRectF b = base.boundary;
    const QRectF p = base.padding;
    return QRectF(b.x() + p.x(), b.y() + p.y(), b.width() - p.x() - p.width(), b.height() - p.y() - p.height());
}

int FieldTextPlacer::ruleFor(const QList<stLayoutRule> &rules, int n)
{
    int best = -1;
    for (int i = 0; i < rules.size(); ++i) {
        const int over = rules.at(i).WrapLength - n;
        if (over > 0 && (best < 0 || over < rules.at(best).WrapLength - n))
            best = i;
    }
    return best;
}

QList<FieldTextLine> FieldTextPlacer::place(const QString &given, const QRectF &contentMM, const FieldTextStyle &style,
                                            const QRectF &shownMM, bool *leftOut)
{
    QList<FieldTextLine> lines;
    if (leftOut)
        *leftOut = false;
    QString label = given;
    label.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    label.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (label.trimmed().isEmpty())
        return lines;
    const QRectF content(contentMM.x() / mmPerPx, contentMM.y() / mmPerPx, contentMM.width() / mmPerPx,
                         contentMM.height() / mmPerPx);
    const QRectF shown = shownMM.isValid() ? QRectF(shownMM.topLeft() / mmPerPx, shownMM.size() / mmPerPx) : QRectF();
    const int rule = ruleFor(style.rules, label.size());
    const int points = rule >= 0 ? int(style.rules.at(rule).FontSize.toDouble()) : style.pointSize;
    Placing p;
    p.font = fontOf(style, points);
    p.sizeMM = qMax(1, points) * 25.4 / 72.0;
    p.option = QTextOption(Qt::Alignment(style.alignment & ~Qt::AlignJustify));
    // A layout rule's lines hold so many characters, wherever they fall.
    // Otherwise lines break between words where the text has spaces
    // ("Mammoth WD / Room 12", not "Mammoth WD Ro / om 12"), and inside a
    // word only when it is longer than the line.
    p.option.setWrapMode(rule >= 0        ? QTextOption::WrapAnywhere
                         : style.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                          : QTextOption::NoWrap);
    bool cut = false;
    if (rule >= 0) {
        const stLayoutRule &r = style.rules.at(rule);
        const QFontMetricsF metrics(p.font, pageDevice());
        const double width = metrics.horizontalAdvance(QString(qMax(0, r.CnLength), QChar(0x91D1)));
        QPointF at = content.topLeft();
        const double rest = content.width() - width;
        if (style.alignment & Qt::AlignHCenter)
            at.rx() += rest / 2;
        if (style.alignment & Qt::AlignRight)
            at.rx() += rest;
        p.gap = r.WrapLineSpace.toDouble() / mmPerPx;
        cut = placeText(label, style, p, at, width, content.height(), shown, &lines);
    } else {
        const int c = FieldTextLayout::characterWidth(96, qMax(1, points));
        const QList<FieldTextPiece> pieces = FieldTextLayout::layout(label, content, style.alignment, c);
        for (const FieldTextPiece &piece : pieces)
            cut = placeText(piece.text, style, p, piece.rect.topLeft(), piece.rect.width(), piece.rect.height(), shown,
                            &lines)
                || cut;
    }
    if (leftOut)
        *leftOut = cut;
    return lines;
}

QRectF FieldTextPlacer::lineBox(const FieldTextLine &line, const QRectF &field, QPointF *origin)
{
    double width = line.size;
    for (double d : line.deltas)
        width += qMax(0.0, d);
    QRectF box(line.x - line.size, line.y - 2 * line.size, width + 2 * line.size, 3 * line.size);
    if (field.isValid())
        box = box.intersected(field);
    *origin = QPointF(line.x - box.x(), line.y - box.y());
    return box;
}
