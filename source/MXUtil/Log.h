#ifndef LOG_H
#define LOG_H

#include "MXUtil_global.h"

#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QFile;

// The suite's event log: each message becomes one three-line "event" record
// appended to the file given to init(), once writing has been enabled.
class MXUTIL_EXPORT Log : public QObject
{
    Q_OBJECT
public:
    // True when a record would be written now; callers that build their
    // message with arguments check it first, so a disabled log costs nothing.
    bool isEnabled() const;

    // The record exactly as it is written to the file (three CRLF lines).
    static QByteArray formatRecord(
        const QString &userName, const QString &time, const QString &message);

public slots:
    static Log *instance();
    void init(QString configFilePath);
    void uninit();
    void enable(bool enabled);
    void debug(QString msg);
    void info(QString msg);
    void warn(QString msg);
    void error(QString msg);
    // For what happens before the settings switch the log on (the start
    // reads the user's files first): written now when the log is on,
    // otherwise kept (the first 32) and written when it is switched on.
    void warnEarly(QString msg);

private:
    void writePending();

    Log();
    ~Log() override;
    void write(const QString &msg);

    QFile *m_file = nullptr;
    QAtomicInt m_enabled;
    QAtomicInt m_hasFile;
    QMutex m_writeMutex;
    QStringList m_pending;

    static Log *_pInstance;
    static QMutex _mutex;
    static QString _configFilePath;
};

// Log a message built from arguments only when the log would keep it.
#define MXLOG_DEBUG(message)                                                                       \
    do {                                                                                           \
        Log *l_ = Log::instance();                                                                 \
        if (l_->isEnabled())                                                                       \
            l_->debug(message);                                                                    \
    } while (0)
#define MXLOG_INFO(message)                                                                        \
    do {                                                                                           \
        Log *l_ = Log::instance();                                                                 \
        if (l_->isEnabled())                                                                       \
            l_->info(message);                                                                     \
    } while (0)
#define MXLOG_WARN(message)                                                                        \
    do {                                                                                           \
        Log *l_ = Log::instance();                                                                 \
        if (l_->isEnabled())                                                                       \
            l_->warn(message);                                                                     \
    } while (0)
#define MXLOG_ERROR(message)                                                                       \
    do {                                                                                           \
        Log *l_ = Log::instance();                                                                 \
        if (l_->isEnabled())                                                                       \
            l_->error(message);                                                                    \
    } while (0)

// Small printf-style logger that appends one line to "log/mirvex.log" below
// the program folder.  The format must be a literal of the caller's.
MXUTIL_EXPORT void MXUtil_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The folder MXUtil_log writes below; the global manager names it when it
// finds the program folder.  Until then the executable's folder.
MXUTIL_EXPORT void MXUtil_setLogFolder(const QString &folder);

#endif // LOG_H
