/*
 * Configures a QScrollArea once, in its constructor; scrolling and resizing are then Qt's own
 * work.
 */
#include "MXScrollCentralArea.h"

MXScrollCentralArea::MXScrollCentralArea(QWidget *parent)
    : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Without a selector the rule also reaches child widgets, so the page inherits the grey.
    setStyleSheet(QStringLiteral("background-color:#f5f5f5;"));
}
