#include "MXDocManager.h"

#include "MXDocument.h"

#include "zel.h"
#include "MXDocProgress_p.h"

#include <QPointer>

#define MXDOC_LOG_SOURCE "MXDocManager"
#include "MXDocLog_p.h"

MXDocManager *MXDocManager::m_docManager = nullptr;

MXDocManager *MXDocManager::instance()
{
    if (!m_docManager)
        m_docManager = new MXDocManager(nullptr);
    return m_docManager;
}

MXDocManager::MXDocManager(QObject *parent)
    : QObject(parent)
{
    zel_library_init(1, 0);
}

MXDocManager::~MXDocManager()
{
    if (m_docManager == this)
        m_docManager = nullptr;
    const QList<MXDocument *> documents = m_documents.values();
    m_documents.clear();
    qDeleteAll(documents);
    zel_library_release();
}

MXDocument *MXDocManager::open(QString path)
{
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1)").arg(mxdocPath(path)));
    if (MXDocument *doc = m_documents.value(path))
        return doc;
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) not exist").arg(mxdocPath(path)));

    // A web document waits for its first answer inside open(), while
    // events run: a second open of the same text then must not make a
    // second document.
    if (m_opening.contains(path)) {
        MXDOC_INFO(
            "open", QStringLiteral("MXDocManager open(%1) already opening").arg(mxdocPath(path)));
        return nullptr;
    }
    m_openError.clear();
    MXDocument *doc = new MXDocument(this);
    QPointer<MXDocument> alive(doc);
    m_opening.insert(path);
    const bool opened = doc->open(path);
    m_opening.remove(path);
    if (!alive)
        return nullptr;
    if (!opened) {
        m_openError = doc->loadError();
        MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) fail").arg(mxdocPath(path)));
        doc->deleteLater();
        return nullptr;
    }
    MXDOC_DEBUG("open", QStringLiteral("MXDocManager open(%1) success").arg(mxdocPath(path)));
    m_documents.insert(path, doc);
    connect(doc, &MXDocument::rename, this, &MXDocManager::rename);
    return doc;
}

QString MXDocManager::openError() const
{
    return m_openError;
}

MXDocument *MXDocManager::getDoc(QString path)
{
    return m_documents.value(path);
}

void MXDocManager::close(QString path)
{
    MXDOC_DEBUG("close", QStringLiteral("MXDocManager close(%1)").arg(mxdocPath(path)));
    MXDocument *doc = m_documents.value(path);
    if (!doc)
        return;
    doc->close();
    m_documents.remove(path);
    doc->deleteLater();
}

QString MXDocManager::getVersion()
{
    return QString::fromLatin1(zel_library_get_version());
}

bool MXDocManager::converToOFD(QString srcFile, QString dstFile)
{
    return zel_conver_to_ofd(srcFile.toUtf8().constData(), dstFile.toUtf8().constData()) == 0;
}

int MXDocManager::signatureCount(QString path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return 0;
    int count = 0;
    for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign))
        ++count;
    zel_close_document(doc);
    return count;
}

bool MXDocManager::isTemplateDoc(QString path)
{
    return zel_is_designer_doc(path.toUtf8().constData()) == 0;
}

bool MXDocManager::OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution)
{
    return OFD2PDF(srcFile, dstFile, trimFlag, pageInfo, resolution, MXDocProgress());
}

bool MXDocManager::OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution,
    const MXDocProgress &progress)
{
    MXDOC_DEBUG("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2)").arg(srcFile, dstFile));
    const zel_result result
        = MXDocConvert::toPdf(srcFile, dstFile, "ofd", trimFlag, pageInfo, resolution, progress);
    if (result == 0) {
        MXDOC_DEBUG("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2) success").arg(srcFile, dstFile));
        return true;
    }
    MXDOC_DEBUG("OFD2PDF", QStringLiteral("MXDocManager OFD2PDF(%1,%2) fail").arg(srcFile, dstFile));
    return false;
}

bool MXDocManager::exportAllowed(QString path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0) {
        MXDOC_INFO("exportAllowed", QStringLiteral("MXDocManager exportAllowed(%1): cannot open").arg(mxdocPath(path)));
        return false;
    }
    const bool allowed = zel_document_perms_get_export(doc) == 1;
    zel_close_document(doc);
    return allowed;
}

void MXDocManager::rename()
{
    MXDocument *doc = qobject_cast<MXDocument *>(sender());
    if (!doc)
        return;
    const QString oldKey = m_documents.key(doc);
    if (m_documents.value(oldKey) == doc)
        m_documents.remove(oldKey);
    const QString newKey = doc->fileName();
    m_documents.insert(newKey, doc);
    MXDOC_DEBUG("rename",
        QStringLiteral("MXDocManager rename(%1,%2)").arg(mxdocPath(oldKey), mxdocPath(newKey)));
}
