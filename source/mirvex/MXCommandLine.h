#ifndef MXCOMMANDLINE_H
#define MXCOMMANDLINE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's command line: every argument names one document.
namespace MXCommandLine {

// The path that one argument names.  An argument beginning with "file:"
// (exactly so: "FILE:" is not decoded) is a URL whose escapes are decoded
// once, giving its local path; any other text with a scheme ("https:")
// stays as it is; a relative path becomes absolute against startFolder,
// its query ("?docIndex=1") kept.  Paths keep their text otherwise:
// "100%.ofd" stays "100%.ofd".
QString toPath(const QByteArray &argument, const QString &startFolder);

// The paths of argv[1] .. argv[argc - 1].
QStringList toPaths(int argc, char **argv, const QString &startFolder);

// The command line read whole: "-h" and "--help" ask for the usage, any
// other argument beginning with "--" is an option this program does not
// know, and "--" ends the options (every later argument is a document,
// "--help" included).  Every other argument names a document.
//
// Before the toolkit has taken its own options out of argv, pass
// ToolkitOptions::Present: then the toolkit's options ("-platform xcb",
// "--style=fusion", "-reverse") and their values are passed over, neither
// refused nor taken for documents.
enum class ToolkitOptions { Taken, Present };
struct Arguments
{
    QStringList paths;
    bool help = false;
    QString unknownOption; // the first one met
};
Arguments parse(int argc, char **argv, const QString &startFolder,
    ToolkitOptions toolkit = ToolkitOptions::Taken);

// What "mirvex --help" prints.
QString usage();

// The folder of Qt's translations beside the program as it was started
// (argv[0]): that text up to its last "\" or, without one, its last "/"
// (the whole text without either), followed by "/translations".
QString translationsFolder(const QString &programArgument);

} // namespace MXCommandLine

#endif // MXCOMMANDLINE_H
