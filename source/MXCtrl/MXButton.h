#ifndef MXBUTTON_H
#define MXBUTTON_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

// A small self-painted button: a rounded filled background, one optional
// picture per visual state and an optional centred caption.  It is not a
// QAbstractButton: it keeps its own pressed, hover and checked flags and
// emits its own clicked().
//
// A release toggles the checked flag and, when the press was made with the
// left button, emits clicked(this) -- but only while the cursor is still on
// the button: sliding off before letting go is how a user takes a press back.
// A button that takes focus is pressed by Space as by a click.
class MXCTRL_EXPORT MXButton : public QWidget
{
    Q_OBJECT
public:
    // Indexes of the per-state pictures; any int, so a wrong index is a
    // value the setters can refuse.
    enum enState : int { Normal = 0, Hover = 1, Pressed = 2, Checked = 3 };

    explicit MXButton(QWidget *parent = nullptr);
    explicit MXButton(const QString &text, QWidget *parent = nullptr);
    ~MXButton() override;

    // Used as passed (callers scale it): becomes the size hint and the
    // widget's size.
    void setButtonSize(int w, int h);
    QSize sizeHint() const override;

    void setText(QString text);
    QString text() const { return m_text; }
    // Takes effect at the next paint.
    void SetBkColor(QColor colour);
    // Exactly Qt::AlignVCenter (the default) draws the picture at its own
    // size at the left edge, vertically centred; any other value stretches
    // it over the button size.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    void setChecked(bool on);
    bool checked() const { return m_checked; }
    // Shows the hover look (the argument is not consulted).
    void setHover(bool on);
    // Back to the normal look: neither hovered nor pressed.
    void reset();

    void setName(QString name);
    QString getName() const { return m_name; }

    // Names the state's picture file, read when the state is first drawn
    // or asked for (a button never drawn in a state never reads its
    // file); an empty path or unreadable file leaves the state without a
    // picture.
    void setImage(QString path, enState state);
    void setImage(const char *path, enState state) { setImage(QString::fromUtf8(path), state); }
    // Decodes the picture (format detected from the data).  Empty data
    // clears the state's picture without repainting; undecodable data
    // leaves the state without a picture.  States outside 0-3 are ignored.
    void setImage(QByteArray data, enState state);
    // The state's picture, read now when it was not yet; null when it has
    // none.
    const QImage *image(enState state) const;

    // Kept for derived buttons that place child widgets; does nothing here.
    virtual void adjustControl();

    // Presses the button as a left click on it would: the checked flag
    // toggles and clicked(this) is emitted.  Space on a focused button and
    // Enter on a dialog's default button come here.
    void click();

Q_SIGNALS:
    void clicked(MXButton *btn = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void init();
    const QImage *pictureToDraw() const;

    int m_fontPixelSize;
    QColor m_textColour;
    QColor m_backgroundColour;
    // Pictures are read on first use: m_paths names each state's file,
    // m_unread marks those not read yet, m_images holds what was read or
    // decoded.
    mutable std::unique_ptr<QImage> m_images[4];
    QString m_paths[4];
    mutable bool m_unread[4] = {};
    bool m_pressed = false;
    bool m_hover = false;
    bool m_checked = false;
    QSize m_size;
    Qt::Alignment m_alignment = Qt::AlignVCenter;
    QString m_text;
    QString m_name;
    Qt::MouseButtons m_pressButtons = Qt::NoButton;
};

#endif // MXBUTTON_H
