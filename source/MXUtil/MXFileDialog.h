#ifndef MXFILEDIALOG_H
#define MXFILEDIALOG_H

#include "MXUtil_global.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

class QFile;
class QFileDialog;
class QWidget;

// Wrappers of the standard file dialogs.  Captions are UTF-8 C strings so
// that callers pass their fixed captions as literals; the open dialogs
// accept the selected-filter pointer for call compatibility and do not use
// it.
MXUTIL_EXPORT QString getOpenFileName(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter);
MXUTIL_EXPORT QStringList getOpenFileNames(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter);
// A folder chooser (folders only); empty when cancelled.
MXUTIL_EXPORT QString getExistingDirectory(QWidget *parent, const char *caption, const QString &dir);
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

// A file size as the Chinese program writes it: "500 字节", "4.88 KB",
// "4.77 MB" (units of 1024).
MXUTIL_EXPORT QString MXUtil_chineseDataSize(qint64 bytes);
// Makes Qt's own file dialog write sizes and dates in Chinese, and shows
// the whole names of the places in its sidebar; the wrappers above do it
// for every dialog they show.
MXUTIL_EXPORT void MXUtil_speakChinese(QFileDialog *dialog);

// Splits a filter text into its entries (at ";;", else at line feeds).
MXUTIL_EXPORT QStringList qt_make_filter_list(const QString &filter);

// True for texts beginning with "http:" or "https:" exactly.
MXUTIL_EXPORT bool MXUtil_isWebFile(const QString &text);

// What reading the head of a local document found.
enum class MXFileHead {
    Read, // head holds the file's first bytes (fewer for a shorter file)
    NotRegular, // a FIFO, device, socket or folder: nothing was read
    Failed // a regular file, or nothing, that could not be opened or read
};
// Reads at most maxBytes from the start of the local file at path, never
// waiting on it: it is opened non-blocking and read only when it is a
// regular file (or a link to one).  Opening a FIFO for reading the usual
// way waits for a writer forever, and a device may never end.  To tell a
// file longer than a bound, ask for one byte more.  Failed: errno says why.
MXUTIL_EXPORT MXFileHead MXUtil_readFileHead(const QString &path, int maxBytes, QByteArray *head);
// Opens the local file named by file->fileName() with mode as QFile::open
// does (ReadOnly, WriteOnly or ReadWrite, with Truncate, Append and Text; a
// missing file is made for writing) but by the same rule: only a regular file
// (or a link to one) is opened, and the open never waits.  Opening a FIFO
// for writing the usual way waits for a reader forever, and a device
// swallows what is written.  Read means opened; NotRegular: nothing was
// opened, made or cut; Failed: errno says why.
MXUTIL_EXPORT MXFileHead MXUtil_openRegularFile(QFile *file, QIODevice::OpenMode mode);
// How such a file is refused: "<path>: 不是普通文件".
MXUTIL_EXPORT QString MXUtil_notRegularText(const QString &path);

#endif // MXFILEDIALOG_H
