#ifndef MXDOCVIEWLAUNCHER_H
#define MXDOCVIEWLAUNCHER_H

#include "MXModuleManager_global.h"

#include <QString>
#include <QUrl>

class QWidget;

// What the page view does outside itself when a document's action opens a
// web address or a file the document carried.  The view checks what may be
// opened; the launcher only asks and starts.  Tests put a recording one in
// place so that no program is started.
class MXMODULEMANAGER_EXPORT MXDocViewLauncher
{
public:
    virtual ~MXDocViewLauncher();

    // Asks the user whether to open the address; true for yes.
    virtual bool confirmUrl(QWidget *parent, const QUrl &url);
    // Hands the address to the desktop's browser or mail program.
    virtual void openUrl(const QUrl &url);
    // Starts the desktop's file opener on the file, without a shell and
    // without waiting for it.
    virtual void openFile(const QString &path);
    // Asks the user whether to open a file that may run code (its name
    // shown); true for yes.
    virtual bool confirmFile(QWidget *parent, const QString &name);
    // Tells the user that a file could not be opened.
    virtual void fileFailed(QWidget *parent);
};

#endif // MXDOCVIEWLAUNCHER_H
