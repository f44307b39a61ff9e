// Making a template file from a picture, OFD or PDF file with the engine's
// converter, off the GUI thread: a PDF of hundreds of pages takes seconds,
// and one hostile page can hold the converter for a minute.
//
// The conversion runs on a worker thread of its own that holds everything
// it uses (the job's state is shared with it): a stop answers at once, the
// worker ends by itself later and nothing waits for it.  A stopped or
// failed conversion leaves no file at the target; the source is only read.
#ifndef TEMPLATECONVERTJOB_H
#define TEMPLATECONVERTJOB_H

#include "ProgressCover.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class QEventLoop;
class QWidget;

class TemplateConvertJob
{
public:
    enum Outcome { Made, Failed, Stopped };

    TemplateConvertJob(const QString &source, const QString &target);
    ~TemplateConvertJob();
    TemplateConvertJob(const TemplateConvertJob &) = delete;
    TemplateConvertJob &operator=(const TemplateConvertJob &) = delete;

    // Converts on a worker under a progress window over `parent`, whose
    // "停止" stops it; waits in a local event loop, so the windows stay
    // live meanwhile.  The window under the progress takes no input but
    // what `closes` lets through (ProgressCover), and the window manager's
    // close.  Returns once the worker is done, or at once when stopped (by
    // 停止 or stop()), whatever call the worker is in.
    Outcome runWithProgress(QWidget *parent, const ProgressCover::Passage &closes = {});
    // Stops the conversion: its page being drawn is cut, the pages after it
    // are not written, and runWithProgress returns.  GUI thread.
    void stop();
    bool isRunning() const { return m_loop != nullptr; }

    // After Made: the pages written only in part (1-based, each with what
    // it left out), and the source's seals and signatures, which a
    // template never takes.
    QList<QPair<int, QString>> partlyWritten() const { return m_partly; }
    int sourceSignatures() const { return m_signatures; }
    // After Failed: the engine's reason, for the log.
    QString errorString() const { return m_error; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QEventLoop *m_loop = nullptr;
    QList<QPair<int, QString>> m_partly;
    int m_signatures = 0;
    QString m_error;
};

#endif // TEMPLATECONVERTJOB_H
