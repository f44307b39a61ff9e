#ifndef MXPAGEVIEW_H
#define MXPAGEVIEW_H

#include "MXFrame_global.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

// The small page of the watermark dialogs: one picture fitted into a
// rounded grey frame.  It tells its dialog when its size changes, so that
// the dialog renders the page again at the size it now has.
class MXFRAME_EXPORT MXPageView : public QWidget
{
    Q_OBJECT
public:
    explicit MXPageView(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // Shows `pixmap` scaled to fit inside the frame.
    void setSinglePixmap(const QPixmap &pixmap);
    // What is shown, at the size shown.
    QPixmap shownPixmap() const { return m_pixmap; }

signals:
    void pixResize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize m_sizeHint;
    QPixmap m_pixmap;
};

#endif // MXPAGEVIEW_H
