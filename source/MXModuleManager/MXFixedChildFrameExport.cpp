// Export of a document frame's pages: to PDF through the document, to a
// text file, or to one picture per page (MXExportJob).

#include "MXFixedChildFrame.h"
#include "MXFixedChildFrame_p.h"

#include "MXExportJob.h"
#include "MXShellLog_p.h"

// The embedding call: nothing that exists is replaced (the call answers
// false and writes nothing), and the work runs on a worker under a
// progress window while the window stays live.
bool MXFixedChildFrame::exportFile(QString path, int, int, QString pages, int)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::exportFile",
        QStringLiteral("MXFixedChildFrame::exportFile: %1 %2").arg(path, pages));
    if (pages.isEmpty() || !d->doc)
        return false;
    MXExportJob job(d->doc, path, pages, MXExportJob::KeepExisting);
    if (job.kind() == MXExportJob::Unknown || job.targets().isEmpty())
        return job.run(); // refuses and says why in the log
    return job.runWithProgress(this);
}
