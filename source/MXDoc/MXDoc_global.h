/*
 * Makes MXDOC_EXPORT export symbols when MXDOC_LIBRARY is defined, and import them otherwise.
 */
#ifndef MXDOC_GLOBAL_H
#define MXDOC_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(MXDOC_LIBRARY)
#define MXDOC_EXPORT Q_DECL_EXPORT
#else
#define MXDOC_EXPORT Q_DECL_IMPORT
#endif

#endif // MXDOC_GLOBAL_H
