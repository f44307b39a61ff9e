#ifndef MXXMLFILE_H
#define MXXMLFILE_H

#include "MXUtil_global.h"

#include <QDomDocument>
#include <QString>

// Writing of the suite's small XML files (configuration, recent files).
namespace MXXmlFile {

// Writes the document as UTF-8 with the XML declaration and 4-space
// indentation.  The text goes to a temporary file that replaces the old one
// only when everything was written, so a crash or a full disk never leaves a
// truncated file; on failure the old file is untouched and false is returned.
// A link to a regular file is written through; anything else that is not a
// regular file (a device, pipe or folder, or a link to one) is set aside
// first and a new file takes its place.
MXUTIL_EXPORT bool save(const QString &path, const QDomDocument &doc);

} // namespace MXXmlFile

#endif // MXXMLFILE_H
