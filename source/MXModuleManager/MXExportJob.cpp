// One export of a document's pages, written whole or not at all.

#include "MXExportJob.h"

#include "MXChildFrame.h"
#include "MXDocManager.h"
#include "MXDocTextManager.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXShellLog_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>
#include <cstring>
#include <memory>

namespace {

// Whether something, even a dangling link, already has that name.
// A file as the user reads it in a message.
QString shownName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Why a file could not be written there, as the user reads it.
QString writeProblem(const QString &path, const QString &error = QString())
{
    if (!QFileInfo(path).dir().exists())
        return QCoreApplication::translate("MXExportJob", "%1: 文件夹不存在").arg(shownName(path));
    if (error.isEmpty())
        return QCoreApplication::translate("MXExportJob", "%1: 无法写入").arg(shownName(path));
    return QCoreApplication::translate("MXExportJob", "%1: 无法写入（%2）").arg(shownName(path), error);
}

bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A new, empty, private file beside the target, kept until removed; *why
// says why there is none.  A file the program's end is to remove when the
// export has not come back by then is kept by `left`.
QString newTemporaryBeside(const QString &target, QString *why, MXDocWorkers::LeftOnDisk *left = nullptr)
{
    const QFileInfo info(target);
    QTemporaryFile file(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    file.setAutoRemove(false);
    if (!(left ? left->open(file) : file.open())) {
        *why = MXUtil_fileErrorText(file);
        return QString();
    }
    return file.fileName();
}

bool writePicture(const QImage &image, const QString &path, const QByteArray &format, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = MXUtil_fileErrorText(file);
        return false;
    }
    QImageWriter writer(&file, format);
    const bool written = writer.write(image);
    const bool flushed = file.flush();
    file.close();
    *why = MXUtil_fileErrorText(file);
    return written && flushed && file.error() == QFileDevice::NoError;
}

void removeAll(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

} // namespace

MXExportJob::MXExportJob(
    MXDocument *doc, const QString &target, const QString &pages, Overwrite overwrite, QObject *parent)
    : QObject(parent)
    , m_doc(doc)
    , m_target(target)
    , m_pages(pages)
    , m_overwrite(overwrite)
{
    m_suffix = QFileInfo(target).suffix();
    const QString lower = m_suffix.toLower();
    static const QStringList pictureSuffixes = {QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("bmp"), QStringLiteral("tiff")};
    if (lower == QLatin1String("pdf"))
        m_kind = Pdf;
    else if (lower == QLatin1String("txt"))
        m_kind = Text;
    else if (pictureSuffixes.contains(lower))
        m_kind = Picture;
    if (!doc || m_kind == Unknown || pages.isEmpty())
        return;
    if (m_pages == QLatin1String("all"))
        m_pages = QStringLiteral("1-%1").arg(doc->getPageCount());
    // A PDF's page text goes to the document as it is.
    if (m_kind == Pdf) {
        m_targets << target;
        return;
    }
    m_list = doc->parsePageDesc(m_pages);
    if (m_list.isEmpty())
        return;
    if (m_kind == Text) {
        doc->getTextManager();
        m_targets << target;
        return;
    }
    const QString folder = QFileInfo(target).path();
    for (int k = 1; k <= m_list.size(); ++k)
        m_targets << QStringLiteral("%1/%2.%3").arg(folder).arg(k, 6, 10, QLatin1Char('0')).arg(m_suffix);
}

QStringList MXExportJob::existingTargets() const
{
    QStringList taken;
    for (const QString &path : m_targets) {
        if (nameTaken(path))
            taken << path;
    }
    return taken;
}

bool MXExportJob::fail(const QString &why, const QString &reason)
{
    m_error = why;
    m_reason = reason;
    MXLOG_WARN(mxshellLogLine("MXExportJob::run", __LINE__,
        QStringLiteral("MXExportJob %1: %2").arg(m_target, why)));
    return false;
}

// Tells the page and answers whether to go on.
bool MXExportJob::goOn(int done, int total)
{
    emit progressed(done, total);
    return !m_stop;
}

void MXExportJob::stop()
{
    m_stop = true;
    if (m_running)
        m_drawer.abortDrawingOf(m_doc.data());
}

bool MXExportJob::run()
{
    struct Running {
        explicit Running(std::atomic<bool> &flag) : flag(flag) { flag = true; }
        ~Running() { flag = false; }
        std::atomic<bool> &flag;
    } running(m_running);
    m_drawer.enter();
    if (!m_doc)
        return fail(QStringLiteral("no document"));
    if (m_kind == Unknown)
        return fail(QStringLiteral("no export to \"%1\"").arg(m_suffix));
    if (m_targets.isEmpty())
        return fail(QStringLiteral("no page in \"%1\"").arg(m_pages));
    // A document that knows no such right does not forbid it.
    const QVariant allowed = m_doc->getDocProperty(QStringLiteral("PermsExport"), -1);
    if (allowed.isValid() && !allowed.toBool())
        return fail(QStringLiteral("当前文档不允许导出"));
    // The document reads its own file as it goes: nothing replaces it.
    const QString own = QFileInfo(MXDocument::toLocalFilePath(m_doc->fileName())).canonicalFilePath();
    for (const QString &path : qAsConst(m_targets)) {
        if (!own.isEmpty() && QFileInfo(path).canonicalFilePath() == own)
            return fail(QStringLiteral("%1 is the document's own file").arg(path),
                tr("%1: 是文档自身的文件").arg(shownName(path)));
        // A folder, device, FIFO or socket is never replaced by a file, as
        // the engine refuses it for a PDF: every kind says so alike, before
        // anything is written.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            return fail(QStringLiteral("%1 is not a regular file").arg(path),
                tr("%1: 不是普通文件").arg(shownName(path)));
    }
    if (m_overwrite == KeepExisting) {
        const QStringList taken = existingTargets();
        if (!taken.isEmpty())
            return fail(QStringLiteral("%1 exists; nothing written").arg(taken.join(QStringLiteral(", "))),
                tr("%1: 文件已存在").arg(shownName(taken.first())));
    }
    if (m_stop)
        return fail(QStringLiteral("stopped"));
    switch (m_kind) {
    case Pdf:
        return runPdf();
    case Text:
        return runText();
    default:
        return runPictures();
    }
}

bool MXExportJob::runPdf()
{
    // The document's export writes beside the target and renames over it
    // only when all went well.
    const bool written = m_doc->exportToFile(
        m_target, m_pages, [this](int done, int total) { return goOn(done, total); });
    if (!written) {
        const QString why = m_doc->exportError();
        // A system error reads in the user's words, under the file's name.
        const QString reason = MXUtil_reasonText(why);
        return fail(m_stop ? QStringLiteral("stopped") : QStringLiteral("the PDF could not be written: %1").arg(why),
            why.isEmpty() ? shownName(m_target) : reason == why.trimmed() ? why : writeProblem(m_target, reason));
    }
    // The conversion ran on this thread, which is where its pages are told.
    m_partly = MXDocManager::partlyWrittenPages();
    return true;
}

bool MXExportJob::runText()
{
    MXDocTextManager *manager = m_doc->getTextManager();
    if (!manager)
        return fail(QStringLiteral("the document has no text"));
    QStringList texts;
    for (int k = 0; k < m_list.size(); ++k) {
        MXTextInfo *chain = manager->getText(m_list.at(k));
        if (chain)
            texts << MXTextInfo::text(chain);
        MXTextInfo::freeChain(chain);
        if (!goOn(k + 1, m_list.size()))
            return fail(QStringLiteral("stopped"));
    }
    const QString text = texts.join(QLatin1Char('\n'));
    if (text.isEmpty())
        return fail(QStringLiteral("the pages have no text; nothing written"), tr("所选页面没有文字"));
    QString refused;
    MXDocWorkers::LeftOnDisk left;
    const QString temporary = newTemporaryBeside(m_target, &refused, &left);
    QFile file(temporary);
    const QByteArray bytes = text.toUtf8();
    const bool written = !temporary.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        return fail(QStringLiteral("%1 cannot be written").arg(m_target),
            writeProblem(m_target, temporary.isEmpty() ? refused : MXUtil_fileErrorText(file)));
    }
    return commit({temporary});
}

bool MXExportJob::runPictures()
{
    const QString lower = m_suffix.toLower();
    const QByteArray format = lower == QLatin1String("jpg") ? QByteArray("jpeg") : lower.toLatin1();
    QStringList temporaries;
    MXDocWorkers::LeftOnDisk left;
    for (int k = 0; k < m_list.size(); ++k) {
        QString missing;
        const std::unique_ptr<QImage> picture(m_doc->getThumbnail(m_list.at(k), 1.0f, &missing));
        if (m_stop) {
            removeAll(temporaries);
            return fail(QStringLiteral("stopped"));
        }
        QString refused;
        const QString temporary = newTemporaryBeside(m_targets.at(k), &refused, &left);
        if (!temporary.isEmpty())
            temporaries << temporary;
        if (!picture || picture->isNull() || temporary.isEmpty()
            || !writePicture(*picture, temporary, format, &refused)) {
            removeAll(temporaries);
            const bool drawn = picture && !picture->isNull();
            const QString pageError = drawn ? QString() : m_doc->pageLoadError(m_list.at(k));
            return fail(QStringLiteral("page %1 could not be written to %2")
                            .arg(m_list.at(k))
                            .arg(m_targets.at(k)),
                drawn ? writeProblem(m_targets.at(k), refused)
                      : tr("第%1页无法显示").arg(m_list.at(k))
                        + (pageError.isEmpty() ? QString() : QStringLiteral("：") + pageError));
        }
        // A page the engine drew only in part is written as far as it
        // goes and named at the end, as a PDF export names it.
        if (!missing.isEmpty())
            m_partly << qMakePair(m_list.at(k), missing);
        if (!goOn(k + 1, m_list.size())) {
            removeAll(temporaries);
            return fail(QStringLiteral("stopped"));
        }
    }
    return commit(temporaries);
}

bool MXExportJob::commit(const QStringList &temporaries)
{
    // The files replaced are first put aside beside themselves, and only
    // let go once every new one is in place: a file that cannot be placed
    // (a folder of its name, a file locked against changes) brings every
    // older one back, as a failure leaves the folder as it was.
    QStringList asideFrom, asideTo;
    const auto putBack = [&]() {
        for (int i = 0; i < asideTo.size(); ++i)
            std::rename(QFile::encodeName(asideTo.at(i)).constData(), QFile::encodeName(asideFrom.at(i)).constData());
    };
    const auto refuse = [&](const QString &to, int error) {
        return fail(QStringLiteral("%1 could not be put in place").arg(to),
            tr("%1: 无法替换（%2）").arg(shownName(to), MXUtil_errnoText(error).isEmpty()
                    ? QString::fromLocal8Bit(std::strerror(error)) : MXUtil_errnoText(error)));
    };
    if (m_overwrite == ReplaceExisting) {
        for (int k = 0; k < temporaries.size(); ++k) {
            const QString &to = m_targets.at(k);
            if (!nameTaken(to))
                continue;
            QString refused;
            const QString aside = newTemporaryBeside(to, &refused);
            // rename() replaces the empty file made for the name.
            if (aside.isEmpty()
                || std::rename(QFile::encodeName(to).constData(), QFile::encodeName(aside).constData()) != 0) {
                const int error = aside.isEmpty() ? EACCES : errno;
                if (!aside.isEmpty())
                    QFile::remove(aside);
                putBack();
                removeAll(temporaries);
                return refuse(to, error);
            }
            asideFrom << to;
            asideTo << aside;
        }
    }
    QStringList placed;
    for (int k = 0; k < temporaries.size(); ++k) {
        const QString &from = temporaries.at(k);
        const QString &to = m_targets.at(k);
        QFile::setPermissions(from, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Never over a file: what was there is aside, and one made since
        // is not ours to replace.
        if (renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                      RENAME_NOREPLACE) != 0) {
            const int error = errno;
            removeAll(temporaries.mid(k));
            removeAll(placed);
            putBack();
            return refuse(to, error);
        }
        placed << to;
    }
    removeAll(asideTo);
    return true;
}

bool MXExportJob::runWithProgress(QWidget *parent)
{
    // Not modal: the toolkit would drop the closes of the window under it;
    // the cover holds the rest of its input back.  A dialog, which the
    // window manager keeps above that window.  It may go with its parent
    // while the loop runs: held weakly.
    QPointer<QProgressDialog> progress = new QProgressDialog(parent);
    progress->setWindowTitle(QCoreApplication::translate("MXExportJob", "导出"));
    progress->setLabelText(QCoreApplication::translate("MXExportJob", "正在导出..."));
    progress->setCancelButtonText(QCoreApplication::translate("MXExportJob", "停止"));
    progress->setRange(0, qMax(1, m_list.size()));
    progress->setMinimumDuration(500);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    // The pages are written by a twin of this job, which its thread holds
    // with the document: 停止 ends the wait at once, whatever call the
    // thread is in, and the thread ends on its own later (what it wrote
    // stays under temporary names, which it removes).
    struct Run
    {
        std::unique_ptr<MXExportJob> twin;
        MXDocumentRef held;
        bool result = false;
    };
    const auto shared = std::make_shared<Run>();
    shared->twin.reset(new MXExportJob(m_doc, m_target, m_pages, m_overwrite));
    shared->held = MXDocumentRef(m_doc);
    MXExportJob *twin = shared->twin.get();
    connect(twin, &MXExportJob::progressed, progress.data(),
        [progress](int done, int total) {
            progress->setMaximum(total);
            progress->setValue(done);
        },
        Qt::QueuedConnection);
    QEventLoop loop;
    const auto stopRun = [this, twin, &loop]() {
        m_stop = true;
        twin->stop();
        loop.quit();
    };
    connect(progress.data(), &QProgressDialog::canceled, &loop, stopRun);
    // The window closing closes the document: the export ends with it.
    if (m_doc)
        connect(m_doc.data(), &MXDocument::aboutToClose, &loop, [this, stopRun]() {
            m_closed = true;
            stopRun();
        });
    const ProgressCover cover(parent, progress, MXChildFrame::closePassage(parent));

    QThread *worker = QThread::create([shared]() {
        const MXDocWorkers::Busy busy;
        shared->result = shared->twin->run();
        shared->held.reset();
    });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    delete progress.data();
    const bool ended = worker->isFinished();
    MXDocWorkers::letGo(worker);
    if (!ended) {
        m_partly.clear();
        return fail(QStringLiteral("stopped"));
    }
    m_error = twin->m_error;
    m_reason = twin->m_reason;
    m_partly = twin->m_partly;
    return shared->result;
}
