#ifndef MXPRINTPAGECTRL_H
#define MXPRINTPAGECTRL_H

#include "MXFrame_global.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The print preview's navigation bar: first, previous, the current entry
// "/" the total, next, last.  The buttons report the codes of Move.
class MXFRAME_EXPORT MXPrintPageCtrl : public QWidget
{
    Q_OBJECT
public:
    enum Move { First = 0, Previous = 1, Next = 2, Last = 3 };

    explicit MXPrintPageCtrl(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void setCurrentIndex(long index);
    void setTotalCount(long count);
    QString currentText() const;
    QString totalText() const;
    QPushButton *button(Move move) const;

signals:
    void signalDoClicked(int move);

private:
    void initCtrl();
    void createConnects();

    QPushButton *m_buttons[4] = {};
    QLabel *m_current = nullptr;
    QLabel *m_total = nullptr;
};

#endif // MXPRINTPAGECTRL_H
