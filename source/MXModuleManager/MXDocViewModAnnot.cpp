#include "MXDocViewModAnnot.h"

#include "MXDocViewScene.h"

MXDocViewModAnnot::MXDocViewModAnnot(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewModAnnot::~MXDocViewModAnnot() = default;

void MXDocViewModAnnot::mousePressEvent(QMouseEvent *) {}
void MXDocViewModAnnot::mouseMoveEvent(QMouseEvent *) {}
void MXDocViewModAnnot::mouseReleaseEvent(QMouseEvent *) {}
void MXDocViewModAnnot::mouseDoubleClickEvent(QMouseEvent *) {}
void MXDocViewModAnnot::paint(QPainter &) {}
