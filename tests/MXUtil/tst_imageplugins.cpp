// The system's image plugins held back while a program builds its first
// window: the toolkit's own pictures (a tool bar's standard icon, a style
// sheet's picture, an icon or pixmap named by its file) read as before
// without loading any plugin, and a picture of another kind lets them in
// again and reads.  A process of its own: loaded plugins stay loaded.

#include "MXPicture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {

// A 2 x 2 GIF of one red colour, written byte by byte: Qt reads GIF
// through a plugin only, and making it with Qt's writer would load them.
// Each pixel is its own code after a clear code, so no table is built.
const QByteArray kRedGif = QByteArray::fromHex(
    "47494638396102000200800000ff00000000002c000000000200020000020404411005003b");

QByteArray loadedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestImagePlugins : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Held back first, as a program does before its windows: the toolkit
    // looks for plugins in the folders it knows when it first reads or
    // writes a picture.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MXUtil_holdBackImagePlugins();
        m_folder = QLibraryInfo::location(QLibraryInfo::PluginsPath);
        if (!QDir(m_folder + QStringLiteral("/imageformats")).exists()
            || !QDir(m_folder + QStringLiteral("/imageformats")).entryList({QStringLiteral("*gif*")}).size())
            QSKIP("the system has no GIF image plugin");
        if (loadedLibraries().isEmpty())
            QSKIP("no /proc/self/maps to see the loaded libraries in");
        QVERIFY2(!loadedLibraries().contains("/imageformats/"), "a plugin was loaded before the test");
        // A PNG made by Qt's own writer.
        QImage green(6, 4, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(path("green.png"), "PNG"));
        QVERIFY(write(path("red.gif"), kRedGif));
    }

    void heldBackWhileTheToolkitReadsItsOwnPictures()
    {
        QVERIFY(MXUtil_imagePluginsHeldBack());
        QVERIFY(!QCoreApplication::libraryPaths().contains(m_folder));

        // A tool bar asks its style for the extension button's standard
        // icon, which Qt reads from its resources through the usual reader.
        QToolBar bar;
        bar.addAction(QStringLiteral("one"));
        bar.resize(200, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!bar.style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());

        // A style sheet's picture, an icon and a pixmap named by their file.
        QPushButton button;
        button.setStyleSheet(QStringLiteral("QPushButton { border-image: url(%1); }").arg(path("green.png")));
        button.resize(60, 40);
        const QImage shown = button.grab().toImage();
        QCOMPARE(shown.pixelColor(30, 20), QColor(Qt::green));
        QCOMPARE(QIcon(path("green.png")).pixmap(6, 4).toImage().pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(QPixmap(path("green.png")).toImage().pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(MXUtil_readImage(path("green.png")).pixelColor(5, 3), QColor(Qt::green));

        QVERIFY2(!loadedLibraries().contains("/imageformats/"), "an image plugin was loaded");
        QVERIFY(MXUtil_imagePluginsHeldBack());
    }

    // A picture that only a plugin reads lets them in before it is read.
    void aPictureOfAnotherKindLetsThemIn()
    {
        QVERIFY(MXUtil_imagePluginsHeldBack());
        const QImage red = MXUtil_readImage(path("red.gif"));
        QVERIFY(!MXUtil_imagePluginsHeldBack());
        QCOMPARE(red.size(), QSize(2, 2));
        QCOMPARE(red.pixelColor(1, 1), QColor(Qt::red));
        // Back where the toolkit had it, and read by the usual reader too.
        QCOMPARE(QCoreApplication::libraryPaths().value(0), m_folder);
        QBuffer bytes;
        bytes.setData(kRedGif);
        QCOMPARE(QImageReader(&bytes).read().pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(loadedLibraries().contains("/imageformats/"));
        // Once more changes nothing.
        const QStringList paths = QCoreApplication::libraryPaths();
        MXUtil_releaseImagePlugins();
        QCOMPARE(QCoreApplication::libraryPaths(), paths);
        // Plugins of other kinds that the toolkit looked for while they
        // were held back (an icon engine, asked about every icon's file)
        // are found now too: an SVG icon draws.
        if (QDir(m_folder + QStringLiteral("/iconengines")).entryList({QStringLiteral("*svg*")}).isEmpty())
            QSKIP("the system has no SVG icon engine");
        QVERIFY(write(path("blue.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
            "<rect width=\"8\" height=\"8\" fill=\"#0000ff\"/></svg>"));
        QCOMPARE(QIcon(path("blue.svg")).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::blue));
    }

    // Held back again, the readers of pictures of any kind let them in first.
    void readersOfAnyKindLetThemIn()
    {
        MXUtil_holdBackImagePlugins();
        QVERIFY(MXUtil_imagePluginsHeldBack());
        QVERIFY(!QCoreApplication::libraryPaths().contains(m_folder));
        MXUtil_releaseImagePlugins();
        QVERIFY(!MXUtil_imagePluginsHeldBack());
        QCOMPARE(QCoreApplication::libraryPaths().count(m_folder), 1);
    }
};

QTEST_MAIN(TestImagePlugins)
#include "tst_imageplugins.moc"
