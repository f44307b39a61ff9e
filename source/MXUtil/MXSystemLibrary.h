#ifndef MXSYSTEMLIBRARY_H
#define MXSYSTEMLIBRARY_H

#include "MXUtil_global.h"

#include <QLibrary>
#include <QMutex>
#include <QString>

// A system library that only some runs need (printing to a queue, checking
// an update's signature), opened on its first call.  Naming such a library
// at link time maps it, and everything it needs, at every start: CUPS alone
// brings in a score of libraries (TLS, Kerberos, service discovery) before
// the window can paint.
//
// Calls are looked up by name and typed from the library's own header:
//     static MXSystemLibrary cups("cups", 2);
//     auto printFile = MX_SYSTEM_CALL(cups, cupsPrintFile);
//     if (!printFile) ... cups.errorString() ...
// A missing library or call gives a null pointer and the reason; the program
// itself still starts.
class MXUTIL_EXPORT MXSystemLibrary
{
public:
    // `name` without "lib" and ".so", `version` the major version of the
    // shared object ("cups", 2 opens libcups.so.2).
    MXSystemLibrary(const QString &name, int version);

    MXSystemLibrary(const MXSystemLibrary &) = delete;
    MXSystemLibrary &operator=(const MXSystemLibrary &) = delete;

    // The address of `symbol`, opening the library on the first use; null
    // when the library cannot be opened or lacks the call.
    QFunctionPointer resolve(const char *symbol);

    // Why the last resolve() gave null; empty after a successful one.
    QString errorString() const;

private:
    QLibrary m_library;
    mutable QMutex m_mutex;
    QString m_error;
};

// The call `symbol` of `library`, typed as the library's header declares it
// (the header is included for its declarations only; nothing is linked).
#define MX_SYSTEM_CALL(library, symbol) reinterpret_cast<decltype(&symbol)>((library).resolve(#symbol))

#endif // MXSYSTEMLIBRARY_H
