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

// Puts a file that cannot be used aside, so that the next save does not
// destroy what the user had: renamed to path + ".bak", or, when earlier
// backups exist, to the first free ".bak.2" ... ".bak.10".  Earlier backups
// are never replaced, except the last slot once all ten are taken.  Returns
// the backup's path, or an empty string when the file could not be moved.
MXUTIL_EXPORT QString keepAside(const QString &path);

} // namespace MXXmlFile

#endif // MXXMLFILE_H
