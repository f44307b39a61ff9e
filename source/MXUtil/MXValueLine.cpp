#include "MXValueLine.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPair>
#include <QPointer>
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

// The parts of a value being typed that its line does not hold, before
// its text and after it, and the marks ("…") at the line's ends that
// stand for them.  A line of a value grown past twice what a line edits
// (a paste of 512 KB) holds the part of it around its cursor: a line lays
// out all it holds on every key and paints all of it on every blink of its
// cursor, and a key into 512 KB took a quarter of a second, an idle line a
// tenth of a core.
const char *const hiddenBefore = "valueBefore";
const char *const hiddenAfter = "valueAfter";
const char *const beforeMark = "hiddenBefore";
const char *const afterMark = "hiddenAfter";
constexpr int windowedLength = 2 * editableLength;
// Where in the value the selection of such a line starts (the end it
// grows from) when that lies in a part the line does not hold: the line
// then selects from its own end to its cursor, and the selection is the
// value's characters between this place and the cursor.  A line that
// knew only its part selected up to its end: Shift+End or a drag selected
// the part, and a copy, a cut or a key typed over the selection acted on
// that part rather than on what was selected in the value.
const char *const selectionAnchor = "selectionAnchor";
// Set on a line holding a part by a double click, until the next press.
const char *const afterDoubleClick = "afterDoubleClick";
// How much of such a value the line holds, a few widths of a line: a key
// into a part of 4,096 characters of Chinese and Latin took fifteen times
// what it takes in a short line, into one of 256 less than twice.
constexpr int partLength = 256;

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

// The selection of a line being typed into, as places in its value: the
// end it grows from and the cursor; both the cursor when none.
struct Span
{
    int anchor = 0;
    int cursor = 0;
    int from() const { return qMin(anchor, cursor); }
    int to() const { return qMax(anchor, cursor); }
    bool isEmpty() const { return anchor == cursor; }
    QString in(const QString &value) const { return value.mid(from(), to() - from()); }
};

// The value of a value line: what it shows and was typed, else the whole
// value put there.
QString valueOf(const QLineEdit *line)
{
    if (line->isReadOnly())
        return line->property(wholeValue).toString();
    return line->property(hiddenBefore).toString() + line->text() + line->property(hiddenAfter).toString();
}

// Whether a line being typed into holds only a part of its value.
bool holdsAPart(const QLineEdit *line)
{
    return !line->isReadOnly()
        && !(line->property(hiddenBefore).toString().isEmpty() && line->property(hiddenAfter).toString().isEmpty());
}

// The place in its value where the selection of a line holding a part
// grows from, when that lies beyond the part: -1 when the selection lies
// in the part (or there is none).  The line selects from its end nearest
// that place to its cursor; a line whose selection no longer does so (it
// was cleared, or the cursor moved without Shift) has none beyond.
int anchorBeyond(const QLineEdit *line)
{
    const QVariant kept = line->property(selectionAnchor);
    if (!kept.isValid() || !holdsAPart(line))
        return -1;
    const int anchor = kept.toInt();
    const int start = line->property(hiddenBefore).toString().size();
    const int end = start + line->text().size();
    const int at = line->cursorPosition();
    const bool selected = line->hasSelectedText();
    if (anchor < start && (selected ? line->selectionStart() == 0 && at > 0 : at == 0))
        return anchor;
    if (anchor > end
        && (selected ? line->selectionEnd() == line->text().size() && at == line->selectionStart()
                     : at == line->text().size()))
        return anchor;
    return -1;
}

// The selection of a line being typed into, as places in its value.
Span spanOf(const QLineEdit *line)
{
    const int start = line->property(hiddenBefore).toString().size();
    Span span;
    span.cursor = start + line->cursorPosition();
    span.anchor = span.cursor;
    const int beyond = anchorBeyond(line);
    if (beyond >= 0)
        span.anchor = beyond;
    else if (line->hasSelectedText())
        span.anchor = start
            + (line->cursorPosition() == line->selectionStart() ? line->selectionEnd() : line->selectionStart());
    return span;
}

// Whether a line has anything selected in its value.
bool selects(const QLineEdit *line)
{
    return line->hasSelectedText() || anchorBeyond(line) >= 0;
}

// The part of a line's long value that its selection stands for: the
// characters selected where the line shows them, and with the gap's "…"
// the part of the value it hides.  What is copied from the line is the
// value, not the ends it shows.
QString selectedValue(const QLineEdit *line)
{
    if (holdsAPart(line))
        return spanOf(line).in(valueOf(line));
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
    if (selects(line))
        QGuiApplication::clipboard()->setText(selectedValue(line), mode);
}

// Shows a line's marks of the parts of its value it does not hold, and
// its text between them.
void placeMarks(QLineEdit *line)
{
    int margins[2] = {0, 0};
    const char *const marks[2] = {beforeMark, afterMark};
    const char *const parts[2] = {hiddenBefore, hiddenAfter};
    const int inset = 2;
    for (int end = 0; end < 2; ++end) {
        auto *mark = line->findChild<QLabel *>(QLatin1String(marks[end]), Qt::FindDirectChildrenOnly);
        if (!mark)
            continue;
        if (line->property(parts[end]).toString().isEmpty()) {
            mark->hide();
            continue;
        }
        const int width = QFontMetrics(mark->font()).horizontalAdvance(mark->text()) + 2 * inset;
        const int height = qMax(0, line->height() - 2 * inset);
        mark->setGeometry(end == 0 ? inset : line->width() - inset - width, inset, width, height);
        mark->show();
        margins[end] = width + inset;
    }
    line->setTextMargins(margins[0], 0, margins[1], 0);
}

// The rule of a line too narrow to hold it whole beside a few of the
// value's characters (a value column of a property sheet), shown whole
// beside the line while the line has the focus: in the line's parent,
// under the line, or over it where the parent ends below.  Cut to fit in
// the line, it read "输…".  The line's child keeps it and takes it along
// when the line goes.
const char *const besideName = "longValueRuleBeside";
const char *const besideKeeper = "longValueRuleKeeper";

class RuleBeside : public QObject
{
public:
    using QObject::QObject;
    ~RuleBeside() override
    {
        if (label) {
            label->hide();
            label->deleteLater();
        }
    }
    QPointer<QLabel> label;
};

// The rule's looks: a quiet note on the window's alternate colour.
void paintAsRule(QLabel *rule)
{
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    rule->setAlignment(Qt::AlignCenter);
    rule->setAutoFillBackground(true);
    QPalette colours = rule->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::AlternateBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    rule->setPalette(colours);
}

// Shows `text` whole beside `line` (see besideName); false when the line
// has no parent to show it in.
bool showBeside(QLineEdit *line, const QString &text)
{
    auto *keeper = static_cast<RuleBeside *>(
        line->findChild<QObject *>(QLatin1String(besideKeeper), Qt::FindDirectChildrenOnly));
    QWidget *parent = line->parentWidget();
    if (!keeper || !parent)
        return false;
    if (!keeper->label) {
        keeper->label = new QLabel(parent);
        keeper->label->setObjectName(QLatin1String(besideName));
        keeper->label->setFrameShape(QFrame::Box);
        paintAsRule(keeper->label);
    } else if (keeper->label->parentWidget() != parent) {
        keeper->label->setParent(parent);
    }
    QLabel *rule = keeper->label;
    rule->setText(text);
    const QFontMetrics metrics(rule->font());
    const int pad = metrics.averageCharWidth();
    const int frame = 2 * rule->frameWidth();
    const int whole = metrics.horizontalAdvance(text) + 2 * pad + frame;
    // A parent narrower than the rule has it on more lines.
    const int width = qMin(whole, parent->width());
    rule->setWordWrap(width < whole);
    const int height = (width < whole ? rule->heightForWidth(width) : metrics.height()) + pad + frame;
    const QRect at = line->geometry();
    const int x = qBound(0, at.right() + 1 - width, qMax(0, parent->width() - width));
    int y = at.bottom() + 1;
    if (y + height > parent->height())
        y = qMax(0, at.top() - height);
    rule->setGeometry(x, y, width, height);
    rule->raise();
    rule->show();
    return true;
}

// Places the rule of a line holding a long value at its start, and the
// value's text after it, when the line holds it whole beside a few of the
// value's characters; else beside the line while it has the focus, and cut
// short in it while it has not (its length is in the line's tooltip).
void placeRule(QLineEdit *line)
{
    auto *rule = line->findChild<QLabel *>(QLatin1String(ruleName), Qt::FindDirectChildrenOnly);
    if (!rule)
        return;
    auto *keeper = static_cast<RuleBeside *>(
        line->findChild<QObject *>(QLatin1String(besideKeeper), Qt::FindDirectChildrenOnly));
    const auto hideBeside = [keeper]() {
        if (keeper && keeper->label)
            keeper->label->hide();
    };
    if (!line->property(wholeValue).isValid()) {
        rule->hide();
        hideBeside();
        placeMarks(line);
        return;
    }
    const QString text = tr("输入或删除将替换整个值");
    const QFontMetrics metrics(rule->font());
    const int pad = metrics.averageCharWidth();
    const int room = qMax(0, line->width() - 4 * metrics.averageCharWidth());
    const int whole = metrics.horizontalAdvance(text) + 2 * pad;
    // The focus within its window: a window behind another keeps it.
    const bool focused = line->window()->focusWidget() == line;
    if (whole > room && line->isVisible() && focused && showBeside(line, text)) {
        rule->hide();
        line->setTextMargins(0, 0, 0, 0);
        return;
    }
    hideBeside();
    const int width = qMin(whole, room);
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
    line->setProperty(hiddenBefore, QVariant());
    line->setProperty(hiddenAfter, QVariant());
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

// Puts the part of `value` around `cursor` (a place in it) into a line
// being typed into, the rest kept aside, and its cursor where `cursor` is.
void showAround(QLineEdit *line, const QString &value, int cursor)
{
    int start = qBound(0, cursor - partLength / 2, qMax(0, value.size() - partLength));
    int end = qMin(value.size(), start + partLength);
    // Whole characters only.
    if (start > 0 && value.at(start).isLowSurrogate())
        --start;
    if (end < value.size() && value.at(end).isLowSurrogate())
        ++end;
    line->setProperty(selectionAnchor, QVariant());
    line->setProperty(hiddenBefore, value.left(start));
    line->setProperty(hiddenAfter, value.mid(end));
    line->setText(value.mid(start, end - start));
    line->setCursorPosition(cursor - start);
    line->setToolTip(tr("此值共%1个字符，这里显示光标附近的部分；Home、End 移到值的开头、结尾。").arg(value.size()));
    placeMarks(line);
}

// As showAround, with the value's characters from `span`'s anchor to its
// cursor selected: the line selects what of them it holds, from its end
// when the anchor lies beyond it.
void showSpan(QLineEdit *line, const QString &value, const Span &span)
{
    showAround(line, value, span.cursor);
    if (span.isEmpty())
        return;
    const int start = line->property(hiddenBefore).toString().size();
    const int anchor = qBound(start, span.anchor, start + line->text().size());
    line->setSelection(anchor - start, span.cursor - anchor);
    if (anchor != span.anchor)
        line->setProperty(selectionAnchor, span.anchor);
}

// Takes the selection out of the value of a line holding a part of it
// (with `put` in its place), the cursor after it, as a short line does.
void replaceSelection(QLineEdit *line, const QString &put = QString())
{
    const Span span = spanOf(line);
    const QString value = valueOf(line);
    showAround(line, value.left(span.from()) + put + value.mid(span.to()), span.from() + put.size());
}

// Whether a line holding a part of its value has selected in it more than
// the part: the toolkit's own copy, cut, delete and typing would act on
// what the line holds of the selection only.
bool selectsBeyond(const QLineEdit *line)
{
    return anchorBeyond(line) >= 0;
}

void selectWholeValue(QLineEdit *line);

// The line's own menu, whose Copy copies the value's characters, and whose
// Select All selects the whole value of a line being typed into that holds
// a part of it (the toolkit's selected the part, and a Copy after it gave
// the part for the value).  In such a line with more selected than it
// holds, its Cut, Copy, Paste and Delete act on the whole selection.
void showMenu(QLineEdit *line, const QPoint &at)
{
    QMenu *menu = line->createStandardContextMenu();
    const bool part = holdsAPart(line);
    const bool beyond = selectsBeyond(line);
    // The line's Delete follows its private control, its child.
    QObject *control = nullptr;
    for (QObject *child : line->children())
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0)
            control = child;
    // Its actions are the ones the line's slots follow: their texts are
    // translated and they have no name.
    for (QAction *action : menu->actions()) {
        if ((!part || beyond) && QObject::disconnect(action, SIGNAL(triggered()), line, SLOT(copy()))) {
            QObject::connect(action, &QAction::triggered, line, [line]() { copySelection(line); });
            action->setEnabled(true);
        }
        if (part && QObject::disconnect(action, SIGNAL(triggered()), line, SLOT(selectAll()))) {
            QObject::connect(action, &QAction::triggered, line, [line]() { selectWholeValue(line); });
            // The part may be all selected while the value is not.
            action->setEnabled(true);
        }
        if (!beyond)
            continue;
        if (QObject::disconnect(action, SIGNAL(triggered()), line, SLOT(cut()))) {
            QObject::connect(action, &QAction::triggered, line, [line]() {
                copySelection(line);
                replaceSelection(line);
            });
            action->setEnabled(true);
        } else if (QObject::disconnect(action, SIGNAL(triggered()), line, SLOT(paste()))) {
            QObject::connect(action, &QAction::triggered, line,
                             [line]() { replaceSelection(line, QGuiApplication::clipboard()->text()); });
        } else if (control && QObject::disconnect(action, SIGNAL(triggered()), control, SLOT(_q_deleteSelected()))) {
            QObject::connect(action, &QAction::triggered, line, [line]() { replaceSelection(line); });
            action->setEnabled(true);
        }
    }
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
        const bool stands = line->property(wholeValue).isValid() || selectsBeyond(line);
        if (stands && line->hasSelectedText() && clipboard->ownsSelection()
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
bool partKey(QLineEdit *line, const QKeyEvent *key);
bool partMouse(QLineEdit *line, const QMouseEvent *mouse);

class LongValueKeys : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(watched);
        switch (line ? event->type() : QEvent::None) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ParentChange:
            placeRule(line);
            // A view gives the focus to the line it shows next, with no
            // event when its window is not the active one.
            if (event->type() == QEvent::Show)
                QMetaObject::invokeMethod(line, [line]() { placeRule(line); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        if (line && !line->isReadOnly() && event->type() == QEvent::KeyPress)
            return partKey(line, static_cast<QKeyEvent *>(event));
        if (line && holdsAPart(line)) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease:
                return partMouse(line, static_cast<QMouseEvent *>(event));
            case QEvent::InputMethod: {
                // Text an input method puts in replaces the selection.
                const auto *input = static_cast<QInputMethodEvent *>(event);
                if (selectsBeyond(line)
                    && !(input->commitString().isEmpty() && input->preeditString().isEmpty()
                         && input->replacementLength() == 0))
                    replaceSelection(line);
                return false;
            }
            default:
                break;
            }
        }
        if (line && event->type() == QEvent::ContextMenu && holdsAPart(line)
            && line->contextMenuPolicy() == Qt::DefaultContextMenu) {
            showMenu(line, static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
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
        return key->matches(QKeySequence::Paste) && partKey(line, key);
    }
};

// Once the events at hand are done: the part of the value around the
// cursor, when the line has grown past what it holds for typing, or its
// cursor reached an end of the part it holds while more lies beyond (a
// key, or the mouse selecting past it); the selection goes on from where
// it started in the value.
void followCursor(QLineEdit *line)
{
    QMetaObject::invokeMethod(line, [line]() {
        if (line->isReadOnly())
            return;
        const int at = line->cursorPosition();
        const bool atStart = at == 0 && !line->property(hiddenBefore).toString().isEmpty();
        const bool atEnd = at == line->text().size() && !line->property(hiddenAfter).toString().isEmpty();
        if (line->text().size() > windowedLength || atStart || atEnd)
            showSpan(line, valueOf(line), spanOf(line));
    }, Qt::QueuedConnection);
}

// The mouse on a line holding a part of its value: a press without Shift
// starts a new selection; a release puts the value's characters in the
// selection clipboard.  A drag selects past the part as the cursor
// follows it (followCursor).
bool partMouse(QLineEdit *line, const QMouseEvent *mouse)
{
    if (mouse->type() == QEvent::MouseButtonPress && !(mouse->modifiers() & Qt::ShiftModifier))
        line->setProperty(selectionAnchor, QVariant());
    // A press soon after a double click, where it was, is the toolkit's
    // triple click: the line selects all it holds, which in a line holding
    // a part is not the value, and a copy after it gave the part.  Whether
    // the press was one is the line's to judge (its own timer): once it has
    // taken the press, all it holds selected says so.
    if (mouse->type() == QEvent::MouseButtonDblClick) {
        line->setProperty(afterDoubleClick, true);
    } else if (mouse->type() == QEvent::MouseButtonPress && line->property(afterDoubleClick).toBool()) {
        line->setProperty(afterDoubleClick, QVariant());
        if (!(mouse->modifiers() & Qt::ShiftModifier) && mouse->button() == Qt::LeftButton)
            QMetaObject::invokeMethod(line, [line]() {
                if (holdsAPart(line) && line->hasSelectedText() && line->selectionStart() == 0
                    && line->selectedText().size() == line->text().size())
                    selectWholeValue(line);
            }, Qt::QueuedConnection);
    }
    if (mouse->type() == QEvent::MouseButtonRelease)
        mendSelectionClipboard(line);
    return false;
}

// Whether an arrow without Shift ends a line's selection at its side (the
// keys of X11, KDE, GNOME and macOS) rather than going on from the cursor
// (Windows' keys): the toolkit's line follows the platform's keys, which
// it keeps to itself, so a line of its own is asked once.
bool arrowEndsSelectionAtItsSide()
{
    static const bool atSide = []() {
        QLineEdit probe;
        probe.setText(QStringLiteral("ab"));
        probe.setSelection(0, 2);
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(&probe, &left);
        return probe.cursorPosition() == 0;
    }();
    return atSide;
}

// Keys on a line being typed into whose value is longer than it holds:
// Home and End go to the value's start and end, with Shift selecting to
// there; a paste goes into the value without the line laying out all of
// it; Select All selects the whole value (the line then shows its ends, as
// a long value put there).  With more selected than the line holds, a
// copy, a cut, a delete key and a key typed act on the whole selection.
bool partKey(QLineEdit *line, const QKeyEvent *key)
{
    if (key->matches(QKeySequence::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text();
        if (!holdsAPart(line)) {
            const int from = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            const int to = line->hasSelectedText() ? from + line->selectedText().size() : from;
            if (line->text().size() - (to - from) + pasted.size() <= windowedLength)
                return false;
        }
        replaceSelection(line, pasted);
        return true;
    }
    if (!holdsAPart(line))
        return false;
    // A key at an end of the part the line holds, while the value goes on
    // beyond it, finds the value's next part there first.
    const int at = line->cursorPosition();
    if ((at == 0 && !line->property(hiddenBefore).toString().isEmpty())
        || (at == line->text().size() && !line->property(hiddenAfter).toString().isEmpty()))
        showSpan(line, valueOf(line), spanOf(line));
    const Span span = spanOf(line);
    const int length = line->property(hiddenBefore).toString().size() + line->text().size()
        + line->property(hiddenAfter).toString().size();
    if (key->matches(QKeySequence::MoveToStartOfLine) || key->matches(QKeySequence::MoveToStartOfDocument)) {
        showAround(line, valueOf(line), 0);
        return true;
    }
    if (key->matches(QKeySequence::MoveToEndOfLine) || key->matches(QKeySequence::MoveToEndOfDocument)) {
        showAround(line, valueOf(line), length);
        return true;
    }
    const bool toStart = key->matches(QKeySequence::SelectStartOfLine) || key->matches(QKeySequence::SelectStartOfBlock)
        || key->matches(QKeySequence::SelectStartOfDocument);
    const bool toEnd = key->matches(QKeySequence::SelectEndOfLine) || key->matches(QKeySequence::SelectEndOfBlock)
        || key->matches(QKeySequence::SelectEndOfDocument);
    if (toStart || toEnd) {
        Span selected = span;
        selected.cursor = toStart ? 0 : length;
        showSpan(line, valueOf(line), selected);
        // The line, not given the key, does not put the selection in the
        // selection clipboard as it does after a key that selects.
        if (QGuiApplication::clipboard()->supportsSelection())
            copySelection(line, QClipboard::Selection);
        return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
        selectWholeValue(line);
        return true;
    }
    // The keys that delete to the line's end or the whole line (Ctrl+K,
    // Ctrl+U where the platform has them) take it from the value, onto the
    // clipboard, as a short line does; the line would have taken what it
    // holds, and the value would have kept the rest beyond.
    const bool toEndOfLine = key->matches(QKeySequence::DeleteEndOfLine);
    if (toEndOfLine || key->matches(QKeySequence::DeleteCompleteLine)) {
        const QString value = valueOf(line);
        const int from = toEndOfLine ? span.cursor : 0;
        if (from < value.size())
            QGuiApplication::clipboard()->setText(value.mid(from));
        showAround(line, value.left(from), from);
        return true;
    }
    if (!selectsBeyond(line)) {
        // Shift and an arrow may go past the part: the clipboard follows.
        if (key->modifiers() & Qt::ShiftModifier)
            mendSelectionClipboard(line);
        return false;
    }
    if (key->matches(QKeySequence::Copy)) {
        copySelection(line);
        return true;
    }
    if (key->matches(QKeySequence::Cut)) {
        copySelection(line);
        replaceSelection(line);
        return true;
    }
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        replaceSelection(line);
        return true;
    }
    // An arrow without Shift ends the selection: at its side where the
    // platform's keys do so (the line would go to the side of what it
    // holds), else a character on from the cursor, as the line goes.
    const bool back = key->matches(QKeySequence::MoveToPreviousChar);
    if (back || key->matches(QKeySequence::MoveToNextChar)) {
        if (arrowEndsSelectionAtItsSide()) {
            showAround(line, valueOf(line), back ? span.from() : span.to());
            return true;
        }
        line->setProperty(selectionAnchor, QVariant());
        return false;
    }
    if (key->matches(QKeySequence::MoveToPreviousWord) || key->matches(QKeySequence::MoveToNextWord)) {
        line->setProperty(selectionAnchor, QVariant());
        return false;
    }
    const bool types = !key->text().isEmpty() && key->text().at(0).isPrint()
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // The line then takes the key in the selection's place.
    if (types)
        replaceSelection(line);
    else if (key->modifiers() & Qt::ShiftModifier)
        mendSelectionClipboard(line);
    return false;
}

// Selects the whole value of a line that holds a part of it: the line then
// shows its ends, as a long value put there, and a copy gives all of it.
void selectWholeValue(QLineEdit *line)
{
    putValue(line, valueOf(line));
    line->selectAll();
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
    paintAsRule(rule);
    rule->hide();
    (new RuleBeside(line))->setObjectName(QLatin1String(besideKeeper));
    for (const char *name : {beforeMark, afterMark}) {
        auto *mark = new QLabel(QStringLiteral("\u2026"), line);
        mark->setObjectName(QLatin1String(name));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setAlignment(Qt::AlignCenter);
        mark->setPalette(rule->palette());
        mark->hide();
    }
    line->installEventFilter(new LongValueKeys(line));
    QObject::connect(line, &QLineEdit::textChanged, line, [line]() {
        // What was selected beyond the part the line holds went with an
        // edit of the line (its part is put back in place after).
        line->setProperty(selectionAnchor, QVariant());
        if (line->text().size() > windowedLength)
            followCursor(line);
    });
    QObject::connect(line, &QLineEdit::cursorPositionChanged, line, [line](int, int at) {
        if (holdsAPart(line) && (at == 0 || at == line->text().size()))
            followCursor(line);
    });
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

namespace {

// The property of a line a delegate made a value line.
const char *const cellLine = "valueLineOfCell";

QLineEdit *cellLineOf(QWidget *editor)
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    return line && line->property(cellLine).toBool() ? line : nullptr;
}

} // namespace

QWidget *MXValueLine::ItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                 const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The toolkit's line of a text cell; a cell of another kind (a number,
    // a date) keeps its own editor.
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (line && index.data(Qt::EditRole).userType() == QMetaType::QString) {
        makeValueLine(line);
        line->setProperty(cellLine, true);
    }
    return editor;
}

void MXValueLine::ItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (QLineEdit *line = cellLineOf(editor))
        putValue(line, index.data(Qt::EditRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void MXValueLine::ItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                             const QModelIndex &index) const
{
    if (QLineEdit *line = cellLineOf(editor))
        model->setData(index, valueOf(line), Qt::EditRole);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}
