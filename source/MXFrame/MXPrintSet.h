#ifndef MXPRINTSET_H
#define MXPRINTSET_H

#include "MXFrame_global.h"
#include "MXPrintLayout.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

class MXDocument;
class MXFrame;
class MXPrintDialog;
class MXPrinterBackend;
class MXPrintWorker;
class ProgressCover;
struct MXPrintPreviewRequest;
class QImage;
class QProgressDialog;
class QWidget;

// One print request: every print setting, the document, the list of pages
// to print, and the run that prints them.  A request makes a fresh job and
// lets it go when the request has ended.
//
// A run renders and paints on a worker thread behind a progress window
// whose "停止" withdraws the whole run; one run at a time in the process.
// The progress window stays above the window it was opened over, which
// takes no input meanwhile but its closes (ProgressCover): closing the
// document's window, or the main window, withdraws the run.  Every road
// checks the document's print permission, its copy limit and the window's
// print right first.
class MXFRAME_EXPORT MXPrintSet : public QObject
{
    Q_OBJECT
public:
    explicit MXPrintSet(MXFrame *frame);
    ~MXPrintSet() override;

    bool printText = true;        // option 0x1
    bool printAnnot = true;       // option 0x2
    bool printSign = true;        // option 0x4
    bool printBgTemplate = true;  // option 0x100
    bool grayPrint = false;       // option 0x10
    bool doubleSide = false;
    MXFrame *frame = nullptr;
    MXDocument *document = nullptr;
    bool printBorder = false;
    int copies = 1;
    int paperType = 0;            // QPageSize::PageSizeId, 0 to 23
    int direction = 0;            // 0 portrait, 1 landscape
    int pageRange = 0;            // 0 all, 1 current page, 2 pageSpecify
    QString pageSpecify;
    int oddEven = 0;              // 0 every page, 1 odd, 2 even
    int printMode = 0;            // 0 page per sheet, 1 page over sheets, 2 pages per sheet
    int pageSizeType = 0;         // mode 0: 0 fit, 1 zoomPercent
    int zoomPercent = 100;
    int oneToNValue = 4;
    int nToOneValue = 2;
    int nToOneRows = 2;
    int nToOneColumns = 1;
    int oneToNRows = 2;
    int oneToNColumns = 2;
    int borderSize = 0;           // device pixels
    QString printerName;
    QVector<int> pageList;

    void setPrintCopies(int count);
    void setPrinter(QString name);
    // Appends the pages of `text` to the list.
    void setPrintArea(QString text);
    bool supportDuplex(QString name);

    void updatePrintData();
    void computeDocument();
    void computePageAll();
    void computePageCurrent();
    void computePageSpecify();
    void RemoveDuplicate();

    // The option bits of every request of this job.
    int printOptions() const;

    // Opens the print settings dialog for the active document window, with
    // `parent`, and prints what the user chose: nothing without a window or
    // document; "打印失败" when the document or the window forbids printing.
    // True when a print run started.
    bool showPrintDialog(QWidget *parent);
    // As showPrintDialog, with copies, printer and pages preset and locked
    // (copies from 1, a printer that is installed, a page range not empty).
    bool showPrintDialogWithParam(QWidget *parent, int copies, QString printerName, QString pageArea);
    // The print command of a document window: a job of its own for the
    // frame, the dialog over `window`, the job gone once its run ended.
    // The job while it prints, else null.
    static MXPrintSet *printFromWindow(MXFrame *frame, QWidget *window);
    // Entry `index` (from 0) of the page list as it will print, drawn in
    // `width` x `height` pixels; white outside the list.
    QPixmap drawPreviewPage(int index, int width, int height);
    // What drawPreviewPage draws, as a request a preview worker can take.
    MXPrintPreviewRequest previewRequest(int index, QSize size);
    // The document's own print permission ("PermsPrint"); a document that
    // says nothing allows printing.
    static bool documentAllowsPrint(MXDocument *doc);

    // Starts printing the list on `printerName`; the progress window and
    // any failure message have `parent`.  Returns at once.
    void printDocument(QWidget *parent);
    // As printDocument, and waits for the run: true when sheets went to the
    // printer.
    bool printDocumentAndWait(QWidget *parent);
    // Waits for the run that was started, if it still runs: true when its
    // sheets went to the printer (a queue that refused the job, a stop or
    // a failure give false).
    bool waitForRun();
    // The pages the last run printed only in part (the engine drew them cut
    // short), 1-based in the order printed, each with what it left out.
    QList<QPair<int, QString>> lastPartlyDrawn() const { return m_lastPartly; }
    // Prints every page of the document at `path` (opened for the call when
    // no window has it) on the default printer, A4 portrait, at the
    // printer's resolution / 96; waits; true when sheets went out.
    bool printFile(const QString &path, bool grey);
    // The whole page rendered at `zoom` from print tiles; null without
    // document or picture.
    QImage *getPageImageByArea(long page, float zoom, float engineArg, int dpiX, int dpiY, int options);

    bool isPrinting() const;
    // Withdraws the running print, if any.
    void stop();
    // The printers to use instead of the system's (tests, benchmarks); null
    // goes back to the system's.  Not owned.
    void setBackend(MXPrinterBackend *backend);
    MXPrinterBackend *backend() const;
    // The progress window of the running print, if any.
    QProgressDialog *progressWindow() const;

signals:
    void startPrint();
    // A run ended; `printed` when sheets went to the printer.
    void printFinished(bool printed);

private:
    bool findDocument();
    bool openDialogFor();
    bool runDialog(MXPrintDialog &dialog, QWidget *parent);
    bool addFiltered(int page);
    bool allowPrint(QWidget *parent, int *copyCount);
    void reportFailure(QWidget *parent, const QString &reason);
    MXPrintRequest makeRequest() const;
    bool startRun(QWidget *parent, const struct MXPrintTargetSetup &setup, const MXPrintRequest &request,
                  bool withProgress);
    void openProgress(QWidget *parent, int range);
    void closeProgress();
    void onProgress(int value);
    void onRunFinished();
    void onDocumentClosing();

    // Stops the run under way and lets its thread go without waiting.
    void letRunGo();

    MXPrinterBackend *m_backend = nullptr;
    MXPrintWorker *m_worker = nullptr;
    QPointer<QProgressDialog> m_progress;
    std::unique_ptr<ProgressCover> m_cover;
    QPointer<QWidget> m_failureParent;
    bool m_reportFailure = false;
    bool m_lastPrinted = false;
    QList<QPair<int, QString>> m_lastPartly;
    bool m_inProgress = false;
};

#endif // MXPRINTSET_H
