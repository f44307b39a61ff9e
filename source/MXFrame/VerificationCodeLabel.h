#ifndef VERIFICATIONCODELABEL_H
#define VERIFICATIONCODELABEL_H

#include "MXFrame_global.h"

#include <QChar>
#include <QColor>
#include <QLabel>

// The picture code of the password login: four characters (digits,
// letters, "W" or "D") in random colours over noise points.  A click
// renews it.  The caller compares what was typed without regard to case.
class MXFRAME_EXPORT VerificationCodeLabel : public QLabel
{
    Q_OBJECT
public:
    explicit VerificationCodeLabel(QWidget *parent = nullptr);

    QString getVerificationCode() const;

public slots:
    void slt_reflushVerification();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static QChar produceRandomLetter();
    void produceVerificationCode();
    void produceRandomColor();

    static const int kLetters = 4;
    int m_noise;
    QChar m_code[kLetters];
    QColor m_colors[kLetters];
};

#endif // VERIFICATIONCODELABEL_H
