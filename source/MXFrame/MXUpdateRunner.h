#ifndef MXUPDATERUNNER_H
#define MXUPDATERUNNER_H

#include "MXFrame_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the online update asks of the system: the machine and kernel names,
// whether it runs as root, which programs exist, and running a program with
// an argument list (never a shell).  Tests put a fake in its place so that
// no package tool, sudo or pkexec ever runs.
class MXFRAME_EXPORT MXUpdateRunner
{
public:
    struct Result
    {
        bool started = false;
        bool finished = false; // ended by itself within the time limit
        int exitCode = -1;
        QByteArray output; // standard output

        bool succeeded() const { return started && finished && exitCode == 0; }
    };

    virtual ~MXUpdateRunner();

    // `input` is written to the program's standard input, which is then
    // closed.  It is never traced: it may hold a password.
    virtual Result run(const QString &program, const QStringList &arguments,
        const QByteArray &input = QByteArray(), int timeoutMs = 30000);
    // "-m" the machine (x86_64, aarch64, ...), "-r" the kernel release, as
    // uname(2) reports them; empty for any other option.
    virtual QString uname(const QString &option);
    virtual bool isRoot();
    // Whether an executable of that name is on the search path.
    virtual bool hasProgram(const QString &name);
    // The kind of package the system installs: Debian packages where dpkg
    // is, else RPM packages where rpm is (CmdFlag of MXUpdateSystem.h:
    // 2, 1, or 0 for neither).
    virtual int packageTool();
};

#endif // MXUPDATERUNNER_H
