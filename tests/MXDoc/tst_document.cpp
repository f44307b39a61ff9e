// The document facade: its answers without an implementation, the image
// kind's answers, which feature managers each kind gets, and managers that
// outlive the implementation.

#include "MXDocActionManager.h"
#include "MXDocAnnotManager_Pdf.h"
#include "MXDocAttachedManager.h"
#include "MXDocBookmarkManager_Pdf.h"
#include "MXDocCustomTagManager_Pdf.h"
#include "MXDocFormManager.h"
#include "MXDocManager.h"
#include "MXDocOutlineManager_Pdf.h"
#include "MXDocSignatureManager_Pdf.h"
#include "MXDocTextManager_Pdf.h"
#include "MXDocWatermarkManager_Pdf.h"
#include "MXDocument.h"
#include "MXDocumentPrivate.h"
#include "mxdoctest.h"

#include "zel.h"

#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace mxdoctest;

// The sample files are made once in initTestCase and only read by the tests. A test that deletes
// its file or needs special content writes another one into the same directory.
class tst_Document : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void neutralAnswers_data();
    void neutralAnswers();
    void imageAnswers_data();
    void imageAnswers();
    void imageKindBySuffix_data();
    void imageKindBySuffix();
    void imageKeptUntilNewBytes();
    void imageDeclaredTooLarge();
    void scaleAndRotateSignals();
    void managersPerKind_data();
    void managersPerKind();
    void managersSurviveImplementation();
    void allTenManagersOfOfd();
    void reopenStartsOver();
    void pdfPagePictures();
    void oddZoomOnHiddenAndShownPages_data();
    void oddZoomOnHiddenAndShownPages();

private:
    QTemporaryDir m_dir;
    QString m_png;
    // The suffixes of this file and of the bitmap are in upper and mixed case on purpose:
    // imageKindBySuffix checks that the case does not matter.
    QString m_jpg;
    QString m_bmp;
    QString m_pdf;
    QString m_ofd;
};

// One call on a document with its answer wrapped in a QVariant, so that a single table can hold
// calls with quite different return types.
typedef std::function<QVariant(MXDocument &)> Probe;
// Needed for Probe to be a column type, since QTest stores and fetches its data through the meta
// type system.
Q_DECLARE_METATYPE(Probe)

void tst_Document::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
    m_png = m_dir.filePath(QStringLiteral("pic.png"));
    m_jpg = m_dir.filePath(QStringLiteral("photo.JPG"));
    m_bmp = m_dir.filePath(QStringLiteral("scan.Bmp"));
    QVERIFY(writeImage(m_png, "PNG", 8, 6));
    QVERIFY(writeImage(m_jpg, "JPG", 16, 12));
    QVERIFY(writeImage(m_bmp, "BMP", 5, 7));
    m_pdf = m_dir.filePath(QStringLiteral("doc.pdf"));
    // Two pages are what other tests rely on: reopenStartsOver compares the count, and
    // oddZoomOnHiddenAndShownPages hides page 2 while page 1 stays shown.
    QVERIFY(writeFile(m_pdf, makePdf(2)));
    m_ofd = m_dir.filePath(QStringLiteral("doc.ofd"));
    QVERIFY(writeFile(m_ofd, makeOfd(2)));
}

namespace {
// Keeps three outcomes apart: no pointer at all, an image object without content, and a real
// picture. It deletes the image, because the caller of the document's picture calls owns the
// result.
QVariant isNullImage(QImage *image)
{
    const QVariant answer = image ? QVariant(image->isNull() ? QStringLiteral("null image") : QStringLiteral("image"))
                                  : QVariant(QStringLiteral("no pointer"));
    delete image;
    return answer;
}

// The strings are filled before the call, so the answer "n=v" means that the document did not
// touch them. An implementation that emptied them would give "=".
QVariant metaByIndex(MXDocument &doc)
{
    QString name = QStringLiteral("n");
    QString value = QStringLiteral("v");
    doc.getDocumentMetaDataByIndex(0, name, value);
    return name + QLatin1Char('=') + value;
}

// Adds the two columns and no rows, in spite of its name. It has to run before the first newRow(),
// because a row needs its columns declared.
void addCommonRows()
{
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("expected");
}
} // namespace

void tst_Document::neutralAnswers_data()
{
    addCommonRows();
    // The parameter types do the conversion: a lambda becomes a Probe and a plain value a
    // QVariant. The stored type matters, hence 1.0f and not 1.0 where the document answers with a
    // float.
    auto row = [](const char *name, Probe probe, QVariant expected) { QTest::newRow(name) << probe << expected; };
    row("fileName", [](MXDocument &d) { return QVariant(d.fileName()); }, QString());
    row("originFileName", [](MXDocument &d) { return QVariant(d.originFileName()); }, QString());
    row("cloudFileName", [](MXDocument &d) { return QVariant(d.cloudFileName()); }, QString());
    // 5 is the format of a document without an implementation. reopenStartsOver expects it again
    // after a refused open.
    row("fileFormat", [](MXDocument &d) { return QVariant(d.fileFormat()); }, 5);
    row("isDocModifyed", [](MXDocument &d) { return QVariant(d.isDocModifyed()); }, false);
    row("isUrl", [](MXDocument &d) { return QVariant(d.isUrl()); }, false);
    row("isDownloadCloudFileFinished", [](MXDocument &d) { return QVariant(d.isDownloadCloudFileFinished()); }, false);
    row("getPageSize", [](MXDocument &d) { return QVariant(d.getPageSize(1)); }, QSize(-1, -1));
    // Here the box is null, with width and height 0. An open image answers QRect(0, 0, -1, -1)
    // instead, which is empty but not null, so the two tables test it differently.
    row("getPageBox", [](MXDocument &d) { return QVariant(d.getPageBox(1, BOX_PAGE).isNull()); }, true);
    row("getDocPhysicalSize", [](MXDocument &d) { return QVariant(d.getDocPhysicalSize()); }, QSize(-1, -1));
    row("getPageImage", [](MXDocument &d) { return isNullImage(d.getPageImage(1, QRectF(0, 0, 10, 10))); }, "no pointer");
    row("getThumbnail", [](MXDocument &d) { return isNullImage(d.getThumbnail(1, 0.5f)); }, "no pointer");
    row("printPage", [](MXDocument &d) { return isNullImage(d.printPage(1, stPrintParam())); }, "no pointer");
    row("getScale", [](MXDocument &d) { return QVariant(d.getScale()); }, 1.0f);
    row("getRotate", [](MXDocument &d) { return QVariant(d.getRotate()); }, 0);
    row("docCount", [](MXDocument &d) { return QVariant(d.docCount()); }, 0);
    row("switchDoc", [](MXDocument &d) { return QVariant(d.switchDoc(0)); }, false);
    row("versionList", [](MXDocument &d) { return QVariant(d.versionList(0)); }, QStringList());
    row("defaultVersion", [](MXDocument &d) { return QVariant(d.defaultVersion(0)); }, -1);
    row("getDocProperty", [](MXDocument &d) { return QVariant(d.getDocProperty(QStringLiteral("Title")).isValid()); }, false);
    row("getDocumentMetaData", [](MXDocument &d) { return QVariant(d.getDocumentMetaData(QStringLiteral("a"))); }, QString());
    row("getDocumentMetaDataByIndex", metaByIndex, "n=v");
    row("getDocumentMetaDataCount", [](MXDocument &d) { return QVariant(d.getDocumentMetaDataCount()); }, 0);
    row("getFontInfo", [](MXDocument &d) { return QVariant(d.getFontInfo().size()); }, 0);
    row("getBackgroundTemplateCount", [](MXDocument &d) { return QVariant(d.getBackgroundTemplateCount()); }, 0);
    row("getForegroundTemplateCount", [](MXDocument &d) { return QVariant(d.getForegroundTemplateCount()); }, 0);
    row("setTemplateVisible", [](MXDocument &d) { return QVariant(d.setTemplateVisible(0, true, true)); }, false);
    row("getBodyVisible", [](MXDocument &d) { return QVariant(d.getBodyVisible(1)); }, false);
    row("pxConvertToMM", [](MXDocument &d) { return QVariant(d.pxConvertToMM(96.0f)); }, 0.0f);
    row("mmConvertToPx", [](MXDocument &d) { return QVariant(d.mmConvertToPx(25.4f)); }, 0.0f);
    // 1 without an implementation, but 0 for an open image; the two tables differ here on purpose.
    row("getDocPageMode", [](MXDocument &d) { return QVariant(d.getDocPageMode()); }, 1);
    row("getDocPageLayout", [](MXDocument &d) { return QVariant(d.getDocPageLayout()); }, 0);
    row("getDocTabDisplay", [](MXDocument &d) { return QVariant(d.getDocTabDisplay()); }, 0);
    row("docHideToolbar", [](MXDocument &d) { return QVariant(d.docHideToolbar()); }, false);
    row("docHideMenubar", [](MXDocument &d) { return QVariant(d.docHideMenubar()); }, false);
    row("docHideWindowUI", [](MXDocument &d) { return QVariant(d.docHideWindowUI()); }, false);
    row("getDocZoomMode", [](MXDocument &d) { return QVariant(d.getDocZoomMode()); }, 0);
    row("getDocZoom", [](MXDocument &d) { return QVariant(d.getDocZoom()); }, 1.0f);
    // The data starts with a zero byte, so its length can come only from the third argument and
    // not from the end of a string.
    row("addFontResource", [](MXDocument &d) { return QVariant(d.addFontResource(QStringLiteral("f"), "\0\1\2", 3)); }, 0);
    row("exportToFile", [](MXDocument &d) { return QVariant(d.exportToFile(QStringLiteral("/tmp/x"), QStringLiteral("1"))); }, false);
    row("getPageCount", [](MXDocument &d) { return QVariant(d.getPageCount()); }, 0);
    row("save", [](MXDocument &d) { return QVariant(d.save()); }, false);
    // neutralAnswers checks afterwards that no file of this name exists, so a refused save must
    // also leave nothing on disk.
    row("saveAs", [](MXDocument &d) { return QVariant(d.saveAs(QStringLiteral("/tmp/never-written.pdf"))); }, false);
    // Joined with &&, so one manager handed out without an implementation is enough to turn the
    // answer false.
    row("managers", [](MXDocument &d) {
        return QVariant(!d.getOutlineManager() && !d.getCustomTagManager() && !d.getBookMarkManager()
                        && !d.getSignatureManager() && !d.getTextManager() && !d.getWatermarkManager()
                        && !d.getAnnotManager() && !d.getFormManager() && !d.getAttachedManager()
                        && !d.getActionManager());
    }, true);
}

// The same answers before open, after a refused open and after clear().
void tst_Document::neutralAnswers()
{
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);

    MXDocument fresh;
    QCOMPARE(probe(fresh), expected);

    // The path lies in the test's own directory, where no file of that name is written, so open()
    // has to refuse it. The document must then answer like one that was never opened.
    MXDocument refused;
    QVERIFY(!refused.open(m_dir.filePath(QStringLiteral("absent.pdf"))));
    QCOMPARE(probe(refused), expected);

    // Opens a real PDF first, so an answer left over from it, such as the page count 2, would show
    // after clear().
    MXDocument cleared;
    QVERIFY(cleared.open(m_pdf));
    cleared.clear();
    QCOMPARE(probe(cleared), expected);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/never-written.pdf")));
}

void tst_Document::imageAnswers_data()
{
    addCommonRows();
    auto row = [](const char *name, Probe probe, QVariant expected) { QTest::newRow(name) << probe << expected; };
    // fileName() may carry the directory, which changes with each run, so only the last part is
    // compared.
    row("open keeps names", [](MXDocument &d) { return QVariant(QFileInfo(d.fileName()).fileName()); }, "pic.png");
    row("fileFormat", [](MXDocument &d) { return QVariant(d.fileFormat()); }, 2);
    // An image has no pages in the sense of the facade, yet the picture calls below work with any
    // page number.
    row("getPageCount", [](MXDocument &d) { return QVariant(d.getPageCount()); }, 0);
    row("getPageSize", [](MXDocument &d) { return QVariant(d.getPageSize(1)); }, QSize(-1, -1));
    row("getPageBox", [](MXDocument &d) { return QVariant(d.getPageBox(3, BOX_CROP)); }, QRect(0, 0, -1, -1));
    row("getDocPhysicalSize", [](MXDocument &d) { return QVariant(d.getDocPhysicalSize()); }, QSize(-1, -1));
    // Page 7 and the 2 by 2 area are both ignored: the whole picture of 8 by 6 comes back. The
    // scoped pointer frees the image that the call hands over.
    row("getPageImage", [](MXDocument &d) {
        QScopedPointer<QImage> image(d.getPageImage(7, QRectF(1, 1, 2, 2)));
        return QVariant(image ? image->size() : QSize());
    }, QSize(8, 6));
    // A zoom of 0.1 would make the picture about 1 by 1; the full 8 by 6 shows that thumbnails are
    // not scaled either.
    row("getThumbnail", [](MXDocument &d) {
        QScopedPointer<QImage> image(d.getThumbnail(1, 0.1f));
        return QVariant(image ? image->size() : QSize());
    }, QSize(8, 6));
    // Compares a pixel with the colour the test picture is expected to have. PNG is lossless, so
    // it can be compared exactly, which a JPEG would not allow.
    row("printPage", [](MXDocument &d) {
        QScopedPointer<QImage> image(d.printPage(1, stPrintParam()));
        return QVariant(image ? image->pixelColor(0, 0) : QColor());
    }, QColor(200, 30, 40));
    row("docCount", [](MXDocument &d) { return QVariant(d.docCount()); }, 1);
    // There is one document, at index 0, so index 1 does not exist and the switch is refused.
    row("switchDoc", [](MXDocument &d) { return QVariant(d.switchDoc(1)); }, false);
    row("versionList", [](MXDocument &d) { return QVariant(d.versionList(0)); }, QStringList());
    row("defaultVersion", [](MXDocument &d) { return QVariant(d.defaultVersion(0)); }, -1);
    row("getDocProperty", [](MXDocument &d) { return QVariant(d.getDocProperty(QStringLiteral("Title")).isValid()); }, false);
    row("getDocumentMetaData", [](MXDocument &d) { return QVariant(d.getDocumentMetaData(QStringLiteral("a")).isNull()); }, true);
    row("getDocumentMetaDataByIndex", metaByIndex, "n=v");
    row("getDocumentMetaDataCount", [](MXDocument &d) { return QVariant(d.getDocumentMetaDataCount()); }, 0);
    row("pxConvertToMM", [](MXDocument &d) { return QVariant(d.pxConvertToMM(96.0f)); }, 0.0f);
    row("mmConvertToPx", [](MXDocument &d) { return QVariant(d.mmConvertToPx(25.4f)); }, 0.0f);
    row("getFontInfo", [](MXDocument &d) { return QVariant(d.getFontInfo().size()); }, 0);
    row("getBackgroundTemplateCount", [](MXDocument &d) { return QVariant(d.getBackgroundTemplateCount()); }, 0);
    row("setTemplateVisible", [](MXDocument &d) { return QVariant(d.setTemplateVisible(0, false, true)); }, false);
    row("getBodyVisible", [](MXDocument &d) { return QVariant(d.getBodyVisible(42)); }, true);
    row("getDocPageMode", [](MXDocument &d) { return QVariant(d.getDocPageMode()); }, 0);
    row("getDocPageLayout", [](MXDocument &d) { return QVariant(d.getDocPageLayout()); }, 0);
    row("docHideToolbar", [](MXDocument &d) { return QVariant(d.docHideToolbar()); }, false);
    row("getDocZoomMode", [](MXDocument &d) { return QVariant(d.getDocZoomMode()); }, 0);
    row("getDocZoom", [](MXDocument &d) { return QVariant(d.getDocZoom()); }, 1.0f);
    // The chain stops at the first call that returns true, so the expected false means that all
    // four edits were tried and refused.
    row("page edits", [](MXDocument &d) {
        MXDocumentPrivate *p = d.documentPrivate();
        return QVariant(p->deletePage(1) || p->insertPage(1, QSizeF(10, 10)) || p->movePage(1, 2)
                        || p->insertPage(1, QString(), QString(), QSizeF()));
    }, false);
    row("addFontResource", [](MXDocument &d) { return QVariant(d.addFontResource(QStringLiteral("f"), "abc", 3)); }, 0);
    row("exportToFile", [](MXDocument &d) { return QVariant(d.exportToFile(QStringLiteral("/tmp/x"), QStringLiteral("1"))); }, false);
    row("save", [](MXDocument &d) { return QVariant(d.save()); }, false);
    row("isUrl", [](MXDocument &d) { return QVariant(d.isUrl()); }, false);
    row("managers", [](MXDocument &d) {
        return QVariant(!d.getOutlineManager() && !d.getCustomTagManager() && !d.getBookMarkManager()
                        && !d.getSignatureManager() && !d.getTextManager() && !d.getWatermarkManager()
                        && !d.getAnnotManager() && !d.getFormManager() && !d.getAttachedManager()
                        && !d.getActionManager() && !d.getTextManager());
    }, true);
    // The spy is made before the call and read right after it without running the event loop, so
    // the signal must be sent within urlOpen() itself, exactly once.
    row("urlOpen", [](MXDocument &d) {
        QSignalSpy finished(&d, &MXDocument::openCloudFileFinished);
        const bool result = d.documentPrivate()->urlOpen();
        return QVariant(result && finished.size() == 1);
    }, true);
}

void tst_Document::imageAnswers()
{
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);
    MXDocument doc;
    QVERIFY(doc.open(m_png));
    QCOMPARE(probe(doc), expected);
    // close() keeps the picture.
    doc.close();
    // A PDF gives no picture after close(), as pdfPagePictures checks. The empty rectangle does no
    // harm here because an image ignores the requested area.
    QScopedPointer<QImage> image(doc.getPageImage(1, QRectF()));
    QVERIFY(image && !image->isNull());
}

// The expected kinds are 2 for PNG, 3 for JPG and 4 for BMP. The names URL and QUERY are not files
// but marks for the test to build its text from the JPG's path.
void tst_Document::imageKindBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("photo.JPG") << "photo.JPG" << 3;
    QTest::newRow("scan.Bmp") << "scan.Bmp" << 4;
    QTest::newRow("pic.png") << "pic.png" << 2;
    QTest::newRow("file URL of photo.JPG") << "URL" << 3;
    // The text becomes the path of photo.JPG followed by "?docIndex=1". The expected kind is 2 and
    // not 3, so with a query attached the suffix does not count as JPG; the picture must load all
    // the same.
    QTest::newRow("query after the suffix") << "QUERY" << 2;
}

void tst_Document::imageKindBySuffix()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QString text = m_dir.filePath(name);
    if (name == QLatin1String("URL"))
        text = QUrl::fromLocalFile(m_jpg).toString();
    else if (name == QLatin1String("QUERY"))
        text = m_jpg + QStringLiteral("?docIndex=1");
    MXDocument doc;
    QVERIFY(doc.open(text));
    QCOMPARE(doc.fileFormat(), kind);
    // The kind comes from the name alone, so this makes sure that the file was really found and
    // decoded, also in the URL and query rows.
    QScopedPointer<QImage> image(doc.getPageImage(1, QRectF()));
    QVERIFY(image && !image->isNull());
}

// The picture is decoded once; a downloaded picture is decoded again only
// when more bytes have arrived.
void tst_Document::imageKeptUntilNewBytes()
{
    // The test deletes this file, so it needs one of its own and not the shared picture.
    const QString path = m_dir.filePath(QStringLiteral("kept.png"));
    QVERIFY(writeImage(path, "PNG", 9, 4));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QScopedPointer<QImage> first(doc.getPageImage(1, QRectF()));
    // With the file gone, the next request can be answered only from the picture decoded for the
    // first one.
    QVERIFY(QFile::remove(path));
    QScopedPointer<QImage> second(doc.getPageImage(1, QRectF(0, 0, 1, 1)));
    QVERIFY(first && second);
    // Equal content in two separate objects: each caller owns and deletes its image, so handing
    // out the same pointer twice would free it twice.
    QVERIFY(first.data() != second.data());
    QCOMPARE(*second, *first);

    // The same implementation fed like a download, in two pieces.
    QByteArray bytes;
    {
        // The inner scope ends the buffer before the bytes are split. Only the size of 12 by 3 is
        // checked later, so the content of the picture does not matter.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(12, 3, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    MXDocumentPrivate *impl = doc.documentPrivate();
    // Set before open(), so that the empty path is taken as a download that has yet to begin and
    // not as a file to read.
    impl->m_isUrl = true;
    QVERIFY(impl->open(QString(), true));
    QScopedPointer<QImage> empty(doc.getPageImage(1, QRectF()));
    // Before the first byte there is an image object without content. The 9 by 4 picture of the
    // earlier open must not appear here.
    QVERIFY(empty && empty->isNull());
    // The two calls split at the same index, so no byte is lost or doubled when the size is odd:
    // 81 bytes would give 40 and 41.
    QByteArray head = bytes.left(bytes.size() / 2);
    QByteArray tail = bytes.mid(bytes.size() / 2);
    QVERIFY(impl->urlAppendData(head));
    // Half a PNG does not decode yet: an empty picture, not a stale one and
    // not a failure of the document; the rest of the bytes complete it.
    QScopedPointer<QImage> partial(doc.getPageImage(1, QRectF()));
    QVERIFY(partial && partial->isNull());
    QVERIFY(impl->urlAppendData(tail));
    QVERIFY(impl->urlDownloadFinished());
    QScopedPointer<QImage> whole(doc.getPageImage(1, QRectF()));
    QVERIFY(whole);
    // 12 by 3 and not 9 by 4: the picture comes from the appended bytes, and neither the earlier
    // file nor the failed half attempt was kept.
    QCOMPARE(whole->size(), QSize(12, 3));
}

void tst_Document::imageDeclaredTooLarge()
{
    const QString path = m_dir.filePath(QStringLiteral("huge.png"));
    // The header promises 100000 by 100000 pixels, about 40 GB at four bytes a pixel, with no
    // pixel data behind it. Opening must still succeed; it is the request for the picture that
    // gives an image without content.
    QVERIFY(writeFile(path, makePngHeaderOnly(100000, 100000)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QScopedPointer<QImage> image(doc.getPageImage(1, QRectF()));
    QVERIFY(image);
    QVERIFY(image->isNull());
}

void tst_Document::scaleAndRotateSignals()
{
    MXDocument pdf;
    QVERIFY(pdf.open(m_pdf));
    QSignalSpy scaled(&pdf, &MXDocument::scaleChanged);
    QSignalSpy rotated(&pdf, &MXDocument::rotateChanged);
    // A new document already stands at 1.0, so this is no change and must stay silent.
    pdf.setScale(1.0f);
    QCOMPARE(scaled.size(), 0);
    pdf.setScale(2.0f);
    pdf.setScale(2.0f);
    QCOMPARE(scaled.size(), 1);
    QCOMPARE(pdf.getScale(), 2.0f);
    // NaN equals no number, so it differs from the current 2.0 and is announced as a change, which
    // makes two signals in all.
    pdf.setScale(std::nanf(""));
    QCOMPARE(scaled.size(), 2);
    pdf.setRotate(0);
    pdf.setRotate(90);
    pdf.setRotate(90);
    // Of the three calls only the first 90 changes something: 0 was the starting value and the
    // second 90 repeats the first.
    QCOMPARE(rotated.size(), 1);
    QCOMPARE(pdf.getRotate(), 90);

    // An image keeps 1.0 and 0, so every request announces itself again.
    MXDocument image;
    // Each setScale(2.0f) is compared with a scale that has stayed at 1.0, so both calls count as
    // changes although neither takes effect.
    QVERIFY(image.open(m_png));
    QSignalSpy imageScaled(&image, &MXDocument::scaleChanged);
    image.setScale(2.0f);
    image.setScale(2.0f);
    QCOMPARE(imageScaled.size(), 2);
    QCOMPARE(image.getScale(), 1.0f);
}

void tst_Document::managersPerKind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::newRow("pdf") << m_pdf << 1;
    QTest::newRow("ofd") << m_ofd << 0;
}

void tst_Document::managersPerKind()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    MXDocument doc;
    QVERIFY(doc.open(file));
    QCOMPARE(doc.fileFormat(), kind);

    const bool pdf = kind == 1;
    // The order matters: the checks after the loop use index 0 for the outline manager and index 5
    // for the watermark manager.
    QObject *managers[] = {doc.getOutlineManager(), doc.getCustomTagManager(), doc.getBookMarkManager(),
                           doc.getSignatureManager(), doc.getTextManager(), doc.getWatermarkManager(),
                           doc.getAnnotManager()};
    for (QObject *manager : managers) {
        QVERIFY(manager);
        QCOMPARE(manager->parent(), &doc);
        // The name comes from the meta object, so a subclass that lacks Q_OBJECT would report its
        // base class here and fail the suffix check.
        const QByteArray className = manager->metaObject()->className();
        QVERIFY2(className.endsWith(pdf ? "_Pdf" : "_Ofd"), className.constData());
    }
    // Asking again must give the same object, not a second manager for the same document.
    QCOMPARE(doc.getOutlineManager(), managers[0]);
    QCOMPARE(doc.getWatermarkManager(), managers[5]);
    // The second condition lets the OFD row pass, where this cast is expected to fail.
    QVERIFY(qobject_cast<MXDocOutlineManager_Pdf *>(managers[0]) != nullptr || !pdf);

    if (pdf) {
        // A PDF has neither of these two managers, so callers must be ready for a null pointer.
        QVERIFY(!doc.getFormManager());
        QVERIFY(!doc.getAttachedManager());
        QVERIFY(doc.getActionManager()); // links of PDF pages are followed too
    } else {
        QVERIFY(doc.getFormManager());
        QCOMPARE(doc.getFormManager(), doc.getFormManager());
        QVERIFY(doc.getAttachedManager());
        QVERIFY(doc.getActionManager());
        QCOMPARE(doc.getActionManager()->parent(), &doc);
    }
}

// Six managers stay with the document after its implementation has gone;
// using them then must not reach freed memory (the sanitizer build checks).
void tst_Document::managersSurviveImplementation()
{
    // A QPointer turns null when its object is destroyed, which lets the test ask which managers
    // are still alive without touching freed memory. The document is on the heap so that the test
    // can choose when it dies.
    QPointer<MXDocument> doc = new MXDocument;
    QVERIFY(doc->open(m_pdf));
    QPointer<MXDocOutlineManager> outline = doc->getOutlineManager();
    QPointer<MXDocCustomTagManager> tags = doc->getCustomTagManager();
    QPointer<MXDocBookmarkManager> bookmarks = doc->getBookMarkManager();
    QPointer<MXDocSignatureManager> signatures = doc->getSignatureManager();
    QPointer<MXDocTextManager> text = doc->getTextManager();
    QPointer<MXDocWatermarkManager> watermarks = doc->getWatermarkManager();
    QPointer<MXDocAnnotManager> annots = doc->getAnnotManager();

    stWatermarkParam param;
    param.text = QStringLiteral("机密");
    QVERIFY(watermarks->addWatermark(param, MXDocWatermarkManager::RunningWatermark));
    QVERIFY(watermarks->addWatermark(param, MXDocWatermarkManager::PrintWatermark));
    // A list type beyond the two named ones is a print watermark too.
    QVERIFY(watermarks->addWatermark(param, MXDocWatermarkManager::WatermarkType(3)));
    // Taken before clear() and compared at the end, to show that the returned list does not depend
    // on the manager's later changes.
    const QList<stWatermarkParam> running = watermarks->runningWatermark();

    doc->clear();
    // These three go with the implementation. Code that keeps a plain pointer to one of them must
    // drop it when the document is cleared.
    QVERIFY(!outline);
    QVERIFY(!tags);
    QVERIFY(!bookmarks);
    QVERIFY(signatures && text && watermarks && annots);
    // The casts to QObject give the list one element type. The link class is then reached through
    // dynamic_cast, since it is another base of the manager and not of QObject.
    for (QObject *manager : {static_cast<QObject *>(signatures.data()), static_cast<QObject *>(text.data()),
                             static_cast<QObject *>(watermarks.data()), static_cast<QObject *>(annots.data())}) {
        MXDocImplLink *link = dynamic_cast<MXDocImplLink *>(manager);
        QVERIFY(link);
        // The link is cut and not left dangling: both getters answer null, which is what a
        // surviving manager has to check before it uses the document.
        QVERIFY(!link->implementation());
        QVERIFY(!link->engineDocument());
    }
    // There is no search and no implementation left to end, so the call must simply return.
    text->searchEnd();
    QVERIFY(watermarks->hasRunningWatermark());
    // The watermarks are held by the manager, so they outlive the implementation. The two are the
    // one added as PrintWatermark and the one added with type 3.
    QCOMPARE(watermarks->printWatermark().size(), 2);
    watermarks->clearRunningWatermark();
    QVERIFY(!watermarks->hasRunningWatermark());
    QCOMPARE(running.size(), 1); // the copy handed out earlier is unaffected
    QCOMPARE(running.first().text, QStringLiteral("机密"));

    // A new open gives new managers; the old ones stay until the document goes.
    QVERIFY(doc->open(m_pdf));
    // The old text manager is still alive at this point, so a different address proves that a new
    // one was made and not that memory was reused.
    QVERIFY(doc->getTextManager() != text.data());
    // The document is the QObject parent of these managers, so deleting it takes the old ones
    // along.
    delete doc.data();
    QVERIFY(!text);
    QVERIFY(!watermarks);
}

// Of the ten managers of an OFD document, the implementation takes four
// with it (outline, custom tags, bookmarks, form); six stay with the document.
void tst_Document::allTenManagersOfOfd()
{
    QPointer<MXDocument> doc = new MXDocument;
    // The result is kept so that the heap document can be deleted before QVERIFY leaves the
    // function on failure.
    const bool opened = doc->open(m_ofd);
    if (!opened)
        delete doc.data();
    QVERIFY(opened);
    // Both lists hold weak pointers, so they may be walked after clear() and after the delete,
    // when some or all of the objects are gone.
    QList<QPointer<QObject> > kept;
    QList<QPointer<QObject> > taken;
    taken << doc->getOutlineManager() << doc->getCustomTagManager() << doc->getBookMarkManager()
          << doc->getFormManager();
    kept << doc->getSignatureManager() << doc->getTextManager() << doc->getWatermarkManager()
         << doc->getAnnotManager() << doc->getAttachedManager() << doc->getActionManager();
    for (const QPointer<QObject> &manager : qAsConst(taken) + kept)
        QVERIFY(manager);
    doc->close(); // closes the form manager before the engine document
    doc->clear();
    for (const QPointer<QObject> &manager : qAsConst(taken))
        QVERIFY(!manager);
    for (const QPointer<QObject> &manager : qAsConst(kept)) {
        QVERIFY(manager);
        QCOMPARE(manager->parent(), doc.data());
        // Staying alive is not enough: each remaining manager must also have lost its link to the
        // implementation that clear() destroyed.
        QVERIFY(!dynamic_cast<MXDocImplLink *>(manager.data())->implementation());
    }
    delete doc.data();
    for (const QPointer<QObject> &manager : qAsConst(kept))
        QVERIFY(!manager);
}

void tst_Document::reopenStartsOver()
{
    MXDocument doc;
    QVERIFY(doc.open(m_pdf));
    QCOMPARE(doc.getPageCount(), 2);
    // Opened over the PDF without a close() in between. The page count drops from 2 to 0, so
    // nothing of the old document may be left.
    QVERIFY(doc.open(m_png));
    QCOMPARE(doc.fileFormat(), 2);
    QCOMPARE(doc.getPageCount(), 0);
    // A refused open does not bring the previous document back: the format is 5, that of no
    // implementation, and not the picture's 2.
    QVERIFY(!doc.open(m_dir.filePath(QStringLiteral("absent.pdf"))));
    QCOMPARE(doc.fileFormat(), 5);
    // close() twice, and a destructor after close(), are harmless.
    QVERIFY(doc.open(m_pdf));
    doc.close();
    doc.close();
    // After close() the page count is still answered, but saving is refused. Only clear() or
    // another open() removes the implementation.
    QCOMPARE(doc.getPageCount(), 2);
    QVERIFY(!doc.save());
}

// Page areas come back as pictures of the requested area at the document's
// zoom; blocks of a page put together give the whole page's picture.
void tst_Document::pdfPagePictures()
{
    const QString path = m_dir.filePath(QStringLiteral("red.pdf"));
    QVERIFY(writeFile(path, makeRedPdf()));
    MXDocument doc;
    QVERIFY(doc.open(path));
    // Made before the first question about a page, because that question loads the page and leads
    // to the signal.
    QSignalSpy loaded(&doc, &MXDocument::pageLoaded);
    QCOMPARE(doc.getPageSize(1), QSize(400, 200));
    // Announced later, on the document's own thread.
    QCOMPARE(loaded.size(), 0);
    // Runs the event loop until the signal arrives or 30 seconds have passed. Without a running
    // loop the announcement would never be delivered.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
    // Page numbers start at 1 and this document has one page, so 0 and 2 are the nearest wrong
    // numbers on either side.
    QCOMPARE(doc.getPageSize(0), QSize(-1, -1));
    QCOMPARE(doc.getPageSize(2), QSize(-1, -1));
    QCOMPARE(doc.getPageBox(1, BOX_PAGE), QRect(0, 0, 400, 200));
    QVERIFY(!doc.getPageImage(2, QRectF(0, 0, 10, 10)));
    QVERIFY(!doc.getThumbnail(0, 1.0f));
    // 96 pixels at 96 dpi are one inch, that is 25.4 mm. The conversion works in floats, hence the
    // small tolerance.
    QVERIFY(std::fabs(doc.pxConvertToMM(96.0f) - 25.4f) < 0.01f);

    QScopedPointer<QImage> whole(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(whole);
    QCOMPARE(whole->size(), QSize(400, 200));
    // The left part of the page is red and the rest white. Together with the points at 115 and 175
    // tested below, the edge lies somewhere between those two.
    QCOMPARE(whole->pixelColor(20, 100), QColor(Qt::red));
    QCOMPARE(whole->pixelColor(300, 100), QColor(Qt::white));
    // Gives a second announcement, if one were waiting in the queue, the chance to arrive before
    // the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 1); // the page was loaded once

    // Four blocks of odd sizes, pasted together.
    QImage pasted(400, 200, QImage::Format_RGB32);
    // A colour that the page does not have, so a gap between two blocks would show up in the
    // comparison.
    pasted.fill(Qt::black);
    // The blocks cover the page exactly, without overlap: 131 + 269 = 400 across and 77 + 123 =
    // 200 down. The odd sizes would expose rounding at the edges.
    const QList<QRect> blocks = {QRect(0, 0, 131, 77), QRect(131, 0, 269, 77), QRect(0, 77, 131, 123),
                                 QRect(131, 77, 269, 123)};
    for (const QRect &block : blocks) {
        QScopedPointer<QImage> part(doc.getPageImage(1, QRectF(block)));
        QVERIFY(part);
        QCOMPARE(part->size(), block.size());
        // The painter is a temporary that ends with this statement, so the picture is free again
        // before the next block is drawn.
        QPainter(&pasted).drawImage(block.topLeft(), *part);
    }
    // The whole picture is converted first, because images of different formats do not compare as
    // equal even when they look the same.
    QCOMPARE(pasted, whole->convertToFormat(QImage::Format_RGB32));

    doc.setScale(2.0f);
    // The area is given in page units before zooming, while the result has the zoomed size: 100 by
    // 50 at zoom 2 gives 200 by 100 pixels. A pixel x stands for page x 100 + x / 2.
    QScopedPointer<QImage> zoomed(doc.getPageImage(1, QRectF(100, 50, 100, 50)));
    QVERIFY(zoomed);
    QCOMPARE(zoomed->size(), QSize(200, 100));
    QCOMPARE(zoomed->pixelColor(30, 50), QColor(Qt::red));   // page x 115
    QCOMPARE(zoomed->pixelColor(150, 50), QColor(Qt::white)); // page x 175

    // Thumbnails use their own zoom and the current rotation.
    doc.setRotate(90);
    // 400 by 200 at 0.5 is 200 by 100, and turned by 90 degrees 100 by 200. The document's zoom of
    // 2 must not enter into it.
    QScopedPointer<QImage> thumb(doc.getThumbnail(1, 0.5f));
    QVERIFY(thumb);
    QCOMPARE(thumb->size(), QSize(100, 200));
    QCOMPARE(thumb->pixelColor(50, 20), QColor(Qt::red)); // the left of the page is now at the top

    // Opening made the watermark manager.
    QVERIFY(doc.documentPrivate()->m_watermarkManager);
    doc.close();
    // The same area gave a picture before close(). Unlike an image document, a PDF needs its
    // engine document for each picture.
    QVERIFY(!doc.getPageImage(1, QRectF(0, 0, 10, 10)));
    QCOMPARE(doc.getPageSize(1), QSize(-1, -1));
}

// Each row makes either the zoom or the area unusable and leaves the other normal, so a failure
// points to one of the two.
void tst_Document::oddZoomOnHiddenAndShownPages_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRectF>("area");
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("zoom NaN") << std::numeric_limits<float>::quiet_NaN() << QRectF(0, 0, 100, 100);
    QTest::newRow("zoom -2") << -2.0f << QRectF(0, 0, 100, 100);
    QTest::newRow("zoom 0") << 0.0f << QRectF(0, 0, 100, 100);
    QTest::newRow("zoom infinite") << inf << QRectF(0, 0, 100, 100);
    QTest::newRow("empty area") << 1.0f << QRectF(0, 0, 0, 100);
    // 1e12 is far beyond the largest 32-bit integer, about 2.1e9, so converting it to pixels
    // without a range check would overflow.
    QTest::newRow("area far outside") << 1.0f << QRectF(1e12, 0, 10, 10);
}

// A hidden page stands in for its content with a picture of its own, made
// without the engine; what the engine refuses for a shown page (no picture)
// is refused for a hidden one too, on screen and in print.
void tst_Document::oddZoomOnHiddenAndShownPages()
{
    QFETCH(float, zoom);
    QFETCH(QRectF, area);
    MXDocument doc;
    QVERIFY(doc.open(m_pdf));
    // Hides page 2 and gives the text to show in its place; page 1 stays shown, so the loop below
    // compares one page of each sort.
    QVERIFY(doc.visiblePages(QStringLiteral("2"), false, QStringLiteral("禁止查看")));
    doc.setScale(zoom);
    for (int page : {1, 2}) {
        QScopedPointer<QImage> image(doc.getPageImage(page, area));
        QVERIFY2(!image, qPrintable(QStringLiteral("page %1").arg(page)));
        stPrintParam param;
        param.options = 0x127;
        // Printing takes its zoom from the parameters and not from setScale(), so the odd value
        // has to be set in both places to test both paths.
        param.zoom = zoom;
        param.dpiX = param.dpiY = 96.0f;
        param.area = area;
        QScopedPointer<QImage> printed(doc.printPage(page, param));
        QVERIFY2(!printed, qPrintable(QStringLiteral("printed page %1").arg(page)));
    }
    // At a usable zoom both have pictures again.
    doc.setScale(1.0f);
    QScopedPointer<QImage> hidden(doc.getPageImage(2, QRectF(0, 0, 100, 50)));
    QVERIFY(hidden && hidden->size() == QSize(100, 50));
}

QTEST_MAIN(tst_Document)
#include "tst_document.moc"
