#include "MXDocument.h"

#include "MXDocManager.h"
#include "MXDocumentPrivate.h"
#include "MXDocumentPrivate_Img.h"
#include "MXDocumentPrivate_Ofd.h"
#include "MXDocumentPrivate_Pdf.h"
#include "MXDocPageRange_p.h"
#include "MXDocActionManager_Ofd.h"
#include "MXDocAnnotManager_Pdf.h"
#include "MXDocAttachedManager_Ofd.h"
#include "MXDocBookmarkManager_Pdf.h"
#include "MXDocCustomTagManager_Pdf.h"
#include "MXDocFormManager_Ofd.h"
#include "MXDocOutlineManager_Pdf.h"
#include "MXDocSignatureManager_Pdf.h"
#include "MXDocTextManager_Pdf.h"
#include "MXDocWatermarkManager_Pdf.h"
#include "MXDocUpload_p.h"
#include "MXFailureText.h"
#include "MXFileDialog.h"
#include "MXHttpFile.h"
#include "MXWebAddress.h"
#include "zel.h"

#include <cstdio>
#include <cstdlib>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

#define MXDOC_LOG_SOURCE "MXDocument"
#include "MXDocLog_p.h"

namespace {

enum class Road { Local, Web, Refused };

// How the suite reaches a text given to open: a local file (an absolute or
// relative path, or a "file:" URL), a web address (http and https only), or
// nothing it can open (any other scheme, the empty text).
struct Location
{
    Road road = Road::Refused;
    QString localFile; // absolute, without query items
    QString query;     // query items of a local text, without "?"
};

Location locate(const QString &text)
{
    Location where;
    if (text.isEmpty())
        return where;

    // A file whose name happens to hold "?", "#" or ":" is taken whole.
    QFileInfo whole(text);
    if (whole.exists()) {
        where.road = Road::Local;
        where.localFile = whole.absoluteFilePath();
        return where;
    }

    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch scheme = schemeRe.match(text);
    if (!text.startsWith(QLatin1Char('/')) && scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name == QLatin1String("http") || name == QLatin1String("https")) {
            where.road = Road::Web;
        } else if (name == QLatin1String("file")) {
            const QUrl url(text);
            const QString local = url.toLocalFile();
            if (url.isValid() && !local.isEmpty()) {
                where.road = Road::Local;
                where.localFile = QFileInfo(local).absoluteFilePath();
                where.query = url.query(QUrl::FullyDecoded);
            }
        }
        return where;
    }

    // A path without scheme: its query starts at the first "?" that follows
    // an existing file's name, else at the first "?".
    int mark = text.indexOf(QLatin1Char('?'));
    for (int at = mark; at >= 0; at = text.indexOf(QLatin1Char('?'), at + 1)) {
        if (QFileInfo(text.left(at)).isFile()) {
            mark = at;
            break;
        }
    }
    const QString file = mark < 0 ? text : text.left(mark);
    if (file.isEmpty())
        return where;
    where.road = Road::Local;
    where.localFile = QFileInfo(file).absoluteFilePath();
    if (mark >= 0)
        where.query = text.mid(mark + 1);
    return where;
}

int kindOfSuffix(const QString &name, bool documentsToo)
{
    const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    if (documentsToo && suffix == QLatin1String("ofd"))
        return 0;
    if (documentsToo && suffix == QLatin1String("pdf"))
        return 1;
    if (suffix == QLatin1String("png"))
        return 2;
    if (suffix == QLatin1String("jpg"))
        return 3;
    if (suffix == QLatin1String("bmp"))
        return 4;
    return 5;
}

} // namespace

namespace {
std::atomic<int> g_busyWorkers{0};
} // namespace

int MXDocWorkers::busy()
{
    return g_busyWorkers.load(std::memory_order_acquire);
}

MXDocWorkers::Busy::Busy()
{
    g_busyWorkers.fetch_add(1, std::memory_order_acq_rel);
}

MXDocWorkers::Busy::~Busy()
{
    g_busyWorkers.fetch_sub(1, std::memory_order_acq_rel);
}

void MXDocWorkers::letGo(QThread *thread)
{
    if (!thread)
        return;
    thread->setParent(nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have finished before the connection was made; a second
    // deleteLater is harmless.
    if (thread->isFinished() || !thread->isRunning())
        thread->deleteLater();
}

void MXDocWorkers::endProcessIfBusy(int code)
{
    if (busy() == 0)
        return;
    // The workers are left inside their calls: what they would have
    // removed on their way back goes now.
    LeftOnDisk::removeAllForTheEnd();
    std::fflush(nullptr);
    std::_Exit(code);
}

namespace {

struct KeptOnDisk
{
    QStringList files;
    QStringList engineTargets;
};

// Everything the living LeftOnDisk objects keep.  Never freed: the
// process's end holds its lock until the process is gone.
struct LeftOnDiskRegistry
{
    QMutex lock;
    QHash<const MXDocWorkers::LeftOnDisk *, KeptOnDisk> kept;
};

LeftOnDiskRegistry &leftOnDisk()
{
    static LeftOnDiskRegistry *const registry = new LeftOnDiskRegistry;
    return *registry;
}

} // namespace

MXDocWorkers::LeftOnDisk::LeftOnDisk() = default;

MXDocWorkers::LeftOnDisk::~LeftOnDisk()
{
    LeftOnDiskRegistry &registry = leftOnDisk();
    QMutexLocker locker(&registry.lock);
    registry.kept.remove(this);
}

bool MXDocWorkers::LeftOnDisk::open(QTemporaryFile &file)
{
    LeftOnDiskRegistry &registry = leftOnDisk();
    QMutexLocker locker(&registry.lock);
    if (!file.open())
        return false;
    registry.kept[this].files << file.fileName();
    return true;
}

void MXDocWorkers::LeftOnDisk::keepEngineTemporariesFor(const QString &target)
{
    LeftOnDiskRegistry &registry = leftOnDisk();
    QMutexLocker locker(&registry.lock);
    registry.kept[this].engineTargets << target;
}

void MXDocWorkers::LeftOnDisk::removeAllForTheEnd()
{
    LeftOnDiskRegistry &registry = leftOnDisk();
    // Held until the process is gone: a worker that comes to make a file
    // meanwhile waits here instead.  A worker still writing to a file
    // removed here writes to a file nobody sees, and its rename of a
    // temporary name finds nothing to rename.
    registry.lock.lock();
    for (const KeptOnDisk &kept : qAsConst(registry.kept)) {
        for (const QString &file : kept.files)
            ::unlink(QFile::encodeName(file).constData());
        for (const QString &target : kept.engineTargets)
            zel_remove_own_temp_files(target.toUtf8().constData());
    }
}

// A document let go draws nothing more: its workers are asked to stop, and
// a call they make meanwhile ends as a stopped drawing does.
bool MXDocument::refusedOnceLetGo() const
{
    if (!isLetGo())
        return false;
    MXDocumentPrivate::noteDrawnInPart(QStringLiteral("page cut short: its drawing was stopped"));
    return true;
}

MXDocument::MXDocument(QObject *parent)
    : QObject(parent)
{
    MXDOC_DEBUG("MXDocument", QStringLiteral("MXDocument creator"));
}

MXDocument::~MXDocument()
{
    clear();
    // Connections to this document go with QObject's destructor; none can
    // fire in between, since everything runs on the GUI thread.
    MXDOC_DEBUG("~MXDocument", QStringLiteral("MXDocument destructor"));
}

QString MXDocument::toLocalFilePath(const QString &path)
{
    const Location where = locate(path);
    return where.road == Road::Local ? where.localFile : QString();
}

namespace {

MXDocumentPrivate *makeImplementation(int kind, MXDocument *doc)
{
    switch (kind) {
    case 0:
        return new MXDocumentPrivate_Ofd(doc);
    case 1:
        return new MXDocumentPrivate_Pdf(doc);
    case 2:
    case 3:
    case 4:
        return new MXDocumentPrivate_Img(doc);
    default:
        return nullptr;
    }
}

// The kind of a document by its first bytes, as local files are told
// apart; 5 when they say nothing.
int kindOfContent(const QByteArray &head)
{
    if (head.startsWith("PK\x03\x04"))
        return 0;
    if (head.startsWith("%PDF-"))
        return 1;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return 2;
    if (head.startsWith("\xff\xd8\xff"))
        return 3;
    if (head.startsWith("BM"))
        return 4;
    return 5;
}

const char *const kSuffixOfKind[] = {"ofd", "pdf", "png", "jpg", "bmp"};

// The kind of a document from the web and the name it goes by: the name
// the caller gave with the address (the "fileName" item a cloud document
// carries), then the name the server gave (the address's ending or its
// Content-Disposition), then the first bytes of the body.  A name that
// says nothing is kept and given the suffix of the kind its bytes show.
int webDocumentKind(const QString &path, MXHttpFile *transfer, const QByteArray &head, QString *name)
{
    const QString given = MXDoc_safeFileName(
        QUrlQuery(QUrl(path)).queryItemValue(QStringLiteral("fileName"), QUrl::FullyDecoded));
    // Bytes that are an OFD package or a PDF file decide, as for a local
    // file: a name that says otherwise ("x.pdf" holding an OFD package)
    // would hand them to the engine that cannot read them.
    const int content = kindOfContent(head);
    for (const QString &candidate : {given, transfer->downloadFileName()}) {
        const int kind = candidate.isEmpty() ? 5 : kindOfSuffix(candidate, true);
        if (kind != 5) {
            *name = candidate;
            return content == 0 || content == 1 ? content : kind;
        }
    }
    const int kind = content;
    if (kind == 5)
        return kind;
    QString base = !given.isEmpty() ? given : transfer->downloadFileName();
    if (base.isEmpty()) {
        const QString urlPath = QUrl(MXDoc_downloadAddress(path)).path(QUrl::FullyDecoded);
        base = MXDoc_safeFileName(urlPath.mid(urlPath.lastIndexOf(QLatin1Char('/')) + 1));
    }
    // A cloud record without a type is named "name." (name, ".", type).
    while (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("document");
    *name = base + QLatin1Char('.') + QLatin1String(kSuffixOfKind[kind]);
    return kind;
}

void releaseDownload(MXHttpFile *transfer)
{
    if (transfer) {
        transfer->abort();
        transfer->deleteLater();
    }
}

// Why a local file did not open: what keeps it from being read first
// (not there, no permission), else what its reader found in it.
QString openFailureText(const QString &file, const QString &found)
{
    const QString unreadable = MXUtil_readProblemText(file);
    if (!unreadable.isEmpty())
        return unreadable;
    return found.isEmpty() ? MXUtil_damagedText() : found;
}

} // namespace

bool MXDocument::open(QString path)
{
    MXDOC_DEBUG("open", QStringLiteral("MXDocument open:%1 start").arg(mxdocPath(path)));
    clear();
    m_webHead.clear();
    m_loadError.clear();

    const Location where = locate(path);
    if (where.road == Road::Web)
        return openFromWeb(path);

    const int kind = where.road == Road::Local ? checkFileFormat(where.localFile, false) : 5;
    d_ptr = makeImplementation(kind, this);
    if (!d_ptr) {
        QByteArray none;
        if (where.road == Road::Local
            && MXUtil_readFileHead(where.localFile, 0, &none) == MXFileHead::NotRegular)
            m_loadError = MXUtil_notRegularText(where.localFile);
        else if (where.road == Road::Local)
            m_loadError = openFailureText(where.localFile, QString());
        MXDOC_INFO(
            "open", QStringLiteral("MXDocument open:%1 fail(format error)").arg(mxdocPath(path)));
        return false;
    }

    Q_D(MXDocument);
    d->m_fileName = path;
    d->m_originFileName = path;
    d->m_isUrl = false;
    d->m_localPath = where.localFile;

    // The engine reads local files only: it gets the file itself, with the
    // sub-document query items that the text carried.
    QString enginePath = where.localFile;
    if (!where.query.isEmpty())
        enginePath += QLatin1Char('?') + where.query;
    const bool result = d->open(enginePath, false);
    if (!result && m_loadError.isEmpty() && where.road == Road::Local)
        m_loadError = openFailureText(where.localFile, d->m_openFailure);
    // The watermark manager is a Qt child of the document, so it is made
    // here on the document's thread, never by a render on another thread.
    if (result)
        getWatermarkManager();

    MXDOC_DEBUG("open", QStringLiteral("MXDocument open:%1 end").arg(mxdocPath(path)));
    return result;
}

bool MXDocument::openFromWeb(const QString &path)
{
    const QString shown = mxdocPath(path);
    const QString address = MXDoc_downloadAddress(path);
    const QList<QPair<QString, QString>> headers = MXDoc_parseHeaderItem(
        QUrlQuery(QUrl(path)).queryItemValue(QStringLiteral("header"), QUrl::FullyDecoded));

    // The download waits for the server's first answer in a nested event
    // loop, in which anything may happen to this document.
    QPointer<MXDocument> self(this);
    QPointer<MXHttpFile> transfer = new MXHttpFile();
    QBuffer *buffer = transfer->downloadFile(address, headers);
    if (!self || !transfer) {
        delete buffer;
        releaseDownload(transfer);
        return false;
    }
    QString name;
    const int kind = buffer ? webDocumentKind(path, transfer, buffer->data(), &name) : 5;
    if (buffer)
        keepWebHead(buffer->data());
    if (!buffer || kind == 5) {
        if (buffer)
            noteWebFailure();
        MXDOC_INFO("open",
            buffer ? QStringLiteral("MXDocument open:%1 fail(format error)").arg(shown)
                   : QStringLiteral("MXDocument open:%1 fail(url error)").arg(shown));
        delete buffer;
        releaseDownload(transfer);
        return false;
    }
    d_ptr = makeImplementation(kind, this);
    Q_D(MXDocument);
    d->m_fileName = path;
    d->m_originFileName = path;
    d->m_isUrl = true;
    d->m_cloudFileName = name;
    d->m_transfer = transfer;
    d->open(path, true);
    // Made on the document's thread before any page can be rendered.
    getWatermarkManager();

    connect(transfer, &MXHttpFile::downloadAppData, this, &MXDocument::urlAppendData);
    connect(transfer, &MXHttpFile::downloadFinished, this, &MXDocument::urlDownloadFinished);
    connect(transfer, &MXHttpFile::openURLError, this, &MXDocument::failWebLoad);
    // What arrived during the wait goes over at once; later pieces come one
    // by one and are not collected a second time.
    QByteArray early = buffer->data();
    delete buffer;
    bool result = true;
    if (!early.isEmpty() && !d->urlAppendData(early)) {
        MXDOC_INFO(
            "open", QStringLiteral("MXDocument open:%1 fail(refused by the engine)").arg(shown));
        noteWebFailure();
        d->m_urlLoadEnded = true;
        d->releaseTransfer();
        result = false;
    } else if (transfer && transfer->status() == 3) {
        result = urlDownloadFinished();
    }
    MXDOC_DEBUG("open", QStringLiteral("MXDocument open:%1 end").arg(shown));
    return result;
}

int MXDocument::checkFileFormat(QString name, bool fromServer)
{
    MXDOC_DEBUG("checkFileFormat",
                QStringLiteral("MXDocument checkFileFormat(%1,%2)").arg(name, mxdocBool(fromServer)));
    if (fromServer)
        return kindOfSuffix(name, true);

    // Only a regular file is read: a FIFO would hold the open for good.
    QByteArray head;
    if (MXUtil_readFileHead(name, 11, &head) != MXFileHead::Read)
        return 5;
    if (head.size() > 10) {
        if (head.startsWith("PK"))
            return 0;
        if (head.startsWith("%PDF-"))
            return 1;
    }
    return kindOfSuffix(name, false);
}

void MXDocument::close()
{
    MXDOC_DEBUG("close", QStringLiteral("MXDocument close start"));
    Q_D(MXDocument);
    if (d) {
        // A document let go told its listeners already, when it was.
        if (!m_closeAnnounced)
            emit aboutToClose();
        // A drawing that no one stopped on aboutToClose would hold the
        // close up until its time ran out.
        d->abortDrawing();
        // A download still running would feed a closed document.
        d->m_urlLoadEnded = true;
        d->releaseTransfer();
        if (d->m_formManager)
            d->m_formManager->close();
        d->close();
    }
    MXDOC_DEBUG("close", QStringLiteral("MXDocument close end"));
}

bool MXDocument::letGo()
{
    {
        QMutexLocker locker(&m_holdLock);
        if (m_letGo.load(std::memory_order_relaxed))
            return m_ending;
        m_letGo.store(true, std::memory_order_release);
    }
    MXDOC_DEBUG("letGo", QStringLiteral("MXDocument letGo()"));
    if (d_ptr) {
        m_closeAnnounced = true;
        emit aboutToClose();
        d_ptr->abortDrawing();
    }
    return endWhenFree();
}

void MXDocument::keep()
{
    QMutexLocker locker(&m_holdLock);
    ++m_holders;
}

void MXDocument::unkeep()
{
    QMutexLocker locker(&m_holdLock);
    if (--m_holders > 0)
        return;
    m_freed.wakeAll();
    if (!m_letGo.load(std::memory_order_relaxed) || m_ending)
        return;
    // The last worker lets go, on its own thread: the close is the GUI
    // thread's, and nothing holds the engine lock any more.
    QMetaObject::invokeMethod(this, [this]() { endWhenFree(); }, Qt::QueuedConnection);
}

bool MXDocument::endWhenFree()
{
    {
        QMutexLocker locker(&m_holdLock);
        if (m_holders > 0 || m_ending)
            return m_ending;
        m_ending = true;
    }
    close();
    deleteLater();
    return true;
}

void MXDocument::clear()
{
    MXDOC_DEBUG("clear", QStringLiteral("MXDocument clear()"));
    if (d_ptr) {
        emit aboutToClose();
        d_ptr->abortDrawing();
    }
    // The program lets documents go (letGo) and drops no implementation a
    // worker still uses; a caller that does (a test, an embedding host)
    // has the workers stopped above and waited for here, as the
    // implementation goes next.
    {
        QMutexLocker locker(&m_holdLock);
        while (m_holders > 0)
            m_freed.wait(&m_holdLock);
    }
    delete d_ptr;
    d_ptr = nullptr;
}

void MXDocument::adoptImplementationForTest(MXDocumentPrivate *impl)
{
    clear();
    d_ptr = impl;
}

bool MXDocument::save(int options)
{
    MXDOC_DEBUG("save", QStringLiteral("MXDocument save()"));
    Q_D(MXDocument);
    m_saveError.clear();
    if (!d)
        return false;
    d->m_saveFailure.clear();
    if (d->m_localPath.isEmpty() && isUrl()) {
        MXDOC_INFO("save", QStringLiteral("MXDocument save() fail(no local file)"));
        return false;
    }
    if (refusesReadOnlyTarget(d->m_localPath, options))
        return false;
    d->m_saveOptions = options;
    const bool saved = d->save();
    d->m_saveOptions = NoSaveOption;
    if (!saved)
        m_saveError = d->m_saveFailure;
    return saved;
}

QString MXDocument::saveError() const
{
    return m_saveError;
}

qint64 MXDocument::maxPicturePixels()
{
    return ZEL_MAX_IMAGE_PIXELS;
}

bool MXDocument::isReadOnlyFile(const QString &name)
{
    const QString local = toLocalFilePath(name);
    if (local.isEmpty())
        return false;
    const QFileInfo info(local);
    if (!info.isFile())
        return false;
    if (info.ownerId() == uint(geteuid()))
        return !(info.permissions() & QFileDevice::WriteOwner);
    return !info.isWritable();
}

bool MXDocument::refusesReadOnlyTarget(const QString &name, int options)
{
    if ((options & OverwriteReadOnly) || !isReadOnlyFile(name))
        return false;
    m_saveError = tr("文件“%1”是只读文件，不能覆盖。").arg(QFileInfo(toLocalFilePath(name)).fileName());
    MXDOC_INFO("save", QStringLiteral("MXDocument save(%1) refused: read-only").arg(mxdocPath(name)));
    return true;
}

bool MXDocument::saveWebDocument(const QString &localPath)
{
    MXDOC_DEBUG("saveWebDocument", QStringLiteral("MXDocument saveWebDocument(%1)").arg(localPath));
    Q_D(MXDocument);
    if (!d || !isUrl() || toLocalFilePath(localPath).isEmpty())
        return false;
    const QString address = MXDoc_cleanAddress(d->m_fileName);
    if (!MXDoc_isWebAddress(address) || !saveAs(localPath))
        return false;
    MXDocUpload *upload = new MXDocUpload(this, nullptr);
    MXDOC_DEBUG("saveWebDocument",
        QStringLiteral("MXDocument uploadFile(%1, %2)")
            .arg(toLocalFilePath(localPath), mxdocPath(address)));
    return upload->start(toLocalFilePath(localPath), address);
}

bool MXDocument::refusesSaveAsTarget(const QString &name)
{
    MXDocManager *registry = qobject_cast<MXDocManager *>(parent());
    if (!registry)
        return false;
    MXDocument *other = registry->getDoc(name);
    if (other && other != this)
        return true;
    // The same file under another text (a "file:" URL, a relative path).
    const QString target = QFileInfo(toLocalFilePath(name)).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QList<MXDocument *> documents = registry->documents();
    for (MXDocument *doc : documents) {
        if (doc == this || !doc->d_ptr || doc->d_ptr->m_localPath.isEmpty())
            continue;
        if (QFileInfo(doc->d_ptr->m_localPath).canonicalFilePath() == target)
            return true;
    }
    return false;
}

bool MXDocument::saveAs(const QString &name, int options)
{
    MXDOC_DEBUG("saveAs", QStringLiteral("MXDocument saveAs(%1)").arg(mxdocPath(name)));
    Q_D(MXDocument);
    m_saveError.clear();
    if (!d)
        return false;
    d->m_saveFailure.clear();
    // Writing over a file that another open document shows would pull it
    // from under that document, and re-keying would lose it from the
    // registry: refuse before anything is written.
    bool saved = !refusesSaveAsTarget(name) && !refusesReadOnlyTarget(name, options);
    if (saved) {
        d->m_saveOptions = options;
        saved = d->saveAs(name);
        d->m_saveOptions = NoSaveOption;
    }
    if (!saved) {
        if (m_saveError.isEmpty())
            m_saveError = d->m_saveFailure;
        MXDOC_INFO("saveAs", QStringLiteral("MXDocument saveAs(%1) fail").arg(mxdocPath(name)));
        return false;
    }
    d->m_fileName = name;
    d->m_localPath = toLocalFilePath(name);
    MXDOC_DEBUG("saveAs", QStringLiteral("MXDocument saveAs(%1) success").arg(mxdocPath(name)));
    emit rename();
    return true;
}

QString MXDocument::fileName()
{
    MXDOC_DEBUG("fileName", QStringLiteral("MXDocument fileName()"));
    Q_D(MXDocument);
    return d ? d->m_fileName : QString();
}

QString MXDocument::originFileName()
{
    MXDOC_DEBUG("originFileName", QStringLiteral("MXDocument originFileName()"));
    Q_D(MXDocument);
    return d ? d->m_originFileName : QString();
}

QString MXDocument::cloudFileName()
{
    MXDOC_DEBUG("cloudFileName", QStringLiteral("MXDocument cloudFileName()"));
    Q_D(MXDocument);
    return d ? d->m_cloudFileName : QString();
}

int MXDocument::fileFormat()
{
    MXDOC_DEBUG("fileFormat", QStringLiteral("MXDocument fileFormat()"));
    Q_D(MXDocument);
    return d ? d->fileFormat() : 5;
}

bool MXDocument::isDocModifyed()
{
    MXDOC_DEBUG("isDocModifyed", QStringLiteral("MXDocument isDocModifyed()"));
    Q_D(MXDocument);
    return d ? d->m_modified : false;
}

bool MXDocument::isUrl()
{
    MXDOC_DEBUG("isUrl", QStringLiteral("MXDocument isUrl()"));
    Q_D(MXDocument);
    return d ? locate(d->m_fileName).road != Road::Local : false;
}

bool MXDocument::isDownloadCloudFileFinished()
{
    MXDOC_DEBUG("isDownloadCloudFileFinished", QStringLiteral("MXDocument isDownloadCloudFileFinished()"));
    Q_D(MXDocument);
    return d ? d->m_downloadFinished : false;
}

void MXDocument::setDocumentReadOnly(bool readOnly)
{
    MXDOC_DEBUG("setDocumentReadOnly", QStringLiteral("MXDocument setDocumentReadOnly(%1)").arg(mxdocBool(readOnly)));
    Q_D(MXDocument);
    if (d)
        d->m_readOnly = readOnly;
}

QSize MXDocument::getPageSize(int page)
{
    MXDOC_DEBUG("getPageSize", QStringLiteral("MXDocument getPageSize(%1)").arg(page));
    Q_D(MXDocument);
    return d ? d->getPageSize(page) : QSize(-1, -1);
}

QRect MXDocument::getPageBox(int page, enBoxType box)
{
    MXDOC_DEBUG("getPageBox", QStringLiteral("MXDocument getPageBox(%1)").arg(page));
    Q_D(MXDocument);
    return d ? d->getPageBox(page, box) : QRect();
}

QSize MXDocument::getDocPhysicalSize()
{
    MXDOC_DEBUG("getDocPhysicalSize", QStringLiteral("MXDocument getDocPhysicalSize()"));
    Q_D(MXDocument);
    return d ? d->getDocPhysicalSize() : QSize(-1, -1);
}

QImage *MXDocument::getPageImage(int page, QRectF area)
{
    MXDOC_DEBUG("getPageImage", QStringLiteral("MXDocument getPageImage(%1, QRectF(%2,%3,%4,%5)))")
                                    .arg(QString::number(page), mxdocFloat(area.x()), mxdocFloat(area.y()),
                                         mxdocFloat(area.width()), mxdocFloat(area.height())));
    Q_D(MXDocument);
    return d ? d->getPageImage(page, area) : nullptr;
}

QImage *MXDocument::renderPageArea(int page, QRectF area, float zoom, int rotate)
{
    if (refusedOnceLetGo())
        return nullptr;
    // The implementation stays in place while it renders: a worker holds
    // the document (MXDocumentRef), and dropping the implementation waits
    // for its holders (clear).
    Q_D(MXDocument);
    return d ? d->renderPageArea(page, area, zoom, rotate) : nullptr;
}

QString MXDocument::pageLoadError(int page)
{
    Q_D(MXDocument);
    return d ? d->pageLoadError(page) : QString();
}

void MXDocument::retryFailedPages()
{
    Q_D(MXDocument);
    if (d)
        d->retryFailedPages();
}

QImage *MXDocument::getThumbnail(int page, float scale)
{
    if (refusedOnceLetGo())
        return nullptr;
    MXDOC_DEBUG("getThumbnail", QStringLiteral("MXDocument getThumbnail(%1, %2)").arg(QString::number(page), mxdocFloat(scale)));
    Q_D(MXDocument);
    return d ? d->getThumbnail(page, scale) : nullptr;
}

QImage *MXDocument::printPage(int page, const stPrintParam &param)
{
    if (refusedOnceLetGo())
        return nullptr;
    MXDOC_DEBUG("printPage", QStringLiteral("MXDocument printPage(%1)").arg(page));
    Q_D(MXDocument);
    return d ? d->printPage(long(page), param) : nullptr;
}

QImage *MXDocument::getThumbnail(int page, float scale, QString *partly)
{
    MXDocumentPrivate::noteDrawnInPart(QString());
    QImage *image = getThumbnail(page, scale);
    if (partly)
        *partly = image ? MXDocumentPrivate::drawnInPart() : QString();
    return image;
}

QImage *MXDocument::printPage(int page, const stPrintParam &param, QString *partly)
{
    MXDocumentPrivate::noteDrawnInPart(QString());
    QImage *image = printPage(page, param);
    if (partly)
        *partly = image ? MXDocumentPrivate::drawnInPart() : QString();
    return image;
}

QImage *MXDocument::renderPageArea(int page, QRectF area, float zoom, int rotate, QString *partly)
{
    MXDocumentPrivate::noteDrawnInPart(QString());
    QImage *image = renderPageArea(page, area, zoom, rotate);
    if (partly)
        *partly = image ? MXDocumentPrivate::drawnInPart() : QString();
    return image;
}

bool MXDocument::wasDrawingStopped()
{
    return MXDocumentPrivate::drawingStopped();
}

void MXDocument::abortDrawing(Qt::HANDLE thread)
{
    Q_D(MXDocument);
    if (d)
        d->abortDrawing(thread);
}

QVector<int> MXDocument::parsePageDesc(QString desc)
{
    MXDOC_DEBUG("parsePageDesc", QStringLiteral("MXDocument parsePageDesc(%1)").arg(desc));
    Q_D(MXDocument);
    QVector<int> pages;
    if (!d)
        return pages;
    const int count = d->m_pageCount;
    // The words are only meaningful alone: "all pages" or "odd,4" name
    // nothing rather than being read as a list.
    if (desc.contains(QLatin1String("all")) || desc.contains(QLatin1String("odd"))
        || desc.contains(QLatin1String("even"))) {
        int first = 1;
        int step = 1;
        if (desc == QLatin1String("odd")) {
            step = 2;
        } else if (desc == QLatin1String("even")) {
            first = 2;
            step = 2;
        } else if (desc != QLatin1String("all")) {
            return pages;
        }
        for (int page = first; page <= count; page += step)
            pages.append(page);
        return pages;
    }
    return mxdocListedPages(desc, count);
}

QVector<int> MXDocument::listedPages(const QString &desc, int pageCount)
{
    if (desc == QLatin1String("*")) {
        QVector<int> pages;
        for (int page = 1; page <= pageCount; ++page)
            pages.append(page);
        return pages;
    }
    return mxdocListedPages(desc, pageCount);
}

bool MXDocument::visiblePages(QString pages, bool visible, QString text)
{
    MXDOC_DEBUG("visiblePages", QStringLiteral("MXDocument visiblePages(%1,%2,%3)").arg(pages, mxdocBool(visible), text));
    Q_D(MXDocument);
    if (!d)
        return false;
    return d->visiblePages(pages, visible, text);
}

bool MXDocument::deletePage(int page)
{
    const QString request = QStringLiteral("MXDocument deletePage(%1)").arg(page);
    MXDOC_DEBUG("deletePage", request);
    Q_D(MXDocument);
    if (!d || !d->deletePage(page))
        return false;
    MXDOC_DEBUG("deletePage", request + QStringLiteral(" success"));
    emit removePageFinished(page);
    return true;
}

bool MXDocument::insertPage(int position, QSizeF size)
{
    const QString request = QStringLiteral("MXDocument insertPage(%1, QSizeF(%2,%3))")
                                .arg(QString::number(position), mxdocFloat(size.width()), mxdocFloat(size.height()));
    MXDOC_DEBUG("insertPage", request);
    Q_D(MXDocument);
    if (!d || !d->insertPage(position, size))
        return false;
    MXDOC_DEBUG("insertPage", request + QStringLiteral(" success"));
    emit insertPageFinished(position);
    return true;
}

bool MXDocument::insertPage(int position, QString file, QString pages, QSizeF size)
{
    const QString request = QStringLiteral("MXDocument insertPage(%1,%2,%3,QSizeF(%4,%5))")
                                .arg(QString::number(position), file, pages, mxdocFloat(size.width()),
                                     mxdocFloat(size.height()));
    MXDOC_DEBUG("insertPage", request);
    Q_D(MXDocument);
    if (!d || !d->insertPage(position, file, pages, size))
        return false;
    MXDOC_DEBUG("insertPage", request + QStringLiteral(" success"));
    emit insertPageFinished(position);
    return true;
}

QString MXDocument::insertError() const
{
    Q_D(const MXDocument);
    return d ? d->insertError() : QString();
}

bool MXDocument::movePage(int from, int to)
{
    const QString request = QStringLiteral("MXDocument movePage(%1,%2)").arg(from).arg(to);
    MXDOC_DEBUG("movePage", request);
    Q_D(MXDocument);
    if (!d || !d->movePage(from, to))
        return false;
    MXDOC_DEBUG("movePage", request + QStringLiteral(" success"));
    emit movePageFinished(from, to);
    return true;
}

float MXDocument::getScale()
{
    Q_D(MXDocument);
    return d ? d->m_scale : 1.0f;
}

int MXDocument::getRotate()
{
    Q_D(MXDocument);
    return d ? d->m_rotate : 0;
}

void MXDocument::setScale(float scale)
{
    MXDOC_DEBUG("setScale", QStringLiteral("MXDocument setScale(%1)").arg(mxdocFloat(scale)));
    Q_D(MXDocument);
    // An exact comparison: a NaN always differs.
    if (!d || scale == d->m_scale)
        return;
    d->setScale(scale);
    emit scaleChanged(scale);
}

void MXDocument::setRotate(int rotate)
{
    MXDOC_DEBUG("setRotate", QStringLiteral("MXDocument setRotate(%1)").arg(rotate));
    Q_D(MXDocument);
    if (!d || rotate == d->m_rotate)
        return;
    d->setRotate(rotate);
    emit rotateChanged(rotate);
}

int MXDocument::docCount()
{
    MXDOC_DEBUG("docCount", QStringLiteral("MXDocument docCount()"));
    Q_D(MXDocument);
    return d ? d->docCount() : 0;
}

bool MXDocument::switchDoc(int index)
{
    MXDOC_DEBUG("switchDoc", QStringLiteral("MXDocument switchDoc(%1)").arg(index));
    Q_D(MXDocument);
    return d ? d->switchDoc(index) : false;
}

QStringList MXDocument::versionList(int index)
{
    MXDOC_DEBUG("versionList", QStringLiteral("MXDocument versionList(%1)").arg(index));
    Q_D(MXDocument);
    return d ? d->versionList(index) : QStringList();
}

int MXDocument::defaultVersion(int index)
{
    MXDOC_DEBUG("defaultVersion", QStringLiteral("MXDocument defaultVersion(%1)").arg(index));
    Q_D(MXDocument);
    return d ? d->defaultVersion(index) : -1;
}

QVariant MXDocument::getDocProperty(QString name, int index)
{
    MXDOC_DEBUG("getDocProperty", QStringLiteral("MXDocument getDocProperty(%1)").arg(name));
    Q_D(MXDocument);
    return d ? d->getDocProperty(name, index) : QVariant();
}

void MXDocument::setDocProperty(QString name, QVariant value, int index)
{
    MXDOC_DEBUG("setDocProperty", QStringLiteral("MXDocument setDocProperty(%1)").arg(name));
    Q_D(MXDocument);
    if (d)
        d->setDocProperty(name, value, index);
}

QString MXDocument::getDocumentMetaData(const QString &name)
{
    MXDOC_DEBUG("getDocumentMetaData", QStringLiteral("MXDocument getDocumentMetaData(%1)").arg(name));
    Q_D(MXDocument);
    return d ? d->getDocumentMetaData(name) : QString();
}

void MXDocument::getDocumentMetaDataByIndex(int index, QString &name, QString &value)
{
    MXDOC_DEBUG("getDocumentMetaDataByIndex", QStringLiteral("MXDocument getDocumentMetaDataByIndex(%1,%2,%3)")
                                                  .arg(QString::number(index), name, value));
    Q_D(MXDocument);
    if (d)
        d->getDocumentMetaDataByIndex(index, name, value);
}

void MXDocument::setDocumentMetaData(const QString &name, const QString &value)
{
    // The value may name a signer: only its length is logged.
    MXDOC_DEBUG("setDocumentMetaData",
                QStringLiteral("MXDocument setDocumentMetaData(%1, %2 characters)").arg(name).arg(value.size()));
    Q_D(MXDocument);
    if (d)
        d->setDocumentMetaData(name, value);
}

void MXDocument::deleteDocumentMetaDataByIndex(int index)
{
    MXDOC_DEBUG("deleteDocumentMetaDataByIndex", QStringLiteral("MXDocument deleteDocumentMetaDataByIndex(%1)").arg(index));
    Q_D(MXDocument);
    if (d)
        d->deleteDocumentMetaDataByIndex(index);
}

void MXDocument::deleteDocumentMateData(const QString &name)
{
    MXDOC_DEBUG("deleteDocumentMateData", QStringLiteral("MXDocument deleteDocumentMateData(%1)").arg(name));
    Q_D(MXDocument);
    if (d)
        d->deleteDocumentMateData(name);
}

int MXDocument::getDocumentMetaDataCount()
{
    MXDOC_DEBUG("getDocumentMetaDataCount", QStringLiteral("MXDocument getDocumentMetaDataCount()"));
    Q_D(MXDocument);
    return d ? d->getDocumentMetaDataCount() : 0;
}

QList<MXFontInfo> MXDocument::getFontInfo()
{
    MXDOC_DEBUG("getFontInfo", QStringLiteral("MXDocument getFontInfo()"));
    Q_D(MXDocument);
    return d ? d->getFontInfo() : QList<MXFontInfo>();
}

int MXDocument::getBackgroundTemplateCount()
{
    MXDOC_DEBUG("getBackgroundTemplateCount", QStringLiteral("MXDocument getBackgroundTemplateCount()"));
    Q_D(MXDocument);
    return d ? d->getBackgroundTemplateCount() : 0;
}

int MXDocument::getForegroundTemplateCount()
{
    MXDOC_DEBUG("getForegroundTemplateCount", QStringLiteral("MXDocument getForegroundTemplateCount()"));
    Q_D(MXDocument);
    return d ? d->getForegroundTemplateCount() : 0;
}

bool MXDocument::setTemplateVisible(int index, bool visible, bool background)
{
    MXDOC_DEBUG("setTemplateVisible", QStringLiteral("MXDocument setTemplateVisible(%1,%2,%3)")
                                          .arg(QString::number(index), mxdocBool(visible), mxdocBool(background)));
    Q_D(MXDocument);
    return d ? d->setTemplateVisible(index, visible, background) : false;
}

bool MXDocument::getBodyVisible(int page)
{
    MXDOC_DEBUG("getBodyVisible", QStringLiteral("MXDocument getBodyVisible(%1)").arg(page));
    Q_D(MXDocument);
    return d ? d->getBodyVisible(page) : false;
}

void MXDocument::setBodyVisible(int page, bool visible)
{
    MXDOC_DEBUG("setBodyVisible", QStringLiteral("MXDocument setBodyVisible(%1,%2)").arg(QString::number(page), mxdocBool(visible)));
    Q_D(MXDocument);
    if (d)
        d->setBodyVisible(page, visible);
}

float MXDocument::pxConvertToMM(float px)
{
    MXDOC_DEBUG("pxConvertToMM", QStringLiteral("MXDocument pxConvertToMM(%1)").arg(mxdocFloat(px)));
    Q_D(MXDocument);
    return d ? d->pxConvertToMM(px) : 0.0f;
}

float MXDocument::mmConvertToPx(float mm)
{
    MXDOC_DEBUG("mmConvertToPx", QStringLiteral("MXDocument mmConvertToPx(%1)").arg(mxdocFloat(mm)));
    Q_D(MXDocument);
    return d ? d->mmConvertToPx(mm) : 0.0f;
}

int MXDocument::getDocPageMode()
{
    MXDOC_DEBUG("getDocPageMode", QStringLiteral("MXDocument getDocPageMode()"));
    Q_D(MXDocument);
    return d ? d->getDocPageMode() : 1;
}

int MXDocument::getDocPageLayout()
{
    MXDOC_DEBUG("getDocPageLayout", QStringLiteral("MXDocument getDocPageLayout()"));
    Q_D(MXDocument);
    return d ? d->getDocPageLayout() : 0;
}

int MXDocument::getDocTabDisplay()
{
    MXDOC_DEBUG("getDocTabDisplay", QStringLiteral("MXDocument getDocTabDisplay()"));
    Q_D(MXDocument);
    return d ? d->getDocTabDisplay() : 0;
}

bool MXDocument::docHideToolbar()
{
    MXDOC_DEBUG("docHideToolbar", QStringLiteral("MXDocument docHideToolbar()"));
    Q_D(MXDocument);
    return d ? d->docHideToolbar() : false;
}

bool MXDocument::docHideMenubar()
{
    MXDOC_DEBUG("docHideMenubar", QStringLiteral("MXDocument docHideMenubar()"));
    Q_D(MXDocument);
    return d ? d->docHideMenubar() : false;
}

bool MXDocument::docHideWindowUI()
{
    MXDOC_DEBUG("docHideWindowUI", QStringLiteral("MXDocument docHideWindowUI()"));
    Q_D(MXDocument);
    return d ? d->docHideWindowUI() : false;
}

int MXDocument::getDocZoomMode()
{
    MXDOC_DEBUG("getDocZoomMode", QStringLiteral("MXDocument getDocZoomMode()"));
    Q_D(MXDocument);
    return d ? d->getDocZoomMode() : 0;
}

float MXDocument::getDocZoom()
{
    MXDOC_DEBUG("getDocZoom", QStringLiteral("MXDocument getDocZoom()"));
    Q_D(MXDocument);
    return d ? d->getDocZoom() : 1.0f;
}

int MXDocument::docStatedPreferences()
{
    Q_D(MXDocument);
    return d ? d->docStatedPreferences() : 0;
}

int MXDocument::addFontResource(QString name, const char *data, int length)
{
    // Font programs are binary and may be large: the log gets the name and
    // the length only.
    MXDOC_DEBUG("addFontResource", QStringLiteral("MXDocument addFontResource(%1,%2)").arg(name, QString::number(length)));
    Q_D(MXDocument);
    return d ? d->addFontResource(name, data, length) : 0;
}

bool MXDocument::exportToFile(QString file, QString pages)
{
    return exportToFile(file, pages, MXDocProgress());
}

bool MXDocument::exportToFile(QString file, QString pages, const MXDocProgress &progress)
{
    MXDOC_DEBUG("exportToFile", QStringLiteral("MXDocument exportToFile(%1,%2)").arg(file, pages));
    Q_D(MXDocument);
    return d ? d->exportToFile(file, pages, progress) : false;
}

QString MXDocument::exportError() const
{
    Q_D(const MXDocument);
    return d ? d->m_exportFailure : QString();
}

int MXDocument::getPageCount()
{
    Q_D(MXDocument);
    return d ? d->pageCount() : 0;
}

void MXDocument::changeDocStatus(bool modified)
{
    MXDOC_DEBUG("changeDocStatus", QStringLiteral("MXDocument changeDocStatus(%1)").arg(mxdocBool(modified)));
    Q_D(MXDocument);
    if (d)
        d->changeDocStatus(modified);
}

bool MXDocument::urlAppendData(QByteArray data)
{
    MXDOC_DEBUG("urlAppendData", QStringLiteral("MXDocument urlAppendData(%1)").arg(data.size()));
    Q_D(MXDocument);
    if (!d || d->m_urlLoadEnded)
        return false;
    keepWebHead(data);
    if (d->urlAppendData(data))
        return true;
    noteWebFailure();
    // A piece the engine did not take is lost: what follows could only
    // make a damaged document.
    failWebLoad();
    return false;
}

bool MXDocument::urlDownloadFinished()
{
    MXDOC_DEBUG("urlDownloadFinished", QStringLiteral("MXDocument urlDownloadFinished()"));
    Q_D(MXDocument);
    if (!d || d->m_urlLoadEnded)
        return false;
    d->m_urlLoadEnded = true;
    d->m_downloadFinished = true;
    d->releaseTransfer();
    const bool done = d->urlDownloadFinished();
    if (done) {
        emit downloadCloudFileFinished();
        MXDOC_DEBUG(
            "urlDownloadFinished", QStringLiteral("MXDocument urlDownloadFinished() success"));
    } else {
        noteWebFailure();
        emit openURLError();
        MXDOC_DEBUG("urlDownloadFinished", QStringLiteral("MXDocument urlDownloadFinished() fail"));
    }
    return done;
}

// The engine finds a PDF by "%PDF" within its first kilobyte, an OFD
// package by the ZIP record it starts with.
static const int kWebHeadBytes = 1024;

void MXDocument::keepWebHead(const QByteArray &data)
{
    if (m_webHead.size() < kWebHeadBytes)
        m_webHead += data.left(kWebHeadBytes - m_webHead.size());
}

void MXDocument::noteWebFailure()
{
    // Too few bytes to tell say nothing: the transfer may have failed.
    if (m_webHead.size() < 5 || m_webHead.startsWith("PK\x03\x04") || m_webHead.contains("%PDF"))
        return;
    m_loadError = tr("下载的文件既不是OFD文档，也不是PDF文档");
}

QString MXDocument::loadError() const
{
    return m_loadError;
}

void MXDocument::failWebLoad()
{
    Q_D(MXDocument);
    if (!d || d->m_urlLoadEnded)
        return;
    d->m_urlLoadEnded = true;
    d->releaseTransfer();
    emit openURLError();
}

// Feature managers are made on first request, for the kinds that have them;
// for any other kind nothing is stored, so the next call asks again.
#define MXDOC_MANAGER_ACCESSOR(Accessor, Member, Base, OfdClass, PdfClass, Message)   \
    Base *MXDocument::Accessor()                                                      \
    {                                                                                 \
        MXDOC_DEBUG(#Accessor, QStringLiteral(Message));                              \
        Q_D(MXDocument);                                                              \
        if (!d)                                                                       \
            return nullptr;                                                           \
        if (d->Member)                                                                \
            return d->Member;                                                         \
        MXDocumentPrivate_Ofd *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(d);      \
        if (!impl)                                                                    \
            return nullptr;                                                           \
        const int kind = d->fileFormat();                                             \
        Base *manager = nullptr;                                                      \
        if (kind == 0)                                                                \
            manager = new OfdClass(impl, this);                                       \
        else if (kind == 1)                                                           \
            manager = PdfClass;                                                       \
        if (manager)                                                                  \
            d->Member = manager;                                                      \
        return manager;                                                               \
    }

MXDOC_MANAGER_ACCESSOR(getOutlineManager, m_outlineManager, MXDocOutlineManager, MXDocOutlineManager_Ofd,
                       new MXDocOutlineManager_Pdf(impl, this), "MXDocument getOutlineManager()")
MXDOC_MANAGER_ACCESSOR(getCustomTagManager, m_customTagManager, MXDocCustomTagManager, MXDocCustomTagManager_Ofd,
                       new MXDocCustomTagManager_Pdf(impl, this), "MXDocument getCustomTagManager()")
MXDOC_MANAGER_ACCESSOR(getBookMarkManager, m_bookmarkManager, MXDocBookmarkManager, MXDocBookmarkManager_Ofd,
                       new MXDocBookmarkManager_Pdf(impl, this), "MXDocument getBookMarkManager()")
MXDOC_MANAGER_ACCESSOR(getSignatureManager, m_signatureManager, MXDocSignatureManager, MXDocSignatureManager_Ofd,
                       new MXDocSignatureManager_Pdf(impl, this), "MXDocument getSignatureManager()")
MXDOC_MANAGER_ACCESSOR(getTextManager, m_textManager, MXDocTextManager, MXDocTextManager_Ofd,
                       new MXDocTextManager_Pdf(impl, this), "MXDocument getTextManager()")
MXDOC_MANAGER_ACCESSOR(getWatermarkManager, m_watermarkManager, MXDocWatermarkManager, MXDocWatermarkManager_Ofd,
                       new MXDocWatermarkManager_Pdf(impl, this), "MXDocument getWatermarkManager()")
MXDOC_MANAGER_ACCESSOR(getAnnotManager, m_annotManager, MXDocAnnotManager, MXDocAnnotManager_Ofd,
                       new MXDocAnnotManager_Pdf(impl, this), "MXDocument getAnnotManager()")
MXDOC_MANAGER_ACCESSOR(getFormManager, m_formManager, MXDocFormManager, MXDocFormManager_Ofd,
                       nullptr, "MXDocument getFormManager()")
MXDOC_MANAGER_ACCESSOR(getAttachedManager, m_attachedManager, MXDocAttachedManager, MXDocAttachedManager_Ofd,
                       nullptr, "MXDocument getAttachedManager()")
// The engine reads a PDF's Link annotations and open actions into the same
// records as OFD actions (GoToR and Launch as "file:" addresses, which the
// page view refuses), so one manager serves both kinds.
MXDOC_MANAGER_ACCESSOR(getActionManager, m_actionManager, MXDocActionManager, MXDocActionManager_Ofd,
                       new MXDocActionManager_Ofd(impl, this), "MXDocument getActionManager()")
