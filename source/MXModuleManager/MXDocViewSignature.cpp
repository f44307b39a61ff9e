#include "MXDocViewSignature.h"

#include "MXDocViewScene.h"

MXDocViewSignature::MXDocViewSignature(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewSignature::~MXDocViewSignature() = default;

void MXDocViewSignature::mousePressEvent(QMouseEvent *) {}
void MXDocViewSignature::mouseMoveEvent(QMouseEvent *) {}
void MXDocViewSignature::mouseReleaseEvent(QMouseEvent *) {}
void MXDocViewSignature::mouseDoubleClickEvent(QMouseEvent *) {}
void MXDocViewSignature::paint(QPainter &) {}
