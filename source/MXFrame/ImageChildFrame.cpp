/*
 * Shows one picture document in a tab and releases it at the end. The document comes from
 * loadFile(), through the registry, or from loadCloudFile(), already opened by the caller. Both
 * lead to onDocLoadFinished(), which fetches page 1 as an image and hands it to the view. A failed
 * download leads to onDownloadError(), which removes the tab.
 */
#include "ImageChildFrame.h"

#include "ImageViewScene.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXRecentFileManager.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>

ImageChildFrame::ImageChildFrame(MXFrame *frame, bool myCloudFile)
    : MXChildFrame(frame, myCloudFile)
    , m_frame(frame)
{
    m_view = new ImageViewScene(this);
    setCentralWidget(m_view);
}

ImageChildFrame::~ImageChildFrame()
{
    // m_doc is a QPointer, so it is also null when the document was deleted elsewhere.
    if (!m_doc)
        return;
    // Only the registry's own document of that name: an adopted one may
    // share its name with a document another window shows.
    const QString name = m_doc->fileName();
    MXDocManager *registry = MXDocManager::instance();
    if (registry->getDoc(name) == m_doc)
        registry->close(name);
}

MXDocument *ImageChildFrame::document() const
{
    return m_doc;
}

ImageViewScene *ImageChildFrame::view() const
{
    return m_view;
}

QString ImageChildFrame::currentFile()
{
    if (!m_doc)
        return QString();
    return m_doc->isUrl() ? m_doc->cloudFileName() : m_doc->fileName();
}

bool ImageChildFrame::loadFile(QString path)
{
    m_doc = MXDocManager::instance()->open(path);
    if (!m_doc)
        return false;
    onDocLoadFinished();
    return true;
}

bool ImageChildFrame::loadCloudFile(MXDocument *document)
{
    if (!document)
        return false;
    m_doc = document;
    connect(document, &MXDocument::downloadCloudFileFinished, this,
        &ImageChildFrame::onDocLoadFinished);
    connect(document, &MXDocument::openURLError, this, &ImageChildFrame::onDownloadError);
    // A download that ended before the connections above were made has already sent its signal, so
    // its picture is shown at once.
    if (document->isDownloadCloudFileFinished())
        onDocLoadFinished();
    // True means the document was adopted, not that a picture is already visible.
    return true;
}

void ImageChildFrame::onDocLoadFinished()
{
    if (!m_doc)
        return;
    QImage *picture = m_doc->getPageImage(1, QRectF());
    if (!picture)
        return;
    m_view->setPixmap(QPixmap::fromImage(*picture));
    // The image belongs to the caller; fromImage() has made a pixmap of its own, so it can go now.
    delete picture;
}

void ImageChildFrame::onDownloadError()
{
    MXMessageBox::information(
        this, tr("错误"), tr("文件下载失败"), MXMessageBox::Ok, MXMessageBox::Error);
    if (m_doc) {
        QString name = m_doc->fileName();
        MXGlobalManager::instance()->recentFileManager()->removeFile(name);
    }
    MXTitleBar *bar = m_frame ? m_frame->titleBar() : nullptr;
    if (!bar)
        return;
    MXNavigationBar *tabs = bar->naviBar();
    if (MXTitleBarTabItem *item = tabs->findItem(this))
        tabs->removeTab(item);
}
