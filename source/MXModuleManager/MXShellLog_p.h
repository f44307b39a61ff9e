#ifndef MXSHELLLOG_P_H
#define MXSHELLLOG_P_H

// Event-log lines of the shell: "[function:line]message", or
// "[file:function:line]message" for the library's free functions.  The
// message expression is only evaluated when the log would keep it.

#include "Log.h"

#include <QString>

inline QString mxshellLogLine(const char *function, int line, const QString &message)
{
    return QStringLiteral("[%1:%2]%3").arg(QLatin1String(function), QString::number(line), message);
}

inline QString mxshellLogLine(
    const char *file, const char *function, int line, const QString &message)
{
    return QStringLiteral("[%1:%2:%3]%4")
        .arg(QLatin1String(file), QLatin1String(function), QString::number(line), message);
}

#define MXSHELL_INFO(function, message) MXLOG_INFO(mxshellLogLine(function, __LINE__, message))
#define MXSHELL_INFO_AT_FILE(function, message)                                                    \
    MXLOG_INFO(mxshellLogLine(__FILE__, function, __LINE__, message))

#endif // MXSHELLLOG_P_H
