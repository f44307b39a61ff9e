// A group record ("Group") read into plain values, without fields, sheets
// or a canvas: the group field applies it and the generator of filled
// documents reads it directly.  Unlike the other records it carries no base
// attributes but "ID", "Boundary" and, off the first page, "Page".
//
// Margins and spacing are page pixels held in single precision; only the
// boundary is in millimetres.  "ChildNode" lists the members' IDs: each ID
// is kept once, in its first place, since a field belongs to one group.
#ifndef FIELDGROUPRECORD_H
#define FIELDGROUPRECORD_H

#include <QList>
#include <QRectF>

class QDomElement;

class FieldGroupRecord
{
public:
    enum Direction { NoLayout = 0, Horizontal = 1, Vertical = 2 };

    int id = 0;
    QRectF boundary;           // millimetres; zero unless four parts
    int page = 1;              // 1 … pageCount
    bool hasChildNode = false; // without it the layout keeps its defaults
    QList<int> childIds;
    int direction = NoLayout;
    float leftMargin = 5.0f;
    float topMargin = 5.0f;
    float rightMargin = 5.0f;
    float bottomMargin = 5.0f;
    float spacing = 10.0f;

    // `pageCount` bounds "Page": a page outside 1 … pageCount reads as 1.
    static FieldGroupRecord read(const QDomElement &element, int pageCount);

    // Where `count` members go inside `boundary` (page pixels) with this
    // record's layout: side by side (Horizontal) or one below the other
    // (Vertical), the member size rounded to single precision.  Empty for
    // no layout or no members.
    QList<QRectF> memberRects(const QRectF &boundary, int count) const;
};

#endif // FIELDGROUPRECORD_H
