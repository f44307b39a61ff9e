/*
 * Builds a format row over a see-through text area and connects each control to a slot that
 * changes the text area. Family, size, weight and slant go into the widget's font and so cover the
 * whole text, while colour goes through the document's character formats. The getters for family,
 * size, bold and italic read the controls, so the zoom never shows in the size they report. When
 * the text becomes empty, on_edit_textChanged() puts everything but the family back to its
 * default.
 */
#include "MXTextEditCtrl.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The engine draws the suite's usual serif face with this one when the
// platform lacks it.
const char *const kUsualFamily = "宋体";
const char *const kStandInFamily = "Noto Serif CJK SC";
const char *const kDefaultSize = "11";

QPushButton *makeFormatButton(const QString &caption, bool italic, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    // A checkable button toggles before clicked(bool) goes out, so the bold and italic slots
    // receive the new state.
    button->setCheckable(true);
    button->setFixedSize(MXUtil_scalePixel(30), MXUtil_scalePixel(25));
    QFont font;
    font.setWeight(QFont::Normal);
    font.setItalic(italic);
    font.setPointSize(20);
    button->setFont(font);
    return button;
}

// A family name longer than its box ends in "…" (the whole name is the
// box's tool tip) instead of being cut off mid-letter.
class FamilyBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // Draws the frame and the label separately, so that the text can be shortened in between.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The style reports the room left for text beside the arrow, and the name is fitted to
        // that width.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // Only the option's copy is shortened; the item and currentText() keep the full name that
        // getTextFont() returns.
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

MXTextEditCtrl::MXTextEditCtrl(QWidget *parent)
    : QWidget(parent)
{
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("annotplugin/style.qss")));
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_fontBox = new FamilyBox(this);
    m_fontBox->setObjectName(QStringLiteral("annotFontBox"));
    m_fontBox->setFixedSize(MXUtil_scalePixel(130), MXUtil_scalePixel(25));
    m_fontBox->addItems(QFontDatabase().families(QFontDatabase::SimplifiedChinese));
    m_fontBox->setItemDelegate(new QStyledItemDelegate(m_fontBox));
    // Connected after the box is filled: the first item added to an empty box changes the index,
    // and the slot would then use m_textEdit before it has been created.
    connect(m_fontBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_fontBox->setToolTip(m_fontBox->itemText(index));
        on_selected_font(m_fontBox->itemText(index));
    });

    m_boldButton = makeFormatButton(QStringLiteral("B"), false, this);
    m_boldButton->setObjectName(QStringLiteral("annotBoldButton"));
    connect(m_boldButton, &QPushButton::clicked, this, &MXTextEditCtrl::on_selected_bold);
    m_italicButton = makeFormatButton(QStringLiteral("I"), true, this);
    m_italicButton->setObjectName(QStringLiteral("annotItalicButton"));
    connect(m_italicButton, &QPushButton::clicked, this, &MXTextEditCtrl::on_selected_italic);

    m_sizeBox = new QComboBox(this);
    m_sizeBox->setObjectName(QStringLiteral("annotSizeBox"));
    m_sizeBox->setFixedSize(MXUtil_scalePixel(50), MXUtil_scalePixel(25));
    for (int size : QFontDatabase::standardSizes())
        m_sizeBox->addItem(QString::number(size));
    m_sizeBox->setItemDelegate(new QStyledItemDelegate(m_sizeBox));
    // Filled first and connected second, for the same reason as the font box.
    connect(m_sizeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { on_selected_fontsize(m_sizeBox->itemText(index)); });

    m_colorButton = new QPushButton(this);
    m_colorButton->setObjectName(QStringLiteral("annotColorButton"));
    m_colorButton->setFixedSize(MXUtil_scalePixel(30), MXUtil_scalePixel(25));
    m_colorButton->setStyleSheet(QStringLiteral("background-color:#000000"));
    connect(m_colorButton, &QPushButton::clicked, this, &MXTextEditCtrl::on_selected_textColor);

    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("annotTextArea"));
    QPalette palette = m_textEdit->palette();
    // Alpha 0 makes the base colour fully transparent, so its red part is not seen. All three
    // groups are set so that the area stays clear when it loses focus or is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, QColor(255, 0, 0, 0));
    m_textEdit->setPalette(palette);
    m_textEdit->setText(QString());
    m_textEdit->setStyleSheet(QStringLiteral("border:1px solid red"));
    // Lines may break inside a word, and getTextContet() returns the pieces just as they are
    // broken here.
    m_textEdit->setWordWrapMode(QTextOption::WrapAnywhere);
    connect(m_textEdit, &QTextEdit::textChanged, this, &MXTextEditCtrl::on_edit_textChanged);

    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("annotFormatRow"));
    // Wide enough for its buttons and boxes side by side within the
    // editor's narrowest width.
    row->setFixedSize(MXUtil_scalePixel(288), MXUtil_scalePixel(30));
    QPalette rowPalette = row->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        rowPalette.setColor(group, QPalette::Window, QColor(213, 229, 252));
    row->setPalette(rowPalette);
    // A plain widget does not paint its Window colour by itself, and the editor behind it is
    // translucent, so the row would have no background without this.
    row->setAutoFillBackground(true);
    auto *rowLayout = new QHBoxLayout(row);
    for (QWidget *w : {static_cast<QWidget *>(m_boldButton), static_cast<QWidget *>(m_italicButton),
                       static_cast<QWidget *>(m_colorButton), static_cast<QWidget *>(m_fontBox),
                       static_cast<QWidget *>(m_sizeBox)})
        rowLayout->addWidget(w);
    rowLayout->addStretch();
    rowLayout->setContentsMargins(MXUtil_scalePixel(5), 0, MXUtil_scalePixel(5), 0);
    rowLayout->setSpacing(MXUtil_scalePixel(2));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(row);
    layout->addWidget(m_textEdit);
    layout->addStretch();

    QStringList families;
    for (int i = 0; i < m_fontBox->count(); ++i)
        families.append(m_fontBox->itemText(i));
    // The preferred name comes from the box's own items, so the search can give -1 only when the
    // box is empty; the index is then raised to 0.
    const int family = m_fontBox->findText(preferredFamily(families), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_fontBox->setCurrentIndex(std::max(family, 0));
    m_fontBox->setToolTip(m_fontBox->currentText());
    // A combo box filled from empty already shows item 0 without a change
    // signal: the family is applied here once.
    on_selected_font(m_fontBox->currentText());
    selectSize(QString::fromLatin1(kDefaultSize));
    // Applied directly as well, so that the text area gets the size even when the selection did
    // not change and no signal was sent.
    on_selected_fontsize(m_sizeBox->currentText());
}

MXTextEditCtrl::~MXTextEditCtrl() = default;

QString MXTextEditCtrl::preferredFamily(const QStringList &families)
{
    const QString usual = QString::fromUtf8(kUsualFamily);
    if (families.contains(usual))
        return usual;
    const QString standIn = QString::fromLatin1(kStandInFamily);
    if (families.contains(standIn))
        return standIn;
    // value(0) returns an empty string for an empty list, where at(0) would be out of range.
    return families.value(0);
}

void MXTextEditCtrl::setTextEditSize(int w, int h)
{
    // With a pixel scale of 1, a request for 100 x 20 gives an editor of 300 x 95 around a text
    // area of 100 x 50, and 400 x 200 gives 420 x 245 around 400 x 200. The extra height makes
    // room for the format row.
    setFixedSize(std::max(w + 20, MXUtil_scalePixel(300)), std::max(h + MXUtil_scalePixel(45), MXUtil_scalePixel(95)));
    m_textEdit->setFixedSize(std::max(w, MXUtil_scalePixel(50)), std::max(h, MXUtil_scalePixel(50)));
}

void MXTextEditCtrl::setPosition(int x, int y, bool offset)
{
    // Shifts by the space left of and above the text area; the 45 matches the height added in
    // setTextEditSize(). With a pixel scale of 1, the point (200, 300) puts the editor at (190,
    // 255).
    if (offset)
        move(x - MXUtil_scalePixel(10), y - MXUtil_scalePixel(45));
    else
        move(x, y);
}

void MXTextEditCtrl::setScale(float scale)
{
    m_scale = scale;
}

void MXTextEditCtrl::clearText()
{
    // The size is applied again because setScale() only stores the zoom, which may have changed
    // since the last choice.
    on_selected_fontsize(m_sizeBox->currentText());
    QFont font = m_textEdit->font();
    font.setBold(false);
    font.setItalic(false);
    m_textEdit->setFont(font);
    // The change signal from clearing runs on_edit_textChanged(), which also resets the buttons,
    // the size choice and the colour.
    m_textEdit->clear();
    m_textEdit->setFocus(Qt::OtherFocusReason);
}

QString MXTextEditCtrl::getTextFont()
{
    return m_fontBox->currentText();
}

int MXTextEditCtrl::getTextFontSize()
{
    // This is the size before zoom: with 11 chosen and a scale of 2 it returns 11, while the text
    // area shows 22. An empty box gives 0.
    return m_sizeBox->currentText().toInt();
}

bool MXTextEditCtrl::getTextBold()
{
    return m_boldButton->isChecked();
}

bool MXTextEditCtrl::getTextItalic()
{
    return m_italicButton->isChecked();
}

QColor MXTextEditCtrl::getTextColor()
{
    // Reads the format at the cursor; applyColor() gives the whole text one colour, so the
    // position does not matter after a choice.
    return m_textEdit->textColor();
}

QList<QString> MXTextEditCtrl::getTextContet()
{
    QList<QString> lines;
    QTextDocument *document = m_textEdit->document();
    // The layout runs lazily; the lines exist once it has finished.
    document->documentLayout()->documentSize();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QString text = block.text();
        int start = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            // Line lengths are used to cut up the paragraph's text: "abcdef" wrapped after four
            // letters has lengths 4 and 2 and gives "abcd" and "ef". An empty paragraph with a
            // laid-out line adds an empty string, which keeps blank lines.
            const int length = layout->lineAt(i).textLength();
            lines.append(text.mid(start, length));
            start += length;
        }
    }
    // A text area never shown has no laid-out lines: its paragraphs stand
    // in, so that typed text is never read back as empty.
    if (lines.isEmpty() && !m_textEdit->toPlainText().isEmpty())
        return m_textEdit->toPlainText().split(QLatin1Char('\n'));
    return lines;
}

void MXTextEditCtrl::on_selected_font(QString family)
{
    // Changes one attribute on a copy of the current font, so that the others survive. The size,
    // bold and italic slots work the same way.
    QFont font = m_textEdit->font();
    font.setFamily(family);
    m_textEdit->setFont(font);
}

void MXTextEditCtrl::on_selected_fontsize(QString size)
{
    // The fraction is cut off, not rounded: 11 at a scale of 1.5 is 16.5 and becomes 16. Text that
    // is no number counts as 0 and leaves the font alone, since Qt accepts only point sizes above
    // zero.
    const int points = int(float(size.toInt()) * m_scale);
    if (points <= 0)
        return;
    QFont font = m_textEdit->font();
    font.setPointSize(points);
    m_textEdit->setFont(font);
}

void MXTextEditCtrl::on_selected_bold(bool on)
{
    QFont font = m_textEdit->font();
    font.setWeight(on ? QFont::Bold : QFont::Normal);
    m_textEdit->setFont(font);
}

void MXTextEditCtrl::on_selected_italic(bool on)
{
    QFont font = m_textEdit->font();
    font.setStyle(on ? QFont::StyleItalic : QFont::StyleNormal);
    m_textEdit->setFont(font);
}

void MXTextEditCtrl::on_selected_textColor(bool)
{
    const QColor color = QColorDialog::getColor(Qt::red, parentWidget());
    // A cancelled dialog returns an invalid colour, and both the text and the button then stay as
    // they are.
    if (!color.isValid())
        return;
    applyColor(color);
    // Each part is padded to two hex digits, so (255, 0, 10) becomes #ff000a; without padding the
    // digits would run together into a different, shorter name.
    const QString name = QStringLiteral("#%1%2%3")
                             .arg(color.red(), 2, 16, QLatin1Char('0'))
                             .arg(color.green(), 2, 16, QLatin1Char('0'))
                             .arg(color.blue(), 2, 16, QLatin1Char('0'))
                             .toLower();
    m_colorButton->setStyleSheet(QStringLiteral("background-color:%1").arg(name));
}

void MXTextEditCtrl::on_edit_textChanged()
{
    // Runs on each edit, but resets the format only when no text is left.
    if (!m_textEdit->toPlainText().isEmpty())
        return;
    // setChecked() does not emit clicked(), so the two slots are called by hand below to bring the
    // font into line with the buttons.
    m_boldButton->setChecked(false);
    m_italicButton->setChecked(false);
    on_selected_bold(false);
    on_selected_italic(false);
    selectSize(QString::fromLatin1(kDefaultSize));
    m_colorButton->setStyleSheet(QStringLiteral("background-color:#000000"));
    // There are no characters left to recolour; this sets the format for the next one typed.
    m_textEdit->setTextColor(Qt::black);
}

void MXTextEditCtrl::paintEvent(QPaintEvent *)
{
}

void MXTextEditCtrl::applyColor(const QColor &color)
{
    // The whole text takes the colour, and so does what is typed next.
    QTextCursor cursor = m_textEdit->textCursor();
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(color);
    // Merging replaces only the foreground and leaves the other character properties as they were.
    cursor.mergeCharFormat(format);
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::End);
    // The work was done on a copy of the cursor; installing it leaves the caret after the last
    // character with nothing selected.
    m_textEdit->setTextCursor(cursor);
    m_textEdit->setTextColor(color);
}

void MXTextEditCtrl::selectSize(const QString &text)
{
    // An unknown size gives -1 and selects the first item. The size slot runs only if the index
    // really changes.
    const int index = m_sizeBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_sizeBox->setCurrentIndex(std::max(index, 0));
}
