// The editing steps of the design canvas that work on fields alone: what
// a paste or a grouping refuses, how a pasted copy and a new group are
// made, how fields line up on the first selected one, and whether an ID is
// free.  The canvas adds the lists, the undo commands, the messages and
// the docks around them.
#ifndef FIELDEDITING_H
#define FIELDEDITING_H

#include <QList>
#include <QRectF>
#include <QString>

class FieldItem;
class FieldItemGroup;
class MXDocViewScene;

class FieldEditing
{
public:
    // Why `sources` cannot be pasted ("" when they can): nothing to paste,
    // or a group among them.
    static QString pasteRefusal(const QList<FieldItem *> &sources);
    // Why `selection` cannot be grouped ("" when it can): a member of a
    // group, a group, or fields of different pages (a group lies on one
    // page).
    static QString groupRefusal(const QList<FieldItem *> &selection);

    // A copy of `source` on `canvas`: its format and value, 20 page pixels
    // right of and below it, with `id` and its default data reference,
    // selected and recording.  The source is deselected.  Null when the
    // type cannot be made.
    static FieldItem *pastedCopy(FieldItem *source, MXDocViewScene *canvas, int id);
    // A new group of `selection` with ID `id`: its rectangle is their
    // union, they are its members, deselected; recording.  Null when no
    // group can be made.
    static FieldItemGroup *groupOf(const QList<FieldItem *> &selection, MXDocViewScene *canvas, int id);

    // `r` moved so that one edge or middle lines up with `reference`, by
    // alignment code: 1 left, 2 right, 4 vertical middles (moves up or
    // down), 32 top, 64 bottom, anything else (128) horizontal middles
    // (moves sideways).
    static QRectF alignedRect(int code, const QRectF &reference, const QRectF &r);
    // Lines the selection up on its first field: each further field whose
    // boundary is enabled moves (an undo step each while recording).
    // Nothing with fewer than two fields.
    static void alignFields(const QList<FieldItem *> &selection, int code);

    // Whether a field of `fields` other than `field` holds `id`.
    static bool isIdTaken(const QList<FieldItem *> &fields, const FieldItem *field, int id);
};

#endif // FIELDEDITING_H
