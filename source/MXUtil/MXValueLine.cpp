#include "MXValueLine.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPair>
#include <QStyle>

#include <limits>

using MXValueLine::editableLength;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MXValueLine", text);
}

// The property of a value line that holds the whole of a long value.
const char *const wholeValue = "wholeValue";

// A value longer than a line edits, put into it, shows its ends in a line
// that takes no typing and goes back whole.  A value that grows longer
// while it is typed or pasted stays in the line as it was typed: the line
// that turned it into its start took the next key for a new value and
// threw the typed one away.

// The action of a value line that clears a value too long to edit there.
const char *const clearName = "clearValue";
// The label at the start of a value line holding a long value: it says,
// before any key is pressed, that a key typed or a delete key replaces the
// whole value (a tooltip said so only to whoever waited over the line, and
// one Backspace cleared a value it took for one to shorten).
const char *const ruleName = "longValueRule";

// What a line shows of a long value: its start and its end, so that End
// shows how the value ends (the start alone showed its 4,096th character
// there), within what a line edits.  The gap between them stands for the
// rest.
QString gapText()
{
    return QStringLiteral(" \u2026 ");
}

// How many characters of a long value its line shows before the gap and
// after it: whole characters only.
QPair<int, int> endLengths(const QString &value)
{
    const int gap = gapText().size();
    int head = (editableLength - gap) / 2;
    int tail = editableLength - gap - head;
    if (value.at(head - 1).isHighSurrogate())
        --head;
    if (value.at(value.size() - tail).isLowSurrogate())
        --tail;
    return {head, tail};
}

QString shownEnds(const QString &value)
{
    const QPair<int, int> ends = endLengths(value);
    return value.left(ends.first) + gapText() + value.right(ends.second);
}

// The part of a line's long value that its selection stands for: the
// characters selected where the line shows them, and with the gap's "…"
// the part of the value it hides.  What is copied from the line is the
// value, not the ends it shows.
QString selectedValue(const QLineEdit *line)
{
    const QString value = line->property(wholeValue).toString();
    const QPair<int, int> ends = endLengths(value);
    const int head = ends.first;
    const int tailStart = head + gapText().size();
    const int hiddenEnd = value.size() - ends.second;
    // Where a boundary between shown characters falls in the value.
    const auto inValue = [=](int shown) {
        if (shown <= head)
            return shown;
        if (shown < tailStart)
            return shown <= head + 1 ? head : hiddenEnd;
        return hiddenEnd + shown - tailStart;
    };
    const int from = inValue(line->selectionStart());
    return value.mid(from, inValue(line->selectionEnd()) - from);
}

// Puts what a line holding a long value has selected on the clipboard
// (mode), as the value's characters; nothing when nothing is selected.
void copySelection(const QLineEdit *line, QClipboard::Mode mode = QClipboard::Clipboard)
{
    if (line->hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedValue(line), mode);
}

// Places the rule of a line holding a long value at its start, and the
// value's text after it: the rule keeps its whole width while the line
// leaves a few characters to the value, and is cut short after that.
void placeRule(QLineEdit *line)
{
    auto *rule = line->findChild<QLabel *>(QLatin1String(ruleName), Qt::FindDirectChildrenOnly);
    if (!rule)
        return;
    if (!line->property(wholeValue).isValid()) {
        rule->hide();
        line->setTextMargins(0, 0, 0, 0);
        return;
    }
    // Its length is in the line's tooltip: the rule alone keeps to a
    // narrow cell.
    const QString text = tr("输入或删除将替换整个值");
    const QFontMetrics metrics(rule->font());
    const int pad = metrics.averageCharWidth();
    const int room = qMax(0, line->width() - 4 * metrics.averageCharWidth());
    const int width = qMin(metrics.horizontalAdvance(text) + 2 * pad, room);
    rule->setText(metrics.elidedText(text, Qt::ElideRight, qMax(0, width - 2 * pad)));
    const int inset = 2;
    rule->setGeometry(inset, inset, width, qMax(0, line->height() - 2 * inset));
    rule->show();
    line->setTextMargins(width + inset, 0, 0, 0);
}

// Puts `value` into a value line: whole when the line can edit it, else
// its start and its end, read-only, the whole kept in the line's
// property.  A line holding a long value says at its start that a key
// replaces it, and offers to clear it.
void putValue(QLineEdit *line, const QString &value)
{
    const bool whole = value.size() <= editableLength;
    line->setProperty(wholeValue, whole ? QVariant() : QVariant(value));
    line->setReadOnly(!whole);
    line->setToolTip(whole ? QString()
                           : tr("此值共%1个字符，过长不能逐字修改：输入的内容将替换整个值，"
                                                   "按删除键或“清除”可清空。")
                                 .arg(value.size()));
    if (auto *clear = line->findChild<QAction *>(QLatin1String(clearName)))
        clear->setVisible(!whole);
    line->setText(whole ? value : shownEnds(value));
    placeRule(line);
}

// The line's own menu, whose Copy copies the value's characters.
void showMenu(QLineEdit *line, const QPoint &at)
{
    QMenu *menu = line->createStandardContextMenu();
    // Its Copy is the action the line's copy() follows: its text is
    // translated and it has no name.
    for (QAction *action : menu->actions())
        if (QObject::disconnect(action, SIGNAL(triggered()), line, SLOT(copy())))
            QObject::connect(action, &QAction::triggered, line, [line]() { copySelection(line); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

// A click or a key that selects puts the selection, as the line shows it,
// in the selection clipboard (where it has one): once the line has done
// so, the value's characters take their place.
void mendSelectionClipboard(QLineEdit *line)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        return;
    QMetaObject::invokeMethod(line, [line]() {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (line->property(wholeValue).isValid() && line->hasSelectedText() && clipboard->ownsSelection()
            && clipboard->text(QClipboard::Selection) == line->selectedText())
            copySelection(line, QClipboard::Selection);
    }, Qt::QueuedConnection);
}

// Keys on a line that holds a long value: it can be replaced or cleared,
// not edited in place (the line shows only its ends).  Delete and
// Backspace clear it; a key that types, or a paste, starts a new value.
// Its copy, by key, menu or selection, copies the value's characters; a cut
// of the whole line copies the value and clears it.
// The line's rule follows its size.
class LongValueKeys : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(watched);
        if (line && event->type() == QEvent::Resize)
            placeRule(line);
        if (!line || !line->property(wholeValue).isValid())
            return false;
        switch (event->type()) {
        case QEvent::ContextMenu:
            showMenu(line, static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            mendSelectionClipboard(line);
            return false;
        case QEvent::KeyPress:
            break;
        default:
            return false;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy)) {
            copySelection(line);
            return true;
        }
        // A cut (Ctrl+X, Shift+Delete) keeps what it takes: the value goes
        // to the clipboard before the line is cleared.  A part cannot be
        // cut out of a value the line shows only the ends of, so a cut of
        // a part copies it and leaves the value whole.
        if (key->matches(QKeySequence::Cut)) {
            copySelection(line);
            if (line->hasSelectedText() && line->selectedText() == line->text())
                putValue(line, QString());
            return true;
        }
        mendSelectionClipboard(line);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            putValue(line, QString());
            return true;
        }
        const bool types = !key->text().isEmpty() && key->text().at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // The line then takes the key as any line takes it.
        if (types || key->matches(QKeySequence::Paste))
            putValue(line, QString());
        return false;
    }
};

// The value of a value line: what it shows and was typed, else the whole
// value put there.
QString valueOf(const QLineEdit *line)
{
    return line->isReadOnly() ? line->property(wholeValue).toString() : line->text();
}

// Makes `line` take a whole value typed or pasted, of any length.
QLineEdit *makeValueLine(QLineEdit *line)
{
    line->setMaxLength(std::numeric_limits<int>::max());
    auto *clear = new QAction(line->style()->standardIcon(QStyle::SP_LineEditClearButton),
                              tr("清除"), line);
    clear->setObjectName(QLatin1String(clearName));
    clear->setToolTip(tr("清除"));
    line->addAction(clear, QLineEdit::TrailingPosition);
    // Hidden once in the line: the line shows the button of an action
    // added hidden (greyed out) and follows only later changes.
    clear->setVisible(false);
    QObject::connect(clear, &QAction::triggered, line, [line]() {
        putValue(line, QString());
        line->setFocus();
    });
    auto *rule = new QLabel(line);
    rule->setObjectName(QLatin1String(ruleName));
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    rule->setAlignment(Qt::AlignCenter);
    rule->setAutoFillBackground(true);
    QPalette colours = rule->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::AlternateBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    rule->setPalette(colours);
    rule->hide();
    line->installEventFilter(new LongValueKeys(line));
    return line;
}

} // namespace

QLineEdit *MXValueLine::make(QLineEdit *line)
{
    return makeValueLine(line);
}

QLineEdit *MXValueLine::create(QWidget *parent)
{
    return makeValueLine(new QLineEdit(parent));
}

void MXValueLine::put(QLineEdit *line, const QString &value)
{
    putValue(line, value);
}

QString MXValueLine::value(const QLineEdit *line)
{
    return valueOf(line);
}
