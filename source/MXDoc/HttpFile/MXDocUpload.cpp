#include "MXDocUpload_p.h"

#include "MXDocument.h"
#include "MXHttpFile.h"

#include <QTemporaryDir>

MXDocUpload::MXDocUpload(MXDocument *doc, QTemporaryDir *copyFolder)
    : QObject(doc)
    , m_doc(doc)
    , m_transfer(new MXHttpFile(this))
    , m_copyFolder(copyFolder)
{
    connect(m_transfer, &MXHttpFile::uploadURLFinished, this, [this] { finish(true); });
    connect(m_transfer, &MXHttpFile::uploadURLError, this, [this] { finish(false); });
}

MXDocUpload::~MXDocUpload()
{
    // The transfer (a child) stops before its file goes.
    delete m_transfer;
    delete m_copyFolder;
}

bool MXDocUpload::start(const QString &localFile, const QString &address)
{
    // An end told during the wait must not take this object (and the
    // transfer still on the stack) away before the call returns.
    m_starting = true;
    const bool started = m_transfer->uploadFile(localFile, address);
    m_starting = false;
    if (m_told || !started)
        deleteLater();
    return started;
}

void MXDocUpload::finish(bool succeeded)
{
    if (m_told)
        return;
    m_told = true;
    if (!m_starting)
        deleteLater();
    if (!m_doc)
        return;
    if (succeeded)
        emit m_doc->uploadURLFinished();
    else
        emit m_doc->uploadURLError();
}
