#include "FieldDataDelegate.h"

#include "FieldDataListModel.h"
#include "FieldPictureRecord.h"
#include "FieldQrCode.h"
#include "MXFileDialog.h"
#include "MXGlobalManager.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPair>
#include <QPushButton>
#include <QStyle>

#include <limits>

namespace {

QLineEdit *fileLine(QWidget *editor)
{
    return editor ? editor->findChild<QLineEdit *>(QStringLiteral("selectFile")) : nullptr;
}

// The property of a value line that holds its cell's whole value.
const char *const wholeValue = "wholeValue";

// The longest value a cell's line opens on for editing.  A line lays out,
// and on every blink of its cursor paints, all it holds: a text of 512 KB
// kept a core busy while its editor was open (and took seconds to come up),
// the Base64 of a picture of 24 KB a sixteenth of that.  A longer value in
// the cell, or put there from a file or the data dialog, shows its start in
// a line that takes no typing and goes back into the table whole: the
// toolkit's line used to keep 32,767 characters of it and a longer one went
// back cut.  A value that grows longer while it is typed or pasted stays in
// the line as it was typed: the line that turned it into its start took
// the next key for a new value and threw the typed one away.
const int editableLength = 4096;

// The action of a value line that clears a value too long to edit there.
const char *const clearName = "clearValue";
// The label at the start of a value line holding a long value: it says,
// before any key is pressed, that a key replaces the whole value (a
// tooltip said so only to whoever waited over the line).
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
    const QString text = FieldDataDelegate::tr("输入将替换整个值");
    const QFontMetrics metrics(rule->font());
    const int pad = metrics.averageCharWidth();
    const int room = qMax(0, line->width() - 8 * metrics.averageCharWidth());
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
                           : FieldDataDelegate::tr("此值共%1个字符，过长不能逐字修改：输入的内容将替换整个值，"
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
                              FieldDataDelegate::tr("清除"), line);
    clear->setObjectName(QLatin1String(clearName));
    clear->setToolTip(FieldDataDelegate::tr("清除"));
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

// A new line that takes a whole value typed or pasted, of any length.
QLineEdit *valueLine(QWidget *parent)
{
    return makeValueLine(new QLineEdit(parent));
}

// The label of the QR code's data dialog: it says when the text is more
// than a code holds (the dialog keeps it whole: the preview then names the
// cell whose value cannot be drawn).
QString dataLabel(const QString &text)
{
    const int bytes = text.toUtf8().size();
    if (bytes <= FieldQrCode::maxBytes)
        return FieldDataDelegate::tr("数据:");
    return FieldDataDelegate::tr("此数据共%1字节，超过二维码最多可容纳的%2字节，不能生成二维码。\n数据:")
        .arg(bytes)
        .arg(FieldQrCode::maxBytes);
}

// The start of `text` that a cell of `cell` pixels can show in `font`:
// as many characters as fill one line more than the cell holds, at a pixel
// each, so that the cell draws and elides it as it would the whole text.
// The whole text for an empty cell.
QString shownStart(const QString &text, const QFont &font, const QSize &cell)
{
    if (cell.isEmpty())
        return text;
    // A line no wider than the cell holds at most a character a pixel; a
    // word wider than the cell is elided after fewer.
    const int lines = cell.height() / qMax(1, QFontMetrics(font).lineSpacing()) + 2;
    const qint64 shown = qint64(lines) * (cell.width() + 1);
    if (text.size() <= shown)
        return text;
    int end = int(shown);
    if (text.at(end - 1).isHighSurrogate())
        ++end;
    return text.left(end);
}

} // namespace

QString FieldDataDelegate::fileValue(int typeId, const QString &path)
{
    // Read only from a regular file and only to the bound: a FIFO would
    // hold the editor for good, a device never ends.
    const qint64 bound = typeId == 5 ? maxDocumentBytes : qint64(FieldPictureRecord::maxValueLength) / 4 * 3;
    QByteArray bytes;
    if (MXUtil_readFileHead(path, int(bound + 1), &bytes) != MXFileHead::Read || bytes.size() > bound)
        return QString();
    if (typeId == 5)
        return QString::fromLatin1(bytes.toBase64());
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The size comes from the picture's header: the pixels are only
    // allocated once it is known to be reasonable.
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > FieldPictureRecord::maxPictureSide || size.height() > FieldPictureRecord::maxPictureSide
            || qint64(size.width()) * size.height() > FieldPictureRecord::maxPicturePixels))
        return QString();
    const QImage image = reader.read();
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

void FieldDataDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A cell shows a line or two of its value: a value of hundreds of
    // kilobytes was laid out whole each time its row was painted, and the
    // dialog took seconds to come up and to follow the mouse.
    option->text = shownStart(option->text, option->font, option->rect.size());
}

QWidget *FieldDataDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int type = index.data(FieldDataListModel::TypeRole).toInt();
    switch (type) {
    case 0:
        return valueLine(parent);
    case 1: {
        // Number fields hold doubles: six decimals, amounts up to 10^15.
        auto *spin = new QDoubleSpinBox(parent);
        spin->setDecimals(6);
        spin->setRange(-1e15, 1e15);
        return spin;
    }
    case 2: {
        auto *edit = new QDateTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        return edit;
    }
    case 7: {
        auto *combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("true"), QStringLiteral("false")});
        return combo;
    }
    case 3:
    case 4:
    case 5:
    case 6: {
        auto *editor = new QWidget(parent);
        auto *layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QLineEdit *line = valueLine(editor);
        line->setObjectName(QStringLiteral("selectFile"));
        layout->addWidget(line);
        // Keys typed on the cell go into its text, not the frame around it.
        editor->setFocusProxy(line);
        auto *button = new QPushButton(editor);
        layout->addWidget(button);
        if (type == 6 && index.data(FieldDataListModel::GeneratorRole).toInt() != 0) {
            button->setText(tr("数据"));
            connect(button, &QPushButton::clicked, this, &FieldDataDelegate::onDataBtnClicked);
        } else {
            button->setText(tr("选择"));
            button->setObjectName(QStringLiteral("selectBtn_%1").arg(type));
            connect(button, &QPushButton::clicked, this, &FieldDataDelegate::onSelectBtnClicked);
        }
        return editor;
    }
    default:
        return nullptr;
    }
}

void FieldDataDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString s = index.data(Qt::DisplayRole).toString();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        putValue(line, s);
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        spin->setValue(s.toDouble());
    else if (auto *date = qobject_cast<QDateTimeEdit *>(editor))
        date->setDateTime(QDateTime::fromString(s, FieldDataListModel::dateForm()));
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(s == QLatin1String("true") ? 0 : 1);
    else if (QLineEdit *file = fileLine(editor))
        putValue(file, s);
}

void FieldDataDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = valueOf(line);
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        text = QString::number(spin->value(), 'g', 16);
    else if (auto *date = qobject_cast<QDateTimeEdit *>(editor))
        text = date->dateTime().toString(FieldDataListModel::dateForm());
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        text = combo->currentText();
    else if (QLineEdit *file = fileLine(editor))
        text = valueOf(file);
    else
        return;
    model->setData(index, text, Qt::DisplayRole);
}

void FieldDataDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void FieldDataDelegate::onSelectBtnClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const int type = button->objectName().section(QLatin1Char('_'), 1, 1).toInt();
    const bool document = type == 5;
    const QString path = getOpenFileName(button, (document ? tr("选择文件") : tr("选择图片")).toUtf8().constData(),
        MXGlobalManager::instance()->lastFileDialogPath(), document ? tr("版式文件(*.ofd)") : tr("图片(*.jpg *.png)"),
        nullptr);
    QWidget *editor = button->parentWidget();
    if (QLineEdit *line = fileLine(editor))
        if (!path.isEmpty())
            putValue(line, fileValue(type, path));
    emit commitData(editor);
    emit closeEditor(editor);
}

void FieldDataDelegate::onDataBtnClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    QWidget *editor = button->parentWidget();
    // The cell holds the code's text as text; the data document gets its
    // Base64.  The dialog's line is the cell's kind: the toolkit's own kept
    // 32,767 characters of a longer text and gave that back on OK, unedited.
    if (QLineEdit *line = fileLine(editor)) {
        const QString current = valueOf(line);
        QInputDialog dialog(editor);
        dialog.setWindowTitle(tr("用于生成二维码的数据"));
        dialog.setInputMode(QInputDialog::TextInput);
        QLineEdit *typed = makeValueLine(dialog.findChild<QLineEdit *>());
        QObject::connect(typed, &QLineEdit::textChanged, &dialog,
                         [&dialog, typed]() { dialog.setLabelText(dataLabel(valueOf(typed))); });
        putValue(typed, current.isEmpty() ? tr("Orvanta测试") : current);
        dialog.setLabelText(dataLabel(valueOf(typed)));
        if (dialog.exec() == QDialog::Accepted) {
            const QString text = valueOf(typed);
            if (!text.isEmpty())
                putValue(line, text);
        }
    }
    emit commitData(editor);
    emit closeEditor(editor);
}
