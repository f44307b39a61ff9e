#ifndef HOMECHILDFRAME_H
#define HOMECHILDFRAME_H

#include "MXChildFrame.h"

#include <QIcon>
#include <QMap>

class QButtonGroup;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The first tab of the main window: the product logo, a column of function
// buttons with a stacked function area beside it, and the two version lines
// at the bottom.  The main frame adds its document page with addFunction()
// and then calls loadPlugin(), which adds one button per plug-in.
class MXMODULEMANAGER_EXPORT HomeChildFrame : public MXChildFrame
{
    Q_OBJECT
public:
    explicit HomeChildFrame(MXMainWindow *window);
    ~HomeChildFrame() override;

    // Adds a button (text under the icon) to the column.  With a widget the
    // button is checkable, one of an exclusive group, and shows the widget
    // as its page; without one it is a plain button for the caller to
    // connect.
    QToolButton *addFunction(QString text, QIcon icon, QWidget *widget);
    // Loads the plug-ins through the module manager and adds one button per
    // plug-in, then closes the column with a stretch.  Runs once; later
    // calls do nothing.
    void loadPlugin();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void funcBtnClicked();

private:
    QVBoxLayout *m_functionLayout = nullptr;
    QStackedWidget *m_funcArea = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
    QMap<QToolButton *, int> m_pages;
    bool m_pluginsLoaded = false;
};

#endif // HOMECHILDFRAME_H
