#ifndef MXRECENTTITLEWIDGET_H
#define MXRECENTTITLEWIDGET_H

#include "MXFrame_global.h"

#include <QRect>
#include <QString>
#include <QWidget>

// The heading of one group of the recent-documents list ("今天", "7天内",
// "更早"): its title and a line, and while the pointer is over it a close
// mark that asks to clear the group.
class MXFRAME_EXPORT MXRecentTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MXRecentTitleWidget(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // Where the close mark is drawn and hit.
    QRect closeRect() const;

signals:
    void closeBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
    bool m_closePressed = false;
    QString m_title;
};

#endif // MXRECENTTITLEWIDGET_H
