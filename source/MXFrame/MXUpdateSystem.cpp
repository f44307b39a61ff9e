/*
 * Gathers what the update must know from the system: uname, the process entries under /proc, and
 * the version reported by dpkg-query or rpm. Package tools run through the MXUpdateRunner handed
 * in, while the /proc and uname helpers ask the system directly. Installed and offered versions
 * both pass through upstreamVersion() before they are compared, so packaging details do not count
 * as an update. LG() is the shared debug trace.
 */
#include "MXUpdateSystem.h"

#include "MXUpdateRunner.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

// Off unless asked for (QT_LOGGING_RULES="mirvex.update.debug=true"): the
// program's standard error is read by scripts and tests.
Q_LOGGING_CATEGORY(lcUpdate, "mirvex.update", QtInfoMsg)

CmdFlag packageKind(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.contains(QLatin1String(".rpm")))
        return CmdRpm;
    if (lower.contains(QLatin1String(".deb")))
        return CmdDeb;
    return CmdOther;
}

bool CheckSystemCPU(const char *option, char *buffer)
{
    if (!option || !buffer)
        return false;
    struct utsname names;
    if (uname(&names) != 0)
        return false;
    const char *value = nullptr;
    if (strcmp(option, "-m") == 0)
        value = names.machine;
    else if (strcmp(option, "-r") == 0)
        value = names.release;
    if (!value || !*value)
        return false;
    // strncpy leaves a long value unterminated, so the zero is set by hand at index 254, the last
    // byte of the 255-byte buffer.
    strncpy(buffer, value, 254);
    buffer[254] = '\0';
    return true;
}

int getProcessPidbyName(const char *name)
{
    if (!name || !*name)
        return -1;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int found = -1;
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // Entries are listed in text order, where "10" comes before "9", so the lowest id has to
        // be found by comparing numbers. The kernel keeps at most 15 bytes in comm; a longer name
        // matches nothing.
        if (comm.readAll().trimmed() == QByteArray(name) && (found < 0 || pid < found))
            found = pid;
    }
    return found;
}

bool getPathNamebyPid(int pid, char *buffer)
{
    if (pid <= 0 || !buffer)
        return false;
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
    // readlink writes no terminator. Reading at most 254 bytes leaves room for the zero at
    // buffer[n]; a longer path is cut. It fails for kernel threads and for processes this user may
    // not inspect.
    const ssize_t n = readlink(link.constData(), buffer, 254);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    return true;
}

bool CheckProcessRunning(const QString &name, bool)
{
    // An empty name would be found in every path.
    if (name.isEmpty())
        return false;
    const int own = getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        // This process is left out, as its own path may well contain the name.
        if (!number || pid == own)
            continue;
        char path[255] = {0};
        // The whole path is searched, so a directory of that name matches as well as the
        // executable itself.
        if (getPathNamebyPid(pid, path) && QString::fromLocal8Bit(path).contains(name)) {
            LG(QStringLiteral("CheckProcessRunning: %1").arg(QString::fromLocal8Bit(path)));
            return true;
        }
    }
    return false;
}

QString upstreamVersion(const QString &version)
{
    QString text = version.trimmed();
    static const QRegularExpression epoch(QStringLiteral("^\\d+:"));
    text.remove(epoch);
    // The epoch is already gone here; everything from the first dash on is dropped.
    const int dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        text.truncate(dash);
    return text;
}

bool CheckVersion(const QString &installed, const QString &offered)
{
    const QStringList have = upstreamVersion(installed).split(QLatin1Char('.'));
    const QStringList offer = upstreamVersion(offered).split(QLatin1Char('.'));
    const int parts = qMax(have.size(), offer.size());
    for (int i = 0; i < parts; ++i) {
        // Parts are compared as numbers: from "3.0.9" to "3.0.10" the third parts are 9 and 10, so
        // the offer is newer, though text order would say otherwise. "3.0" and "3.0.0" come out
        // equal, which is no update.
        const qlonglong a = i < have.size() ? have.at(i).toLongLong() : 0;
        const qlonglong b = i < offer.size() ? offer.at(i).toLongLong() : 0;
        if (a != b)
            return b > a;
    }
    return false;
}

QString FindInstallFile(const QString &name, QString &package, CmdFlag kind, MXUpdateRunner &runner)
{
    LG(QStringLiteral("FindInstallFile....begin... %1").arg(name));
    const QString packageName = name == QLatin1String("Mirvex") ? QStringLiteral("mirvex") : name;
    MXUpdateRunner::Result result;
    if (kind == CmdDeb)
        result = runner.run(QStringLiteral("dpkg-query"),
            {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), packageName});
    else if (kind == CmdRpm)
        result = runner.run(
            QStringLiteral("rpm"), {QStringLiteral("-q"), QStringLiteral("--qf"), QStringLiteral("%{VERSION}"), packageName});
    else
        return QString();
    // dpkg-query also lists a removed package whose configuration stays,
    // with an empty version.
    const QString version = result.succeeded() ? upstreamVersion(QString::fromUtf8(result.output)) : QString();
    // A failed run and an empty version end the same way, and `package` stays as the caller left
    // it.
    if (version.isEmpty()) {
        LG(QStringLiteral("FindInstallFile: %1 is not installed").arg(packageName));
        return QString();
    }
    package = packageName;
    LG(QStringLiteral("FindInstallFile: %1 %2").arg(packageName, version));
    return version;
}

void LG(const QString &text, qint64)
{
    // While the category is off, qCDebug skips the whole stream expression, so no time stamp is
    // formatted; the caller's text has been built by then.
    qCDebug(lcUpdate) << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ') + text;
}
