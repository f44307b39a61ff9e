#ifndef MXDIALOG_H
#define MXDIALOG_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QVBoxLayout;

// Base of every dialog of the suite: a frameless, translucent dialog that
// draws its own soft shadow (the theme's nine-part picture "client-shadow"
// over an 8-pixel border), a light grey client area, its title and a close
// icon, and that the user moves by dragging any uncovered part of it.
//
// Content goes in as one central widget, placed below the title; the dialog
// runs with doModel().  Sizes given to setFixedSize and setTitleFontRec are
// used as passed: callers scale them for the display.
class MXCTRL_EXPORT MXDialog : public QDialog
{
    Q_OBJECT
public:
    // The flags reach QDialog and are then replaced: the dialog is always
    // Qt::Dialog | Qt::FramelessWindowHint.
    explicit MXDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MXDialog() override;

    // QDialog::exec(): 1 after accept(), 0 after reject().
    int doModel();

    // The previous central widget leaves the layout and is deleted later;
    // null or the current central widget changes nothing.
    void setCentralWidget(QWidget *widget);
    QWidget *centralWidget() const { return m_centralWidget; }

    // Pixel size of the title font; 0 or less is ignored.
    void setTitleFontSize(int size);
    // Origin of the title inside the shadow border.  The content's top
    // margin, fixed at construction, does not follow.
    void setTitleFontRec(int x, int y);

    void setFixedSize(int w, int h);
    void setFixedSize(const QSize &size);

    // The client area inside the shadow border.
    QRect AvailableRect();
    // Where the close icon is drawn and hit.
    QRect closeRect() const { return m_closeRect; }

    // Cancels a window drag under way.  A dialog whose click opens another
    // window calls it, since that window takes the release.
    void clearMousePress();

    void adjustControl();
    void setMouseInClose(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_titlePixelSize;
    QColor m_titleColour;
    int m_titleX;
    int m_titleY;
    QRect m_closeRect;
    bool m_mouseInClose = false;
    bool m_mousePressed = false;
    QPoint m_pressPos;
    QPoint m_framePos;
    // A caller may delete its central widget itself; the guard keeps the
    // dialog from deleting it a second time.
    QPointer<QWidget> m_centralWidget;
    QVBoxLayout *m_layout = nullptr;
};

#endif // MXDIALOG_H
