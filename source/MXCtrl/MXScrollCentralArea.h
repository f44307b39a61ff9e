#ifndef MXSCROLLCENTRALAREA_H
#define MXSCROLLCENTRALAREA_H

#include "MXCtrl_global.h"

#include <QScrollArea>

// Holder of one page of a settings or property dialog: frameless, on the
// dialogs' light grey, resizing its page to its own width and scrolling it
// vertically only.
class MXCTRL_EXPORT MXScrollCentralArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit MXScrollCentralArea(QWidget *parent = nullptr);
};

#endif // MXSCROLLCENTRALAREA_H
