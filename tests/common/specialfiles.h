// Paths that are no regular file, for the tests of what refuses them.
#ifndef SPECIALFILES_H
#define SPECIALFILES_H

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace MirvexTest {

inline bool isCharacterDevice(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A character device for a test: one the test makes in folder (the null
// device's numbers, so a wrong read ends at once) when it may make nodes,
// else the first of the system's null, zero and full devices that really is
// one.  Empty when there is none; *why then says what was looked at.
inline QString characterDevice(const QString &folder, QString *why)
{
    const QString own = QDir(folder).filePath(QStringLiteral("device"));
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0
        && isCharacterDevice(own))
        return own;
    QFile::remove(own);
    const QStringList known{QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), QStringLiteral("/dev/full")};
    for (const QString &path : known) {
        if (isCharacterDevice(path))
            return path;
    }
    if (why)
        *why = QStringLiteral("no character device: making one is not allowed here and none of %1 is one")
                   .arg(known.join(QStringLiteral(", ")));
    return QString();
}

} // namespace MirvexTest

#endif // SPECIALFILES_H
