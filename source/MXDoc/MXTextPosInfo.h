#ifndef MXTEXTPOSINFO_H
#define MXTEXTPOSINFO_H

// One merged highlight rectangle of a glyph chain: the page view paints
// them over a selection and the annotation manager marks text with them.
// Both merge with mergeTextPos below, so that what is painted is what gets
// marked: change it in one place only.

#include "MXDocDefine.h"

#include <QHash>
#include <QPair>
#include <QRect>
#include <QVector>

#include <cmath>

struct textPosInfo
{
    // Edges in page pixels at zoom 1 without rotation, each the glyph box
    // edge rounded half up: right = round(x + width), bottom likewise.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    qint64 pageNo = 0; // counted from 1

    QRect rect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

    static int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }
    static textPosInfo fromGlyph(const MXTextInfo &node)
    {
        textPosInfo info;
        info.left = roundHalfUp(node.rect.x());
        info.top = roundHalfUp(node.rect.y());
        info.right = roundHalfUp(node.rect.x() + node.rect.width());
        info.bottom = roundHalfUp(node.rect.y() + node.rect.height());
        info.pageNo = node.pageNo;
        return info;
    }
};

// Appends to `out` one rectangle per line of text and page of the chain, in
// the order the lines first appear: glyphs of one page with the same
// rounded top join (left the smaller, right the larger, bottom the later
// glyph's).  Entries already in `out` take part in the merge.
inline void mergeTextPos(const MXTextInfo *first, QVector<textPosInfo> &out)
{
    // One look-up per glyph: a chain of a whole document has many lines.
    QHash<QPair<qint64, int>, int> lines;
    for (int i = 0; i < out.size(); ++i) {
        const QPair<qint64, int> key(out.at(i).pageNo, out.at(i).top);
        if (!lines.contains(key))
            lines.insert(key, i);
    }
    for (const MXTextInfo *node = first; node; node = node->next) {
        const textPosInfo info = textPosInfo::fromGlyph(*node);
        const QPair<qint64, int> key(info.pageNo, info.top);
        const auto found = lines.constFind(key);
        if (found == lines.constEnd()) {
            lines.insert(key, out.size());
            out.append(info);
            continue;
        }
        textPosInfo &line = out[*found];
        line.left = qMin(line.left, info.left);
        line.right = qMax(line.right, info.right);
        line.bottom = info.bottom;
    }
}

#endif // MXTEXTPOSINFO_H
