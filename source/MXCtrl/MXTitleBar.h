#ifndef MXTITLEBAR_H
#define MXTITLEBAR_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

class MXNavigationBar;

// The caption of the suite's frameless main window: a diagonal gradient,
// the window title in the upper band, the minimise, maximise or restore and
// close buttons at the top right, and the document tab strip in the lower
// band.  It moves its window when the caption is dragged and otherwise only
// signals: the main window minimises, maximises, restores and closes itself
// and reports the state back with setMaximized.
class MXCTRL_EXPORT MXTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit MXTitleBar(QWidget *parent = nullptr);

    MXNavigationBar *naviBar();

    // Chooses the restore icon (true) or the maximise icon.
    void setMaximized(bool maximized);
    bool isMaximized() const;
    // A hidden title leaves the gradient and the tab strip only; the bar
    // then ignores presses, releases and double-clicks.
    void hideTitle(bool hide);
    int getTitleReservedHeight();
    // The bar's height; the application bar takes it as its own.
    int calcTitleHeight();
    // Places the tab strip and the caption buttons; run on every resize.
    void adjustControl();

signals:
    void minBtnClicked();
    void restoreBtnClicked();
    void closeBtnClicked();
    void needShowNormal();
    void needShowMaxizied();
    void needSaveWindowPos(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Area { None, Minimise, Restore, Close };
    Area areaAt(const QPoint &pos) const;
    void dragTo(QPoint global);

    bool m_maximized = false;
    int m_height = 0;
    bool m_titleHidden = false;
    int m_reservedHeight = 0;
    int m_tabBarTop = 0;
    QColor m_gradient1;
    QColor m_gradient2;
    QString m_titleFontName;
    int m_titlePixelSize = 0;
    QColor m_titleColor;
    QRect m_closeArea;
    QRect m_closeIcon;
    bool m_closeHovered = false;
    QRect m_restoreArea;
    QRect m_restoreIcon;
    QRect m_maximizeIcon;
    bool m_restoreHovered = false;
    QRect m_minArea;
    QRect m_minIcon;
    bool m_minHovered = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_windowPosAtPress;
    MXNavigationBar *m_naviBar = nullptr;
    // The caption button the last press (or double-click) was on: a
    // button fires only when the release is on the same one.
    Area m_pressedArea = Area::None;
};

#endif // MXTITLEBAR_H
