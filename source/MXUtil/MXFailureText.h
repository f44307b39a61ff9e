#ifndef MXFAILURETEXT_H
#define MXFAILURETEXT_H

#include "MXUtil_global.h"

#include <QList>
#include <QPair>
#include <QString>

class QFileDevice;

// Why a file or a document could not be read or written, in the words the
// user reads.  Every failure box takes its reason from here: the system's
// error numbers, Qt's file errors and the engine's result codes all end in
// one table, so one cause reads the same wherever the user meets it, and
// never in the system's English ("Read-only file system").

// A system error number (errno): "文件所在的磁盘是只读的", "没有访问权限",
// "磁盘空间不足", "文件或文件夹不存在", "不是普通文件"...; empty for a
// number the table lacks.
MXUTIL_EXPORT QString MXUtil_errnoText(int error);

// A reason written by the system or a library: Qt's errorString(), an
// engine detail such as "cannot rename x.tmp: Read-only file system".  The
// reason of the system error it names when it names one; otherwise the
// text as it is, trimmed.
MXUTIL_EXPORT QString MXUtil_reasonText(const QString &text);

// A file object that failed: the system error its text names, else its
// kind of failure ("写入文件时出错").  Empty when it did not fail.
MXUTIL_EXPORT QString MXUtil_fileErrorText(const QFileDevice &file);

// An engine result code (zel_result) with the detail the engine gave for
// it: "文件已损坏", "文档有密码保护", "内存不足", or the system error of a
// read or a write.  Empty for success.
MXUTIL_EXPORT QString MXUtil_engineErrorText(int code, const QString &detail = QString());

// Why the local file at path cannot be read as a document, found by
// trying it (without waiting on a FIFO): not there, not a regular file, no
// permission.  Empty when it can be read: then its content is at fault.
MXUTIL_EXPORT QString MXUtil_readProblemText(const QString &path);

// What a file that reads but is no usable document gets.
MXUTIL_EXPORT QString MXUtil_damagedText();

// What the engine left out of a page it drew only in part, from its
// reason ("page cut short: more than 3000 ms of processor time", "image 30
// of 16384 x 16384 pixels not drawn: ...", "parts not drawn: more than the
// document's memory budget of 1024 MiB"): "页面内容过多，未能在限定时间内画完",
// "有图片过大，未画出", "内存不足，有内容未画出"...; one short line for any
// reason, the same wherever the page is shown, printed or written.
MXUTIL_EXPORT QString MXUtil_drawnInPartText(const QString &reason);

// The pages a run wrote or printed only in part (each with what was left
// out), as the box names them: "2、3", the first `shown` of them when
// shown > 0.
MXUTIL_EXPORT QString MXUtil_pageListText(const QList<QPair<int, QString>> &pages, int shown = 0);

#endif // MXFAILURETEXT_H
