#ifndef MXOBJECTFACTORY_H
#define MXOBJECTFACTORY_H

#include "MXUtil_global.h"

#include <QMap>
#include <QObject>
#include <QString>

// Registry of named constructors through which MXCreateObject hands out
// objects that are not built into the library.
class MXUTIL_EXPORT MXObjectFactory
{
public:
    using Constructor = QObject *(*)(QObject *parent);
    static QMap<QString, Constructor> &constructors();
};

#endif // MXOBJECTFACTORY_H
