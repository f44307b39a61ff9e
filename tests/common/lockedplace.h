// Places the system will not let a test write into, however privileged the
// test runs (as root, permission bits stop nothing), while the folder they
// are in stays: a file the file system keeps as it is (the immutable flag
// that "chattr +i" sets), and a folder bound read-only over itself (its
// disk then reads as a read-only one, as a locked memory stick does).
//
// Neither may outlive the test: a test killed between locking and
// unlocking would leave the machine an immutable file or a read-only mount.
// So a row that locks a place runs in a child process of its own mount
// namespace, whose temporary folder is a memory file system mounted there
// only (MX_IN_OWN_MOUNTS at the row's start): its mounts and its files,
// flagged or not, go with the child however it ends.  LockedPlace works in
// such a child only, and only under its temporary folder.
//
// The rights this needs (a mount namespace: CAP_SYS_ADMIN or a user
// namespace; CAP_LINUX_IMMUTABLE and a file system that keeps the flag)
// may be missing: then the row skips and says why.
#ifndef LOCKEDPLACE_H
#define LOCKEDPLACE_H

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace MirvexTest {

namespace OwnMounts {

// Set in the child to its temporary folder, the memory file system it
// mounted.
inline const char *variable()
{
    return "MIRVEX_OWN_MOUNTS";
}

// The child's temporary folder; empty outside such a child.
inline QString folder()
{
    return qEnvironmentVariable(variable());
}

// What the child failed to set up before it became the test again.
struct SetupFailure
{
    int step;
    int error;
};

inline const char *stepName(int step)
{
    switch (step) {
    case 1: return "a mount namespace of its own";
    case 2: return "a user namespace mapping its user to root";
    case 3: return "its mounts kept from the machine's";
    case 4: return "a memory file system for its temporary folder";
    default: return "the test program run again";
    }
}

// In the forked child, before it runs the test program again: only calls
// a child of a threaded process may make.
[[noreturn]] inline void setUpChild(pid_t parent, int report, int output, const char *scratch, bool asRoot,
                                    const QByteArray &uidMap, const QByteArray &gidMap, const char *program,
                                    char *const *argv, char *const *envp)
{
    const auto fail = [report](int step) {
        const SetupFailure failure{step, errno};
        ssize_t ignored = ::write(report, &failure, sizeof failure);
        (void)ignored;
        ::_exit(127);
    };
    const auto writeProc = [](const char *path, const char *text, size_t size) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool done = ::write(fd, text, size) == ssize_t(size);
        ::close(fd);
        return done;
    };
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // Gone with the test, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    if (asRoot) {
        if (::unshare(CLONE_NEWNS) != 0)
            fail(1);
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            fail(2);
        if (!writeProc("/proc/self/setgroups", "deny", 4)
            || !writeProc("/proc/self/uid_map", uidMap.constData(), size_t(uidMap.size()))
            || !writeProc("/proc/self/gid_map", gidMap.constData(), size_t(gidMap.size())))
            fail(2);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail(3);
    if (::mount("tmpfs", scratch, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0)
        fail(4);
    ::execve(program, argv, envp);
    fail(5);
    ::_exit(127); // not reached
}

// The reason a QtTest output gives for the first skip, if any.
inline QByteArray skipReason(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith("SKIP   : "))
            continue;
        const int end = line.indexOf(") ");
        return end < 0 ? line.mid(9) : line.mid(end + 2);
    }
    return QByteArray();
}

// In the test's own process: runs the current row again in a child of
// its own mount namespace, and takes the child's outcome for the row's
// (false: the caller returns).  In that child: true, the row goes on.
inline bool runRowInOwnMounts(const char *file, int line)
{
    if (!folder().isEmpty())
        return true;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        QTest::qFail("no temporary folder for the child's mounts", file, line);
        return false;
    }
    const QByteArray scratchPath = QFile::encodeName(scratch.path());
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray row = QTest::currentTestFunction();
    if (QTest::currentDataTag())
        row += QByteArray(":") + QTest::currentDataTag();
    QList<QByteArray> args{program, row};
    QList<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith(QByteArray(variable()) + '=') && !entry.startsWith("TMPDIR="))
            env << entry;
    }
    env << QByteArray(variable()) + '=' + scratchPath << "TMPDIR=" + scratchPath;
    std::vector<char *> argv, envp;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool asRoot = ::geteuid() == 0;
    const QByteArray uidMap = "0 " + QByteArray::number(uint(::geteuid())) + " 1\n";
    const QByteArray gidMap = "0 " + QByteArray::number(uint(::getegid())) + " 1\n";

    int report[2], output[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        QTest::qFail("no pipe for the child", file, line);
        return false;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        QTest::qFail("no pipe for the child", file, line);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        setUpChild(parent, report[1], output[1], scratchPath.constData(), asRoot, uidMap, gidMap,
                   program.constData(), argv.data(), envp.data());
    ::close(report[1]);
    ::close(output[1]);
    if (child < 0) {
        ::close(report[0]);
        ::close(output[0]);
        QTest::qFail("the child could not be started", file, line);
        return false;
    }
    SetupFailure failure{0, 0};
    ssize_t got;
    do
        got = ::read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, int(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof failure) {
        const QByteArray why = QByteArray("the row needs a child with ") + stepName(failure.step)
                               + ", which this machine does not give (" + QByteArray(std::strerror(failure.error)) + ")";
        // The test program itself always runs again; anything else is
        // the machine's.
        if (failure.step == 5)
            QTest::qFail(why.constData(), file, line);
        else
            QTest::qSkip(why.constData(), file, line);
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        const QByteArray skipped = skipReason(out);
        if (!skipped.isEmpty())
            QTest::qSkip(skipped.constData(), file, line);
        return false;
    }
    const QByteArray ended = WIFEXITED(status) ? "exited with " + QByteArray::number(WEXITSTATUS(status))
                                               : "was ended by signal " + QByteArray::number(WTERMSIG(status));
    const QByteArray told = out.size() > 16000 ? "...\n" + out.right(16000) : out;
    QTest::qFail(("the row, run in a mount namespace of its own, failed (the child " + ended + "):\n" + told)
                     .constData(),
                 file, line);
    return false;
}

} // namespace OwnMounts

class LockedPlace
{
public:
    enum Kind {
        File,  // the file can be neither written, replaced nor removed
        Folder // nothing in the folder can be made, written, replaced or removed
    };

    LockedPlace(const QString &path, Kind kind)
        : m_native(QFile::encodeName(path))
    {
        // Only where nothing outlives the child (see above).
        const QString own = OwnMounts::folder();
        if (own.isEmpty() || !QDir::cleanPath(path).startsWith(QDir::cleanPath(own) + QLatin1Char('/')))
            qFatal("LockedPlace made outside the temporary folder of a row begun with MX_IN_OWN_MOUNTS: %s",
                   m_native.constData());
        if (kind == File) {
            if (const int error = setImmutable(true))
                m_why = QStringLiteral("the immutable flag cannot be set on %1 here (%2)")
                            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
            else
                m_immutable = true;
            return;
        }
        if (const int error = bindReadOnly())
            m_why = QStringLiteral("%1 cannot be mounted read-only here (%2)")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }

    ~LockedPlace() { unlock(); }

    LockedPlace(const LockedPlace &) = delete;
    LockedPlace &operator=(const LockedPlace &) = delete;

    bool isLocked() const { return m_immutable || m_mounted; }
    QString why() const { return m_why; }

    // So that the temporary folder can be removed.
    void unlock()
    {
        if (m_immutable && setImmutable(false) == 0)
            m_immutable = false;
        if (m_mounted && ::umount2(m_native.constData(), MNT_DETACH) == 0)
            m_mounted = false;
    }

private:
    // 0 when done, else the errno.
    int setImmutable(bool on)
    {
        const int fd = ::open(m_native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno;
        int flags = 0;
        int error = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            error = errno;
        } else {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
                error = errno;
        }
        ::close(fd);
        return error;
    }

    int bindReadOnly()
    {
        if (::mount(m_native.constData(), m_native.constData(), nullptr, MS_BIND, nullptr) != 0)
            return errno;
        m_mounted = true;
        if (::mount(nullptr, m_native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            const int error = errno;
            unlock();
            return error;
        }
        return 0;
    }

    QByteArray m_native;
    bool m_immutable = false;
    bool m_mounted = false;
    QString m_why;
};

} // namespace MirvexTest

// At the start of a row that locks a place: the row runs on in a child of
// its own mount namespace, and the test's process takes its outcome.
#define MX_IN_OWN_MOUNTS() \
    do { \
        if (!MirvexTest::OwnMounts::runRowInOwnMounts(__FILE__, __LINE__)) \
            return; \
    } while (false)

#endif // LOCKEDPLACE_H
