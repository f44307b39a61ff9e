#ifndef MXPRINTPAGEVIEW_H
#define MXPRINTPAGEVIEW_H

#include "MXFrame_global.h"

#include <QPixmap>
#include <QWidget>

// The print preview's card: a rounded light frame, a grey inner field and
// the picture centred on it.  It keeps the last picture it was given.
class MXFRAME_EXPORT MXPrintPageView : public QWidget
{
    Q_OBJECT
public:
    explicit MXPrintPageView(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void setSinglePixmap(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QSize m_hint;
};

#endif // MXPRINTPAGEVIEW_H
