#ifndef MXTINYTABWIDGET_H
#define MXTINYTABWIDGET_H

#include "MXCtrl_global.h"

#include <QWidget>

class MXTinyTabWidgetPrivate;
class QIcon;
class TinyTabBar;

// A light tab widget for dialogs: flat tabs on any side of a stack of
// pages, with a thin line between them and, when asked, framed pages.
class MXCTRL_EXPORT MXTinyTabWidget : public QWidget
{
    Q_OBJECT
public:
    // Any other value is kept and places nothing.
    enum TabPosition : int { North = 0, South = 1, West = 2, East = 3 };
    Q_ENUM(TabPosition)

    explicit MXTinyTabWidget(QWidget *parent = nullptr, bool framedPages = false);
    ~MXTinyTabWidget() override;

    // Both return the page's index.
    int addTab(QWidget *page, const QString &text);
    int addTab(QWidget *page, const QIcon &icon, const QString &text);

    void setTabPosition(TabPosition position);
    TabPosition tabPosition() const;
    void setTabSpace(int space);

    // Colours reach the tabs present now.
    void setHoverColor(const QColor &color);
    void setPressColor(const QColor &color);
    void setNormalColor(const QColor &color);
    QColor hoverColor() const;
    QColor pressColor() const;
    // Fills the tab bar's background with the colour.
    void setBackgroundColor(const QColor &color);

    int currentIndex() const;
    QWidget *currentWidget() const;
    QWidget *widget(int index) const;
    TinyTabBar *tabBar() const;

signals:
    void currentChanged(int index);

public slots:
    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget *widget);

private:
    Q_DECLARE_PRIVATE(MXTinyTabWidget)
    MXTinyTabWidgetPrivate *d_ptr;
};

#endif // MXTINYTABWIDGET_H
