#ifndef MXCONVERTTHREAD_H
#define MXCONVERTTHREAD_H

#include "MXFrame_global.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

class MXConversionStop;
class MXDocument;

// The batch conversion's worker: converts each (source OFD, target PDF)
// pair of its list in turn through the registry's static conversion and
// tells the state of each source by converResult: "转换中..." and then
// "转换中... n/N" after each page, then "转换成功", "转换失败" or
// "已停止"; a PDF written with pages the engine drew only in part reads
// "转换不完整: 第2、3页" (the reasons go to the event log).  A source
// whose document forbids export fails without a PDF.
// Nothing it stops or fails leaves a file behind.
class MXFRAME_EXPORT MXConvertThread : public QThread
{
    Q_OBJECT
public:
    // The document is kept for its owner; the conversion reads files only.
    explicit MXConvertThread(MXDocument *doc, QObject *parent = nullptr);
    ~MXConvertThread() override;

    // Replaces the list and forgets an earlier stop; only while the
    // thread is not running.  `reads` maps a listed source to the file
    // read in its place (a copy of a window's unsaved state); reports
    // still name the listed source.
    void setConverFileList(QList<QPair<QString, QString>> list, QHash<QString, QString> reads = {});
    // Asks a running batch to stop: the page being drawn stops at its
    // next check, as a window's drawing does, and no further page is
    // begun; the current file reads "已停止" and later ones are left
    // alone.  Any thread.
    void stop();
    bool isStopRequested() const { return m_stop; }
    // The state of a source converted, from the pages its PDF holds only
    // in part (MXDocManager::partlyWrittenPages()).
    static QString doneState(const QList<QPair<int, QString>> &partly);

signals:
    void converResult(QString fileName, QString msg);

protected:
    void run() override;

private:
    bool convertOne(const QString &source, const QString &target, MXConversionStop *stop);

    QPointer<MXDocument> m_doc;
    QList<QPair<QString, QString>> m_list;
    QHash<QString, QString> m_reads;
    std::atomic<bool> m_stop{false};
    // The running batch's stop, for stop() to ask (null between batches).
    QMutex m_stopLock;
    MXConversionStop *m_conversionStop = nullptr;
};

#endif // MXCONVERTTHREAD_H
