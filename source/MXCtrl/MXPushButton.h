#ifndef MXPUSHBUTTON_H
#define MXPUSHBUTTON_H

#include "MXCtrl_global.h"

#include <QPushButton>

// A push button dressed by the theme's "qss/qpushbutton.qss" and by style
// rules that callers add one at a time (colours, padding, size, borders,
// corner radii).  The dynamic properties "theme" and "classify" are what the
// style sheets select on; every added rule is keyed to the theme value the
// button has at that moment, and a later rule wins over an earlier one.
class MXCTRL_EXPORT MXPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit MXPushButton(QWidget *parent = nullptr);

    // Replaces the style sheet with the file's (a missing file changes
    // nothing) and polishes the button again.
    void loadQSS(const QString &path);
    // Neither re-polishes: rules and sheets added later pick them up.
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
    void setEnabledColor(const QColor &color);
    void setDisabledColor(const QColor &color);
    void setPadding(int left, int top, int right, int bottom);
    void setWidth(int width);
    void setHeight(int height);
    void setSize(int width, int height);
    void setBorder(int width);
    void setBorders(int left, int top, int right, int bottom);
    void setRound(int radius);
    void setRounds(int topLeft, int topRight, int bottomLeft, int bottomRight);

    // Fills the whole button; works only while the button is being painted.
    void painterInfo(QColor &color);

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

#endif // MXPUSHBUTTON_H
