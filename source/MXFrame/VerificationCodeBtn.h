#ifndef VERIFICATIONCODEBTN_H
#define VERIFICATIONCODEBTN_H

#include "MXFrame_global.h"

#include <QPushButton>
#include <QTimer>

// "发送验证码" with its countdown: after a send it is disabled and shows
// the seconds left, "(60s)" down to "(0s)", and is usable again at the
// 61st tick.
class MXFRAME_EXPORT VerificationCodeBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit VerificationCodeBtn(QWidget *parent = nullptr);

    void countDownStart();
    int remaining() const { return m_countDown; }
    // One tick, 1000 ms; tests shorten it.
    void setTickInterval(int msecs) { m_timer.setInterval(msecs); }
    QTimer *ticker() { return &m_timer; }

private slots:
    void timeout();

private:
    int m_countDown = 60;
    QString m_caption;
    QTimer m_timer;
};

#endif // VERIFICATIONCODEBTN_H
