/*
 * Draws a random four-character code and renews it on a mouse press. Characters and colours are
 * made together and kept, so painting shows the same code until the next renewal;
 * getVerificationCode() gives the current one.
 */
#include "VerificationCodeLabel.h"

#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QPainter>
#include <QRandomGenerator>

// The number of noise points is the width at construction; later resizing does not change it.
VerificationCodeLabel::VerificationCodeLabel(QWidget *parent)
    : QLabel(parent)
    , m_noise(width())
{
    produceVerificationCode();
    produceRandomColor();
}

QChar VerificationCodeLabel::produceRandomLetter()
{
    QRandomGenerator *random = QRandomGenerator::global();
    // kLetters is also the number of character kinds here, so a longer code would make the default
    // branch more frequent.
    switch (random->bounded(kLetters)) {
    case 0:
        return QChar('0' + random->bounded(10));
    case 1:
        return QChar('A' + random->bounded(26));
    case 2:
        return QChar('a' + random->bounded(26));
    default:
        return QChar((random->generate() & 1) ? 'W' : 'D');
    }
}

void VerificationCodeLabel::produceVerificationCode()
{
    for (QChar &letter : m_code)
        letter = produceRandomLetter();
}

void VerificationCodeLabel::produceRandomColor()
{
    QRandomGenerator *random = QRandomGenerator::global();
    for (QColor &color : m_colors)
        color = QColor(random->bounded(255), random->bounded(255), random->bounded(255));
}

QString VerificationCodeLabel::getVerificationCode() const
{
    return QString(m_code, kLetters);
}

void VerificationCodeLabel::slt_reflushVerification()
{
    produceVerificationCode();
    produceRandomColor();
    update();
}

void VerificationCodeLabel::mousePressEvent(QMouseEvent *event)
{
    slt_reflushVerification();
    QLabel::mousePressEvent(event);
}

void VerificationCodeLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QFont font = painter.font();
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        if (!theme->fontName().isEmpty())
            font.setFamily(theme->fontName());
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    const int w = width();
    const int h = height();
    for (int j = 0; j < kLetters; ++j) {
        painter.setPen(m_colors[j]);
        // At a width of 100 the letters start at 10, 35, 60 and 85; the baseline lies at three
        // quarters of the height.
        painter.drawText(int(w * 0.1 + (w / 4) * j), int(h * 0.75), QString(m_code[j]));
    }
    QRandomGenerator *random = QRandomGenerator::global();
    // The points are drawn anew on each paint, so they move while the letters stay.
    for (int i = 0; i < m_noise && w > 0 && h > 0; ++i) {
        painter.setPen(m_colors[i % kLetters]);
        painter.drawPoint(random->bounded(w), random->bounded(h));
    }
    // The base class paints on the same widget, and a widget takes one active painter at a time.
    painter.end();
    QLabel::paintEvent(event);
}
