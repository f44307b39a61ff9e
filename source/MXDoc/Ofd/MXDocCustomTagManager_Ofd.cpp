// The custom-tag manager over the engine: builds the tree once, and moves
// whole trees between the engine and XML files.

#include "MXDocCustomTagManager_Ofd.h"

#include "zel.h"
#include "MXDocCustomTag_Ofd.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#define MXDOC_LOG_SOURCE "MXDocCustomTagManager_Ofd"
#include "MXDocLog_p.h"

MXDocCustomTagManager_Ofd::MXDocCustomTagManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocCustomTagManager(doc), MXDocImplLink(impl)
{
    MXDOC_DEBUG("MXDocCustomTagManager_Ofd", QStringLiteral("MXDocCustomTagManager_Ofd() start"));
    if (!engineDocument())
        return; // the root stays null for the manager's life
    MXDocCustomTag_Ofd *root = new MXDocCustomTag_Ofd(nullptr, this, doc, nullptr);
    m_root = root;
    root->loadTag();
    if (zel_document_s *engine = engineDocument()) {
        MXDocEngineLocker locker(doc);
        char *problems = zel_customtag_get_report(engine, nullptr);
        if (problems)
            MXDOC_INFO("MXDocCustomTagManager_Ofd", QStringLiteral("tag files left out: %1")
                                                        .arg(QString::fromUtf8(problems)));
        zel_free(problems);
    }
}

// The tree goes with the manager; its highlights hold nothing of the
// engine document, which may be closed by now.
MXDocCustomTagManager_Ofd::~MXDocCustomTagManager_Ofd()
{
    delete m_root;
    m_root = nullptr;
}

bool MXDocCustomTagManager_Ofd::exportCustomTagToXml(QString path)
{
    MXDOC_DEBUG("exportCustomTagToXml", QStringLiteral("MXDocCustomTagManager_Ofd exportCustomTagToXml(%1) start")
                                            .arg(mxdocPath(path)));
    zel_document_s *engine = engineDocument();
    if (!engine)
        return false;
    char *buffer = nullptr;
    int length = 0;
    zel_result rc;
    {
        MXDocEngineLocker locker(m_doc);
        rc = zel_customtag_export_to_xml(engine, &buffer, &length);
    }
    // The engine is asked first, and the file replaced only whole: a
    // failed export leaves an existing file as it was.
    bool ok = rc == 0 && buffer;
    if (ok) {
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(buffer, length) == length && file.commit();
    }
    zel_free(buffer);
    MXDOC_DEBUG("exportCustomTagToXml", QStringLiteral("MXDocCustomTagManager_Ofd exportCustomTagToXml() %1 %2")
                                            .arg(ok ? QStringLiteral("end") : QStringLiteral("fail"))
                                            .arg(rc));
    return ok;
}

bool MXDocCustomTagManager_Ofd::importCustomTagFromXml(QString path)
{
    MXDOC_DEBUG("importCustomTagFromXml", QStringLiteral("MXDocCustomTagManager_Ofd importCustomTagFromXml(%1) start")
                                              .arg(mxdocPath(path)));
    if (!engineDocument())
        return false;
    QFile file(path);
    // The size is checked before a byte is read.
    if (QFileInfo(path).size() > kMaxImportBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxImportBytes + 1);
    file.close();
    if (bytes.size() > kMaxImportBytes)
        return false;
    zel_document_s *engine = engineDocument();
    if (!engine)
        return false;
    zel_result rc;
    {
        MXDocEngineLocker locker(m_doc);
        rc = zel_customtag_import_from_xml(engine, bytes.constData(), bytes.size());
    }
    if (rc != 0) {
        MXDOC_DEBUG("importCustomTagFromXml",
                    QStringLiteral("MXDocCustomTagManager_Ofd importCustomTagFromXml() fail %1").arg(rc));
        return false;
    }
    if (m_root)
        m_root->loadTag();
    if (m_doc)
        m_doc->changeDocStatus(true);
    return true;
}
