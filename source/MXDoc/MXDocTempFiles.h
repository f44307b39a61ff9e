#ifndef MXDOCTEMPFILES_H
#define MXDOCTEMPFILES_H

#include "MXDoc_global.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Files that documents hand out for opening in another program (embedded
// attachments, sounds, movies).  They go into a private folder of the user
// (mode 0700, below the user's cache folder, else the runtime folder) under
// cleaned names with mode 0600, and stay there after the program ends: the
// user may have edited an opened copy.  A name already holding other bytes
// is never overwritten; the file gets the first free name "stem (n).ext".
class MXDOC_EXPORT MXDocTempFiles
{
public:
    // What happens to a file of the same name that holds other bytes.
    enum SameName {
        KeepSameName,    // kept; the new file gets "stem (n).ext"
        ReplaceSameName  // replaced at once (never written into)
    };

    // The folder, made when missing; "" when no private folder can be had
    // (one that is not ours, or a link, is never used).
    static QString folder();
    // A file name that is safe to hand to a program or a shell: the last
    // part of a path, letters, digits and ". _ - ( )" kept, anything else
    // made "_", no leading "." or "-", at most 160 bytes (the suffix kept),
    // a DOS device name ("CON", "nul.txt", "COM1") prefixed with "_".  ""
    // when nothing usable is left.
    static QString cleanName(const QString &name);
    // Stores a file under `name`, its bytes written by `writer` to the
    // descriptor it is given (true on success).  Returns the full path, or
    // "" when nothing was stored.
    static QString store(const QString &name, const std::function<bool(int fd)> &writer,
                         SameName sameName = KeepSameName);
    static QString store(const QString &name, const QByteArray &bytes);
    // Whether opening the file may run code: its type, read from its name
    // and, apart from that, from its bytes, is an executable, a shared
    // library, a script or a Java archive.  The user is asked first.
    static bool needsConfirmation(const QString &path);
    // Whether the file is a desktop entry: opening one runs the command it
    // names, so it is never opened.
    static bool isDesktopEntry(const QString &path);
};

#endif // MXDOCTEMPFILES_H
