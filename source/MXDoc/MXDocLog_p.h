#ifndef MXDOCLOG_P_H
#define MXDOCLOG_P_H

// Event-log lines of the document model: "[file:function:line]message".
// Each source file defines MXDOC_LOG_SOURCE before including this header.
// The message expression is only evaluated when the log would keep it.

#include "Log.h"
#include "MXWebAddress.h"

#include <QString>

inline QString mxdocLogLine(const char *source, const char *function, int line, const QString &message)
{
    return QStringLiteral("[%1:%2:%3]%4")
        .arg(QLatin1String(source), QLatin1String(function), QString::number(line), message);
}

// A path or address as the log may show it (no credentials of a web
// address).
inline QString mxdocPath(const QString &path) { return MXDoc_addressForLog(path); }

inline QString mxdocBool(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
inline QString mxdocFloat(double value) { return QString::number(value, 'g', 6); }

#define MXDOC_DEBUG(function, message) \
    MXLOG_DEBUG(mxdocLogLine(MXDOC_LOG_SOURCE, function, __LINE__, message))
#define MXDOC_INFO(function, message) \
    MXLOG_INFO(mxdocLogLine(MXDOC_LOG_SOURCE, function, __LINE__, message))

#endif // MXDOCLOG_P_H
