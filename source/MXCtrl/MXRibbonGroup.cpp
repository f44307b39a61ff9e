/*
 * Arranges ribbon controls in a grid of four rows, either stacked in an upper and a lower half or
 * standing across both. addAction() and addMenu() make a tool button control and hand it to
 * addControl(), which sizes the content widget, takes a cell from place() and reports the control
 * to the enclosing bar. Cells follow from the order of adding, through counters kept between
 * calls. The spans are read once, on adding, so they must be set before that.
 */
#include "MXRibbonGroup.h"

#include "MXGridLayout.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonStyleSheets.h"
#include "MXScale.h"

#include <QLabel>
#include <QList>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

class MXRibbonGroupPrivate
{
public:
    int controlWidth = 0;
    // Reaches 4 once the lower half has taken a control; place() then picks a half anew.
    int nextRow = 0;
    int topColumn = 0;    // columns used in the upper half (rows 0 and 1)
    int bottomColumn = 0; // columns used in the lower half (rows 2 and 3)
    QLabel *caption = nullptr;
    QList<MXRibbonControl *> controls;
    MXGridLayout *grid = nullptr;

    // The cell of the next control, advancing the placement state.
    void place(int rowSpan, int colSpan, int *row, int *column);
};

// With controls of span 2 by 2 the cells run (0,1), (2,1), (0,3), (2,3): down first, then right.
void MXRibbonGroupPrivate::place(int h, int s, int *row, int *column)
{
    int &r = nextRow;
    int &T = topColumn;
    int &B = bottomColumn;
    bool upper = true;
    if (h == 4) {
        // A high control covers all four rows, so it starts a fresh column
        // pair after whatever either half holds; placed anywhere else it
        // would overlap a lower control or hang below the grid.
        T = B = qMax(T, B);
        r = 0;
    } else if (r > 3) {
        // With 4 columns used above and 2 below, a control of span 2 fits (2 + 2 <= 4) and goes to
        // row 2, column 3. One of span 3 does not, so the lower half skips to 4 and the control
        // starts at row 0, column 5.
        if (B < T && B + s <= T) {
            r = 2; // fills the gap under a wider upper control
            upper = false;
        } else {
            if (B < T)
                B = T;
            r = 0;
        }
    } else if (T < B) {
        // The upper half catches up while the lower is wider. With 2 used above and 4 below, span
        // 2 goes to column 3; span 3 would pass the lower edge, so it starts at column 5.
        if (T + s > B)
            T = B;
        r = 0;
    } else if (r != 0) {
        upper = false;
    }

    *row = r;
    if (upper) {
        *column = T + 1;
        T += s;
        if (h == 4)
            B += s;
    } else {
        *column = B + 1;
        B += s;
    }
    // After a high control this is 4 with both halves equal, so the next one opens a fresh column
    // at row 0.
    r += h;
}

MXRibbonGroup::MXRibbonGroup(QString title, QWidget *parent)
    : QWidget(parent)
    , m_d(new MXRibbonGroupPrivate)
{
    Q_D(MXRibbonGroup);
    d->controlWidth = MXUtil_scalePixel(60);
    // The look of every control's content widget (see MXRibbonControl),
    // unless the page around the group already carries it.
    if (!MXRibbonStyleSheets::carriesControl(parent))
        setStyleSheet(MXRibbonStyleSheets::control());
    d->caption = new QLabel(title, this);
    // Never shown here; the label just stores the title and its alignment.
    d->caption->hide();
    d->grid = new MXGridLayout(this);
    d->grid->setContentsMargins(1, MXUtil_scalePixel(4), 1, MXUtil_scalePixel(4));
    d->grid->setHorizontalSpacing(MXUtil_scalePixel(4));
    d->grid->setVerticalSpacing(MXUtil_scalePixel(4));
    for (int row = 0; row < 4; ++row)
        d->grid->setRowStretch(row, 1);
}

MXRibbonGroup::~MXRibbonGroup() = default;

void MXRibbonGroup::addControl(MXRibbonControl *control)
{
    Q_D(MXRibbonGroup);
    if (!control || !control->contentWidget())
        return;
    QWidget *widget = control->contentWidget();
    widget->setFont(font());
    d->controls.append(control);
    // The group's width stands for two columns: at 60, span 1 gives 30 and span 3 gives 90.
    widget->setMinimumWidth(int(d->controlWidth * control->colSpan() * 0.5));
    int row = 0;
    int column = 0;
    d->place(control->rowSpan(), control->colSpan(), &row, &column);
    d->grid->addWidget(widget, row, column, control->rowSpan(), control->colSpan());
    // The bar finds its controls by id without walking its widgets.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *bar = qobject_cast<MXRibbonBar *>(up)) {
            bar->indexControl(control);
            break;
        }
    }
}

MXRibbonControl *MXRibbonGroup::addAction(QString text, QIcon icon, Qt::ToolButtonStyle style)
{
    auto *control = new MXRibbonControl(MXRibbonControl::ToolButton, this);
    // Spans come before addControl(), which places by them: text under the icon takes the full
    // height, an icon alone half the usual width.
    if (style == Qt::ToolButtonTextUnderIcon)
        control->setRowSpan(4);
    else if (style == Qt::ToolButtonIconOnly)
        control->setColSpan(1);
    auto *button = static_cast<QToolButton *>(control->contentWidget());
    button->setText(text);
    button->setIcon(icon);
    button->setToolButtonStyle(style);
    addControl(control);
    return control;
}

QMenu *MXRibbonGroup::addMenu(QString text, QIcon icon, Qt::ToolButtonStyle style)
{
    MXRibbonControl *control = addAction(text, icon, style);
    auto *button = static_cast<QToolButton *>(control->contentWidget());
    // The button is the menu's parent, so the menu is deleted with it.
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    return menu;
}

int MXRibbonGroup::controlWidth() const
{
    return d_func()->controlWidth;
}

void MXRibbonGroup::setControlWidth(int width)
{
    // Applies to controls added from now on; those already placed keep their minimum width.
    d_func()->controlWidth = width;
}

int MXRibbonGroup::hspacing() const
{
    return d_func()->grid->horizontalSpacing();
}

void MXRibbonGroup::setHSpacing(int spacing)
{
    d_func()->grid->setHorizontalSpacing(spacing);
}

int MXRibbonGroup::vspacing() const
{
    return d_func()->grid->verticalSpacing();
}

void MXRibbonGroup::setVSpacing(int spacing)
{
    d_func()->grid->setVerticalSpacing(spacing);
}

int MXRibbonGroup::columnCount() const
{
    return d_func()->grid->columnCount();
}

int MXRibbonGroup::controlCount() const
{
    return d_func()->controls.size();
}

MXRibbonControl *MXRibbonGroup::getControl(int index) const
{
    // Counts in order of adding; an index out of range gives null.
    return d_func()->controls.value(index, nullptr);
}

QString MXRibbonGroup::title() const
{
    return d_func()->caption->text();
}

Qt::Alignment MXRibbonGroup::contentAlignment() const
{
    return d_func()->caption->alignment();
}

void MXRibbonGroup::setContentAlignment(Qt::Alignment alignment)
{
    d_func()->caption->setAlignment(alignment);
}

bool MXRibbonGroup::isOptionButtonVisible() const
{
    return false;
}

void MXRibbonGroup::setOptionButtonVisible(bool)
{
}

void MXRibbonGroup::resizeEvent(QResizeEvent *event)
{
    // The first resize carries no valid old size and is not reported as a change.
    if (event->oldSize().isValid())
        emit sizeChanged();
    QWidget::resizeEvent(event);
}
