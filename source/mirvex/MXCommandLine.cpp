/*
 * Turns argv into document paths, a help flag and the first unknown option. parse() walks the
 * arguments once: toolkitOptionValues() tells it what to pass over, and toPath() makes the rest
 * absolute or leaves a URL as typed. The result depends on the disk as well as on the text,
 * because a file that exists can win over reading ":" as a scheme or "?" as a query. Nothing is
 * printed here; the caller acts on the returned values.
 */
#include "MXCommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace MXCommandLine {

namespace {

// At least two characters must stand before the colon, so "https:" is a scheme while the drive
// letter of "C:/a.ofd" is not.
bool hasScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(text).hasMatch();
}

QString absoluteAgainst(const QString &path, const QString &startFolder)
{
    // An empty path stays empty instead of becoming the start folder, and an absolute one is not
    // cleaned: "/a/../b.ofd" keeps its text.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    const QDir start(startFolder);
    // A file whose name holds "?" is taken whole.
    if (QFileInfo::exists(start.filePath(path)))
        return QDir::cleanPath(start.absoluteFilePath(path));
    const int query = path.indexOf(QLatin1Char('?'));
    if (query < 0)
        return QDir::cleanPath(start.absoluteFilePath(path));
    // Cleaning stops at the first "?", so slashes and dots in the query survive:
    // "x/../a.ofd?docIndex=1" from "/home" gives "/home/a.ofd?docIndex=1".
    return QDir::cleanPath(start.absoluteFilePath(path.left(query))) + path.mid(query);
}

// The options that QGuiApplication and QApplication take out of argv, with
// one dash or two: 1 when the next argument is its value, 0 when it has
// none (or carries it after "=").  -1: not one of them.
int toolkitOptionValues(QByteArray argument)
{
    if (!argument.startsWith('-'))
        return -1;
    // "-" and "--" leave an empty name that matches no option, so parse() still sees "--" as the
    // end of the options.
    argument.remove(0, argument.startsWith("--") ? 2 : 1);
    const int equals = argument.indexOf('=');
    const QByteArray name = equals < 0 ? argument : argument.left(equals);
    static const char *const withValue[] = {"platform", "platformpluginpath", "platformtheme",
        "plugin", "qwindowgeometry", "qwindowtitle", "qwindowicon", "session", "display", "name",
        "title", "geometry", "style", "stylesheet"};
    static const char *const bare[] = {"reverse", "widgetcount", "testability", "nograb",
        "dograb"};
    if (name == "qmljsdebugger") // its value only ever after "="
        return 0;
    for (const char *option : withValue) {
        if (name == option)
            return equals < 0 ? 1 : 0;
    }
    // With "=" these do not count: "--reverse=1" falls through to -1, and parse() reports it as
    // unknown.
    for (const char *option : bare) {
        if (name == option && equals < 0)
            return 0;
    }
    return -1;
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
    // Text such as "part:2.ofd" looks like a URL but is a path when a file of that name exists in
    // the start folder.
    if (hasScheme(text) && !QFileInfo::exists(QDir(startFolder).filePath(text)))
        return text;
    return absoluteAgainst(text, startFolder);
}

QStringList toPaths(int argc, char **argv, const QString &startFolder)
{
    return parse(argc, argv, startFolder).paths;
}

Arguments parse(int argc, char **argv, const QString &startFolder, ToolkitOptions toolkit)
{
    Arguments read;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        const int toolkitValues = options && toolkit == ToolkitOptions::Present
            ? toolkitOptionValues(argument)
            : -1;
        if (toolkitValues >= 0) {
            // "-platform xcb" gives 1, so "xcb" is skipped too; without a value at the end of
            // argv, i just moves past argc and the loop ends.
            i += toolkitValues;
        } else if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            read.help = true;
        } else if (options && argument.startsWith("--")) {
            if (read.unknownOption.isEmpty())
                read.unknownOption = QString::fromLocal8Bit(argument);
        } else {
            // An unknown option with a single dash, such as "-x", also lands here and becomes a
            // path.
            read.paths << toPath(argument, startFolder);
        }
    }
    return read;
}

QString usage()
{
    return QStringLiteral(
        "Usage: mirvex [OPTION]... [FILE]...\n"
        "Opens each FILE in the Mirvex reader, in a tab of its window: OFD and PDF\n"
        "documents, JPG, PNG and BMP pictures.  A FILE is a path (relative to the\n"
        "current folder), a \"file:\" URL or an http(s) address; \"?docIndex=N\" after\n"
        "an OFD path picks its N-th document.  When Mirvex already runs for this\n"
        "user, the files open in its window and this command ends at once.\n"
        "\n"
        "  -h, --help   print this help and exit\n"
        "  --           end of options: every later argument is a FILE\n"
        "\n"
        "Environment:\n"
        "  MIRVEX_STARTUP_REPORT=1|quit   print when each document has painted its\n"
        "                                 first page (quit: then close the window)\n"
        "\n"
        "Exit status: 0 when the window closed (or the files were handed over),\n"
        "1 when some files could not be handed over, 2 for an unknown option.\n");
}

QString translationsFolder(const QString &programArgument)
{
    // A backslash is preferred even when a "/" comes after it. "/opt/bin/mirvex" gives
    // "/opt/bin/translations".
    int cut = programArgument.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        cut = programArgument.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? programArgument : programArgument.left(cut);
    return folder + QStringLiteral("/translations");
}

} // namespace MXCommandLine
