// Helpers of the page-view tests: a view showing a fake document in a
// viewport of an exact size, real input events, and waiting for renders.
#ifndef VIEWTEST_H
#define VIEWTEST_H

#include "fakedocument.h"

#include "MXDocViewPageCached.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXScale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace ViewTest {

using MirvexTest::FakeDocumentPrivate;

// Resizes the view so that its viewport is exactly `size`.
inline bool setViewportSize(MXDocViewScene &view, QSize size)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QSize chrome = view.size() - view.viewport()->size();
        view.resize(size + chrome);
        QCoreApplication::processEvents();
        if (view.viewport()->size() == size)
            return true;
    }
    return view.viewport()->size() == size;
}

// Waits until every visible block is rendered and the worker is idle.
inline bool waitIdle(MXDocViewScene &view, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!view.isRenderIdle()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    // Results still queued for the GUI thread are handled too.
    QCoreApplication::processEvents();
    return view.isRenderIdle();
}

// A fake document shown in a view with a viewport of `viewport` pixels,
// as a document window drives it: loadDoc, reading mode, zoom mode and,
// unless `finish` is false, initFinished.
struct Fixture
{
    MXDocument doc;
    FakeDocumentPrivate *fake = nullptr;
    std::unique_ptr<MXDocViewScene> view;

    Fixture(const QVector<QSize> &sizes, int readMode = 0, QSize viewport = QSize(1000, 800), bool finish = true)
    {
        fake = FakeDocumentPrivate::adopt(doc, sizes);
        view.reset(new MXDocViewScene);
        view->show();
        setViewportSize(*view, viewport);
        view->loadDoc(&doc);
        view->changeReadMode(readMode);
        view->changeZoomMode(4);
        if (finish)
            view->initFinished();
    }
    Fixture(int pages, QSize size, int readMode = 0, QSize viewport = QSize(1000, 800), bool finish = true)
        : Fixture(QVector<QSize>(pages, size), readMode, viewport, finish)
    {
    }
    ~Fixture()
    {
        // Nothing may stay held behind a view that waits for its worker.
        if (fake)
            fake->release();
        view.reset();
    }

    QScrollBar *vbar() const { return view->verticalScrollBar(); }
    QScrollBar *hbar() const { return view->horizontalScrollBar(); }
    // The visible content rectangle.
    QRect screen() const
    {
        return QRect(QPoint(hbar()->value(), vbar()->value()), view->viewport()->size());
    }
};

inline void wheel(QWidget *viewport, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// The viewport as the user sees it.
inline QImage grabViewport(MXDocViewScene &view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the top of a page on screen (as deep as a notice over it can
// be) that differ from the page's first block there: those of the notice
// of a page drawn in part, or none; -1 without that block.
inline int pixelsOverThePicture(MXDocViewScene &view, int page)
{
    const QImage shot = grabViewport(view);
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QPoint origin = view.getPageArea(page).topLeft() - scroll;
    std::unique_ptr<QPixmap> block(view.pageCache()->pageBlockPixmap(page, 1));
    if (!block)
        return -1;
    const QImage picture = block->toImage().convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    for (int y = 0; y < std::min(48, picture.height()); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            if (shot.rect().contains(at) && shot.pixel(at) != picture.pixel(x, y))
                ++differ;
        }
    }
    return differ;
}

} // namespace ViewTest

#endif // VIEWTEST_H
