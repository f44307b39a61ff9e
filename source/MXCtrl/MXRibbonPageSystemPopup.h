#ifndef MXRIBBONPAGESYSTEMPOPUP_H
#define MXRIBBONPAGESYSTEMPOPUP_H

#include "MXCtrl_global.h"

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QTimer>

class QPushButton;
class QVBoxLayout;

// The page of further buttons that a system-menu entry shows beside the
// column while the mouse is on it.  It stays while the mouse moves from the
// entry into it, and hides 200 ms after the mouse left both.
class MXCTRL_EXPORT MXRibbonPageSystemPopup : public QLabel
{
    Q_OBJECT
public:
    MXRibbonPageSystemPopup(const QString &title, QWidget *parent = nullptr);

    // A button after the earlier ones; clicking it closes the page.
    QPushButton *addAction(const QIcon &icon, QString text);
    QList<QPushButton *> buttons() const { return m_buttons; }
    QString title() const;

    // The mouse is on the entry: show now.
    void enterAction();
    // The mouse left the entry: hide after the delay unless it is here.
    void leaveAction();

signals:
    void actionTrigger();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void delayTimeout();

private:
    QLabel *m_title = nullptr;
    QList<QPushButton *> m_buttons;
    QVBoxLayout *m_layout = nullptr;
    QTimer m_hideTimer;
};

#endif // MXRIBBONPAGESYSTEMPOPUP_H
