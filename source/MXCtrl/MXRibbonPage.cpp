#include "MXRibbonPage.h"

#include "MXRibbonGroup.h"
#include "MXRibbonStyleSheets.h"
#include "MXScale.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

// The arrows show only under the mouse.  Qt 5 draws a push button whose
// sheet sets a transparent background but no border with the style's bevel
// filled black, so the border is switched off.
const char kLeftButtonStyle[] = "QPushButton{background:transparent;border:none;}"
                                "QPushButton:hover{background:#d0d0d0;border-image:url(:/res/left.png)}";
const char kRightButtonStyle[] = "QPushButton{background:transparent;border:none;}"
                                 "QPushButton:hover{background:#d0d0d0;border-image:url(:/res/right.png)}";
const int kScrollMs = 500;

} // namespace

class MXRibbonPagePrivate
{
public:
    MXRibbonPage *q = nullptr;
    QWidget *container = nullptr;
    QHBoxLayout *containerLayout = nullptr;
    QPushButton *leftButton = nullptr;
    QPushButton *rightButton = nullptr;
    QString title;
    QList<MXRibbonGroup *> groups;
    QList<QFrame *> separators; // separator i stands after group i
    QPropertyAnimation *animation = nullptr;
    bool layoutPending = false;

    void layout();
    void scrollTo(int x);
    void styleContainer();
};

void MXRibbonPagePrivate::styleContainer()
{
    // One copy of the controls' sheet for all groups of the page (the
    // toolkit parses a sheet once per widget that holds it), given with
    // the first group or as the page first shows: a page whose building
    // waits until it is chosen does not parse it at start.
    if (container->styleSheet().isEmpty())
        container->setStyleSheet(MXRibbonStyleSheets::control());
}

void MXRibbonPagePrivate::layout()
{
    const int width = q->width();
    const int height = q->height();

    for (int i = 0; i < groups.size() && i < separators.size(); ++i) {
        QLayout *groupLayout = groups.at(i)->layout();
        QFrame *separator = separators.at(i);
        const QMargins margins = groupLayout ? groupLayout->contentsMargins() : QMargins();
        if (groupLayout && !groupLayout->contentsRect().isNull())
            separator->show();
        separator->setFixedSize(1, int((height - margins.top() - margins.bottom()) * 0.8));
    }

    int sum = 0;
    for (MXRibbonGroup *group : qAsConst(groups))
        sum += group->sizeHint().width() + MXUtil_scalePixel(4);
    // The sum leaves out the separators and the layout's spacing between
    // the items; a container that narrow squeezes the groups below their
    // size and cuts off the last controls of each, so it is never narrower
    // than its layout asks for.
    const int wanted = qMax(sum + MXUtil_scalePixel(7), containerLayout->sizeHint().width());
    container->setFixedSize(wanted, height);

    const int buttonWidth = MXUtil_scalePixel(20);
    leftButton->setGeometry(MXUtil_scalePixel(5), 0, buttonWidth, height);
    rightButton->setGeometry(width - buttonWidth - MXUtil_scalePixel(5), 0, buttonWidth, height);
    if (width < container->width()) {
        // Styled as they first show: most pages never need them.
        if (leftButton->styleSheet().isEmpty()) {
            leftButton->setStyleSheet(kLeftButtonStyle);
            rightButton->setStyleSheet(kRightButtonStyle);
        }
        leftButton->show();
        rightButton->show();
    } else {
        container->move(0, 0);
        leftButton->hide();
        rightButton->hide();
    }
}

void MXRibbonPagePrivate::scrollTo(int x)
{
    if (animation->state() == QAbstractAnimation::Running)
        return;
    animation->setDuration(kScrollMs);
    animation->setTargetObject(container);
    animation->setPropertyName("geometry");
    const QRect start = container->geometry();
    animation->setStartValue(start);
    animation->setEndValue(QRect(QPoint(x, 0), start.size()));
    animation->start();
}

MXRibbonPage::MXRibbonPage(QString title, QWidget *parent)
    : QWidget(parent)
    , m_d(new MXRibbonPagePrivate)
{
    Q_D(MXRibbonPage);
    d->q = this;
    d->title = title;
    d->container = new QWidget(this);
    d->container->setObjectName("groupContainer");
    d->containerLayout = new QHBoxLayout(d->container);
    d->containerLayout->setContentsMargins(MXUtil_scalePixel(7), 0, 0, 0);
    d->containerLayout->addStretch();
    // Created after the container, so they lie above it.
    d->leftButton = new QPushButton(this);
    d->leftButton->setObjectName("leftScrollButton");
    d->leftButton->hide();
    d->rightButton = new QPushButton(this);
    d->rightButton->setObjectName("rightScrollButton");
    d->rightButton->hide();
    connect(d->leftButton, &QPushButton::clicked, this, &MXRibbonPage::scrollToRight);
    connect(d->rightButton, &QPushButton::clicked, this, &MXRibbonPage::scrollToLeft);
    d->animation = new QPropertyAnimation(this);
}

MXRibbonPage::~MXRibbonPage()
{
    Q_D(MXRibbonPage);
    // The groups and separators live in the container; the page owns them.
    qDeleteAll(d->groups);
    qDeleteAll(d->separators);
}

QString MXRibbonPage::title() const
{
    return d_func()->title;
}

void MXRibbonPage::addGroup(MXRibbonGroup *group)
{
    Q_D(MXRibbonPage);
    if (!group)
        return;
    d->styleContainer();
    group->setVisible(true);
    connect(group, &MXRibbonGroup::sizeChanged, this, &MXRibbonPage::groupSizeChanged);
    if (!d->groups.isEmpty()) {
        auto *separator = new QFrame(d->container);
        separator->setVisible(true);
        separator->setLineWidth(1);
        separator->setMidLineWidth(1);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        separator->setStyleSheet(MXRibbonStyleSheets::separator());
        d->separators.append(separator);
        d->containerLayout->insertWidget(d->containerLayout->count() - 1, separator);
    }
    d->groups.append(group);
    d->containerLayout->insertWidget(d->containerLayout->count() - 1, group);
    // A page out of sight is measured as it shows (see event()): a page
    // being built would otherwise be measured again after every group,
    // each time styling and measuring all the groups before it.
    if (isVisible())
        d->layout();
}

MXRibbonGroup *MXRibbonPage::addGroup(QString title)
{
    Q_D(MXRibbonPage);
    d->styleContainer();
    // Made in the container, where the layout puts it: moving a styled
    // widget to another parent styles it a second time.
    auto *group = new MXRibbonGroup(title, d->container);
    addGroup(group);
    return group;
}

int MXRibbonPage::groupCount() const
{
    return d_func()->groups.size();
}

MXRibbonGroup *MXRibbonPage::getGroup(int index) const
{
    return d_func()->groups.value(index, nullptr);
}

bool MXRibbonPage::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        d_func()->styleContainer();
        // Controls filled in while the page was out of sight (a window
        // in a background tab) may ask for more room than the container
        // was given, and the groups squeezed into it do not resize: no
        // group tells the page.  Measured again before it shows.
        d_func()->layout();
        emit activeChanged(true);
    } else if (event->type() == QEvent::Hide) {
        emit activeChanged(false);
    }
    return QWidget::event(event);
}

void MXRibbonPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d_func()->layout();
}

void MXRibbonPage::groupSizeChanged()
{
    // A group is resized by the container's layout while that layout is
    // placing the groups; laying the page out there would resize the
    // container under the running pass, whose remaining groups then keep
    // stale widths.  The page is laid out once the pass is over.
    Q_D(MXRibbonPage);
    if (d->layoutPending)
        return;
    d->layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            d_func()->layoutPending = false;
            d_func()->layout();
        },
        Qt::QueuedConnection);
}

void MXRibbonPage::scrollToLeft()
{
    Q_D(MXRibbonPage);
    const int pageWidth = width();
    const int containerX = d->container->x();
    d->scrollTo(qMax(pageWidth - d->container->width(), containerX - pageWidth));
}

void MXRibbonPage::scrollToRight()
{
    Q_D(MXRibbonPage);
    d->scrollTo(qMin(d->container->x() + width(), 0));
}
