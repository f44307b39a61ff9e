#include "Log.h"


#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cstdarg>
#include <cstdio>

Log *Log::_pInstance = nullptr;
QMutex Log::_mutex;
QString Log::_configFilePath;

namespace {
// Characters XML 1.0 does not allow anywhere in a document, even escaped:
// C0 controls other than tab, line feed and carriage return, U+FFFE and
// U+FFFF.  (Lone surrogates are handled by the caller.)
bool forbiddenInXml(ushort unit)
{
    if (unit < 0x20)
        return unit != 0x09 && unit != 0x0A && unit != 0x0D;
    return unit == 0xFFFE || unit == 0xFFFF;
}

// The record is XML: a message or user name holding markup characters must
// neither break the file nor forge a record of its own, and a character
// that XML forbids (a file name with a control character in it) becomes
// U+FFFD rather than making the whole log unreadable.
QString escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || forbiddenInXml(c.unicode())) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString userName()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return home.section('/', -1, -1, QString::SectionSkipEmpty);
}
} // namespace

Log::Log()
    : QObject(nullptr)
{
}

Log::~Log()
{
    uninit();
}

Log *Log::instance()
{
    if (_pInstance)
        return _pInstance;
    QMutexLocker lock(&_mutex);
    if (!_pInstance)
        _pInstance = new Log();
    return _pInstance;
}

void Log::init(QString configFilePath)
{
    QMutexLocker lock(&m_writeMutex);
    _configFilePath = configFilePath;
    delete m_file;
    m_file = new QFile(configFilePath);
    if (!m_file->open(QIODevice::ReadWrite | QIODevice::Append)) {
        delete m_file;
        m_file = nullptr;
    }
    m_hasFile.storeRelease(m_file ? 1 : 0);
    lock.unlock();
    writePending();
}

void Log::uninit()
{
    QMutexLocker lock(&m_writeMutex);
    if (!m_file)
        return;
    m_file->close();
    delete m_file;
    m_file = nullptr;
    m_hasFile.storeRelease(0);
}

void Log::enable(bool enabled)
{
    m_enabled.storeRelease(enabled ? 1 : 0);
    writePending();
}

void Log::warnEarly(QString msg)
{
    if (isEnabled()) {
        write(msg);
        return;
    }
    QMutexLocker lock(&m_writeMutex);
    if (m_pending.size() < 32)
        m_pending << msg;
}

void Log::writePending()
{
    if (!isEnabled())
        return;
    QStringList pending;
    {
        QMutexLocker lock(&m_writeMutex);
        pending.swap(m_pending);
    }
    for (const QString &msg : qAsConst(pending))
        write(msg);
}

bool Log::isEnabled() const
{
    return m_enabled.loadAcquire() != 0 && m_hasFile.loadAcquire() != 0;
}

QByteArray Log::formatRecord(const QString &user, const QString &time, const QString &message)
{
    const QString text
        = QStringLiteral("<event username=\"%1\" time=\"%2\">\r\n").arg(escapeXml(user), time)
        + QStringLiteral("<parameter>") + escapeXml(message) + QStringLiteral("</parameter>\r\n")
        + QStringLiteral("</event>\r\n");
    return text.toUtf8();
}

void Log::write(const QString &msg)
{
    if (!m_enabled.loadAcquire())
        return;
    QMutexLocker lock(&m_writeMutex);
    if (!m_file)
        return;
    const QString time = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    // One write per record, under the lock, so records from several threads
    // never interleave; flushed so a crash loses at most the record in hand.
    m_file->write(formatRecord(userName(), time, msg));
    m_file->flush();
}

void Log::debug(QString msg)
{
    write(msg);
}
void Log::info(QString msg)
{
    write(msg);
}
void Log::warn(QString msg)
{
    write(msg);
}
void Log::error(QString msg)
{
    write(msg);
}

namespace {

QMutex logFolderMutex;
QString logFolder;

} // namespace

void MXUtil_setLogFolder(const QString &folder)
{
    QMutexLocker lock(&logFolderMutex);
    logFolder = folder;
}

void MXUtil_log(const char *format, ...)
{
    static QMutex bufferMutex;
    static char buffer[102400];

    QMutexLocker lock(&bufferMutex);
    va_list args;
    va_start(args, format);
    // A text longer than the buffer is cut, never written past its end.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    // Below the program folder, not the current directory: inside a browser
    // that is the browser's.
    QString folder;
    {
        QMutexLocker folderLock(&logFolderMutex);
        folder = logFolder;
    }
    const QDir program(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder);
    if (!program.exists(QStringLiteral("log")))
        program.mkdir(QStringLiteral("log"));
    QFile file(program.filePath(QStringLiteral("log/mirvex.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(buffer);
    file.write("\n", 1);
}
