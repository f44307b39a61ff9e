/*
 * A button that disables itself and counts down in its caption, with a single-shot timer that each
 * tick starts again until zero has been shown.
 */
#include "VerificationCodeBtn.h"

VerificationCodeBtn::VerificationCodeBtn(QWidget *parent)
    : QPushButton(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &VerificationCodeBtn::timeout);
}

void VerificationCodeBtn::countDownStart()
{
    // A second start while counting would save a caption that already carries the seconds.
    if (m_timer.isActive())
        return;
    setEnabled(false);
    m_countDown = 60;
    m_caption = text();
    setText(m_caption + QStringLiteral("(%1s)").arg(m_countDown));
    m_timer.start();
}

void VerificationCodeBtn::timeout()
{
    if (m_countDown > 0) {
        --m_countDown;
        setText(m_caption + QStringLiteral("(%1s)").arg(m_countDown));
        m_timer.start();
        return;
    }
    setEnabled(true);
    setText(m_caption);
}
