// The designer window for the benches: made at 1600x1000, shown, and a
// template loaded until its first page is painted.
#ifndef DESIGNERBENCH_H
#define DESIGNERBENCH_H

#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// A new shown window with `path` loaded and painted, and in *ms the time
// from loadFile to the painted page; null (and no window) when the file
// does not load.
inline TemplateDesignChildFrame *openDesigner(const QString &path, double *ms)
{
    auto *window = new TemplateDesignChildFrame(nullptr);
    window->loadRibbonBar();
    window->resize(1600, 1000);
    window->show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    if (!window->loadFile(path)) {
        delete window;
        return nullptr;
    }
    TemplateDesignScene *canvas = window->canvas();
    if (!canvas->isRenderIdle()) {
        QEventLoop wait;
        QObject::connect(canvas, &MXDocViewScene::renderIdle, &wait, &QEventLoop::quit);
        QTimer::singleShot(120000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    canvas->viewport()->repaint();
    *ms = timer.nsecsElapsed() / 1e6;
    return window;
}

#endif // DESIGNERBENCH_H
