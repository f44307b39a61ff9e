// The designer tests' fixture: a fake document of A4 pages (96 page pixels
// per inch, so 96/25.4 pixels per millimetre) shown at zoom 1 in a test
// canvas with a viewport of an exact size, and helpers that drive real
// mouse events and read a field's sheet.
#ifndef DESIGNERTEST_H
#define DESIGNERTEST_H

#include "fakedocument.h"
#include "fieldtestcanvas.h"

#include "MXDocument.h"
#include "QtCompoundPropertyManagers.h"
#include "QtTreePropertyBrowser.h"

#include <QApplication>
#include <QDomDocument>
#include <QScrollBar>
#include <functional>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace DesignerTest {

using MirvexTest::FakeDocumentPrivate;

inline double mmToPx(double mm)
{
    return mm * 96.0 / 25.4;
}

template <class Canvas>
struct CanvasFixture
{
    MXDocument doc;
    FakeDocumentPrivate *fake = nullptr;
    std::unique_ptr<Canvas> canvas;

    explicit CanvasFixture(int pages = 1, QSize viewport = QSize(1000, 800))
    {
        fake = FakeDocumentPrivate::adopt(doc, pages, QSize(794, 1123));
        canvas.reset(new Canvas);
        canvas->show();
        for (int attempt = 0; attempt < 5 && canvas->viewport()->size() != viewport; ++attempt) {
            canvas->resize(viewport + (canvas->size() - canvas->viewport()->size()));
            QCoreApplication::processEvents();
        }
        canvas->loadDoc(&doc);
        canvas->changeReadMode(0);
        canvas->changeZoomMode(4);
        canvas->initFinished();
        // The arrow tool: a drag that no field takes does not scroll.
        canvas->setTool(20);
    }

    // The viewport position of a page-pixel point of page 1 (or `page`).
    QPoint viewPos(QPointF pagePx, int page = 1) const
    {
        const QPointF p = canvas->physicalPagePosToviewPagePos(page, pagePx);
        const QRect area = canvas->getPageArea(page);
        return QPoint(qRound(p.x()) + area.left() - canvas->horizontalScrollBar()->value(),
                      qRound(p.y()) + area.top() - canvas->verticalScrollBar()->value());
    }

    FieldItem *load(const QString &record) { return canvas->load(record); }
};

using Fixture = CanvasFixture<FieldTestCanvas>;

// The attributes of a field's record as a map (order-free).
inline QMap<QString, QString> attributes(FieldItem *field, QDomElement *root = nullptr)
{
    static QDomDocument keep;
    keep.setContent(FieldTestCanvas::recordText(field));
    const QDomElement element = keep.documentElement();
    if (root)
        *root = element;
    QMap<QString, QString> map;
    const QDomNamedNodeMap attrs = element.attributes();
    for (int i = 0; i < attrs.count(); ++i)
        map.insert(attrs.item(i).nodeName(), attrs.item(i).nodeValue());
    return map;
}

// The sheet entry labelled `name` (depth first), or null.
inline QtProperty *entry(FieldItem *field, const QString &name)
{
    std::function<QtProperty *(QtProperty *)> find = [&](QtProperty *p) -> QtProperty * {
        if (p->propertyName() == name)
            return p;
        for (QtProperty *sub : p->subProperties()) {
            if (QtProperty *hit = find(sub))
                return hit;
        }
        return nullptr;
    };
    for (QtProperty *top : field->propertyBrowser()->properties()) {
        if (QtProperty *hit = find(top))
            return hit;
    }
    return nullptr;
}

inline void press(QWidget *w, QPoint at)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
}

inline void moveTo(QWidget *w, QPoint at, Qt::MouseButtons buttons)
{
    // QTest::mouseMove carries no buttons; a drag needs them.
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

inline void release(QWidget *w, QPoint at)
{
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace DesignerTest

#endif // DESIGNERTEST_H
