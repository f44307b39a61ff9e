#ifndef TINYTAB_H
#define TINYTAB_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QToolButton>

// One flat tab of TinyTabBar: a tool button that fills itself with the
// press colour when it is the current tab, the hover colour under the
// pointer, the normal colour otherwise.  A left press clicks it at once.
class MXCTRL_EXPORT TinyTab : public QToolButton
{
    Q_OBJECT
public:
    explicit TinyTab(QWidget *parent = nullptr);

    // Marks the tab current (or not) and repaints it.
    void select(bool selected);
    bool isSelected() const { return m_selected; }

    void setHoverColor(const QColor &color);
    void setPressColor(const QColor &color);
    void setNormalColor(const QColor &color);
    QColor hoverColor() const { return m_hoverColor; }
    QColor pressColor() const { return m_pressColor; }
    QColor normalColor() const { return m_normalColor; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hovered = false;
    bool m_selected = false;
    QColor m_hoverColor = QColor(86, 143, 255, 50);
    QColor m_pressColor = QColor(86, 143, 255, 50);
    QColor m_normalColor = QColor(255, 255, 255, 0);
};

#endif // TINYTAB_H
