// Places the system will not let a test write into, however privileged the
// test runs (as root, permission bits stop nothing), while the folder they
// are in stays: a file the file system keeps as it is (the immutable flag
// that "chattr +i" sets), and a folder bound read-only over itself (its
// disk then reads as a read-only one, as a locked memory stick does).  They
// need rights a test may lack (CAP_LINUX_IMMUTABLE, CAP_SYS_ADMIN) or a file
// system that keeps the flag: then isLocked() is false and why() says so,
// for the test's QSKIP.  Undone when the object goes, so that the temporary
// folder can be removed.
#ifndef LOCKEDPLACE_H
#define LOCKEDPLACE_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace MirvexTest {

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

#endif // LOCKEDPLACE_H
