#ifndef MXTOOLBAR_H
#define MXTOOLBAR_H

#include "MXCtrl_global.h"

#include <QToolBar>

// The suite's tool-bar base; the application bar derives from it.
class MXCTRL_EXPORT MXToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit MXToolBar(QWidget *parent = nullptr);
    explicit MXToolBar(const QString &title, QWidget *parent = nullptr);
};

#endif // MXTOOLBAR_H
