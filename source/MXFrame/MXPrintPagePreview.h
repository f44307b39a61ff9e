#ifndef MXPRINTPAGEPREVIEW_H
#define MXPRINTPAGEPREVIEW_H

#include "MXFrame_global.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class MXPrintPageCtrl;
class MXPrintPageView;
class MXPrintPreviewWorker;
class MXPrintSet;

// The print settings dialog's preview: one entry of the job's page list as
// it will print, on a card, with a bar that moves through the entries.
// Pictures are drawn by a worker; the card keeps its picture until the
// newest one arrives, and a picture asked for older settings never shows.
class MXFRAME_EXPORT MXPrintPagePreview : public QWidget
{
    Q_OBJECT
public:
    MXPrintPagePreview(MXPrintSet *printSet, QWidget *parent = nullptr);
    ~MXPrintPagePreview() override;

    QSize sizeHint() const override;
    // Back to the first entry, with a new picture for the job's settings;
    // nothing while the page list is empty.
    void processPrintPreviewData();
    // Shapes the card for portrait (0) or landscape (any other value).
    void ToggleViewDirection(int direction);

    long currentIndex() const { return m_currentIndex; }
    MXPrintPageView *view() const { return m_view; }
    MXPrintPageCtrl *pageCtrl() const { return m_ctrl; }
    // The picture size the card asks for.
    QSize pictureSize() const;

public slots:
    void slotDoClicked(int move);

signals:
    // The card shows the picture of entry `entry` (from 0) for the newest
    // settings.
    void previewReady(int entry);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initCtrl();
    void requestPicture();
    void onRendered(quint64 generation, int index, const QImage &picture);

    MXPrintSet *m_printSet;
    MXPrintPageCtrl *m_ctrl = nullptr;
    MXPrintPageView *m_view = nullptr;
    MXPrintPreviewWorker *m_worker = nullptr;
    long m_currentIndex = 0;
    quint64 m_generation = 0;
    QTimer m_resizeTimer;
};

#endif // MXPRINTPAGEPREVIEW_H
