#ifndef MXABSTRACTPLUGIN_H
#define MXABSTRACTPLUGIN_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QString>

class MXMainWindow;
class QWidget;

// What a plug-in library of the program folder's "plugins" offers the main
// window.  The library exports
//
//     extern "C" MXAbstractPlugin *loadPlugin(MXMainWindow *window);
//
// which returns a new plug-in object without a QObject parent, or null when
// the plug-in declines to run.  The host keeps the object for the life of
// the process and never deletes it.  The home page turns each plug-in into
// one function button.
class MXMODULEMANAGER_EXPORT MXAbstractPlugin : public QObject
{
    Q_OBJECT
public:
    explicit MXAbstractPlugin(QObject *parent = nullptr);
    ~MXAbstractPlugin() override;

    // Never called by the host; kept for plug-ins that set themselves up in
    // two steps.
    virtual void initPlugin();
    // A picture of the theme (a name below the theme folder) for the home
    // page's button; empty for none.
    virtual QString icon();
    // The button's caption.
    virtual QString text();
    // The plug-in's page in the home page's function area, or null: then
    // the button only calls funcBtnClicked().
    virtual QWidget *funcArea();
    // Kept in the plug-in list when the library is loaded.
    virtual QString version();

public slots:
    // Runs on every click of the plug-in's home-page button.
    virtual void funcBtnClicked();
};

// The type of the library entry "loadPlugin".
using MXLoadPluginFunction = MXAbstractPlugin *(*)(MXMainWindow *window);

#endif // MXABSTRACTPLUGIN_H
