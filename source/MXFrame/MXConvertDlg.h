#ifndef MXCONVERTDLG_H
#define MXCONVERTDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>

class MXConvertThread;
class MXDocument;
class MXFrame;
class MXMessageBox;
class QTableWidgetItem;
namespace Ui {
class MXConvertDlg;
}

// "文档转换": a table of OFD files (file, state) that a worker converts to
// PDF, each beside its OFD file or all in one chosen folder.  The dialog
// stays live while the worker runs; each row shows the pages done, then
// "转换成功", "转换失败", "已停止" or "已跳过".  Before a start, rows
// whose PDF would be their own source fail, rows that would write one PDF
// stop the start, and PDFs that exist are replaced only when the user says
// so.  The dialog owns its worker: closing it during a batch asks whether
// to stop, and it never goes while the worker runs.  A batch that ends
// while that question is open takes the question down and says that it
// finished; the dialog stays.
class MXFRAME_EXPORT MXConvertDlg : public MXDialog
{
    Q_OBJECT
public:
    // Lists the document of the frame's active document window, if any.
    explicit MXConvertDlg(MXFrame *frame);
    ~MXConvertDlg() override;

    // The PDF an OFD file becomes: a final ".ofd" (any case) becomes
    // ".pdf", any other name gets ".pdf" appended; in the folder when one
    // is given, else beside the source.
    static QString pdfTarget(const QString &source, const QString &folder);

    // Appends a row per file not listed yet, in the order given.
    void addFiles(const QStringList &files);
    // The chosen output folder ("自定义目录"); empty: beside each file.
    void setOutputFolder(const QString &folder);
    MXConvertThread *thread() const { return m_thread; }

    // Stops a running batch when the user agrees; the dialog stays open
    // otherwise.
    void done(int result) override;

public slots:
    void onConverResult(QString signName, QString msg);
    void onitemClicked(QTableWidgetItem *item);

private slots:
    void on_addButton_clicked();
    void on_deleteButton_clicked();
    void on_comboBox_currentIndexChanged(int index);
    void on_dlgOK_clicked();
    void onBatchFinished();

private:
    void appendRow(const QString &path);
    void setRowState(int row, const QString &state);
    QString rowPath(int row) const;
    // The pairs to convert now, with the rows that are refused or skipped
    // marked; false when the batch must not start.
    bool planBatch(QList<QPair<QString, QString>> *pairs);
    void stopAndLetGo();

    Ui::MXConvertDlg *ui;
    // Where the active window's document, changed since it was saved, is
    // written for the batch: the conversion reads files, and the window's
    // file lacks the changes the window shows.
    QString windowCopy(const QString &listed);

    QPointer<MXDocument> m_doc;
    QTemporaryDir m_copies;
    MXConvertThread *m_thread = nullptr;
    // From a start until the worker's end reaches this thread.
    bool m_batchRunning = false;
    // The question whether to stop, while it is open.
    QPointer<MXMessageBox> m_question;
    bool m_finishedWhileAsked = false;
};

#endif // MXCONVERTDLG_H
