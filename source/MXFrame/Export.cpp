// "导出": the export dialog of a document window.

#include "Export.h"
#include "MXFileDialog.h"
#include "ui_Export.h"

#include "MXDialogParts_p.h"
#include "MXDocument.h"
#include "MXExportJob.h"
#include "MXFailureText.h"
#include "MXFixedChildFrame.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "WorkResultBox.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The part of a name before its first ".", made safe as a file name.
QString safeStem(QString name)
{
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name.section(QLatin1Char('.'), 0, 0);
}

bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x2e80)
            return true;
    }
    return false;
}

// A reason in the user's words: a system error the text names, the text
// itself when it is already Chinese; empty for the engine's English.
QString userWords(const QString &text)
{
    const QString named = MXUtil_reasonText(text);
    if (named != text.trimmed())
        return named;
    return hasChinese(text) ? named : QString();
}

// The export's reason as the user reads it.  The engine names the page it
// stopped at ("第3页: ofd: Doc_0/Pages/Page_2/Content.xml: Could not
// determine tag type"): that page's content could not be read.
QString reasonInWords(const QString &reason)
{
    static const QRegularExpression page(QStringLiteral("^第(\\d+)页[:：]\\s*(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = page.match(reason.trimmed());
    if (found.hasMatch()) {
        const QString words = userWords(found.captured(2));
        return Export::tr("第%1页无法读取：%2")
            .arg(found.captured(1), words.isEmpty() ? Export::tr("页面内容缺失或已损坏") : words);
    }
    const QString words = userWords(reason);
    // A bare path or the engine's English says nothing to the user.
    return words.isEmpty() ? Export::tr("处理文档时出错") : words;
}

} // namespace

Export::Export(MXFixedChildFrame *window)
    : MXDialog(window)
    , ui(new Ui::Export)
    , m_window(window)
{
    ui->setupUi(this);
    mxFrameDialog(this, 442, 425, tr("导出"));
    setCentralWidget(ui->contentGroup);
    const int styleMargin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    ui->verticalLayout->setContentsMargins(MXUtil_scalePixel(30), styleMargin, MXUtil_scalePixel(30), MXUtil_scalePixel(20));
    const int sideMargin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    ui->pageDescGroup->setContentsMargins(sideMargin, MXUtil_scalePixel(10), sideMargin, 0);
    const QSize button(MXUtil_scalePixel(94), MXUtil_scalePixel(34));
    ui->selectSavePath->setFixedSize(button);
    ui->exportBtn->setFixedSize(button);
    ui->cancel->setFixedSize(button);
    ui->typeCombo->setItemDelegate(new QStyledItemDelegate(ui->typeCombo));
    m_rangeGroup = new QButtonGroup(this);
    m_rangeGroup->setExclusive(true);
    m_rangeGroup->addButton(ui->assign);
    m_rangeGroup->addButton(ui->allpage);
    m_rangeGroup->addButton(ui->curpage);
    ui->pageCount->setText(tr("（共%1页）").arg(window ? window->getPageCount() : 0));
}

Export::~Export()
{
    delete ui;
}

QString Export::baseName(const QString &shownName, const QString &fileName)
{
    const QString stem = safeStem(shownName);
    if (!stem.isEmpty())
        return stem;
    return safeStem(QFileInfo(MXDocument::toLocalFilePath(fileName)).fileName());
}

QString Export::pageText() const
{
    if (ui->allpage->isChecked())
        return QStringLiteral("all");
    if (ui->curpage->isChecked())
        return QString::number(m_window ? m_window->getCurPageNo() : 0);
    return ui->assignPage->text();
}

QString Export::targetPath() const
{
    const QString folder = ui->savePath->text();
    const int kind = ui->typeCombo->currentIndex();
    if (kind < 0 || kind > 5)
        return QString();
    if (kind >= 2) {
        static const char *const pictures[] = {"jpg", "png", "bmp", "tiff"};
        return folder + QStringLiteral("/1.") + QLatin1String(pictures[kind - 2]);
    }
    MXDocument *doc = m_window ? m_window->getDoc() : nullptr;
    const QString base = baseName(m_window ? m_window->currentFileName() : QString(),
        doc ? doc->fileName() : QString());
    return folder + QLatin1Char('/') + base + (kind == 0 ? QStringLiteral(".pdf") : QStringLiteral(".txt"));
}

QString Export::folderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (!info.exists())
        return tr("导出失败：保存路径不存在：%1").arg(shown);
    if (!info.isDir())
        return tr("导出失败：保存路径不是文件夹：%1").arg(shown);
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        const QString why = MXUtil_errnoText(errno);
        return why.isEmpty() ? tr("导出失败：保存路径不可写入：%1").arg(shown)
                             : tr("导出失败：保存路径不可写入（%1）：%2").arg(why, shown);
    }
    return QString();
}

QString Export::failureText(const QString &reason, const QStringList &targets)
{
    QStringList lines {tr("导出失败！")};
    if (reason.trimmed().isEmpty())
        return lines.first();
    lines << reasonInWords(reason);
    // The file being written, unless the reason names it already; one
    // picture per page goes into one folder.
    if (!targets.isEmpty()) {
        const QString file = QDir::toNativeSeparators(targets.first());
        const QString folder = QDir::toNativeSeparators(QFileInfo(targets.first()).path());
        if (targets.size() == 1 && !lines.last().contains(file))
            lines << tr("目标文件：%1").arg(file);
        else if (targets.size() > 1 && !lines.last().contains(folder))
            lines << tr("目标文件夹：%1").arg(folder);
    }
    // An export is written whole or not at all.
    lines << tr("没有写入文件。");
    return lines.join(QLatin1Char('\n'));
}

void Export::on_selectSavePath_clicked()
{
    const QString folder = getExistingDirectory(this, "保存路径", QString());
    clearMousePress();
    if (!folder.isEmpty())
        ui->savePath->setText(folder);
}

void Export::on_cancel_clicked()
{
    reject();
}

void Export::on_exportBtn_clicked()
{
    if (ui->savePath->text().isEmpty()) {
        MXMessageBox::information(this, tr("错误"), tr("保存路径不能为空！"), MXMessageBox::Ok, MXMessageBox::Error);
        return;
    }
    MXDocument *doc = m_window ? m_window->getDoc() : nullptr;
    if (!doc) {
        reject();
        return;
    }
    // The files go into a folder: a path that names no writable folder is
    // told as such before anything is tried, and the dialog stays.
    const QString problem = folderProblem(ui->savePath->text());
    if (!problem.isEmpty()) {
        MXMessageBox::information(this, tr("导出"), problem, MXMessageBox::Ok, MXMessageBox::Error);
        return;
    }
    const QString target = targetPath();
    if (target.isEmpty())
        return;
    const QVariant allowed = doc->getDocProperty(QStringLiteral("PermsExport"), -1);
    if (allowed.isValid() && !allowed.toBool()) {
        MXFRAME_INFO("Export::on_exportBtn_clicked", QStringLiteral("Export %1: 当前文档不允许导出").arg(target));
        MXMessageBox::information(this, tr("导出"), tr("当前文档不允许导出"), MXMessageBox::Ok, MXMessageBox::Error);
        accept();
        return;
    }
    MXExportJob probe(doc, target, pageText());
    MXExportJob::Overwrite overwrite = MXExportJob::KeepExisting;
    QStringList existing = probe.existingTargets();
    // What cannot be replaced (a folder, a FIFO of the name) is named
    // first: the question names ten files at most, and the export stops
    // at that one.
    std::stable_partition(existing.begin(), existing.end(), [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() && !info.isFile();
    });
    if (!existing.isEmpty()) {
        QStringList shown = existing.mid(0, 10);
        if (existing.size() > shown.size())
            shown << QStringLiteral("...");
        const int answer = MXMessageBox::information(this, tr("提示"),
            tr("以下文件已存在，是否替换？\n%1").arg(shown.join(QLatin1Char('\n'))),
            MXMessageBox::Yes | MXMessageBox::No);
        if (answer != MXMessageBox::Yes)
            return;
        overwrite = MXExportJob::ReplaceExisting;
    }
    MXExportJob job(doc, target, pageText(), overwrite);
    // The choice is made: the dialog goes and the progress stands over the
    // document's window, whose closes (its tab, the main window) stop the
    // export.  Under this dialog, modal, they would wait for its end.
    const QPointer<Export> self(this);
    hide();
    const bool done = job.runWithProgress(m_window ? static_cast<QWidget *>(m_window.data()) : parentWidget());
    if (!self)
        return;
    // The window is going: nothing is said in it.
    if (job.wasClosed()) {
        accept();
        return;
    }
    QString message = done ? tr("导出成功！") : failureText(job.reason(), job.targets());
    MXMessageBox::Icon icon = done ? MXMessageBox::Information : MXMessageBox::Error;
    // Pages the engine drew only in part are named, under the warning
    // picture: written, but not whole.
    if (done && !job.partlyWritten().isEmpty()) {
        message = tr("导出完成，但第%1页不完整。").arg(MXUtil_pageListText(job.partlyWritten()));
        icon = MXMessageBox::Warning;
    }
    // A stop the user asked for is no failure.
    if (!done && job.isStopped()) {
        message = tr("导出已停止，没有写入文件。");
        icon = MXMessageBox::Information;
    }
    // Said over the window, whose close takes the box with it.
    MXTellWorkResult(m_window ? static_cast<QWidget *>(m_window.data()) : this, tr("导出"), message, icon);
    if (self)
        accept();
}
