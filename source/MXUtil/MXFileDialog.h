#ifndef MXFILEDIALOG_H
#define MXFILEDIALOG_H

#include "MXUtil_global.h"

#include <QString>
#include <QStringList>

class QWidget;

// Wrappers of the standard file dialogs.  Captions are UTF-8 C strings so
// that callers pass their fixed captions as literals; the open dialogs
// accept the selected-filter pointer for call compatibility and do not use
// it.
MXUTIL_EXPORT QString getOpenFileName(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter);
MXUTIL_EXPORT QStringList getOpenFileNames(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter);
// Adds the extension of the filter entry the user selected (the first
// entry's when none is known) when the user typed a name without one;
// *selectedFilter, when given, receives that entry.  options: the
// QFileDialog::Options of the dialog.
MXUTIL_EXPORT QString getSaveFileName(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter, int options = 0);

// The extension rule of getSaveFileName on its own: appends the extension
// of the selected filter entry, or of the first one when selectedEntry is
// empty ("版式文档(*.ofd)" gives ".ofd"), to a chosen path whose file name
// has no suffix.
MXUTIL_EXPORT QString MXUtil_addFilterSuffix(const QString &path, const QString &filter,
    const QString &selectedEntry = QString());

// Splits a filter text into its entries (at ";;", else at line feeds).
MXUTIL_EXPORT QStringList qt_make_filter_list(const QString &filter);

// True for texts beginning with "http:" or "https:" exactly.
MXUTIL_EXPORT bool MXUtil_isWebFile(const QString &text);

#endif // MXFILEDIALOG_H
