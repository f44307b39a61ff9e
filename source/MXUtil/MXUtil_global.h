/*
 * Exports the library's symbols when MXUTIL_LIBRARY is defined, otherwise imports them.
 */
#ifndef MXUTIL_GLOBAL_H
#define MXUTIL_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(MXUTIL_LIBRARY)
#define MXUTIL_EXPORT Q_DECL_EXPORT
#else
#define MXUTIL_EXPORT Q_DECL_IMPORT
#endif

#endif // MXUTIL_GLOBAL_H
