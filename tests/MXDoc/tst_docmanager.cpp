// The registry: one document per text, keys exactly as given, deferred
// deletion, re-keying after a save under a new name, saving over a file
// that another open document shows, and documents opened ahead on a thread
// of their own.

#include "MXDocManager.h"
#include "MXDocument.h"
#include "mxdoctest.h"
#include "specialfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace mxdoctest;

class tst_DocManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void sameTextSameDocument();
    void keysAreExactTexts_data();
    void keysAreExactTexts();
    void failedOpenRegistersNothing();
    void closeDefersDeletion();
    void pdfOpens();
    void saveMarksUnmodified();
    void saveAsRekeys();
    void saveAsOntoOpenDocumentRefused_data();
    void saveAsOntoOpenDocumentRefused();
    void saveAsFailureChangesNothing();
    void readOnlyTargetNeedsConsent_data();
    void readOnlyTargetNeedsConsent();
    void modifiedSignalSequence();
    void ofdFixtureOpens();
    void samplesOpen();
    void openedAheadIsTheDocument_data();
    void openedAheadIsTheDocument();
    void failedAheadFailsAsOpenDoes_data();
    void failedAheadFailsAsOpenDoes();
    void aheadTakesOnlyItsOwnText();
    void specialFilesEndAtOnce_data();
    void specialFilesEndAtOnce();
    void closedAtOnceLetsTheFirstPageEnd();

private:
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    int documentObjects() const { return m_registry->findChildren<MXDocument *>(QString(), Qt::FindDirectChildrenOnly).size(); }
    void closeAll();

    QTemporaryDir m_dir;
    MXDocManager *m_registry = nullptr;
    QString m_png;
    QString m_pdf;
};

void tst_DocManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_registry = MXDocManager::instance();
    QVERIFY(m_registry);
    QCOMPARE(MXDocManager::instance(), m_registry);
    QVERIFY(!m_registry->getVersion().isEmpty());
    m_png = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(writeImage(m_png, "PNG"));
    m_pdf = m_dir.filePath(QStringLiteral("two.pdf"));
    QVERIFY(writeFile(m_pdf, makePdf(2)));
}

void tst_DocManager::closeAll()
{
    const QList<MXDocument *> documents = m_registry->documents();
    for (MXDocument *doc : documents)
        m_registry->close(doc->fileName());
    // A document whose first page is still drawn on the thread that opened
    // it ahead goes once that thread lets it go.
    QTRY_COMPARE_WITH_TIMEOUT((flushDeletes(), documentObjects()), 0, 60000);
}

void tst_DocManager::cleanup()
{
    closeAll();
    QCOMPARE(m_registry->documents().size(), 0);
    QCOMPARE(documentObjects(), 0);
}

void tst_DocManager::sameTextSameDocument()
{
    MXDocument *first = m_registry->open(m_pdf);
    QVERIFY(first);
    QCOMPARE(m_registry->open(m_pdf), first);
    QCOMPARE(m_registry->getDoc(m_pdf), first);
    QCOMPARE(documentObjects(), 1);
    QCOMPARE(first->parent(), m_registry);
}

void tst_DocManager::keysAreExactTexts_data()
{
    QTest::addColumn<QString>("other"); // names the same file as the png
    QTest::newRow("case") << "PNG";
    QTest::newRow("query item") << "QUERY";
    QTest::newRow("file URL") << "URL";
    QTest::newRow("relative") << "REL";
}

// Texts that differ only in spelling are different documents, even when they
// name the same file.
void tst_DocManager::keysAreExactTexts()
{
    QFETCH(QString, other);
    QString path = m_png;
    QString otherText;
    if (other == QLatin1String("PNG")) {
        path = m_dir.filePath(QStringLiteral("case.png"));
        QVERIFY(writeImage(path, "PNG"));
        otherText = m_dir.filePath(QStringLiteral("case.PNG"));
        QVERIFY(QFile::copy(path, otherText));
    } else if (other == QLatin1String("QUERY")) {
        otherText = m_png + QStringLiteral("?docIndex=1");
    } else if (other == QLatin1String("URL")) {
        otherText = QUrl::fromLocalFile(m_png).toString();
    } else {
        QVERIFY(QDir::setCurrent(m_dir.path()));
        otherText = QStringLiteral("picture.png");
    }

    MXDocument *a = m_registry->open(path);
    MXDocument *b = m_registry->open(otherText);
    QVERIFY(a);
    QVERIFY(b);
    QVERIFY(a != b);
    QCOMPARE(m_registry->getDoc(path), a);
    QCOMPARE(m_registry->getDoc(otherText), b);
    QCOMPARE(b->fileName(), otherText);
    QCOMPARE(m_registry->documents().size(), 2);
}

void tst_DocManager::failedOpenRegistersNothing()
{
    const QString bogus = m_dir.filePath(QStringLiteral("bogus.pdf"));
    QVERIFY(writeFile(bogus, QByteArray("%PDF-1.4\nthis is not a PDF at all\n")));
    // The web address first: its download waits in an event loop, which
    // would already delete the documents refused before it.
    const QStringList texts = {QStringLiteral("http://127.0.0.1:9/a.pdf"), bogus,
                               m_dir.filePath(QStringLiteral("absent.ofd")), QStringLiteral("ftp://h/a.pdf"), QString()};
    for (const QString &text : texts) {
        QVERIFY2(!m_registry->open(text), qPrintable(text));
        QVERIFY(!m_registry->getDoc(text));
    }
    QCOMPARE(m_registry->documents().size(), 0);
    // The refused documents exist until the event loop deletes them.
    QCOMPARE(documentObjects(), texts.size());
    flushDeletes();
    QCOMPARE(documentObjects(), 0);
}

void tst_DocManager::closeDefersDeletion()
{
    QPointer<MXDocument> doc = m_registry->open(m_pdf);
    QVERIFY(doc);
    m_registry->close(m_pdf);
    QVERIFY(!m_registry->getDoc(m_pdf));
    QVERIFY(doc); // still alive, but closed
    QCOMPARE(doc->getPageCount(), 2); // the count keeps its last value
    m_registry->close(m_pdf); // nothing registered any more: no effect
    flushDeletes();
    QVERIFY(!doc);
}

void tst_DocManager::pdfOpens()
{
    MXDocument *doc = m_registry->open(m_pdf);
    QVERIFY(doc);
    QCOMPARE(doc->fileFormat(), 1);
    QCOMPARE(doc->getPageCount(), 2);
    QCOMPARE(doc->fileName(), m_pdf);
    QCOMPARE(doc->isDocModifyed(), false);
    QCOMPARE(doc->getScale(), 1.0f);
    // 595 x 842 points are 793.3 x 1122.7 page pixels.
    QCOMPARE(doc->getPageSize(1), QSize(793, 1123));

    // The query items reach the engine, the kind comes from the file.
    MXDocument *withQuery = m_registry->open(m_pdf + QStringLiteral("?docIndex=0"));
    QVERIFY(withQuery);
    QCOMPARE(withQuery->fileFormat(), 1);
    QCOMPARE(withQuery->getPageCount(), 2);

    MXDocument *byUrl = m_registry->open(QUrl::fromLocalFile(m_pdf).toString());
    QVERIFY(byUrl);
    QCOMPARE(byUrl->getPageCount(), 2);
}

void tst_DocManager::saveMarksUnmodified()
{
    const QString path = m_dir.filePath(QStringLiteral("save.pdf"));
    QVERIFY(writeFile(path, makePdf(3)));
    MXDocument *doc = m_registry->open(path);
    QVERIFY(doc);
    doc->changeDocStatus(true);
    QVERIFY(doc->isDocModifyed());
    QSignalSpy modified(doc, &MXDocument::docModifyed);
    QVERIFY(doc->save());
    QCOMPARE(modified.size(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), false);
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(m_registry->getDoc(path), doc);

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.getPageCount(), 3);
}

void tst_DocManager::saveAsRekeys()
{
    const QString target = m_dir.filePath(QStringLiteral("copy.pdf"));
    MXDocument *doc = m_registry->open(m_pdf);
    QVERIFY(doc);
    doc->changeDocStatus(true);
    QSignalSpy renamed(doc, &MXDocument::rename);
    QVERIFY(doc->saveAs(target));
    QCOMPARE(renamed.size(), 1);
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(doc->fileName(), target);
    QCOMPARE(doc->originFileName(), m_pdf);
    QCOMPARE(m_registry->getDoc(target), doc);
    QVERIFY(!m_registry->getDoc(m_pdf));
    QCOMPARE(m_registry->documents().size(), 1);

    // Later saves go to the new file, which reads back whole.
    QVERIFY(doc->save());
    MXDocument reopened;
    QVERIFY(reopened.open(target));
    QCOMPARE(reopened.getPageCount(), 2);

    // A "file:" URL as the new name: the file is written, the key is the text.
    const QString urlTarget = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("url copy.pdf"))).toString();
    QVERIFY(doc->saveAs(urlTarget));
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("url copy.pdf"))));
    QCOMPARE(m_registry->getDoc(urlTarget), doc);
    QVERIFY(!m_registry->getDoc(target));
}

void tst_DocManager::saveAsOntoOpenDocumentRefused_data()
{
    QTest::addColumn<bool>("asUrl");
    QTest::newRow("same key") << false;
    QTest::newRow("same file as URL") << true;
}

void tst_DocManager::saveAsOntoOpenDocumentRefused()
{
    QFETCH(bool, asUrl);
    const QString otherPath = m_dir.filePath(QStringLiteral("other.pdf"));
    QVERIFY(writeFile(otherPath, makePdf(5)));
    const QByteArray otherBytes = readFile(otherPath);

    MXDocument *doc = m_registry->open(m_pdf);
    MXDocument *other = m_registry->open(otherPath);
    QVERIFY(doc);
    QVERIFY(other);
    QSignalSpy renamed(doc, &MXDocument::rename);

    const QString target = asUrl ? QUrl::fromLocalFile(otherPath).toString() : otherPath;
    QVERIFY(!doc->saveAs(target));
    QCOMPARE(renamed.size(), 0);
    QCOMPARE(readFile(otherPath), otherBytes);
    QCOMPARE(doc->fileName(), m_pdf);
    QCOMPARE(m_registry->getDoc(m_pdf), doc);
    QCOMPARE(m_registry->getDoc(otherPath), other);
    QCOMPARE(other->getPageCount(), 5);

    // Saving as itself under its own key is no conflict.
    QVERIFY(doc->saveAs(m_pdf));
    QCOMPARE(m_registry->getDoc(m_pdf), doc);
}

void tst_DocManager::saveAsFailureChangesNothing()
{
    MXDocument *doc = m_registry->open(m_pdf);
    QVERIFY(doc);
    doc->changeDocStatus(true);
    const QStringList targets = {m_dir.filePath(QStringLiteral("no/such/folder/x.pdf")),
                                 QStringLiteral("http://127.0.0.1:9/upload.pdf"), QStringLiteral("ftp://h/x.pdf")};
    for (const QString &target : targets) {
        QVERIFY2(!doc->saveAs(target), qPrintable(target));
        QCOMPARE(doc->fileName(), m_pdf);
        QVERIFY(doc->isDocModifyed());
        QCOMPARE(m_registry->getDoc(m_pdf), doc);
        QVERIFY(!m_registry->getDoc(target));
    }

    // Neither save works on a closed document or an image.
    m_registry->close(m_pdf);
    QVERIFY(!doc->save());
    QVERIFY(!doc->saveAs(m_dir.filePath(QStringLiteral("closed.pdf"))));
    MXDocument *image = m_registry->open(m_png);
    QVERIFY(image);
    QVERIFY(!image->save());
    QVERIFY(!image->saveAs(m_dir.filePath(QStringLiteral("image-copy.png"))));
    QCOMPARE(m_registry->getDoc(m_png), image);
}

void tst_DocManager::readOnlyTargetNeedsConsent_data()
{
    QTest::addColumn<bool>("inPlace"); // save(), else saveAs() onto another file
    QTest::newRow("save as onto a read-only file") << false;
    QTest::newRow("save of a read-only file") << true;
}

// The folder's permission lets a rename replace a file its owner made
// read-only; only an explicit overwrite does that.
void tst_DocManager::readOnlyTargetNeedsConsent()
{
    QFETCH(bool, inPlace);
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(locked);
    QVERIFY(writeFile(locked, makePdf(4)));
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray lockedBytes = readFile(locked);
    QVERIFY(MXDocument::isReadOnlyFile(locked));
    QVERIFY(MXDocument::isReadOnlyFile(QUrl::fromLocalFile(locked).toString()));
    QVERIFY(!MXDocument::isReadOnlyFile(m_pdf));

    MXDocument *doc = m_registry->open(inPlace ? locked : m_pdf);
    QVERIFY(doc);
    doc->changeDocStatus(true);
    QVERIFY(inPlace ? !doc->save() : !doc->saveAs(locked));
    QVERIFY2(doc->saveError().contains(QStringLiteral("只读")), qPrintable(doc->saveError()));
    QCOMPARE(readFile(locked), lockedBytes);
    QVERIFY(doc->isDocModifyed());

    QVERIFY(inPlace ? doc->save(MXDocument::OverwriteReadOnly)
                    : doc->saveAs(locked, MXDocument::OverwriteReadOnly));
    QVERIFY(doc->saveError().isEmpty());
    QVERIFY(!doc->isDocModifyed());
    QVERIFY(MXDocument::isReadOnlyFile(locked));
    MXDocument reopened;
    QVERIFY(reopened.open(locked));
    QCOMPARE(reopened.getPageCount(), inPlace ? 4 : 2);
}

void tst_DocManager::modifiedSignalSequence()
{
    MXDocument *doc = m_registry->open(m_pdf);
    QVERIFY(doc);
    QSignalSpy modified(doc, &MXDocument::docModifyed);
    doc->changeDocStatus(true);
    doc->changeDocStatus(true);
    doc->changeDocStatus(false);
    doc->changeDocStatus(false);
    doc->changeDocStatus(true);
    QVERIFY(doc->save());
    QList<bool> seen;
    for (const QList<QVariant> &args : qAsConst(modified))
        seen << args.at(0).toBool();
    QCOMPARE(seen, (QList<bool>{true, true, false, false, true, false}));

    // Without an implementation nothing is emitted.
    MXDocument empty;
    QSignalSpy none(&empty, &MXDocument::docModifyed);
    empty.changeDocStatus(true);
    QCOMPARE(none.size(), 0);
}

void tst_DocManager::ofdFixtureOpens()
{
    const QString path = m_dir.filePath(QStringLiteral("three.ofd"));
    QVERIFY(writeFile(path, makeOfd(3)));
    MXDocument *doc = m_registry->open(path);
    QVERIFY(doc);
    QCOMPARE(doc->fileFormat(), 0);
    QCOMPARE(doc->getPageCount(), 3);
    QCOMPARE(doc->getPageSize(1), QSize(794, 1123));
    const QString target = m_dir.filePath(QStringLiteral("three-copy.ofd"));
    QVERIFY(doc->saveAs(target));
    QCOMPARE(m_registry->getDoc(target), doc);
    MXDocument reopened;
    QVERIFY(reopened.open(target));
    QCOMPARE(reopened.fileFormat(), 0);
    QCOMPARE(reopened.getPageCount(), 3);
}

void tst_DocManager::samplesOpen()
{
    const QDir samples(samplesDir());
    const QStringList files = samples.entryList({QStringLiteral("*.ofd"), QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("no sample documents");
    for (const QString &name : files) {
        const QString path = samples.filePath(name);
        MXDocument *doc = m_registry->open(path);
        QVERIFY2(doc, qPrintable(name));
        QCOMPARE(doc->fileFormat(), name.endsWith(QLatin1String(".ofd")) ? 0 : 1);
        QVERIFY2(doc->getPageCount() > 0, qPrintable(name));
        QVERIFY2(doc->getPageSize(1).width() > 0, qPrintable(name));
        QScopedPointer<QImage> thumbnail(doc->getThumbnail(1, 0.25f));
        QVERIFY2(thumbnail && !thumbnail->isNull(), qPrintable(name));
        m_registry->close(path);
    }
}

void tst_DocManager::openedAheadIsTheDocument_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix"); // appended to the file's path
    QTest::newRow("OFD") << "ofd" << QString();
    QTest::newRow("PDF") << "pdf" << QString();
    QTest::newRow("PDF with a query item") << "pdf" << QStringLiteral("?docIndex=0");
    QTest::newRow("OFD as a file URL") << "url" << QString();
}

// The document that open() takes from openAhead() is the one it would have
// opened itself: on the GUI thread, the registry's, drawing the same page.
void tst_DocManager::openedAheadIsTheDocument()
{
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    const bool pdf = kind == QLatin1String("pdf");
    const QString file = m_dir.filePath(pdf ? QStringLiteral("ahead.pdf") : QStringLiteral("ahead.ofd"));
    QVERIFY(writeFile(file, pdf ? makePdf(3) : makeOfd(3)));
    const QString text = kind == QLatin1String("url") ? QUrl::fromLocalFile(file).toString() : file + suffix;

    MXDocument direct;
    QVERIFY(direct.open(text));
    m_registry->openAhead(text);
    MXDocument *doc = m_registry->open(text);
    QVERIFY(doc);
    QSignalSpy loaded(doc, &MXDocument::pageLoaded);
    QCOMPARE(doc->thread(), QThread::currentThread());
    QCOMPARE(doc->parent(), m_registry);
    QCOMPARE(m_registry->getDoc(text), doc);
    QCOMPARE(m_registry->open(text), doc);
    QCOMPARE(doc->fileName(), text);
    QCOMPARE(doc->fileFormat(), direct.fileFormat());
    QCOMPARE(doc->getPageCount(), 3);
    QCOMPARE(doc->getPageSize(1), direct.getPageSize(1));
    // Its first page was read on the thread: an OFD page tells when.
    if (!pdf) {
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QCOMPARE(loaded.first().first().toInt(), 1);
    }
    const QRectF page(QPointF(0, 0), QSizeF(direct.getPageSize(1)));
    std::unique_ptr<QImage> ours(doc->renderPageArea(1, page, 1.0f, 0));
    std::unique_ptr<QImage> theirs(direct.renderPageArea(1, page, 1.0f, 0));
    QVERIFY(ours && theirs);
    QCOMPARE(*ours, *theirs);
    QCOMPARE(documentObjects(), 1);
}

void tst_DocManager::failedAheadFailsAsOpenDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("PDF that is none") << QByteArray("%PDF-1.4\nthis is not a PDF at all\n");
    QTest::newRow("archive that is no OFD") << QByteArray("PK\x03\x04 but no archive follows");
    QTest::newRow("archive without OFD.xml") << makeZip({qMakePair(QByteArray("Doc_0/Document.xml"), QByteArray("<x/>"))});
}

// A file that does not open fails the same way, with the same reason,
// whether it was opened ahead or not, and leaves nothing behind.
void tst_DocManager::failedAheadFailsAsOpenDoes()
{
    QFETCH(QByteArray, bytes);
    const QString text = m_dir.filePath(QStringLiteral("failing.ofd"));
    QVERIFY(writeFile(text, bytes));
    QVERIFY(!m_registry->open(text));
    const QString reason = m_registry->openError();
    flushDeletes();

    m_registry->openAhead(text);
    QVERIFY(!m_registry->open(text));
    QCOMPARE(m_registry->openError(), reason);
    QVERIFY(!m_registry->getDoc(text));
    QCOMPARE(m_registry->documents().size(), 0);
    flushDeletes();
    QCOMPARE(documentObjects(), 0);
    // Asked for once: the next open reads the file again.
    QVERIFY(writeFile(text, makeOfd(2)));
    MXDocument *again = m_registry->open(text);
    QVERIFY(again);
    QCOMPARE(again->getPageCount(), 2);
}

// Other texts open as always while a document is opened ahead; what the
// window would not open as a document is left to open() altogether.
void tst_DocManager::aheadTakesOnlyItsOwnText()
{
    const QString first = m_dir.filePath(QStringLiteral("first.ofd"));
    QVERIFY(writeFile(first, makeOfd(1)));
    m_registry->openAhead(first);
    MXDocument *other = m_registry->open(m_pdf);
    QVERIFY(other);
    QCOMPARE(other->getPageCount(), 2);
    MXDocument *taken = m_registry->open(first);
    QVERIFY(taken);
    QCOMPARE(taken->getPageCount(), 1);
    closeAll();

    // A picture, a file that is not there, an address: as without.
    const QString absent = m_dir.filePath(QStringLiteral("absent.ofd"));
    m_registry->openAhead(m_png);
    MXDocument *picture = m_registry->open(m_png);
    QVERIFY(picture);
    QCOMPARE(picture->fileFormat(), 2);
    closeAll();
    m_registry->openAhead(absent);
    QVERIFY(!m_registry->open(absent));
    m_registry->openAhead(QStringLiteral("ftp://h/a.pdf"));
    QVERIFY(!m_registry->open(QStringLiteral("ftp://h/a.pdf")));
    QCOMPARE(m_registry->documents().size(), 0);
}

void tst_DocManager::specialFilesEndAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("FIFO named .ofd") << "fifo" << "pipe.ofd";
    QTest::newRow("FIFO named .pdf") << "fifo" << "pipe.pdf";
    QTest::newRow("link to a FIFO") << "link to fifo" << "linked.ofd";
    QTest::newRow("link to a device") << "link to device" << "device.ofd";
    QTest::newRow("folder named .ofd") << "folder" << "folder.ofd";
}

// Opening a FIFO for reading waits for a writer: the thread opening ahead
// waited for good, open() waited for it on the GUI thread, and the program
// could not end, since it waits for that thread.  Anything but a regular
// file is now no document, at once, and open() says so by its name.
void tst_DocManager::specialFilesEndAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const QString text = m_dir.filePath(name);
    const QString fifo = kind == QLatin1String("link to fifo") ? text + QStringLiteral(".fifo") : text;
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(text));
    else if (kind == QLatin1String("link to device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), text));
    else
        QVERIFY(MirvexTest::makeFifo(fifo));
    if (kind == QLatin1String("link to fifo"))
        QVERIFY(QFile::link(fifo, text));
    MirvexTest::FifoRescue rescue(kind.endsWith(QLatin1String("fifo")) ? QStringList {fifo} : QStringList(),
        std::chrono::seconds(60));

    m_registry->openAhead(text);
    QVERIFY(!m_registry->open(text));
    QVERIFY2(!rescue.rescued(), "an open waited on the FIFO until it was given a writer");
    QCOMPARE(m_registry->openError(), text + QStringLiteral(": 不是普通文件"));
    // And once more without opening ahead, as a later open does.
    QVERIFY(!m_registry->open(text));
    MXDocument direct;
    QVERIFY(!direct.open(text));
    QCOMPARE(direct.loadError(), text + QStringLiteral(": 不是普通文件"));
    QVERIFY(!rescue.rescued());
    QCOMPARE(m_registry->documents().size(), 0);
    flushDeletes();
    QCOMPARE(documentObjects(), 0);
}

// A document closed the moment it is taken goes from the registry at once,
// while its first page is still to be read on the thread: the thread holds
// it, ends on its own, and the document goes with it; nothing uses it once
// it is gone.  In every round the thread opens ahead and is held before
// that page until the close begins.
void tst_DocManager::closedAtOnceLetsTheFirstPageEnd()
{
    const QString text = m_dir.filePath(QStringLiteral("closed.ofd"));
    QVERIFY(writeFile(text, makeOfd(4)));
    QSemaphore reached, go;
    QPointer<QThread> ahead;
    MXDocManager::setBeforeFirstPageAhead([&](MXDocument *doc) {
        // Connected before open() takes the document, so before anything
        // the registry connects: the close lets the page go first.
        connect(doc, &MXDocument::aboutToClose, doc, [&go]() { go.release(); }, Qt::DirectConnection);
        ahead = QThread::currentThread();
        reached.release();
        go.tryAcquire(1, 120000);
    });
    const auto unhook = qScopeGuard([&]() {
        go.release(100);
        closeAll();
        MXDocManager::setBeforeFirstPageAhead(nullptr);
    });
    for (int round = 1; round <= 5; ++round) {
        go.tryAcquire(go.available());
        m_registry->openAhead(text);
        QVERIFY2(reached.tryAcquire(1, 120000), qPrintable(QStringLiteral("round %1 opened nothing ahead").arg(round)));
        QPointer<MXDocument> doc = m_registry->open(text);
        QVERIFY(doc);
        QVERIFY(ahead);
        m_registry->close(text);
        QVERIFY(!m_registry->getDoc(text));
        QTRY_VERIFY2_WITH_TIMEOUT((flushDeletes(), !ahead && !doc),
            qPrintable(QStringLiteral("round %1: the thread or its document stayed").arg(round)), 120000);
    }
}

QTEST_MAIN(tst_DocManager)
#include "tst_docmanager.moc"
