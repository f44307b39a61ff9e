/*
 * Edits the annotation style record that drawing uses: line width, opacity and colour. The
 * controls are built late, at the first polish or the first call of a width or transparency
 * setter. Width and transparency each have a slider and a box that move one another, and the
 * slider's slot writes the record. The colour buttons form a second page, chosen by
 * UpdateAnnotPanel(). getAnnotSetting() hands out the address of the record itself, so the
 * destructor withdraws it from the annotation managers before freeing it.
 */
#include "MXAnnotPanel.h"

#include "MXDocAnnotManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QColorDialog>
#include <QEvent>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalMapper>
#include <QSlider>

namespace {

int s(int px)
{
    return MXUtil_scalePixel(px);
}

QComboBox *makeBox(QWidget *parent, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    // A plain QListView as the pop-up follows the item rules of a style sheet, which the built-in
    // list may ignore.
    box->setView(new QListView(box));
    box->addItems(items);
    box->setFixedSize(s(58), s(20));
    return box;
}

QSlider *makeSlider(QWidget *parent, int min, int max, int step)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setSingleStep(step);
    slider->setFixedSize(s(103), s(20));
    return slider;
}

} // namespace

// The record exists from the start though the controls do not, so setAnnotType() and
// getAnnotSetting() work on a panel that was never shown.
MXAnnotPanel::MXAnnotPanel(MXFrame *frame)
    : QWidget(nullptr), m_frame(frame), m_sizeHint(s(220), s(100)), m_style(new stAnnotation)
{
    setContentsMargins(0, 0, 0, s(10));
}

bool MXAnnotPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PolishRequest:
        // Qt asks every new widget to polish itself at the next turn of the
        // event loop; this one waits until it is shown (or polished on
        // purpose), which polishes it anyway.
        return true;
    case QEvent::Polish:
        // Built before the base class handles the event, and only once, however often the panel is
        // polished.
        ensureWidgets();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MXAnnotPanel::ensureWidgets()
{
    // m_widthLabel serves as the "built" mark. It is the first control buildWidgets() creates, so
    // the setters triggered further down, which call this method again, return here instead of
    // building twice.
    if (m_widthLabel)
        return;
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("annotplugin/style.qss")));
    // The starting values are set while nothing is connected yet, so they do not write to the
    // record.
    buildWidgets();
    connectWidgets();
    // Through the coupling this moves the width slider to the record's
    // width; the transparency controls start at 0 % whatever the record.
    m_widthBox->setCurrentIndex(m_style->lineWidth - 1);
    showPage();
}

MXAnnotPanel::~MXAnnotPanel()
{
    // Annotation managers keep the record's address between commands: the
    // ones that still hold it let it go before it is freed.
    for (MXDocument *doc : MXDocManager::instance()->documents()) {
        for (MXDocAnnotManager *annots : doc->findChildren<MXDocAnnotManager *>()) {
            // A manager may hold another panel's record, so only those with this address are
            // reset.
            if (annots->getAnnotationArg() == m_style)
                annots->setAnnotationArg(nullptr);
        }
    }
    delete m_style;
}

QLabel *MXAnnotPanel::makeLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setFixedSize(s(100), s(20));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(s(13));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(134, 134, 134);"));
    return label;
}

QPushButton *MXAnnotPanel::makeColourButton(const QString &style)
{
    auto *button = new QPushButton(this);
    button->setFixedSize(s(20), s(20));
    button->setStyleSheet(style);
    return button;
}

void MXAnnotPanel::buildWidgets()
{
    m_widthLabel = makeLabel(tr("线条宽度"));
    m_widthSlider = makeSlider(this, 1, 11, 1);
    // The default page step of 10 would jump across the whole range of 1 to 11 with one click
    // beside the handle.
    m_widthSlider->setPageStep(1);
    QStringList widths;
    for (int i = 1; i <= 11; ++i)
        widths << QString::number(i);
    m_widthBox = makeBox(this, widths);
    m_transLabel = makeLabel(tr("透明度"));
    m_transSlider = makeSlider(this, 0, 100, 10);
    m_transSlider->setValue(0);
    QStringList percents;
    // Eleven entries in steps of ten, so entry i stands for i * 10 percent; setTransIndex() and
    // setTransValue() rely on this.
    for (int i = 0; i <= 100; i += 10)
        percents << QStringLiteral("%1%").arg(i);
    m_transBox = makeBox(this, percents);
    m_transBox->setCurrentIndex(0);
    m_colourLabel = makeLabel(tr("线条颜色"));
    m_red = makeColourButton(QStringLiteral("background: red"));
    m_black = makeColourButton(QStringLiteral("background: black"));
    m_blue = makeColourButton(QStringLiteral("background: blue"));
    m_green = makeColourButton(QStringLiteral("background: rgb(0, 255, 0)"));
    m_spacer = new QLabel(this);
    m_spacer->setFixedSize(0, 0);
    m_spacer->setAlignment(Qt::AlignCenter);
    m_spacer->setStyleSheet(QStringLiteral("color: rgb(134, 134, 134);"));
    m_palette = new QPushButton(this);
    // Names for the style sheet and for tests.
    const QPair<QWidget *, const char *> names[] = {{m_widthSlider, "widthSlider"}, {m_widthBox, "widthBox"},
        {m_transSlider, "transSlider"}, {m_transBox, "transBox"}, {m_red, "redButton"}, {m_black, "blackButton"},
        {m_blue, "blueButton"}, {m_green, "greenButton"}, {m_palette, "paletteButton"}};
    for (const auto &name : names)
        name.first->setObjectName(QLatin1String(name.second));
    m_palette->setFixedSize(s(22), s(22));
    m_palette->setIconSize(QSize(s(22), s(22)));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        m_palette->setIcon(QIcon(theme->resource(QStringLiteral("panel/colorpalette.png"))));
}

void MXAnnotPanel::connectWidgets()
{
    m_mapper = new QSignalMapper(this);
    // The numbers are the case labels of on_selected_textcolor() and have to change together with
    // them; 5 is not used.
    const QPair<QPushButton *, int> buttons[] = {{m_red, 1}, {m_black, 2}, {m_blue, 3}, {m_green, 4}, {m_palette, 6}};
    for (const auto &button : buttons) {
        m_mapper->setMapping(button.first, button.second);
        // QSignalMapper has two map() slots; the empty QOverload picks the one without a
        // parameter, which finds the button through sender().
        connect(button.first, &QPushButton::clicked, m_mapper, QOverload<>::of(&QSignalMapper::map));
    }
    connect(m_mapper, &QSignalMapper::mappedInt, this, &MXAnnotPanel::on_selected_textcolor);
    // Slider and box set each other through these four slots. The circle ends because Qt sends no
    // change signal when the value is already the current one.
    connect(m_widthSlider, &QSlider::valueChanged, this, &MXAnnotPanel::setSizeIndex);
    connect(m_widthBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MXAnnotPanel::setSizeValue);
    connect(m_transSlider, &QSlider::valueChanged, this, &MXAnnotPanel::setTransIndex);
    connect(m_transBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MXAnnotPanel::setTransValue);
}

QSize MXAnnotPanel::sizeHint() const
{
    return m_sizeHint;
}

void MXAnnotPanel::setAnnotType(enAnnotType type)
{
    // Relies on the order of the enumeration: a type outside ANNOT_PEN to ANNOT_LINK leaves the
    // record as it was.
    if (type >= ANNOT_PEN && type <= ANNOT_LINK)
        m_style->type = type;
}

void MXAnnotPanel::UpdateAnnotPanel(int page)
{
    if (page != 0 && page != 1)
        return;
    // Remembered even before the controls exist; ensureWidgets() ends with showPage(), which
    // applies it.
    m_page = page;
    if (m_widthLabel)
        showPage();
}

void MXAnnotPanel::showPage()
{
    const bool first = m_page == 0;
    // The casts give the braced list one element type, without which the loop would not compile.
    for (QWidget *w : {static_cast<QWidget *>(m_widthLabel), static_cast<QWidget *>(m_widthSlider),
                       static_cast<QWidget *>(m_widthBox), static_cast<QWidget *>(m_transLabel),
                       static_cast<QWidget *>(m_transSlider), static_cast<QWidget *>(m_transBox)})
        w->setVisible(first);
    for (QWidget *w : {static_cast<QWidget *>(m_colourLabel), static_cast<QWidget *>(m_red),
                       static_cast<QWidget *>(m_black), static_cast<QWidget *>(m_blue),
                       static_cast<QWidget *>(m_green), static_cast<QWidget *>(m_spacer),
                       static_cast<QWidget *>(m_palette)})
        w->setVisible(!first);
    // A width set from outside shows, and moves the slider.
    if (first)
        m_widthBox->setCurrentIndex(m_style->lineWidth - 1);
}

stAnnotation *MXAnnotPanel::getAnnotSetting()
{
    // What is drawn from now on is the frame's user's: taken at every
    // request, as the name may change with a login.
    if (m_frame)
        m_style->creator = m_frame->getUserName();
    // This is the live record, not a copy: later changes in the panel show through the pointer.
    // The panel keeps ownership, so callers must not delete it.
    return m_style;
}

void MXAnnotPanel::OnUpdateContent()
{
}

void MXAnnotPanel::on_selected_textcolor(int nIndex)
{
    // Alpha belongs to the transparency slider and is put back on the new colour. Choosing red at
    // 50 % transparency gives (255, 0, 0) with alpha 127.
    const int alpha = m_style->strokeColor.alpha();
    QColor colour;
    switch (nIndex) {
    case 1:
        colour = QColor(255, 0, 0);
        break;
    case 2:
        colour = QColor(0, 0, 0);
        break;
    case 3:
        colour = QColor(0, 0, 255);
        break;
    case 4:
        colour = QColor(0, 255, 0);
        break;
    case 6:
        // A cancelled dialog keeps the line colour.
        colour = chooseColour();
        break;
    default:
        break;
    }
    // An unknown number leaves the colour invalid, just like a cancelled dialog. The record then
    // stays as it is, but the menu closes all the same.
    if (colour.isValid()) {
        colour.setAlpha(alpha);
        m_style->strokeColor = colour;
    }
    closeHolder();
}

QColor MXAnnotPanel::chooseColour()
{
    return QColorDialog::getColor(Qt::white, parentWidget());
}

void MXAnnotPanel::closeHolder()
{
    // A choice closes the pop-up menu that holds the panel (never the frame
    // the panel starts in).
    if (auto *menu = qobject_cast<QMenu *>(parentWidget()))
        menu->hide();
}

// Takes a width from 1, not an index, and is both the slider's slot and a setter that works before
// the controls are built.
void MXAnnotPanel::setSizeIndex(int nValue)
{
    if (nValue < 1)
        return;
    ensureWidgets();
    m_widthBox->setCurrentIndex(nValue - 1);
    // Reads the slider rather than nValue, which keeps the record within 1 to 11. For a call with
    // 5 the box goes to index 4 and has already moved the slider to 5 by now.
    m_style->lineWidth = m_widthSlider->value();
}

void MXAnnotPanel::setSizeValue(int nIndex)
{
    // A combo box reports -1 when no entry is selected; the slider then stays where it is.
    if (nIndex < 0)
        return;
    ensureWidgets();
    m_widthSlider->setValue(nIndex + 1);
}

void MXAnnotPanel::setTransIndex(int nValue)
{
    if (nValue < 0)
        return;
    ensureWidgets();
    // Dragging from 0 to 37 selects index 3, whose slot sets the slider back to 30. If the box is
    // already at index 3 it sends no signal, and the slider keeps the value in between.
    m_transBox->setCurrentIndex(nValue / 10);
    // The box may have moved the slider to its multiple of ten: the style
    // follows what the slider shows.
    const int transparency = m_transSlider->value();
    m_style->opacity = 100 - transparency;
    // Opacity is kept as a percentage and alpha as 0 to 255, in whole numbers: 30 % transparency
    // gives opacity 70 and alpha 178, 0 % gives 255 and 100 % gives 0.
    m_style->strokeColor.setAlpha((100 - transparency) * 255 / 100);
}

void MXAnnotPanel::setTransValue(int nIndex)
{
    if (nIndex < 0)
        return;
    ensureWidgets();
    m_transSlider->setValue(nIndex * 10);
}

void MXAnnotPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A QWidget subclass does not draw a style sheet's background by itself, so the panel fills
    // its own.
    painter.fillRect(rect(), QColor(250, 250, 250));
    QWidget::paintEvent(event);
}

void MXAnnotPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before the first polish, when there are no controls to place.
    if (!m_widthLabel)
        return;
    const auto below = [](QWidget *w) { return w->y() + w->height(); };
    const auto right = [](QWidget *w) { return w->x() + w->width(); };
    // Each slider sits under its label, never across its text: the four
    // rows fill the pop-up's s(110) height.
    m_widthLabel->move(s(12), s(6));
    m_widthSlider->move(s(12), below(m_widthLabel) + s(2));
    m_widthBox->move(right(m_widthSlider) + s(5), m_widthSlider->y());
    m_transLabel->move(s(12), below(m_widthSlider) + s(8));
    m_transSlider->move(s(12), below(m_transLabel) + s(2));
    m_transBox->move(right(m_transSlider) + s(5), m_transSlider->y());
    // The colour controls may cover the same area as the rows above, because showPage() shows only
    // one of the two groups at a time.
    m_colourLabel->move(s(12), 25);
    m_red->move(s(12), below(m_colourLabel));
    m_black->move(right(m_red) + 2 * s(8), m_red->y());
    m_blue->move(right(m_black) + 2 * s(8), m_red->y());
    m_green->move(right(m_blue) + 2 * s(8), m_red->y());
    // The spacer is 0 wide, so its two gaps of s(8) add up to the distance between the other
    // buttons.
    m_spacer->move(right(m_green) + s(8), m_red->y());
    m_palette->move(right(m_spacer) + s(8), m_red->y());
}
