// Export of a document frame's pages: to PDF through the document, to a
// text file, or to one picture per page.

#include "MXFixedChildFrame.h"
#include "MXFixedChildFrame_p.h"

#include "MXDocTextManager.h"
#include "MXDocument.h"
#include "MXShellLog_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>

#include <memory>

namespace {

void refuse(const QString &message)
{
    MXLOG_WARN(mxshellLogLine("MXFixedChildFrame::exportFile", __LINE__,
        QStringLiteral("MXFixedChildFrame::exportFile: %1").arg(message)));
}

// Whether something, even a dangling link, already has that name.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Writes one page picture to a file that must not exist yet.
bool writeNewPicture(const QImage &image, const QString &path, const QByteArray &format)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QImageWriter writer(&file, format);
    const bool written = writer.write(image);
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// The pictures of the listed pages at scale 1, named 000001.<suffix>, ...
// in the folder.  Nothing is replaced; on any failure the pictures of this
// call are removed again.
bool exportPictures(
    MXDocument *doc, const QString &folder, const QString &suffix, const QVector<int> &pages)
{
    QStringList targets;
    for (int k = 1; k <= pages.size(); ++k)
        targets
            << QStringLiteral("%1/%2.%3").arg(folder).arg(k, 6, 10, QLatin1Char('0')).arg(suffix);
    for (const QString &target : targets) {
        if (nameTaken(target)) {
            refuse(QStringLiteral("%1 exists; nothing written").arg(target));
            return false;
        }
    }

    const QString lower = suffix.toLower();
    const QByteArray format = lower == QLatin1String("jpg") ? QByteArray("jpeg") : lower.toLatin1();
    QStringList written;
    for (int k = 0; k < pages.size(); ++k) {
        const std::unique_ptr<QImage> picture(doc->getThumbnail(pages.at(k), 1.0f));
        const bool ok
            = picture && !picture->isNull() && writeNewPicture(*picture, targets.at(k), format);
        if (!ok) {
            refuse(QStringLiteral(
                "page %1 could not be written to %2; the pictures of this export are removed")
                       .arg(pages.at(k))
                       .arg(targets.at(k)));
            // The failed picture may be half written (it was new: it is ours).
            if (QFileInfo::exists(targets.at(k)))
                written << targets.at(k);
            for (const QString &path : written)
                QFile::remove(path);
            return false;
        }
        written << targets.at(k);
    }
    return !written.isEmpty();
}

// The text of the listed pages, each page's lines as the page text reads
// them, a line break between pages; written to path in UTF-8, replacing it
// whole.  False when the pages have no text (and nothing is written).
bool exportText(MXDocument *doc, const QString &path, const QVector<int> &pages)
{
    MXDocTextManager *manager = doc->getTextManager();
    if (!manager) {
        refuse(QStringLiteral("the document has no text"));
        return false;
    }
    QStringList texts;
    for (int page : pages) {
        MXTextInfo *chain = manager->getText(page);
        if (chain)
            texts << MXTextInfo::text(chain);
        MXTextInfo::freeChain(chain);
    }
    const QString text = texts.join(QLatin1Char('\n'));
    if (text.isEmpty()) {
        refuse(QStringLiteral("the pages have no text; nothing written"));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        refuse(QStringLiteral("%1 cannot be written").arg(path));
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        refuse(QStringLiteral("%1 cannot be written").arg(path));
        return false;
    }
    return true;
}

} // namespace

bool MXFixedChildFrame::exportFile(QString path, int, int, QString pages, int)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::exportFile",
        QStringLiteral("MXFixedChildFrame::exportFile: %1 %2").arg(path, pages));
    MXDocument *doc = d->doc;
    if (pages.isEmpty() || !doc)
        return false;
    const QString suffix = QFileInfo(path).suffix();
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("pdf")) {
        if (pages == QLatin1String("all"))
            pages = QStringLiteral("1-%1").arg(doc->getPageCount());
        return doc->exportToFile(path, pages);
    }
    static const QStringList pictureSuffixes = {QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("bmp"), QStringLiteral("tiff")};
    const bool text = lower == QLatin1String("txt");
    if (!text && !pictureSuffixes.contains(lower)) {
        refuse(QStringLiteral("no export to \"%1\"").arg(suffix));
        return false;
    }
    const QVector<int> list = doc->parsePageDesc(pages);
    if (list.isEmpty()) {
        refuse(QStringLiteral("no page in \"%1\"").arg(pages));
        return false;
    }
    if (text)
        return exportText(doc, path, list);
    return exportPictures(doc, QFileInfo(path).path(), suffix, list);
}
