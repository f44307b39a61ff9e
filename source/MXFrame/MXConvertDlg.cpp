// "文档转换": the batch conversion dialog and its worker's owner.

#include "MXConvertDlg.h"
#include "ui_MXConvertDlg.h"

#include "MXConvertThread.h"
#include "MXDialogParts_p.h"
#include "MXDocCopy.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMap>
#include <QSignalBlocker>
#include <QTableWidgetItem>

namespace {

// Column 0 shows only the file name; the full path under this role is what identifies a row.
const int kPathRole = Qt::UserRole;

// Whether both name the same file (through links too); false when either
// does not exist.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// What a target is known by when two rows are compared: its folder
// resolved, its own name as written.
QString targetKey(const QString &target)
{
    const QFileInfo info(target);
    // The PDF may not exist yet and then has no canonical path, so only its folder is resolved. If
    // the folder is missing too, its absolute path stands in.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

MXConvertDlg::MXConvertDlg(MXFrame *frame)
    : MXDialog(frame)
    , ui(new Ui::MXConvertDlg)
{
    ui->setupUi(this);
    mxFrameDialog(this, 592, 450, tr("文档转换"));
    setCentralWidget(ui->widget);
    ui->comboBox->setStyleSheet(QStringLiteral("QDialog QComboBox{min-width:%1px;max-width:%2px;}")
                                    .arg(MXUtil_scalePixel(110))
                                    .arg(MXUtil_scalePixel(110)));
    QTableWidget *table = ui->tableWidget;
    table->horizontalHeader()->setEnabled(false);
    table->setColumnWidth(0, MXUtil_scalePixel(300));
    table->setColumnWidth(1, MXUtil_scalePixel(150));
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setStyleSheet(QStringLiteral("QTableWidget{ gridline-color : rgb(204, 204, 204)}"));
    connect(table, &QTableWidget::itemClicked, this, &MXConvertDlg::onitemClicked);

    // The active window's document becomes the first row if it has a file name. m_doc is kept
    // because its unsaved changes need a copy when the batch starts.
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    m_doc = window ? window->getDoc() : nullptr;
    if (m_doc && !m_doc->fileName().isEmpty())
        appendRow(m_doc->fileName());
}

MXConvertDlg::~MXConvertDlg()
{
    // The worker reports into the table: it is stopped and cut off before
    // the table goes.
    stopAndLetGo();
    delete ui;
}

QString MXConvertDlg::pdfTarget(const QString &source, const QString &folder)
{
    // Without a folder the PDF goes beside its source: /a/x.ofd gives /a/x.pdf, and with the
    // folder /out it gives /out/x.pdf. Only an .ofd ending is taken off, so x.txt gives x.txt.pdf.
    QString name = folder.isEmpty() ? source : QFileInfo(source).fileName();
    if (name.endsWith(QLatin1String(".ofd"), Qt::CaseInsensitive))
        name.chop(4);
    name += QLatin1String(".pdf");
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

void MXConvertDlg::addFiles(const QStringList &files)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    for (const QString &file : files) {
        bool listed = false;
        // The row count is read afresh for each file, so a path given twice in `files` is listed
        // once. Paths are compared as written.
        for (int row = 0; row < ui->tableWidget->rowCount() && !listed; ++row)
            listed = rowPath(row) == file;
        if (!listed)
            appendRow(file);
    }
    QApplication::restoreOverrideCursor();
}

void MXConvertDlg::setOutputFolder(const QString &folder)
{
    {
        // Changing the index would otherwise run on_comboBox_currentIndexChanged(), which opens
        // the folder dialog for index 1 and calls back here.
        const QSignalBlocker blocker(ui->comboBox);
        ui->comboBox->setCurrentIndex(folder.isEmpty() ? 0 : 1);
    }
    // The label is also the store: planBatch() reads the folder from its text, empty meaning
    // beside each source.
    ui->outDirLabel->setText(folder);
    ui->outDirLabel->setToolTip(folder);
}

void MXConvertDlg::appendRow(const QString &path)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *file = new QTableWidgetItem(QFileInfo(path).fileName());
    file->setData(kPathRole, path);
    file->setToolTip(path);
    table->setItem(row, 0, file);
    auto *state = new QTableWidgetItem;
    state->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 1, state);
}

QString MXConvertDlg::rowPath(int row) const
{
    const QTableWidgetItem *item = ui->tableWidget->item(row, 0);
    return item ? item->data(kPathRole).toString() : QString();
}

void MXConvertDlg::setRowState(int row, const QString &state)
{
    QTableWidgetItem *item = ui->tableWidget->item(row, 1);
    if (!item) {
        item = new QTableWidgetItem;
        ui->tableWidget->setItem(row, 1, item);
    }
    item->setText(state);
    item->setTextAlignment(Qt::AlignCenter);
}

void MXConvertDlg::onConverResult(QString signName, QString msg)
{
    // Rows are found by path, not by number, because they can be added or deleted while a batch
    // runs. A result whose row has gone is dropped.
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (rowPath(row) == signName)
            setRowState(row, msg);
    }
}

void MXConvertDlg::onitemClicked(QTableWidgetItem *) {}

void MXConvertDlg::on_addButton_clicked()
{
    const QStringList files = getOpenFileNames(this, "打开文件",
        MXGlobalManager::instance()->lastFileDialogPath(), tr("版式文档(*.ofd)"), nullptr);
    clearMousePress();
    if (files.isEmpty())
        return;
    MXGlobalManager::instance()->setLastFileDialogPath(QFileInfo(files.first()).absoluteDir().path());
    addFiles(files);
}

void MXConvertDlg::on_deleteButton_clicked()
{
    // currentRow() is -1 when no row is current. Deleting a row does not tell a running thread.
    const int row = ui->tableWidget->currentRow();
    if (row >= 0)
        ui->tableWidget->removeRow(row);
}

void MXConvertDlg::on_comboBox_currentIndexChanged(int index)
{
    if (index != 1) {
        setOutputFolder(QString());
        return;
    }
    const QString folder = getExistingDirectory(this, "选择目录", MXGlobalManager::instance()->lastFileDialogPath());
    clearMousePress();
    // An empty answer puts the combo box back at index 0, so index 1 stays only with a folder
    // chosen.
    setOutputFolder(folder);
}

// Drops rows that would overwrite their own source, refuses the batch when two rows share a
// target, then asks once about all PDFs that already exist. On false `pairs` is left untouched;
// true can still come with an empty list when each row was dropped or skipped.
bool MXConvertDlg::planBatch(QList<QPair<QString, QString>> *pairs)
{
    const QString folder = ui->outDirLabel->text();
    QMap<QString, QStringList> sourcesByTarget;
    QList<QPair<QString, QString>> planned;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QString source = rowPath(row);
        const QString target = pdfTarget(source, folder);
        // This happens when x.pdf is a link to x.ofd: writing the target would destroy the source.
        if (sameFile(source, target)) {
            MXFRAME_INFO("MXConvertDlg::on_dlgOK_clicked",
                QStringLiteral("MXConvertDlg %1 would replace its own source %2").arg(target, source));
            setRowState(row, tr("转换失败"));
            continue;
        }
        // With the folder /out, /a/x.ofd and /b/x.ofd both get the key /out/x.pdf, and the two
        // sources under it are reported as a clash.
        sourcesByTarget[targetKey(target)] << source;
        planned << qMakePair(source, target);
    }
    QStringList clashes;
    for (auto it = sourcesByTarget.cbegin(); it != sourcesByTarget.cend(); ++it) {
        if (it.value().size() > 1)
            clashes << it.value().join(QLatin1Char('\n'));
    }
    if (!clashes.isEmpty()) {
        MXMessageBox::information(this, tr("提示"),
            tr("以下文件会转换为同一个PDF文件，请删除其一或改用OFD相同目录：\n%1").arg(clashes.join(QLatin1Char('\n'))));
        return false;
    }
    QStringList existing;
    for (const auto &pair : qAsConst(planned)) {
        // exists() follows links and is false for one whose target is gone; isSymLink() still
        // catches that name.
        if (QFileInfo::exists(pair.second) || QFileInfo(pair.second).isSymLink())
            existing << pair.second;
    }
    if (!existing.isEmpty()) {
        const int answer = MXMessageBox::information(this, tr("提示"),
            tr("以下PDF文件已存在，是否替换？\n%1").arg(existing.join(QLatin1Char('\n'))),
            MXMessageBox::Yes | MXMessageBox::No);
        // Any answer but Yes or No cancels the whole batch, whereas No only skips the files that
        // exist.
        if (answer != MXMessageBox::Yes && answer != MXMessageBox::No)
            return false;
        if (answer == MXMessageBox::No) {
            // Runs backwards, so that removing an entry does not shift those still to be looked
            // at.
            for (int k = planned.size() - 1; k >= 0; --k) {
                if (!existing.contains(planned.at(k).second))
                    continue;
                onConverResult(planned.at(k).first, tr("已跳过"));
                planned.removeAt(k);
            }
        }
    }
    *pairs = planned;
    return true;
}

void MXConvertDlg::on_dlgOK_clicked()
{
    // The thread is made at the first press and used again for later batches, so its signals are
    // connected once.
    if (!m_thread) {
        m_thread = new MXConvertThread(m_doc, this);
        connect(m_thread, &MXConvertThread::converResult, this, &MXConvertDlg::onConverResult);
        connect(m_thread, &QThread::finished, this, &MXConvertDlg::onBatchFinished);
    }
    if (m_thread->isRunning()) {
        MXMessageBox::information(this, tr("提示"), tr("正在转换中, 请稍候...."));
        return;
    }
    QList<QPair<QString, QString>> pairs;
    if (!planBatch(&pairs))
        return;
    // Maps a listed path to the copy made for it. Only the document in m_doc gets one, and only
    // with unsaved changes, which its file on disk lacks.
    QHash<QString, QString> reads;
    for (int k = pairs.size() - 1; k >= 0; --k) {
        const QString listed = pairs.at(k).first;
        if (!m_doc || listed != m_doc->fileName() || !m_doc->isDocModifyed())
            continue;
        const QString copy = windowCopy(listed);
        if (copy.isEmpty()) {
            // Converting the file on disk instead would silently leave out the window's changes,
            // so the row fails.
            onConverResult(listed, tr("转换失败"));
            pairs.removeAt(k);
            continue;
        }
        reads.insert(listed, copy);
    }
    m_thread->setConverFileList(pairs, reads);
    m_thread->start();
    // finished is emitted in the worker and delivered through this thread's event loop, so
    // onBatchFinished() cannot run before the flag is set here.
    m_batchRunning = true;
}

void MXConvertDlg::onBatchFinished()
{
    m_batchRunning = false;
    if (m_question) {
        // Set before the question is closed, because done() reads it once doModel() has returned.
        m_finishedWhileAsked = true;
        m_question->done(0);
    }
}

QString MXConvertDlg::windowCopy(const QString &listed)
{
    if (!m_copies.isValid())
        return QString();
    QString name = QFileInfo(listed).fileName();
    // The copy keeps the document's file name inside m_copies. An empty name, "." or ".." would
    // point at a folder instead of a file, so a fixed name is used.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document.ofd");
    const QString copy = m_copies.filePath(name);
    QFile::remove(copy);
    if (!MXDoc_writeCopy(m_doc, copy)) {
        MXFRAME_INFO("MXConvertDlg::on_dlgOK_clicked",
            QStringLiteral("MXConvertDlg the window's changes to %1 could not be written").arg(listed));
        return QString();
    }
    return copy;
}

void MXConvertDlg::stopAndLetGo()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    // The page being drawn stops at its next check, which may be a moment
    // away (one call of the rasteriser): the thread ends on its own and
    // leaves no file, and its reports go nowhere from now on.
    m_thread->stop();
    // This cuts finished as well as converResult, so onBatchFinished() is not called on a dialog
    // being destroyed.
    disconnect(m_thread, nullptr, this, nullptr);
    MXDocWorkers::letGo(m_thread);
    m_thread = nullptr;
}

void MXConvertDlg::done(int result)
{
    // Closing during a batch asks first: Yes stops the batch and closes, any other answer keeps
    // the dialog open. If the batch ends while the question is up, the dialog stays open too, with
    // the results in its table.
    if (m_thread && m_batchRunning) {
        // Its own box, so that the batch's end can take it down: a
        // question left open over a finished batch would stop nothing.
        QPointer<MXConvertDlg> self(this);
        // Cleared for each question, since an earlier one may have left it set.
        m_finishedWhileAsked = false;
        m_question = new MXMessageBox(this, tr("提示"), tr("正在转换中，是否停止转换？"),
            MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Information);
        m_question->setTitleFontRec(MXUtil_scalePixel(22), MXUtil_scalePixel(15));
        const int answer = m_question->doModel();
        // Events run inside doModel() and may destroy the dialog; no member may be touched after
        // that.
        if (!self)
            return;
        delete m_question.data();
        // Looked at before the answer: onBatchFinished() closes the box with 0, which is no choice
        // of the user's.
        if (m_finishedWhileAsked) {
            MXMessageBox::information(this, tr("提示"), tr("转换已完成"));
            return;
        }
        if (answer != MXMessageBox::Yes)
            return;
        // The dialog closes now; the batch ends on its own once the page
        // being drawn has stopped, and tells its rows so.
        m_thread->stop();
    }
    MXDialog::done(result);
}
