// Lines that edit a stored value of any length.  The toolkit's line keeps
// 32,767 characters of what it is given and hands that back: a line that
// wrote its text back into a longer value cut it, unseen.  A value line
// takes whole what is typed or pasted, and a value longer than a line can
// edit (a long text, a picture's Base64) shows its start and its end in a
// line that takes no typing and gives the value back whole; it says at its
// start that a key replaces or clears the value, offers to clear it, and
// copies the value's characters rather than what shows.
#ifndef MXVALUELINE_H
#define MXVALUELINE_H

#include "MXUtil_global.h"

#include <QString>
#include <QStyledItemDelegate>

class QLineEdit;
class QWidget;

namespace MXValueLine {

// The longest value a line opens on for editing.  A line lays out, and on
// every blink of its cursor paints, all it holds: a text of 512 KB kept a
// core busy while its editor was open.
constexpr int editableLength = 4096;

// Makes `line` a value line (empty); returns it.
MXUTIL_EXPORT QLineEdit *make(QLineEdit *line);
// A new, empty value line.
MXUTIL_EXPORT QLineEdit *create(QWidget *parent);
// Puts `value` into a value line: whole when the line can edit it, else
// its start and its end, the whole kept aside.
MXUTIL_EXPORT void put(QLineEdit *line, const QString &value);
// The value a value line holds: what it shows and was typed, else the
// whole value put there.
MXUTIL_EXPORT QString value(const QLineEdit *line);

// A view's delegate whose line for a text cell (the line a view opens on
// F2 or a double click) is a value line: the toolkit's kept 32,767
// characters of a longer text and wrote them back when the cell was left.
class MXUTIL_EXPORT ItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

} // namespace MXValueLine

#endif // MXVALUELINE_H
