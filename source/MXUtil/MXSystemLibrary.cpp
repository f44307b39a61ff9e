#include "MXSystemLibrary.h"

#include "Log.h"

MXSystemLibrary::MXSystemLibrary(const QString &name, int version)
    : m_library(name, version)
{
}

QFunctionPointer MXSystemLibrary::resolve(const char *symbol)
{
    QMutexLocker locker(&m_mutex);
    // Opening once is enough: a library that could not be opened is tried
    // again on the next call, in case it was installed in the meantime.
    if (!m_library.isLoaded() && !m_library.load()) {
        m_error = m_library.errorString();
        MXLOG_INFO(QStringLiteral("MXSystemLibrary: %1").arg(m_error));
        return nullptr;
    }
    const QFunctionPointer call = m_library.resolve(symbol);
    if (!call) {
        m_error = QStringLiteral("%1 has no call %2").arg(m_library.fileName(), QString::fromLatin1(symbol));
        MXLOG_INFO(QStringLiteral("MXSystemLibrary: %1").arg(m_error));
        return nullptr;
    }
    m_error.clear();
    return call;
}

QString MXSystemLibrary::errorString() const
{
    QMutexLocker locker(&m_mutex);
    return m_error;
}
