#ifndef MXPRINTPREVIEWWORKER_H
#define MXPRINTPREVIEWWORKER_H

#include "MXDocument.h"
#include "MXFrame_global.h"
#include "MXPrintLayout.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWaitCondition>

#include <functional>
#include <memory>

class MXDocument;
class QThread;

// One preview picture asked of the worker: the job's settings copied when
// asked, the entry of its page list, and the picture's size.
struct MXPrintPreviewRequest
{
    MXPrintRequest job;
    int paperType = 0;   // QPageSize::PageSizeId
    int direction = 0;   // 0 portrait, 1 landscape
    int index = 0;       // entry of job.pages, from 0
    QSize size;
    int dpi = 96;        // resolution handed to the engine with each page
    quint64 generation = 0;
};

// Draws print preview pictures on its own thread, one at a time.  A new
// request replaces the one waiting, and a picture under way is given up
// between pages once a newer request waits, so that the newest settings
// win and the GUI thread never renders.  Pictures come back queued with
// the generation they were asked with.  The thread holds its own reference
// to the document and its own state: stop() and the destructor ask it to
// end and never wait for it, as its call may outlast any request.
class MXFRAME_EXPORT MXPrintPreviewWorker : public QObject
{
    Q_OBJECT
public:
    // The worker stops by itself when the document is about to close.
    explicit MXPrintPreviewWorker(MXDocument *document, QObject *parent = nullptr);
    ~MXPrintPreviewWorker() override;

    // Queues `request` in place of any waiting one.
    void post(const MXPrintPreviewRequest &request);
    // Asks the thread to end after the picture under way (its drawing is
    // stopped too) and returns at once; later posts are ignored.
    void stop();

    // The picture of one request, white where nothing is drawn; null only
    // when `abandon` answered true before it was done.  Safe on any thread
    // while the document is open.
    static QImage render(MXDocument *document, const MXPrintPreviewRequest &request,
                         const std::function<bool()> &abandon = {});

signals:
    void rendered(quint64 generation, int index, const QImage &picture);

private:
    struct State;
    static void run(const std::shared_ptr<State> &state, const MXDocumentRef &document);

    std::shared_ptr<State> m_state;
};

#endif // MXPRINTPREVIEWWORKER_H
