#ifndef MXTOOLBUTTON_H
#define MXTOOLBUTTON_H

#include "MXCtrl_global.h"

#include <QToolButton>

class QMouseEvent;

// The tool-button twin of MXPushButton: an auto-raised tool button dressed
// by the theme's "qss/qtoolbutton.qss" and by style rules added one at a
// time, each keyed to the button's "theme" property at that moment; it adds
// checked and unchecked colours.
class MXCTRL_EXPORT MXToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit MXToolButton(QWidget *parent = nullptr);

    void loadQSS(const QString &path);
    void setTheme(const QString &theme);
    void setClassify(const QString &classify);

    void setName(QString name);
    QString getName();
    void setId(QString id);
    QString getId();
    void setGroupId(int groupId);
    int getGroupId();

    void setTextColor(const QColor &color);
    void setColor(const QColor &color);
    void setHoverColor(const QColor &color);
    void setPressColor(const QColor &color);
    void setCheckedColor(const QColor &color);
    void setUnCheckedColor(const QColor &color);
    void setEnabledColor(const QColor &color);
    void setDisabledColor(const QColor &color);
    void setWidth(int width);
    void setHeight(int height);
    void setSize(int width, int height);
    void setBorder(int width);
    void setBorders(int left, int top, int right, int bottom);
    void setRound(int radius);
    void setRounds(int topLeft, int topRight, int bottomLeft, int bottomRight);

    // Fills the whole button; works only while the button is being painted.
    void painterInfo(QColor &color);
    // True when the default action carries a menu.
    bool actionHasMenu();

signals:
    // Declared for owners that open a menu of their own; never emitted here.
    void menuTriggered(QMouseEvent *e);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void appendRule(const QString &rule);

    QString m_name;
    QString m_id;
    int m_groupId = -1;
    QString m_theme;
    QString m_classify;
};

#endif // MXTOOLBUTTON_H
