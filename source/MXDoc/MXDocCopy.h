#ifndef MXDOCCOPY_H
#define MXDOCCOPY_H

#include "MXDoc_global.h"

#include <QString>

class MXDocument;

// Writes the document as it is now, unsaved changes included, to the local
// file `path`; the document stays bound to its own file and keeps its
// changed state (unlike saveAs).  False for a document kind that cannot
// write itself, for an address that is no local file, and for a file that
// an open document reads from, this one's included.
MXDOC_EXPORT bool MXDoc_writeCopy(MXDocument *doc, const QString &path);

#endif // MXDOCCOPY_H
