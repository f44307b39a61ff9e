/*
 * Makes a menu entry out of a label with child labels for icon, text and arrow, placed by hand in
 * resizeEvent(). The enter and leave handlers record the mouse state in a dynamic property, ask
 * for a repaint and notify the attached page; paintEvent() picks the background and arrow from
 * that property. A press and a release inside the entry together emit trigger().
 */
#include "MXSystemAction.h"

#include "MXRibbonPageSystemPopup.h"
#include "MXScale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariant>

namespace {
const char kHover[] = "hover";
const char kIndicatorNormal[] = ":/res/menu_right_n.png";
const char kIndicatorHover[] = ":/res/menu_right_h.png";
const QColor kHoverColour(0x56, 0x8f, 0xff);
const int kPopupWidth = 400;
} // namespace

MXSystemAction::MXSystemAction(const QPixmap &pixmap, QString text, QWidget *parent)
    : QLabel(parent)
{
    m_icon = new QLabel(this);
    m_icon->setObjectName("icon");
    m_icon->setPixmap(pixmap);
    m_icon->setScaledContents(true);
    m_text = new QLabel(text, this);
    m_text->setObjectName("text");
    setProperty(kHover, false);
}

void MXSystemAction::setAttachWidget(MXRibbonPageSystemPopup *popup)
{
    m_popup = popup;
    if (popup && !m_indicator) {
        m_indicator = new QLabel(this);
        m_indicator->setObjectName("indicator");
        m_indicator->setPixmap(QPixmap(kIndicatorNormal));
        m_indicator->setScaledContents(true);
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_indicator->show();
        // Adding a child does not resize the entry, so the handler is called directly to place the
        // arrow. It ignores its argument, so null is fine.
        resizeEvent(nullptr);
    }
}

void MXSystemAction::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    // An accepted event is not passed up to the parent menu.
    event->accept();
}

void MXSystemAction::mouseReleaseEvent(QMouseEvent *event)
{
    // Sliding off the entry before releasing cancels the choice, as in any
    // menu: "退出" must not run for a press that was taken back.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && rect().contains(event->pos()))
        emit trigger();
}

void MXSystemAction::enterEvent(QEvent *event)
{
    QLabel::enterEvent(event);
    if (!isEnabled()) {
        setProperty(kHover, false);
        return;
    }
    setProperty(kHover, true);
    if (m_popup && parentWidget()) {
        // The page overlaps the entry's last pixel column, leaving no gap between them, and takes
        // the parent's full height rather than the entry's.
        m_popup->move(width() - 1, 0);
        m_popup->resize(MXUtil_scalePixel(kPopupWidth), parentWidget()->height());
        m_popup->enterAction();
    }
    update();
}

void MXSystemAction::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (!isEnabled()) {
        setProperty(kHover, false);
        return;
    }
    setProperty(kHover, false);
    if (m_popup)
        m_popup->leaveAction();
    update();
}

void MXSystemAction::paintEvent(QPaintEvent *)
{
    const bool hover = property(kHover).toBool();
    // Only the background is painted here; the icon, text and arrow are child widgets and appear
    // on top of it.
    if (hover) {
        QPainter painter(this);
        painter.fillRect(rect(), kHoverColour);
    }
    if (m_indicator) {
        // Only when it changes: setting a pixmap asks for another paint.
        const char *wanted = hover ? kIndicatorHover : kIndicatorNormal;
        if (m_indicator->property("picture").toString() != QLatin1String(wanted)) {
            m_indicator->setProperty("picture", QString::fromLatin1(wanted));
            m_indicator->setPixmap(QPixmap(wanted));
        }
    }
}

void MXSystemAction::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    // Before scaling, a 40 high entry puts the 16 high icon at y = 12, and the text starts at 30 +
    // 18 + 8 = 56.
    m_icon->setGeometry(MXUtil_scalePixel(30), (h - MXUtil_scalePixel(16)) / 2, MXUtil_scalePixel(18),
        MXUtil_scalePixel(16));
    m_text->setGeometry(MXUtil_scalePixel(30) + MXUtil_scalePixel(18) + MXUtil_scalePixel(8), 0, w, h);
    if (m_indicator) {
        // In an entry 150 wide the arrow starts at 150 - 1 - 5 - 10 = 134, before scaling.
        m_indicator->setGeometry(w - 1 - MXUtil_scalePixel(5) - MXUtil_scalePixel(10),
            (h - MXUtil_scalePixel(7)) / 2, MXUtil_scalePixel(5), MXUtil_scalePixel(7));
    }
}
