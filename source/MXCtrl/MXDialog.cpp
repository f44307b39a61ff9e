#include "MXDialog.h"

#include "MXCtrlTheme_p.h"
#include "MXScale.h"
#include "MXTranslucency.h"

#include <QApplication>
#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Width of the self-drawn shadow on every side; the picture's margins are
// drawn for it, so it does not scale with the display.
const int kShadow = 8;
} // namespace

MXDialog::MXDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    MXTranslucency::apply(this);
    setWindowTitle(QStringLiteral("Dialog"));

    m_titlePixelSize = MXUtil_scalePixel(16);
    m_titleColour = QColor(0x56, 0x8F, 0xFF);
    m_titleX = MXUtil_scalePixel(41);
    m_titleY = MXUtil_scalePixel(26);

    m_centralWidget = new QWidget;
    m_layout = new QVBoxLayout;
    m_layout->setContentsMargins(10, m_titleY + kShadow + MXUtil_scalePixel(37), 10, 10);
    m_layout->setSpacing(MXUtil_scalePixel(5));
    m_layout->addWidget(m_centralWidget);
    setLayout(m_layout);

    adjustControl();
    setAttribute(Qt::WA_MouseTracking);
}

MXDialog::~MXDialog()
{
    delete m_centralWidget.data();
    // Hand the activation back to the window the dialog was opened over.  A
    // parent that is going away has hidden itself already and is left alone.
    auto *owner = qobject_cast<QWidget *>(parent());
    QWidget *ownerWindow = owner ? owner->window() : nullptr;
    if (ownerWindow && ownerWindow->isVisible())
        QApplication::setActiveWindow(ownerWindow);
}

int MXDialog::doModel()
{
    return exec();
}

void MXDialog::setCentralWidget(QWidget *widget)
{
    if (!widget || widget == m_centralWidget)
        return;
    if (m_centralWidget) {
        m_layout->removeWidget(m_centralWidget);
        m_centralWidget->setParent(nullptr);
        m_centralWidget->deleteLater();
    }
    m_centralWidget = widget;
    m_layout->addWidget(widget);
}

void MXDialog::setTitleFontSize(int size)
{
    if (size > 0)
        m_titlePixelSize = size;
}

void MXDialog::setTitleFontRec(int x, int y)
{
    m_titleX = x;
    m_titleY = y;
}

void MXDialog::setFixedSize(int w, int h)
{
    QWidget::setFixedSize(w, h);
}

void MXDialog::setFixedSize(const QSize &size)
{
    setFixedSize(size.width(), size.height());
}

QRect MXDialog::AvailableRect()
{
    return QRect(kShadow, kShadow, width() - 2 * kShadow, height() - 2 * kShadow);
}

void MXDialog::clearMousePress()
{
    m_mousePressed = false;
}

void MXDialog::adjustControl()
{
    const int side = MXUtil_scalePixel(15);
    m_closeRect = QRect(width() - MXUtil_scalePixel(37) - kShadow, MXUtil_scalePixel(18) + kShadow, side, side);
}

void MXDialog::setMouseInClose(bool on)
{
    if (on == m_mouseInClose)
        return;
    m_mouseInClose = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Any button starts a drag, on the close icon too; presses that a child
// widget takes never arrive here.
void MXDialog::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->globalPos();
    m_framePos = frameGeometry().topLeft();
    if (QRectF(frameGeometry()).contains(event->globalPos()))
        m_mousePressed = true;
    QDialog::mousePressEvent(event);
}

void MXDialog::mouseMoveEvent(QMouseEvent *event)
{
    setMouseInClose(m_closeRect.contains(event->pos()));
    // A move without any held button means the release went to another
    // window (a nested dialog opened by the press): the drag is over, or the
    // dialog would follow the bare cursor.
    if (m_mousePressed && event->buttons() == Qt::NoButton)
        m_mousePressed = false;
    if (m_mousePressed)
        move(event->globalPos() - m_pressPos + m_framePos);
    QDialog::mouseMoveEvent(event);
}

// Only the release position decides: a release over the icon closes the
// dialog as rejected whatever was pressed before.
void MXDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_closeRect.contains(event->pos())) {
        QPointer<MXDialog> self(this);
        reject();
        if (!self)
            return;
    }
    m_mousePressed = false;
    QDialog::mouseReleaseEvent(event);
}

void MXDialog::mouseDoubleClickEvent(QMouseEvent *)
{
}

void MXDialog::leaveEvent(QEvent *event)
{
    setMouseInClose(false);
    QDialog::leaveEvent(event);
}

void MXDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap shadow = MXCtrlTheme::pixmap(QStringLiteral("client-shadow"));
    if (!shadow.isNull()) {
        const QMargins margins(kShadow, kShadow, kShadow, kShadow);
        qDrawBorderPixmap(&painter, rect(), margins, shadow, shadow.rect(), margins,
            QTileRules(Qt::StretchTile), QDrawBorderPixmap::DrawingHints());
    }
    painter.fillRect(AvailableRect(), QColor(0xF5, 0xF5, 0xF5));

    QFont font(MXCtrlTheme::fontName());
    font.setPixelSize(m_titlePixelSize);
    painter.setFont(font);
    painter.setPen(m_titleColour);
    painter.drawText(QRectF(m_titleX + kShadow, m_titleY + kShadow, width() - m_titleX - 2 * kShadow,
                         height() - m_titleY - 2 * kShadow),
        Qt::AlignLeft | Qt::AlignTop, windowTitle());

    const QPixmap close = MXCtrlTheme::pixmap(QStringLiteral("tab_close.png"));
    if (!close.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(m_closeRect, close);
    }
}

void MXDialog::resizeEvent(QResizeEvent *event)
{
    adjustControl();
    QDialog::resizeEvent(event);
}
