// The main frame's account and cloud roads: the remote-file dialog, the
// documents of the start page's cloud list and the logout that closes them.
#include "MXFrame.h"

#include "ImageChildFrame.h"
#include "MXCloudDocDialog.h"
#include "MXCloudFileWidget.h"
#include "MXDocPanel.h"
#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXUserInfoManager.h"
#include "MXWebAddress.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QUrl>

// Tells whether a request for this same address is still under way, so that the caller can drop
// the second one. The comparison is on the whole address, while the log gets the form made by
// MXDoc_addressForLog.
bool MXFrame::alreadyOpening(const QString &address) const
{
    if (!m_openingAddresses.contains(address))
        return false;
    MXFRAME_INFO("MXFrame::alreadyOpening",
        QStringLiteral("%1 is being opened already: the first request shows it").arg(MXDoc_addressForLog(address)));
    return true;
}

// Runs the remote-file dialog and hands its address to openCloudFile. A result other than 1 and an
// empty address both end in false, with nothing opened.
bool MXFrame::openCloud()
{
    MXCloudDocDialog dialog(this);
    if (dialog.doModel() != 1)
        return false;
    const QString address = dialog.GetDocPath();
    if (address.isEmpty())
        return false;
    return openCloudFile(address);
}

void MXFrame::onOpenMyCloudFile(QString fileID, QString fileName)
{
    MXFRAME_INFO("MXFrame::onOpenMyCloudFile",
        QStringLiteral("MXFrame::onOpenMyCloudFile: %1").arg(fileName));
    if (!m_userInfo)
        return;
    QUrl url;
    QList<QPair<QString, QString>> headers;
    // Fills url and headers, which start out empty, for the file behind fileID.
    m_userInfo->getDownloadUrl(fileID, url, headers);
    // An open window is looked up by the listed name, not by the address, and is brought forward
    // instead of loading the file again.
    if (MXChildFrame *shown = findChildFrame(fileName)) {
        setActiveSubWindow(shown);
        return;
    }
    // The token goes as a request header ("header" item), never in the
    // address the server sees; the registry keeps the whole text as the
    // document's key.
    QStringList pairs;
    // Each header becomes "name,value" and the pairs are joined with ";". The joined text is
    // percent-encoded as a whole, so its separators cannot split the query: with an old query of
    // id=7, a header A with value b and the file a.ofd, the result is
    // id=7&header=A%2Cb&fileName=a.ofd.
    for (const auto &header : headers)
        pairs << header.first + QLatin1Char(',') + header.second;
    QString query = url.query(QUrl::FullyEncoded);
    query += (query.isEmpty() ? QString() : QStringLiteral("&")) + QStringLiteral("header=")
        + QString::fromLatin1(QUrl::toPercentEncoding(pairs.join(QLatin1Char(';'))))
        + QStringLiteral("&fileName=") + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    url.setQuery(query, QUrl::StrictMode);
    const QString address = url.toString(QUrl::FullyEncoded);
    if (alreadyOpening(address))
        return;
    // Held as a named local, the mark lives until whichever return ends this function, so it spans
    // the loading below.
    const OpeningMark opening(this, address);

    MXDocManager *registry = MXDocManager::instance();
    MXDocument *doc = registry->open(address);
    if (!doc) {
        // Bytes that are no document say so, rather than a bare failure.
        const QString why = registry->openError();
        report(why.isEmpty() ? tr("文件打开失败") : why);
        return;
    }
    const int kind = doc->fileFormat();
    // A listed name without a suffix takes its picture from the bytes.
    static const char *const kSuffixOfKind[] = {"ofd", "pdf", "png", "jpg", "bmp"};
    // The range check guards the array index, and the array's order must match the format numbers:
    // kind 0 gives "ofd", kind 2 gives "png".
    if (kind >= 0 && kind <= 4 && m_docPanel && m_docPanel->cloudList())
        m_docPanel->cloudList()->setKindFound(fileID, QLatin1String(kSuffixOfKind[kind]));
    if (kind == 0 || kind == 1) {
        const QString suffix = kind == 0 ? QStringLiteral("ofd") : QStringLiteral("pdf");
        MXFixedChildFrame *window = newFixedWindow(suffix, true);
        if (!window->loadCloudFile(doc)) {
            // The window is deleted before its document is closed, so it is never left holding a
            // closed one. The close must use the same address text as the open, as that is the
            // registry's key.
            delete window;
            registry->close(address);
            return;
        }
        showFixedWindow(window, fileName, suffix);
        return;
    }
    if (kind >= 2 && kind <= 4) {
        auto *window = new ImageChildFrame(this, true);
        if (!window->loadCloudFile(doc)) {
            report(tr("文件打开失败"));
            delete window;
            registry->close(address);
            return;
        }
        addChildFrame(window, true);
        return;
    }
    // Reached by formats outside 0 to 4, which opened as documents but have no window here; the
    // document is closed again after the message.
    MXMessageBox::information(parentWidget(), tr("提示"), tr("文件打开失败"), MXMessageBox::Ok,
        MXMessageBox::Information);
    registry->close(address);
}

// Closes the tabs of the user's cloud files and leaves the others alone. The count is read anew on
// each round because removals shrink it.
void MXFrame::onAccountLogout()
{
    MXTitleBar *bar = titleBar();
    if (!bar)
        return;
    MXNavigationBar *tabs = bar->naviBar();
    int i = 0;
    while (i < tabs->getTabCount()) {
        MXTitleBarTabItem *item = tabs->getItem(i);
        auto *window = item ? qobject_cast<MXChildFrame *>(item->getChildFrame()) : nullptr;
        if (window && window->isMyCloudFile()) {
            const int before = tabs->getTabCount();
            tabs->removeTab(i);
            // After a removal the next tab slides into position i, so i stays: with A, cloud B and
            // cloud C, removing B at 1 puts C at 1. If the count did not drop, the tab is still
            // there and i must move on, or the loop would never end.
            if (tabs->getTabCount() < before)
                continue;
        }
        ++i;
    }
}
