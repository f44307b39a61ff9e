/*
 * Writes a copy of an open document to another path through the engine. The target is turned into
 * a local path and refused if it is the file of an open document, so that a file still in use as a
 * source is not overwritten. Only then is the engine locked and asked to write.
 */
#include "MXDocCopy.h"

#include "MXDocEngineLocker.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "zel.h"

#include <QFileInfo>

#define MXDOC_LOG_SOURCE "MXDocCopy"
#include "MXDocLog_p.h"

namespace {

// Whether `target` is the file of an open document (or of `doc`, which
// need not be registered).
bool readByAnOpenDocument(MXDocument *doc, const QString &target)
{
    // The canonical path resolves links and relative parts, so two spellings of one file compare
    // equal. It is empty for a file that does not exist, so a new target passes.
    const QString canonical = QFileInfo(target).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    QList<MXDocument *> open = MXDocManager::instance()->documents();
    // If doc is registered it is now listed twice, which only repeats a comparison.
    open << doc;
    for (MXDocument *other : qAsConst(open)) {
        const QString file = MXDocument::toLocalFilePath(other->fileName());
        if (!file.isEmpty() && QFileInfo(file).canonicalFilePath() == canonical)
            return true;
    }
    return false;
}

} // namespace

bool MXDoc_writeCopy(MXDocument *doc, const QString &path)
{
    // A null doc or another kind of implementation gives null here. The test below then stops
    // before readByAnOpenDocument, which needs a non-null doc.
    auto *ofd = doc ? dynamic_cast<MXDocumentPrivate_Ofd *>(doc->documentPrivate()) : nullptr;
    const QString target = MXDocument::toLocalFilePath(path);
    if (!ofd || target.isEmpty() || readByAnOpenDocument(doc, target))
        return false;
    MXDocEngineLocker locker(doc);
    zel_document_s *engine = ofd->document();
    const bool written = engine && zel_document_write_copy(engine, target.toUtf8().constData()) == 0;
    if (!written)
        MXDOC_INFO("writeCopy", QStringLiteral("MXDocument writeCopy(%1) fail").arg(mxdocPath(target)));
    return written;
}
