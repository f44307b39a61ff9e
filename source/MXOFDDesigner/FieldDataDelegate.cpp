#include "FieldDataDelegate.h"

#include "FieldDataListModel.h"
#include "FieldPictureRecord.h"
#include "FieldQrCode.h"
#include "MXFileDialog.h"
#include "MXGlobalManager.h"
#include "MXValueLine.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *fileLine(QWidget *editor)
{
    return editor ? editor->findChild<QLineEdit *>(QStringLiteral("selectFile")) : nullptr;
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
        return MXValueLine::create(parent);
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
        QLineEdit *line = MXValueLine::create(editor);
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
        // As wide as its word: the line beside it keeps the room to say,
        // for a long value, what a key does to it.
        const QFontMetrics metrics(button->font());
        button->setFixedWidth(metrics.horizontalAdvance(button->text()) + 3 * metrics.averageCharWidth());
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
        MXValueLine::put(line, s);
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        spin->setValue(s.toDouble());
    else if (auto *date = qobject_cast<QDateTimeEdit *>(editor))
        date->setDateTime(QDateTime::fromString(s, FieldDataListModel::dateForm()));
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(s == QLatin1String("true") ? 0 : 1);
    else if (QLineEdit *file = fileLine(editor))
        MXValueLine::put(file, s);
}

void FieldDataDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = MXValueLine::value(line);
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        text = QString::number(spin->value(), 'g', 16);
    else if (auto *date = qobject_cast<QDateTimeEdit *>(editor))
        text = date->dateTime().toString(FieldDataListModel::dateForm());
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        text = combo->currentText();
    else if (QLineEdit *file = fileLine(editor))
        text = MXValueLine::value(file);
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
            MXValueLine::put(line, fileValue(type, path));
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
        const QString current = MXValueLine::value(line);
        QInputDialog dialog(editor);
        dialog.setWindowTitle(tr("用于生成二维码的数据"));
        dialog.setInputMode(QInputDialog::TextInput);
        QLineEdit *typed = MXValueLine::make(dialog.findChild<QLineEdit *>());
        QObject::connect(typed, &QLineEdit::textChanged, &dialog,
                         [&dialog, typed]() { dialog.setLabelText(dataLabel(MXValueLine::value(typed))); });
        MXValueLine::put(typed, current.isEmpty() ? tr("Orvanta测试") : current);
        dialog.setLabelText(dataLabel(MXValueLine::value(typed)));
        if (dialog.exec() == QDialog::Accepted) {
            const QString text = MXValueLine::value(typed);
            if (!text.isEmpty())
                MXValueLine::put(line, text);
        }
    }
    emit commitData(editor);
    emit closeEditor(editor);
}
