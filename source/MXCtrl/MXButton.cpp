/*
 * Keeps the button's look in three flags, pressed, hover and checked, which the input handlers
 * change before they repaint. paintEvent turns the flags into a picture through pictureToDraw,
 * which asks image, and image reads a state's file on first use. Setting a path only records it,
 * while setting data decodes it at once. A mouse release on the button and click() both toggle the
 * checked flag and emit clicked; Space arrives by way of click().
 */
#include "MXButton.h"

#include "MXCtrlTheme_p.h"
#include "MXPicture.h"
#include "MXScale.h"

#include <QLoggingCategory>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// Buttons can report their resizes as debug lines, off unless asked for with
// QT_LOGGING_RULES="mirvex.ctrl.button.debug=true": a terminal carries
// warnings and errors only.
Q_LOGGING_CATEGORY(lcButton, "mirvex.ctrl.button", QtInfoMsg)

MXButton::MXButton(QWidget *parent)
    : QWidget(parent)
{
    init();
}

MXButton::MXButton(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    init();
}

MXButton::~MXButton() = default;

void MXButton::init()
{
    m_fontPixelSize = MXUtil_scalePixel(14);
    m_textColour = QColor(255, 255, 255);
    m_backgroundColour = QColor(255, 255, 255);
    m_size = QSize(MXUtil_scalePixel(60), MXUtil_scalePixel(30));
    m_name = QStringLiteral("noname");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // During construction this virtual call reaches the class's own adjustControl, not an
    // override; a derived button gets its first call from resizeEvent.
    adjustControl();
}

// m_size is also the rectangle a stretched picture fills, so a button widened by its layout keeps
// the picture at this size. updateGeometry tells a layout about the new hint; resize serves a
// button outside one.
void MXButton::setButtonSize(int w, int h)
{
    m_size = QSize(w, h);
    updateGeometry();
    resize(m_size);
}

QSize MXButton::sizeHint() const
{
    return m_size;
}

void MXButton::setText(QString text)
{
    m_text = text;
    repaint();
}

void MXButton::SetBkColor(QColor colour)
{
    m_backgroundColour = colour;
}

void MXButton::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    repaint();
}

// Changes the look only; clicked is not emitted.
void MXButton::setChecked(bool on)
{
    if (on == m_checked)
        return;
    m_checked = on;
    repaint();
}

void MXButton::setHover(bool)
{
    m_hover = true;
    m_pressed = false;
    repaint();
}

void MXButton::reset()
{
    m_hover = false;
    m_pressed = false;
    repaint();
}

void MXButton::setName(QString name)
{
    m_name = name;
}

void MXButton::setImage(QString path, enState state)
{
    if (state < Normal || state > Checked)
        return;
    m_images[state].reset();
    m_paths[state] = path;
    m_unread[state] = !path.isEmpty();
    repaint();
}

void MXButton::setImage(QByteArray data, enState state)
{
    if (state < Normal || state > Checked)
        return;
    m_images[state].reset();
    // Both traces of an earlier file must go. With the unread mark left set, image would read that
    // file over the picture decoded here; with the path left, another state naming the same file
    // would copy this picture.
    m_paths[state].clear();
    m_unread[state] = false;
    if (data.isEmpty())
        return;
    auto picture = std::make_unique<QImage>();
    MXUtil_releaseImagePlugins(); // a picture of any kind
    if (!picture->loadFromData(data))
        return;
    m_images[state] = std::move(picture);
    repaint();
}

// The button owns the picture, and the pointer holds only until the next setImage for that state.
const QImage *MXButton::image(enState state) const
{
    if (state < Normal || state > Checked)
        return nullptr;
    if (m_unread[state]) {
        // Cleared before the read, so a file that cannot be read is tried once and not at every
        // paint.
        m_unread[state] = false;
        const QString &path = m_paths[state];
        // States often share a file (hover and checked): it is read once.
        for (int other = Normal; other <= Checked; ++other) {
            if (other != state && !m_unread[other] && m_images[other] && m_paths[other] == path) {
                // QImage copies share their pixels, so the second state costs little memory.
                m_images[state] = std::make_unique<QImage>(*m_images[other]);
                return m_images[state].get();
            }
        }
        // Through the display's picture choice: a "@2x" file on a dense
        // display.
        const QPixmap picture = MXUtil_loadPixmap(path);
        if (!picture.isNull())
            m_images[state] = std::make_unique<QImage>(picture.toImage());
    }
    return m_images[state].get();
}

void MXButton::adjustControl()
{
}

void MXButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_hover = false;
    // Kept from the press, because at the release event->buttons() no longer contains the button
    // let go.
    m_pressButtons = event->buttons();
    repaint();
}

void MXButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!rect().contains(event->pos())) {
        // Taken back: the user slid off the button before letting go.
        m_pressed = false;
        m_hover = false;
        repaint();
        return;
    }
    m_checked = !m_checked;
    m_pressed = false;
    m_hover = true;
    repaint();
    if (m_pressButtons & Qt::LeftButton)
        Q_EMIT clicked(this);
}

// Qt sends the second press of a double click here instead of to mousePressEvent. The pressed look
// stays off, but the release that follows still toggles and emits by the m_pressButtons of the
// first press, so a double click counts as two clicks.
void MXButton::mouseDoubleClickEvent(QMouseEvent *)
{
}

void MXButton::click()
{
    m_checked = !m_checked;
    m_pressed = false;
    repaint();
    Q_EMIT clicked(this);
}

void MXButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) {
        m_pressed = true;
        repaint();
    }
}

void MXButton::keyReleaseEvent(QKeyEvent *event)
{
    // Needs a press that is still standing: focusOutEvent, enterEvent and leaveEvent clear
    // m_pressed, and Space let go after one of them does not click. Auto-repeat releases are
    // passed on, so a held key counts once.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !m_pressed) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    click();
}

void MXButton::mouseMoveEvent(QMouseEvent *)
{
}

void MXButton::focusInEvent(QFocusEvent *)
{
    repaint();
}

void MXButton::focusOutEvent(QFocusEvent *)
{
    m_hover = false;
    m_pressed = false;
    repaint();
}

void MXButton::enterEvent(QEvent *)
{
    m_hover = true;
    m_pressed = false;
    repaint();
}

void MXButton::leaveEvent(QEvent *)
{
    m_hover = false;
    m_pressed = false;
    repaint();
}

// Checked wins when it has a picture of its own; then pressed, then hover;
// every state without a picture of its own falls back to Normal.
const QImage *MXButton::pictureToDraw() const
{
    if (m_checked) {
        if (const QImage *checked = image(Checked))
            return checked;
    }
    const enState state = m_pressed ? Pressed : m_hover ? Hover : Normal;
    if (state != Normal) {
        if (const QImage *own = image(state))
            return own;
    }
    return image(Normal);
}

void MXButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath background;
    background.setFillRule(Qt::WindingFill);
    background.addRoundedRect(QRectF(0, 0, width(), height()), 3, 3);
    painter.fillPath(background, m_backgroundColour);

    const QImage *picture = pictureToDraw();
    if (picture) {
        // A dense picture draws at its logical size.
        const int pictureHeight = qRound(picture->height() / picture->devicePixelRatio());
        // In a 30 high button a picture 40 pixels high with a ratio of 2 counts as 20, and starts
        // at 15 - 10 = 5.
        if (m_alignment == Qt::AlignVCenter)
            painter.drawImage(QPoint(0, height() / 2 - pictureHeight / 2), *picture);
        else
            painter.drawImage(QRect(QPoint(0, 0), m_size), *picture);
    }

    // A keyboard user sees which button Space would press.
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(m_textColour, 1, Qt::DotLine));
        // The half pixel offsets centre the one pixel wide pen on whole pixels.
        painter.drawRoundedRect(QRectF(2.5, 2.5, width() - 5, height() - 5), 2, 2);
    }

    if (m_text.isEmpty())
        return;
    QFont font(MXCtrlTheme::fontName());
    font.setPixelSize(m_fontPixelSize);
    painter.setFont(font);
    painter.setPen(m_textColour);
    // The caption is centred in the space right of the picture: one 40 pixels wide with a ratio of
    // 2 counts as 20, so x is 23 and a 100 wide button has 77 left for the text.
    const int x = picture ? qRound(picture->width() / picture->devicePixelRatio()) + 3 : 0;
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignCenter, m_text);
}

void MXButton::resizeEvent(QResizeEvent *event)
{
    adjustControl();
    qCDebug(lcButton).nospace() << "button: resizeEvent: " << rect();
    QWidget::resizeEvent(event);
}
