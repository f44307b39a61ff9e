#ifndef MXDOCPROPMANAGER_H
#define MXDOCPROPMANAGER_H

#include "MXFrame_global.h"

#include <QObject>

// Runs the document properties dialog for the frame that owns it: the
// manager's parent, or the nearest frame among that parent's ancestors.
class MXFRAME_EXPORT MXDocPropManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocPropManager(QObject *parent = nullptr);

    // The dialog, modal, for the frame's active document; nothing (and a
    // log line) when no frame is found, as the dialog needs one.
    void showDocumentSet();
};

#endif // MXDOCPROPMANAGER_H
