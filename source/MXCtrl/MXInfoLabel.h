#ifndef MXINFOLABEL_H
#define MXINFOLABEL_H

#include "MXCtrl_global.h"

#include <QLabel>

// A line of explanatory text on a dialog page: grey, 14 pixels (scaled).
class MXCTRL_EXPORT MXInfoLabel : public QLabel
{
    Q_OBJECT
public:
    explicit MXInfoLabel(const QString &text, QLabel *parent = nullptr);
};

#endif // MXINFOLABEL_H
