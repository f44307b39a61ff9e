#ifndef MXPANEL_H
#define MXPANEL_H

#include "MXCtrl_global.h"

#include <QDockWidget>

// Dock-widget base of the side panels.  The owner of a panel asks it to
// refresh what it shows through OnUpdateContent(); a panel with nothing to
// refresh implements it empty.
class MXCTRL_EXPORT MXPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit MXPanel(const QString &title, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual void OnUpdateContent() = 0;
};

#endif // MXPANEL_H
