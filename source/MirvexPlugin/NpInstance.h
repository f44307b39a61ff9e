#ifndef NPINSTANCE_H
#define NPINSTANCE_H

#include "npapi.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

class MirvexPlugin;
class ScriptBridge;
class QWindow;

// One embedded object of a page: the widget, the bridge that scripts talk
// to, the script object handed to the browser, and the browser's window
// the widget lives in.  Created by NPP_New, deleted by NPP_Destroy, which
// deletes the widget and its frame at once.
class NpInstance : public QObject
{
    Q_OBJECT
public:
    explicit NpInstance(NPP npp);
    ~NpInstance() override;

    MirvexPlugin *widget() const;

    // The script object with one reference for the browser (the instance
    // keeps its own); null when memory ran out.
    NPObject *scriptObjectForBrowser();
    // The default property as a C string from the browser's allocator.
    char *formValue() const;

    // The first call makes the widget a native child of the browser's X
    // window and shows it; later calls only resize it.
    NPError setWindow(NPWindow *window);

private slots:
    // Calls the page element's method of the event's name, when it has one.
    void deliverEvent(const QString &name, const QVariantList &args);

private:
    NPP m_npp;
    QPointer<MirvexPlugin> m_widget;
    ScriptBridge *m_bridge = nullptr;
    NPObject *m_scriptObject = nullptr;
    QWindow *m_browserWindow = nullptr;
};

#endif // NPINSTANCE_H
