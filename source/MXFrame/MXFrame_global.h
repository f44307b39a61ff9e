/*
 * Marks the library's symbols as exported while it is built, imported elsewhere.
 */
#ifndef MXFRAME_GLOBAL_H
#define MXFRAME_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(MXFRAME_LIBRARY)
#define MXFRAME_EXPORT Q_DECL_EXPORT
#else
#define MXFRAME_EXPORT Q_DECL_IMPORT
#endif

#endif // MXFRAME_GLOBAL_H
