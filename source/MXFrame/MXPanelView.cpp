/*
 * Gives the navigation views their common parts: close button, title, tree, small tool buttons,
 * edit permission test and message boxes. No layout manager is used; positions are worked out from
 * the current width, with closeLeft() as the shared right-hand anchor. A derived view makes its
 * widgets in its constructor, places them in its own resizeEvent() and then calls the one here,
 * which moves the close button. The document is looked up through the scene at each call, so it
 * may be null at any time.
 */
#include "MXPanelView.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXMessageBox.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTreeWidget.h"

#include <QHeaderView>
#include <QIcon>
#include <QLabel>

MXPanelView::MXPanelView(MXDocViewScene *scene, QWidget *parent)
    : QWidget(parent)
    , m_scene(scene)
{
    m_closeButton = new MXPushButton(this);
    m_closeButton->setSize(MXUtil_scalePixel(6), MXUtil_scalePixel(6));
    m_closeButton->setColor(QColor(255, 255, 255));
    m_closeButton->setHoverColor(QColor(242, 242, 244));
    // Without a theme the button has no picture but still works.
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        m_closeButton->setIcon(QIcon(theme->resource(QStringLiteral("tab_close.png"))));
    m_closeButton->setToolTip(tr("关闭"));
    connect(m_closeButton, &MXPushButton::clicked, this, &MXPanelView::closeBtnClicked);
}

MXDocViewScene *MXPanelView::scene() const
{
    return m_scene;
}

MXPushButton *MXPanelView::closeButton() const
{
    return m_closeButton;
}

void MXPanelView::resizeEvent(QResizeEvent *event)
{
    if (m_closeButton)
        m_closeButton->move(closeLeft(), MXUtil_scalePixel(12));
    QWidget::resizeEvent(event);
}

MXDocument *MXPanelView::document() const
{
    return m_scene ? m_scene->getDoc() : nullptr;
}

// Silent test, without a message. No document counts as allowed, and so does a property that comes
// back as the -1 passed here, because QVariant turns any non-zero number into true.
bool MXPanelView::editAllowed() const
{
    MXDocument *doc = document();
    return !doc || doc->getDocProperty(QStringLiteral("PermsEdit"), -1).toBool();
}

// Tells the user when editing is refused, so call it once per user action; editAllowed() suits
// mere state updates.
bool MXPanelView::mayEdit()
{
    if (editAllowed())
        return true;
    notice(tr("当前文档不允许编辑"));
    return false;
}

void MXPanelView::notice(const QString &text, const QString &title)
{
    MXMessageBox::information(this, title, text, MXMessageBox::Ok, MXMessageBox::Information);
}

// Differs from notice() only in the error icon.
void MXPanelView::failure(const QString &text, const QString &title)
{
    MXMessageBox::information(this, title, text, MXMessageBox::Ok, MXMessageBox::Error);
}

// The button belongs to this view but is not placed; placeToolRow() does that.
MXPushButton *MXPanelView::makeButton(const QString &picture, const QString &toolTip)
{
    auto *button = new MXPushButton(this);
    // Not a ribbon button: the theme's ribbon buttons stand at least a
    // line of text tall, which made these taller than wide, their frames
    // cut by the row above and their bottoms hidden under the list.
    button->setClassify(QStringLiteral("panel"));
    const int side = MXUtil_scalePixel(12);
    button->setSize(side, side);
    // The picture fills the button's content box; at the toolkit's 16
    // pixels the padding cut it off.
    button->setIconSize(QSize(side, side));
    button->setColor(QColor(255, 255, 255));
    button->setHoverColor(QColor(242, 242, 244));
    const int pad = MXUtil_scalePixel(4);
    button->setPadding(pad, pad, pad, pad);
    button->setIcon(themeIcon(picture));
    button->setToolTip(toolTip);
    // The picture, its padding and the one-pixel frame, square, whatever
    // rules the style sheets bring later.
    const int outer = side + 2 * pad + 2;
    // With unscaled pixels this is 12 + 2 * 4 + 2 = 22, which leaves a gap of 2 in the 24 pixel
    // steps of placeToolRow().
    button->setFixedSize(outer, outer);
    return button;
}

QIcon MXPanelView::themeIcon(const QString &name)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    return theme ? QIcon(theme->resource(name)) : QIcon();
}

QLabel *MXPanelView::makeTitle(const QString &text, int maxHeight)
{
    auto *label = new QLabel(text, this);
    label->setStyleSheet(QStringLiteral("color:#666666;max-height:%1;max-width:100;font-size:%2px")
                             .arg(maxHeight)
                             .arg(MXUtil_scalePixel(12)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The header is hidden, so its label is not seen; the visible heading comes from makeTitle().
MXTreeWidget *MXPanelView::makeTree(const QString &header)
{
    auto *tree = new MXTreeWidget(this);
    tree->setColumnCount(1);
    tree->setHeaderLabels(QStringList(header));
    tree->header()->setVisible(false);
    return tree;
}

int MXPanelView::closeLeft() const
{
    return width() - MXUtil_scalePixel(32);
}

// The first entry lands next to the close button and the others follow to its left. Unscaled, a
// width of 300 puts the close button at 268 and the entries at 240, 216 and so on. Hidden buttons
// keep their slot, and entries must not be null.
void MXPanelView::placeToolRow(const QList<QWidget *> &rightToLeft, int top)
{
    int left = closeLeft() - MXUtil_scalePixel(4);
    for (QWidget *button : rightToLeft) {
        left -= MXUtil_scalePixel(24);
        button->move(left, MXUtil_scalePixel(top));
    }
}

// Either widget may be null. `top` is given unscaled, since it is scaled here.
void MXPanelView::placeTitleAndBody(QLabel *title, QWidget *body, int top)
{
    if (title)
        title->move(MXUtil_scalePixel(2), MXUtil_scalePixel(9));
    if (body) {
        // A view narrower or lower than the margins gives a size of 0 instead of a negative one.
        // Unscaled, a 200 x 300 view with top 30 gets a body of 176 x 270.
        body->resize(qMax(0, width() - MXUtil_scalePixel(24)), qMax(0, height() - MXUtil_scalePixel(top)));
        body->move(MXUtil_scalePixel(2), MXUtil_scalePixel(top));
    }
}
