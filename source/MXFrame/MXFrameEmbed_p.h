#ifndef MXFRAMEEMBED_P_H
#define MXFRAMEEMBED_P_H

// The one pattern of the embedding calls: a log line with the call's name
// and arguments, then the active document window or the answer a call
// gives without one.

#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"

#include <QString>
#include <QStringList>

namespace MXEmbed {

// How an argument reads in the log: numbers as printf's %g would write
// them ("1.5", "612.283", "1.2e-05"), flags as 0 or 1, text as given.
inline QString logArg(const QString &text) { return text; }
inline QString logArg(const char *text) { return QString::fromUtf8(text); }
inline QString logArg(bool flag) { return QString::number(flag ? 1 : 0); }
inline QString logArg(int value) { return QString::number(value); }
inline QString logArg(float value) { return QString::number(double(value), 'g', 6); }
inline QString logArg(double value) { return QString::number(value, 'g', 6); }

// A key password never reaches the log.
struct Secret
{
    QString text;
};
inline QString logArg(const Secret &) { return QStringLiteral("***"); }

// "name" or "name: a, b, c".
template<typename... Args>
QString line(const char *name, const Args &...args)
{
    const QStringList parts{logArg(args)...};
    const QString head = QString::fromLatin1(name);
    return parts.isEmpty() ? head : head + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

inline void log(const QString &text)
{
    MXLOG_INFO(mxframeLogLine("MXFrame", __LINE__, text));
}

// Logs, then calls call(window) on the active document window; without
// one, answers noWindow.
template<typename R, typename Call>
R forward(MXFrame *frame, const QString &logLine, R noWindow, Call call)
{
    log(logLine);
    MXFixedChildFrame *window = frame->activeMdiChild();
    return window ? call(window) : noWindow;
}

template<typename Call>
void run(MXFrame *frame, const QString &logLine, Call call)
{
    log(logLine);
    if (MXFixedChildFrame *window = frame->activeMdiChild())
        call(window);
}

} // namespace MXEmbed

#endif // MXFRAMEEMBED_P_H
