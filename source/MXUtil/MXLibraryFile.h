#ifndef MXLIBRARYFILE_H
#define MXLIBRARYFILE_H

#include "MXUtil_global.h"

#include <QString>

// Checks on a shared library before it is loaded.  Static functions only.
class MXUTIL_EXPORT MXLibraryFile
{
public:
    MXLibraryFile() = delete;

    // The loader maps each loadable segment of a shared object as its
    // program header describes it and touches the pages; a segment that
    // reaches past the end of the file (a library cut short by a failed copy
    // or download) kills the process with SIGBUS inside dlopen instead of
    // failing the load.  Empty when every segment lies inside the file, or
    // when the file is no native ELF object at all (the loader refuses that
    // cleanly itself); otherwise the reason.
    static QString truncationReason(const QString &path);
};

#endif
