/*
 * Answers the online update's questions about the machine and runs its programs as child
 * processes, blocking the calling thread until they end or the time is up. Failures come back as
 * values: a Result whose succeeded() is false, an empty name, or CmdOther.
 */
#include "MXUpdateRunner.h"

#include "MXUpdateSystem.h"

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

MXUpdateRunner::~MXUpdateRunner() = default;

MXUpdateRunner::Result MXUpdateRunner::run(
    const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    Result result;
    LG(QStringLiteral("run: %1 %2").arg(program, arguments.join(QLatin1Char(' '))));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    // The limit counts once for the start and again for the run, so a call can last about twice
    // timeoutMs.
    if (!process.waitForStarted(timeoutMs)) {
        LG(QStringLiteral("run: cannot start %1").arg(program));
        return result;
    }
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // A program that reads its input to the end would otherwise wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        LG(QStringLiteral("run: %1 did not finish in time").arg(program));
        // The result keeps exit code -1 and no output, so a partial answer is never taken for a
        // whole one. The second wait reaps the child.
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    LG(QStringLiteral("run: %1 ended with %2").arg(program).arg(result.exitCode));
    return result;
}

QString MXUpdateRunner::uname(const QString &option)
{
    char buffer[256] = {0};
    if (!CheckSystemCPU(option.toLatin1().constData(), buffer))
        return QString();
    return QString::fromLocal8Bit(buffer).trimmed();
}

bool MXUpdateRunner::isRoot()
{
    return geteuid() == 0;
}

bool MXUpdateRunner::hasProgram(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

int MXUpdateRunner::packageTool()
{
    if (hasProgram(QStringLiteral("dpkg-query")))
        return CmdDeb;
    if (hasProgram(QStringLiteral("rpm")))
        return CmdRpm;
    return CmdOther;
}
