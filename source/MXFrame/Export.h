#ifndef EXPORT_H
#define EXPORT_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class MXFixedChildFrame;
class QButtonGroup;
namespace Ui {
class Export;
}

// "导出": writes a document window's pages as one PDF, one UTF-8 text file
// or one picture per page (JPG, PNG, BMP, TIFF: 000001.<suffix>, ... in the
// chosen folder).  The writing runs on a worker under a progress window
// with "停止"; files that exist are listed and replaced only when the user
// says so, and a stop or a failure leaves no new file.  A document that
// forbids export is refused.
class MXFRAME_EXPORT Export : public MXDialog
{
    Q_OBJECT
public:
    explicit Export(MXFixedChildFrame *window);
    ~Export() override;

    // The name the files are called by: what the window shows the document
    // as, up to its first ".", with "/" and control characters made "_";
    // the file's own name (likewise) when that leaves nothing.
    static QString baseName(const QString &shownName, const QString &fileName);
    // Why the files cannot be written into `folder` (missing, a file, not
    // writable), in words for the user; empty when they can.
    static QString folderProblem(const QString &folder);
    // The box's text after a run that failed with `reason` (the export's
    // own words, MXExportJob::reason()) while writing `targets`: the reason
    // in the user's words (a page the engine could not read is named and
    // said damaged, never in the engine's English), the file or folder
    // being written when the reason does not name it, and that nothing was
    // written.  Just "导出失败！" when no reason is known.
    static QString failureText(const QString &reason, const QStringList &targets);
    // The page text of the current choice: "all", the current page, or
    // the typed text.
    QString pageText() const;
    // The path handed to the export for the chosen kind and folder; empty
    // when no kind is chosen.
    QString targetPath() const;

private slots:
    void on_selectSavePath_clicked();
    void on_exportBtn_clicked();
    void on_cancel_clicked();

private:
    Ui::Export *ui;
    QPointer<MXFixedChildFrame> m_window;
    QButtonGroup *m_rangeGroup = nullptr;
};

#endif // EXPORT_H
