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
MXUTIL_EXPORT bool save(const QString &path, const QDomDocument &doc);

} // namespace MXXmlFile

#endif // MXXMLFILE_H
