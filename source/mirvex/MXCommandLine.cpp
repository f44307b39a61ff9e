#include "MXCommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace MXCommandLine {

namespace {

bool hasScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(text).hasMatch();
}

QString absoluteAgainst(const QString &path, const QString &startFolder)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    const QDir start(startFolder);
    // A file whose name holds "?" is taken whole.
    if (QFileInfo::exists(start.filePath(path)))
        return QDir::cleanPath(start.absoluteFilePath(path));
    const int query = path.indexOf(QLatin1Char('?'));
    if (query < 0)
        return QDir::cleanPath(start.absoluteFilePath(path));
    return QDir::cleanPath(start.absoluteFilePath(path.left(query))) + path.mid(query);
}

} // namespace

QString toPath(const QByteArray &argument, const QString &startFolder)
{
    if (argument.startsWith("file:")) {
        // Decoded once: "%23" is a "#" of the name, not a fragment.
        const QString local = QUrl::fromEncoded(argument).toLocalFile();
        return absoluteAgainst(local, startFolder);
    }
    const QString text = QString::fromUtf8(argument);
    if (hasScheme(text) && !QFileInfo::exists(QDir(startFolder).filePath(text)))
        return text;
    return absoluteAgainst(text, startFolder);
}

QStringList toPaths(int argc, char **argv, const QString &startFolder)
{
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << toPath(QByteArray(argv[i]), startFolder);
    return paths;
}

QString translationsFolder(const QString &programArgument)
{
    int cut = programArgument.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        cut = programArgument.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? programArgument : programArgument.left(cut);
    return folder + QStringLiteral("/translations");
}

} // namespace MXCommandLine
