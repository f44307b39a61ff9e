// The engine's conversion to PDF with an MXDocProgress behind its page
// callback, for the registry's batch conversion and the documents' export.
#ifndef MXDOCPROGRESS_P_H
#define MXDOCPROGRESS_P_H

#include "MXDocDefine.h"
#include "zel.h"

#include <QString>

namespace MXDocConvert {

inline int tellProgress(void *user, int done, int total)
{
    const MXDocProgress &progress = *static_cast<const MXDocProgress *>(user);
    return progress(done, total) ? 0 : 1;
}

// zel_document_convert_stoppable to PDF; progress may be empty, and so
// may stop.
inline zel_result toPdf(const QString &source, const QString &target, const char *fromKind, int trimFlag,
    const QString &pages, float resolution, const MXDocProgress &progress, zel_convert_stop *stop = nullptr)
{
    return zel_document_convert_stoppable(source.toUtf8().constData(), target.toUtf8().constData(), fromKind,
        "pdf", static_cast<unsigned char>(trimFlag & 0xff), pages.toUtf8().constData(), resolution,
        progress ? &tellProgress : nullptr, const_cast<MXDocProgress *>(&progress), stop);
}

} // namespace MXDocConvert

#endif // MXDOCPROGRESS_P_H
