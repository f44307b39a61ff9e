/*
 * Lists, adds, deletes and writes out a document's attachments through the engine. Every operation
 * takes the document's engine lock first and then fetches the engine document; those that read one
 * attachment also hold a handle to it until they return. Texts from the engine are copied and
 * freed at once. A successful add or delete marks the document modified, while a failure comes
 * back as 0, an empty result or false.
 */
#include "MXDocAttachedManager_Ofd.h"

#include "MXDocEngineLocker.h"
#include "MXDocTempFiles.h"
#include "MXDocument.h"
#include "zel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#define MXDOC_LOG_SOURCE "MXDocAttachedManager_Ofd"
#include "MXDocLog_p.h"

namespace {

// A text the engine handed out, decoded and released; null stays null.
QString takeText(char *raw)
{
    if (!raw)
        return QString();
    // Decoding copies the bytes, so it must come before the free. An empty engine text becomes an
    // empty but non-null string, which callers can tell from a missing one with isNull().
    const QString text = QString::fromUtf8(raw);
    zel_free(raw);
    return text;
}

// The name the attachments view shows: the name, and "." and the format
// when the name's suffix is another.
QString nameWithSuffix(zel_document_s *engine, zel_attachment_s *att)
{
    QString name = takeText(zel_attachment_get_name(engine, att));
    const QString format = takeText(zel_attachment_get_format(engine, att));
    if (!format.isNull()) {
        // Only the part after the last slash is searched, so a dot in a folder name is not taken
        // for a suffix. With format "pdf", "a.b/plan" has no suffix and becomes "a.b/plan.pdf",
        // "plan.v2" becomes "plan.v2.pdf", and "plan.PDF" stays as it is.
        const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot >= 0 ? fileName.mid(dot + 1) : QString();
        if (suffix.compare(format, Qt::CaseInsensitive) != 0)
            name += QLatin1Char('.') + format;
    }
    return name;
}

// The engine's handle of an attachment, dropped with the holder.
class AttachmentHandle
{
public:
    // A null engine gives a null handle, so a caller that tests get() has covered a missing engine
    // document too.
    AttachmentHandle(zel_document_s *engine, int index)
        : m_engine(engine), m_att(engine ? zel_get_attachment(engine, index) : nullptr)
    {
    }
    // Declare the holder after the locker: locals are destroyed in reverse order, so the drop
    // still happens under the engine lock.
    ~AttachmentHandle()
    {
        if (m_att)
            zel_drop_attachment(m_engine, m_att);
    }
    zel_attachment_s *get() const { return m_att; }

private:
    zel_document_s *m_engine;
    zel_attachment_s *m_att;
    Q_DISABLE_COPY(AttachmentHandle)
};

} // namespace

MXDocAttachedManager_Ofd::MXDocAttachedManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocAttachedManager(doc), MXDocImplLink(impl)
{
}

MXDocAttachedManager_Ofd::~MXDocAttachedManager_Ofd() = default;

int MXDocAttachedManager_Ofd::getAttachedCount()
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    return engine ? zel_count_attachment(engine) : 0;
}

MXAttachedInfo MXDocAttachedManager_Ofd::getAttachInfo(int index)
{
    MXAttachedInfo info;
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    AttachmentHandle att(engine, index);
    if (!att.get())
        return info;
    info.name = nameWithSuffix(engine, att.get());
    info.createDate = takeText(zel_attachment_get_create_date(engine, att.get()));
    info.modifyDate = takeText(zel_attachment_get_modify_date(engine, att.get()));
    // Zero and negative answers both count as not visible.
    info.visible = zel_attachment_get_visible(engine, att.get()) > 0;
    info.usage = takeText(zel_attachment_get_usage(engine, att.get()));
    // The engine gives the size as text: "12" is shown as "12 KB", and a null text as "<1KB".
    const QString size = takeText(zel_attachment_size(engine, att.get()));
    info.size = size.isNull() ? QStringLiteral("<1KB") : size + QStringLiteral(" KB");
    return info;
}

// The writer passed to store() captures the handle by reference, so it may run only before this
// method returns. It turns the engine's 0 for success into true.
QString MXDocAttachedManager_Ofd::openAttached(int index)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    AttachmentHandle att(engine, index);
    if (!att.get())
        return QString();
    // The private folder's copy; one of the same name is replaced, as two
    // attachments of one name share their opened file.
    const QString path = MXDocTempFiles::store(
        nameWithSuffix(engine, att.get()),
        [engine, &att](int fd) { return zel_attachment_write_fd(engine, att.get(), fd, nullptr) == 0; },
        MXDocTempFiles::ReplaceSameName);
    MXDOC_INFO("openAttached",
               QStringLiteral("MXDocAttachedManager_Ofd openAttached(%1) %2").arg(index).arg(mxdocPath(path)));
    return path;
}

bool MXDocAttachedManager_Ofd::addAttached(const QString &path)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    if (!engine)
        return false;
    // On Linux the toolkit's creation time is the last status change.
    const QFileInfo file(path);
    // Without an AM/PM marker, hh counts hours from 00 to 23.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime created = file.metadataChangeTime(), modified = file.lastModified();
    // The byte arrays are named locals so that their pointers outlive the engine call. For an
    // invalid time, constData() still points to an empty string, not to null.
    const QByteArray createdText = created.isValid() ? created.toLocalTime().toString(format).toUtf8() : QByteArray();
    const QByteArray modifiedText = modified.isValid() ? modified.toLocalTime().toString(format).toUtf8() : QByteArray();
    const bool ok = zel_add_attachment_with_time(engine, QFile::encodeName(path).constData(), 1,
                                                 createdText.constData(), modifiedText.constData()) == 0;
    MXDOC_INFO("addAttached", QStringLiteral("MXDocAttachedManager_Ofd addAttached(%1) %2")
                                  .arg(mxdocPath(path), mxdocBool(ok)));
    if (ok)
        m_doc->changeDocStatus(true);
    return ok;
}

bool MXDocAttachedManager_Ofd::deleteAttached(int index)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    // A null engine short-circuits to false before the engine is called; otherwise the engine
    // decides whether the index can be deleted.
    const bool ok = engine && zel_del_attachment(engine, index) == 0;
    MXDOC_INFO("deleteAttached",
               QStringLiteral("MXDocAttachedManager_Ofd deleteAttached(%1) %2").arg(index).arg(mxdocBool(ok)));
    if (ok)
        m_doc->changeDocStatus(true);
    return ok;
}

bool MXDocAttachedManager_Ofd::exportAttached(int index, const QString &path)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    AttachmentHandle att(engine, index);
    // Nothing written is never reported as an export.
    if (!att.get())
        return false;
    // QSaveFile writes to a temporary file beside the target, so an existing file at the path
    // keeps its content until commit().
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile's descriptor holds nothing buffered yet: the engine streams
    // straight into it, whatever the attachment's size.
    const bool written = zel_attachment_write_fd(engine, att.get(), out.handle(), nullptr) == 0;
    // Cancelling discards the partial output, leaving a previous file at the path untouched.
    if (!written) {
        out.cancelWriting();
        MXDOC_INFO("exportAttached",
                   QStringLiteral("MXDocAttachedManager_Ofd exportAttached(%1) fail").arg(index));
        return false;
    }
    // Only here does the output take the target's name; a failed commit is reported as false.
    return out.commit();
}
