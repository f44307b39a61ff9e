#ifndef MXFRAMELOG_P_H
#define MXFRAMELOG_P_H

// Event-log lines of the frame library: "[function:line]message", or
// "[file:function:line]message" for its free functions.  The message
// expression is only evaluated when the log would keep it.

#include "Log.h"

#include <QString>

inline QString mxframeLogLine(const char *function, int line, const QString &message)
{
    return QStringLiteral("[%1:%2]%3").arg(QLatin1String(function), QString::number(line), message);
}

inline QString mxframeLogLine(
    const char *file, const char *function, int line, const QString &message)
{
    return QStringLiteral("[%1:%2:%3]%4")
        .arg(QLatin1String(file), QLatin1String(function), QString::number(line), message);
}

#define MXFRAME_INFO(function, message) MXLOG_INFO(mxframeLogLine(function, __LINE__, message))
#define MXFRAME_INFO_AT_FILE(function, message)                                                    \
    MXLOG_INFO(mxframeLogLine(__FILE__, function, __LINE__, message))

#endif // MXFRAMELOG_P_H
