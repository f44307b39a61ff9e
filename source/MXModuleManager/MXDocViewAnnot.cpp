#include "MXDocViewAnnot.h"

#include "MXDocViewScene.h"

MXDocViewAnnot::MXDocViewAnnot(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewAnnot::~MXDocViewAnnot() = default;

void MXDocViewAnnot::mousePressEvent(QMouseEvent *) {}
void MXDocViewAnnot::mouseMoveEvent(QMouseEvent *) {}
void MXDocViewAnnot::mouseReleaseEvent(QMouseEvent *) {}
void MXDocViewAnnot::mouseDoubleClickEvent(QMouseEvent *) {}
void MXDocViewAnnot::paint(QPainter &) {}
void MXDocViewAnnot::finishedTextAnnot(bool) {}
