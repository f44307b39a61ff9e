#ifndef IMAGEVIEWSCENE_H
#define IMAGEVIEWSCENE_H

#include "MXFrame_global.h"

#include <QPixmap>
#include <QScrollArea>
#include <QSize>

class QLabel;

// The scrolling view of a picture window: the picture centred in a label,
// zoomed with Ctrl and the mouse wheel in steps of 0.1 between 0.1 and 64.
// The wheel alone does not scroll (the scroll bars and keys do).
//
// The zoomed picture is a pixmap of its own, so the largest zoom is also
// kept to at most 32,767 pixels a side and 64 M pixels (256 MiB): a large
// photograph stops growing before that, a small icon reaches 64.
class MXFRAME_EXPORT ImageViewScene : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 64.0f;
    static constexpr float kZoomStep = 0.1f;
    static constexpr int kMaxSide = 32767;
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

    explicit ImageViewScene(QWidget *parent = nullptr);

    // Keeps a copy and shows it at the current zoom.
    void setPixmap(const QPixmap &picture);
    // Shows the picture at the current zoom (truncated to whole pixels) in
    // a label at least as large as the viewport.
    void resizeImgWidget();

    float zoomFactor() const;
    // The size the picture is shown at now; empty without a picture.
    QSize shownSize() const;
    // The largest zoom for a picture of that size.
    static float maxZoomFor(const QSize &picture);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_label = nullptr;
    float m_zoom = 1.0f;
    QPixmap m_picture;
};

#endif // IMAGEVIEWSCENE_H
