#ifndef MXFORMAT_H
#define MXFORMAT_H

// How the suite writes dates and sizes for people: one form in every list,
// tip and dialog.
//   dates   "2026-12-14"            times  "2026-12-14 09:47:05"
//   sizes   "512 B", "30 KB", "1.3 MB", "2.0 GB" (1024 bytes a kilobyte)

#include "MXUtil_global.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Empty for an invalid value.
MXUTIL_EXPORT QString MXFormat_date(const QDate &day);
MXUTIL_EXPORT QString MXFormat_dateTime(const QDateTime &when);
// A date text as something stored it (ISO 8601 with or without its time,
// "T" and zone, "yyyy-MM-dd hh:mm:ss", "yyyy/MM/dd", the system's short
// form) in the form above, a time only where the text had one; a text
// that reads as no date comes back as it is.
MXUTIL_EXPORT QString MXFormat_dateText(const QString &stored);
// Negative sizes read as 0.
MXUTIL_EXPORT QString MXFormat_size(qint64 bytes);

#endif // MXFORMAT_H
