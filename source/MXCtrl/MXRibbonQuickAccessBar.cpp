/*
 * Keeps two parallel sequences in step: the buttons in the row and the checkable entries in the
 * customise menu. addQuickAccess extends both at once, and the index-based calls rely on that
 * order. A choice in the menu changes the button through the entry's triggered signal, while
 * setActionVisible sets entry and button itself. Clicks on the buttons are passed on through
 * sendSignal with the button as sender.
 */
#include "MXRibbonQuickAccessBar.h"

#include "MXScale.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QToolButton>

class MXRibbonQuickAccessBarPrivate
{
public:
    QHBoxLayout *layout = nullptr;
    QList<QToolButton *> buttons;
    QToolButton *customizeButton = nullptr;
    QMenu *menu = nullptr;

    // Skips the header: with three buttons the menu has four actions, so index 2 gives action 3
    // and index 3 gives null. An action put into the menu ahead of these entries would shift the
    // mapping.
    QAction *entry(int index) const
    {
        const QList<QAction *> actions = menu->actions();
        return (index >= 0 && index + 1 < actions.size()) ? actions.at(index + 1) : nullptr;
    }
};

MXRibbonQuickAccessBar::MXRibbonQuickAccessBar(QWidget *parent)
    : QWidget(parent)
    , m_d(new MXRibbonQuickAccessBarPrivate)
{
    Q_D(MXRibbonQuickAccessBar);
    d->layout = new QHBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->customizeButton = new QToolButton(this);
    d->customizeButton->setObjectName("quickAccessCustomizeButton");
    d->customizeButton->setIconSize(QSize(MXUtil_scalePixel(30), MXUtil_scalePixel(30)));
    d->customizeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    d->customizeButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    d->layout->addWidget(d->customizeButton, 0);
    d->menu = new QMenu(d->customizeButton);
    QAction *header = d->menu->addAction(tr("自定义快速访问工具栏"));
    header->setEnabled(false);
    connect(d->customizeButton, &QToolButton::clicked, this,
        &MXRibbonQuickAccessBar::onQuickAccessBtnClicked);
}

MXRibbonQuickAccessBar::~MXRibbonQuickAccessBar() = default;

QToolButton *MXRibbonQuickAccessBar::addQuickAccess(QIcon icon, QString text, bool visible)
{
    Q_D(MXRibbonQuickAccessBar);
    // A menu is a window of its own and does not take over the bar's font, so the font is copied
    // again with each button added.
    d->menu->setFont(font());
    auto *button = new QToolButton(this);
    button->setIcon(icon);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(MXUtil_scalePixel(18), MXUtil_scalePixel(18)));
    button->setVisible(visible);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // The customise button is the last item of the layout; inserting before it keeps it at the
    // end.
    d->layout->insertWidget(d->layout->count() - 1, button, 0);
    d->buttons.append(button);

    QAction *entry = d->menu->addAction(text);
    entry->setCheckable(true);
    entry->setChecked(visible);
    // The signal triggered comes from a user's choice and not from setChecked, so setActionVisible
    // stays silent. The button is switched first, so receivers of visibleCountChanged find it
    // already updated.
    connect(entry, &QAction::triggered, button, &QToolButton::setVisible);
    connect(entry, &QAction::triggered, this, &MXRibbonQuickAccessBar::visibleCountChanged);
    connect(button, &QToolButton::clicked, this, &MXRibbonQuickAccessBar::onActionClicked);
    return button;
}

int MXRibbonQuickAccessBar::getIndex(QWidget *w) const
{
    auto *button = qobject_cast<QToolButton *>(w);
    return button ? d_func()->buttons.indexOf(button) : -1;
}

int MXRibbonQuickAccessBar::count() const
{
    return d_func()->buttons.size();
}

QToolButton *MXRibbonQuickAccessBar::button(int index) const
{
    return d_func()->buttons.value(index, nullptr);
}

void MXRibbonQuickAccessBar::setActionVisible(int index, bool visible)
{
    Q_D(MXRibbonQuickAccessBar);
    // Checking the entry does not reach the button, which is therefore set separately below.
    if (QAction *entry = d->entry(index))
        entry->setChecked(visible);
    if (QToolButton *b = button(index))
        b->setVisible(visible);
}

bool MXRibbonQuickAccessBar::isActionVisible(int index) const
{
    QToolButton *b = button(index);
    // False also while the bar or a parent of it is hidden, even if the entry is checked;
    // visibleCount goes by the check marks and does not depend on that.
    return b && b->isVisible();
}

void MXRibbonQuickAccessBar::setActionEnabled(int index, bool enabled)
{
    if (QToolButton *b = button(index))
        b->setEnabled(enabled);
}

void MXRibbonQuickAccessBar::setShortcut(int index, QString keys)
{
    if (QToolButton *b = button(index))
        b->setShortcut(QKeySequence(keys));
}

void MXRibbonQuickAccessBar::setQuickAccessIcon(QIcon icon)
{
    d_func()->customizeButton->setIcon(icon);
}

int MXRibbonQuickAccessBar::visibleCount() const
{
    const QList<QAction *> actions = d_func()->menu->actions();
    int count = 0;
    for (int i = 1; i < actions.size(); ++i)
        count += actions.at(i)->isChecked() ? 1 : 0;
    return count;
}

QToolButton *MXRibbonQuickAccessBar::customizeButton() const
{
    return d_func()->customizeButton;
}

QMenu *MXRibbonQuickAccessBar::customizeMenu() const
{
    return d_func()->menu;
}

void MXRibbonQuickAccessBar::onActionClicked()
{
    // The receiver can turn the sender into a position with getIndex.
    if (QObject *from = sender())
        emit sendSignal(from, QStringLiteral("clicked()"));
}

void MXRibbonQuickAccessBar::onQuickAccessBtnClicked()
{
    Q_D(MXRibbonQuickAccessBar);
    if (!d->customizeButton || !d->menu)
        return;
    const QPoint at = d->customizeButton->mapToGlobal(QPoint(0, d->customizeButton->height()));
    // Blocks in its own event loop until the menu closes; the entries' slots run within this call.
    d->menu->exec(at + QPoint(0, MXUtil_scalePixel(6)));
}
