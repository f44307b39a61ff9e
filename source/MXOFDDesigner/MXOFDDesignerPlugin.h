// The template designer's plug-in object, one per main window: the home
// page's "模板设计" button, and the designer windows it makes and stacks.
// A click reuses the first designer window that has no document; opening
// a template that a window already shows (a designer or a reader window)
// activates that window instead of making another.
#ifndef MXOFDDESIGNERPLUGIN_H
#define MXOFDDESIGNERPLUGIN_H

#include "MXAbstractPlugin.h"

#include <QList>
#include <QPointer>

class MXChildFrame;
class MXMainWindow;
class TemplateDesignChildFrame;

class MXOFDDesignerPlugin : public MXAbstractPlugin
{
    Q_OBJECT
public:
    explicit MXOFDDesignerPlugin(MXMainWindow *mainWindow);

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;

    // The designer windows made so far and not yet gone, oldest first.
    QList<MXChildFrame *> windows() const { return m_windows; }

public slots:
    void funcBtnClicked() override;
    void openFile(QString fileName, bool created);

private slots:
    void childFrameDestory();

private:
    TemplateDesignChildFrame *makeWindow();

    QPointer<MXMainWindow> m_mainWindow;
    QList<MXChildFrame *> m_windows;
};

#endif // MXOFDDESIGNERPLUGIN_H
