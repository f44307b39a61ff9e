#ifndef MXAPPLICATIONBAR_H
#define MXAPPLICATIONBAR_H

#include "MXModuleManager_global.h"
#include "MXToolBar.h"

class MXTitleBar;

// The fixed bar at the top of the main window that carries the title bar,
// which always covers the whole bar; the bar takes the title bar's height.
class MXMODULEMANAGER_EXPORT MXApplicationBar : public MXToolBar
{
    Q_OBJECT
public:
    explicit MXApplicationBar(QWidget *parent = nullptr);

    MXTitleBar *titleBar();
    // Shows or hides the title band and follows the title bar's new height.
    void showTitle(bool show);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXTitleBar *m_titleBar = nullptr;
};

#endif // MXAPPLICATIONBAR_H
