/*
 * Exports the controls' symbols while MXCTRL_LIBRARY is defined and imports them otherwise.
 */
#ifndef MXCTRL_GLOBAL_H
#define MXCTRL_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(MXCTRL_LIBRARY)
#define MXCTRL_EXPORT Q_DECL_EXPORT
#else
#define MXCTRL_EXPORT Q_DECL_IMPORT
#endif

#endif // MXCTRL_GLOBAL_H
