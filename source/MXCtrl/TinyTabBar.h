#ifndef TINYTABBAR_H
#define TINYTABBAR_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QBoxLayout;
class QIcon;
class TinyTab;

// A row or column of TinyTab buttons of MXTinyTabWidget.  The first tab
// added becomes current without a signal; clicks switch the current tab and
// announce it.
class MXCTRL_EXPORT TinyTabBar : public QWidget
{
    Q_OBJECT
public:
    enum Direction { Horizontal = 0, Vertical = 1 };
    Q_ENUM(Direction)

    explicit TinyTabBar(QWidget *parent = nullptr);

    void addTab(TinyTab *tab);
    void addTab(const QString &text);
    void addTab(const QIcon &icon, const QString &text);

    void setDirection(Direction direction);
    Direction direction() const { return m_direction; }
    void setTabSpace(int space);

    // Colours reach the tabs present now; later tabs start from defaults.
    void setHoverColor(const QColor &color);
    void setPressColor(const QColor &color);
    void setNormalColor(const QColor &color);
    // The first tab's colour; invalid without tabs.
    QColor hoverColor() const;
    QColor pressColor() const;

    int currentIndex() const { return m_currentIndex; }
    int count() const { return m_tabs.size(); }
    TinyTab *tab(int index) const;

signals:
    void currentChanged(int index);

public slots:
    // An index outside the tabs, or the current one, changes nothing.
    void setCurrentIndex(int index);

private slots:
    void switchTab();

private:
    void applyTabPolicy(TinyTab *tab) const;

    Direction m_direction = Horizontal;
    int m_currentIndex = -1;
    QList<TinyTab *> m_tabs;
    QBoxLayout *m_layout = nullptr;
};

#endif // TINYTABBAR_H
