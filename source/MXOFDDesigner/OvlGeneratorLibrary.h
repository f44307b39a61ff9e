// The OFD generator library the preview calls: "libovl.so" in the program
// folder, loaded by its absolute path after the plug-in loader's file
// checks, resolved once and never unloaded.  The path is held here so that
// tests can point the preview at a library of their own.
#ifndef OVLGENERATORLIBRARY_H
#define OVLGENERATORLIBRARY_H

#include <QByteArray>
#include <QString>

class OvlGeneratorLibrary
{
public:
    enum Status { Ready, NotLoaded, NoFunction };

    // The library's path: the program folder's "libovl.so" unless a test
    // set another.
    static QString path();
    static void setPath(const QString &path);

    // Loads the library (the first time) and finds ovl_generate_ofd;
    // NotLoaded for a file that is missing, fails the loader's checks or
    // does not load (the reason logged).
    static Status load();
    // ovl_generate_ofd's code; -1 when the library is not Ready.
    static int generate(const QString &templatePath, const QByteArray &data, const QString &outputPath);
    // After a result of 4 (a value that cannot be drawn): the DataRef the
    // library names, empty when it names none.
    static QString failedDataRef();
};

#endif // OVLGENERATORLIBRARY_H
