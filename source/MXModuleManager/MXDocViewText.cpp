#include "MXDocViewText.h"

#include "MXDocViewScene.h"

MXDocViewText::MXDocViewText(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewText::~MXDocViewText() = default;

void MXDocViewText::mousePressEvent(QMouseEvent *) {}
void MXDocViewText::mouseMoveEvent(QMouseEvent *) {}
void MXDocViewText::mouseReleaseEvent(QMouseEvent *) {}
void MXDocViewText::mouseDoubleClickEvent(QMouseEvent *) {}
void MXDocViewText::paint(QPainter &) {}
void MXDocViewText::clear() {}
void MXDocViewText::wheelEvent(QWheelEvent *) {}
