#ifndef MXSYSTEMACTION_H
#define MXSYSTEMACTION_H

#include "MXCtrl_global.h"

#include <QLabel>
#include <QPixmap>

class MXRibbonPageSystemPopup;

// One entry of the system menu: an icon, a text and, when a pop-up page is
// attached, an arrow at the right.  Under the mouse it turns blue and shows
// its pop-up page.  The dynamic property "hover" holds the mouse state.
class MXCTRL_EXPORT MXSystemAction : public QLabel
{
    Q_OBJECT
public:
    MXSystemAction(const QPixmap &pixmap, QString text, QWidget *parent = nullptr);

    void setAttachWidget(MXRibbonPageSystemPopup *popup);
    MXRibbonPageSystemPopup *attachWidget() const { return m_popup; }

signals:
    // A release inside the entry after a press on it.
    void trigger();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_pressed = false;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_indicator = nullptr;
    MXRibbonPageSystemPopup *m_popup = nullptr;
};

#endif // MXSYSTEMACTION_H
