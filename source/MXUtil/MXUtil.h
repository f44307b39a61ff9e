#ifndef MXUTIL_H
#define MXUTIL_H

#include "MXUtil_global.h"

#include <QObject>

// Library-wide entry points of the foundation utilities.
MXUTIL_EXPORT bool MXUtil_Initialize();
MXUTIL_EXPORT void MXUtil_Uninitialize();
// Hands out a process-wide object by name ("GlobalManager", "ThemeManager",
// or a name registered with MXObjectFactory).
MXUTIL_EXPORT bool MXCreateObject(const QString &name, void **object);

// Empty marker class of the library.
class MXUTIL_EXPORT MXUtil : public QObject
{
    Q_OBJECT
public:
    explicit MXUtil(QObject *parent = nullptr);
};

#endif // MXUTIL_H
