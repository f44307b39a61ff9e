// How a text given to the document model becomes a kind and a road: leading
// bytes against suffixes, names given by a server, local paths against
// "file:" URLs, relative paths, and schemes that are not documents.

#include "MXDocManager.h"
#include "MXDocument.h"
#include "mxdoctest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace mxdoctest;

// The kinds are compared as plain numbers: 0 for OFD, 1 for PDF, 2 for PNG, 3 for JPG, 4 for BMP
// and 5 for none of these.
class tst_DocFormat : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot before the others and their data functions. openRoads_data() relies
    // on that, since it reads m_png while it builds its rows.
    void initTestCase();
    void localKind_data();
    void localKind();
    void localKindEdgeFiles();
    void serverKind_data();
    void serverKind();
    void localPath_data();
    void localPath();
    void openRoads_data();
    void openRoads();

private:
    // Shared by the slots that need standing files; the folder and its contents are removed when
    // the test object goes.
    QTemporaryDir m_dir;
    QString m_png;
};

void tst_DocFormat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance(); // starts the engine
    m_png = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(writeImage(m_png, "PNG"));
    // A question mark is legal in a file name here but also starts a query in the texts given to
    // open(). The last row of openRoads_data() needs this file.
    QVERIFY(writeImage(m_dir.filePath(QStringLiteral("what?.png")), "PNG"));
}

void tst_DocFormat::localKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");

    // The three samples are 11 bytes long, one more than the length at which the leading bytes are
    // still ignored. With them, only the content and the suffix vary from row to row.
    const QByteArray zip11("PK\x03\x04zipdata", 11);
    const QByteArray pdf11("%PDF-1.7\nxx");
    const QByteArray other11("hello world");
    QTest::newRow("PK with ofd suffix") << "a.ofd" << zip11 << 0;
    QTest::newRow("PK wins over jpg suffix") << "photo.jpg" << zip11 << 0;
    QTest::newRow("PK without suffix") << "package" << zip11 << 0;
    QTest::newRow("%PDF- with any suffix") << "x.bin" << pdf11 << 1;
    QTest::newRow("%PDF- wins over png suffix") << "x.png" << pdf11 << 1;
    // A pdf or ofd suffix alone is not believed for a local file: without matching leading bytes
    // the kind is 5. Image suffixes are believed whatever the bytes are, in capitals or not.
    QTest::newRow("other bytes, pdf suffix") << "a.pdf" << other11 << 5;
    QTest::newRow("other bytes, ofd suffix") << "a.ofd" << other11 << 5;
    QTest::newRow("other bytes, JPG suffix") << "photo.JPG" << other11 << 3;
    QTest::newRow("other bytes, Bmp suffix") << "scan.Bmp" << other11 << 4;
    QTest::newRow("other bytes, png suffix") << "pic.png" << other11 << 2;
    QTest::newRow("jpeg is not a kind") << "pic.jpeg" << other11 << 5;
    QTest::newRow("no suffix") << "noext" << other11 << 5;
    // Ten bytes are too few for the leading bytes to count, so the suffix decides: pdf and ofd
    // then give 5, while png still gives 2.
    QTest::newRow("PDF of exactly 10 bytes") << "a.pdf" << QByteArray("%PDF-1.7\n\n") << 5;
    // The literal has nine characters, and the explicit length of 10 takes in its closing zero
    // byte as the tenth.
    QTest::newRow("PK of exactly 10 bytes") << "a.ofd" << QByteArray("PK\x03\x04zipda", 10) << 5;
    QTest::newRow("PK of 10 bytes, png suffix") << "a.png" << QByteArray("PK\x03\x04zipda", 10) << 2;
    QTest::newRow("empty bmp") << "empty.bmp" << QByteArray() << 4;
    QTest::newRow("empty pdf") << "empty.pdf" << QByteArray() << 5;
    // The suffix is looked for after the last slash, so the ".png" of the folder does not make the
    // file an image.
    QTest::newRow("dot in folder only") << "folder.png/name" << other11 << 5;
}

void tst_DocFormat::localKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Needed for the row "folder.png/name", whose parent folder does not exist yet in the fresh
    // temporary folder.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(writeFile(path, bytes));
    MXDocument doc;
    // With false the name is a local path and the file itself is read; serverKind() passes true
    // and has no file at all.
    QCOMPARE(doc.checkFileFormat(path, false), kind);
}

void tst_DocFormat::localKindEdgeFiles()
{
    MXDocument doc;
    // The png suffix does not help a file that is not there, although an existing empty image file
    // keeps its kind.
    QCOMPARE(doc.checkFileFormat(m_dir.filePath(QStringLiteral("missing.png")), false), 5);
    // A folder named like an image is not an image.
    const QString folder = m_dir.filePath(QStringLiteral("folder.png"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(doc.checkFileFormat(folder, false), 5);
    QCOMPARE(doc.checkFileFormat(QString(), false), 5);
}

void tst_DocFormat::serverKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    // For a server's name only the suffix can decide, so here pdf and ofd suffixes are enough,
    // unlike for local files.
    QTest::newRow("REPORT.PDF") << "REPORT.PDF" << 1;
    QTest::newRow("a.ofd") << "a.ofd" << 0;
    QTest::newRow("x.Png") << "x.Png" << 2;
    QTest::newRow("x.jpg") << "x.jpg" << 3;
    QTest::newRow("x.BMP") << "x.BMP" << 4;
    QTest::newRow("a.jpeg") << "a.jpeg" << 5;
    QTest::newRow("no suffix") << "download" << 5;
    QTest::newRow("suffix of a folder") << "dir.pdf/file" << 5;
}

void tst_DocFormat::serverKind()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    MXDocument doc;
    QCOMPARE(doc.checkFileFormat(name, true), kind);
}

void tst_DocFormat::localPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("local"); // relative to the test's current folder; "" = not local

    QTest::newRow("absolute") << "/tmp/a.ofd" << "/tmp/a.ofd";
    QTest::newRow("absolute with query") << "/tmp/a.ofd?docIndex=1&docVersion=2" << "/tmp/a.ofd";
    QTest::newRow("file URL") << "file:///tmp/a.ofd" << "/tmp/a.ofd";
    QTest::newRow("file URL, escaped space") << "file:///tmp/a%20b.ofd" << "/tmp/a b.ofd";
    QTest::newRow("file URL with query") << "file:///tmp/a.ofd?docIndex=1" << "/tmp/a.ofd";
    QTest::newRow("FILE URL in capitals") << "FILE:///tmp/a.ofd" << "/tmp/a.ofd";
    QTest::newRow("relative") << "a.ofd" << "@/a.ofd";
    QTest::newRow("relative in folder") << "sub/a.ofd" << "@/sub/a.ofd";
    QTest::newRow("http") << "http://example.com/a.ofd" << "";
    QTest::newRow("HTTPS") << "HTTPS://example.com/a.ofd" << "";
    QTest::newRow("ftp") << "ftp://example.com/a.ofd" << "";
    QTest::newRow("mailto") << "mailto:someone@example.com" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_DocFormat::localPath()
{
    QFETCH(QString, text);
    QFETCH(QString, local);
    // Puts the current folder in for "@": "@/sub/a.ofd" becomes that folder followed by
    // "/sub/a.ofd". Only the expected value is changed, so the "@" in the mailto text stays as it
    // is.
    local.replace(QLatin1Char('@'), QDir::currentPath());
    QCOMPARE(MXDocument::toLocalFilePath(text), local);
}

void tst_DocFormat::openRoads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("kind");

    QTest::newRow("absolute path") << m_png << true << 2;
    QTest::newRow("file URL") << QUrl::fromLocalFile(m_png).toString() << true << 2;
    QTest::newRow("path with sub-document query") << m_png + "?docIndex=1&docVersion=2" << true << 2;
    QTest::newRow("relative path") << "picture.png" << true << 2;
    QTest::newRow("relative path, missing") << "absent.png" << false << 5;
    QTest::newRow("missing pdf") << m_dir.filePath("absent.pdf") << false << 5;
    QTest::newRow("web address") << "http://127.0.0.1:9/picture.png" << false << 5;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/picture.png" << false << 5;
    QTest::newRow("empty text") << "" << false << 5;
    // Only the query at the end may be cut off. Cutting at the first question mark would look for
    // a file named "what" and fail.
    QTest::newRow("question mark in the file name") << m_dir.filePath("what?.png") + "?docIndex=1" << true << 2;
}

// open() takes the local road for paths and "file:" URLs and tests the
// file itself; the name it keeps is the text as given.
void tst_DocFormat::openRoads()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    QFETCH(int, kind);

    // The relative rows need the temporary folder as current folder during open(). It is set back
    // before the comparisons, because a failing QCOMPARE leaves the function at once and would
    // leave the folder changed for later tests.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    MXDocument doc;
    const bool result = doc.open(text);
    QDir::setCurrent(previous);

    QCOMPARE(result, opens);
    QCOMPARE(doc.fileFormat(), kind);
    // A failed open must leave both names empty and the kind at 5, not the text that was tried.
    QCOMPARE(doc.fileName(), opens ? text : QString());
    QCOMPARE(doc.originFileName(), opens ? text : QString());
    QCOMPARE(doc.isUrl(), false);
    if (opens) {
        // The picture is read from the file the text names, wherever the
        // current folder is now.
        QScopedPointer<QImage> image(doc.getPageImage(1, QRectF()));
        // The caller owns the returned image, hence the scoped pointer. Null is tested before the
        // image is used.
        QVERIFY(image);
        QVERIFY(!image->isNull());
    }
}

QTEST_MAIN(tst_DocFormat)
#include "tst_docformat.moc"
