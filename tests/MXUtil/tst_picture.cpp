// Theme pictures read by kind: the same pixels as Qt's usual reader, without
// loading the system's image plugins, the picture cache following a
// changed file, and pictures read ahead on a thread.

#include "MXPicture.h"
#include "MXScale.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32Of(body));
}

// A w x h PNG of one opaque colour, written here byte by byte: making it
// with Qt's writer could load the very plugins the reads must not.
QByteArray pngOf(int w, int h, QColor colour)
{
    QByteArray header = bigEndian(quint32(w)) + bigEndian(quint32(h));
    header += char(8); // bits per sample
    header += char(2); // truecolour
    header += QByteArray(3, '\0');
    QByteArray rows;
    for (int y = 0; y < h; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < w; ++x)
            rows += QByteArray() + char(colour.red()) + char(colour.green()) + char(colour.blue());
    }
    // qCompress puts the length before the zlib stream PNG wants.
    const QByteArray zlib = qCompress(rows).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib)
        + chunk("IEND", QByteArray());
}

// A w x h 24-bit BMP of one colour.
QByteArray bmpOf(int w, int h, QColor colour)
{
    const int stride = (w * 3 + 3) & ~3;
    QByteArray pixels;
    for (int y = 0; y < h; ++y) {
        QByteArray row;
        for (int x = 0; x < w; ++x)
            row += QByteArray() + char(colour.blue()) + char(colour.green()) + char(colour.red());
        pixels += row + QByteArray(stride - row.size(), '\0');
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray info = le32(40) + le32(quint32(w)) + le32(quint32(h)) + le16(1) + le16(24) + le32(0)
        + le32(quint32(pixels.size())) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return "BM" + le32(quint32(14 + info.size() + pixels.size())) + le32(0) + le32(14 + 40) + info + pixels;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QImage comparable(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // First, while nothing has read a picture yet: the program's own
    // pictures are read without loading any of the system's image plugins
    // (a dozen libraries, loaded by the first picture Qt's usual reader opens).
    void ownKindsLeaveTheImagePluginsUnloaded()
    {
        QVERIFY(write(path("green.png"), pngOf(3, 2, Qt::green)));
        QVERIFY(write(path("blue.bmp"), bmpOf(2, 2, Qt::blue)));
        QVERIFY(write(path("logo"), pngOf(4, 4, Qt::red)));
        QCOMPARE(MXUtil_readImage(path("green.png")).pixelColor(2, 1), QColor(Qt::green));
        QCOMPARE(MXUtil_readImage(path("blue.bmp")).pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(MXUtil_loadIcon(path("logo"), "png").pixmap(4, 4).toImage().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(MXUtil_loadPixmap(path("green.png")).size(), QSize(3, 2));
        QVERIFY(MXUtil_loadIcon(m_dir.path() + QLatin1Char('/')).isNull());
        QVERIFY(MXUtil_readImage(path("absent.png")).isNull());
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            QSKIP("no /proc/self/maps to see the loaded libraries in");
        const QByteArray loaded = maps.readAll();
        QVERIFY2(!loaded.contains("/imageformats/"), "an image plugin was loaded");
    }

    // The same pixels as Qt's usual reader, whatever the name says.
    void readsAsTheUsualReader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << "a.png" << pngOf(5, 3, QColor(10, 20, 30)) << QByteArray() << QSize(5, 3);
        QTest::newRow("PNG in capitals") << "b.PNG" << pngOf(2, 7, Qt::yellow) << QByteArray() << QSize(2, 7);
        QTest::newRow("bmp") << "c.bmp" << bmpOf(3, 3, Qt::magenta) << QByteArray() << QSize(3, 3);
        QTest::newRow("no kind in the name, told png") << "d" << pngOf(2, 2, Qt::cyan) << QByteArray("png")
                                                      << QSize(2, 2);
        QTest::newRow("no kind in the name, not told") << "e" << pngOf(2, 3, Qt::gray) << QByteArray()
                                                      << QSize(2, 3);
        QTest::newRow("named png, holds a bmp") << "f.png" << bmpOf(4, 1, Qt::darkRed) << QByteArray()
                                               << QSize(4, 1);
        QTest::newRow("told png, holds a bmp") << "g" << bmpOf(1, 4, Qt::darkGreen) << QByteArray("png")
                                              << QSize(1, 4);
        QTest::newRow("not a picture") << "h.png" << QByteArray("not a picture at all") << QByteArray()
                                       << QSize(0, 0);
        QTest::newRow("empty file") << "i.png" << QByteArray() << QByteArray() << QSize(0, 0);
    }
    void readsAsTheUsualReader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QVERIFY(write(path(name), bytes));
        const QImage ours = MXUtil_readImage(path(name), format);
        QCOMPARE(ours.size(), size);
        if (size.isEmpty()) {
            QVERIFY(ours.isNull());
            QVERIFY(MXUtil_loadIcon(path(name), format).isNull());
            QVERIFY(MXUtil_loadPixmap(path(name)).isNull());
            return;
        }
        QCOMPARE(comparable(ours), comparable(QImageReader(path(name)).read()));
        const QIcon icon = MXUtil_loadIcon(path(name), format);
        QCOMPARE(comparable(icon.pixmap(size).toImage()), comparable(ours));
        QCOMPARE(icon.availableSizes(), QList<QSize>{size});
    }

    void missingFilesAreNull()
    {
        QVERIFY(MXUtil_readImage(QString()).isNull());
        QVERIFY(MXUtil_readImage(path("absent.png")).isNull());
        QVERIFY(MXUtil_loadIcon(path("absent.png")).isNull());
        QVERIFY(MXUtil_loadIcon(QString()).isNull());
        QVERIFY(MXUtil_loadPixmap(path("absent.png")).isNull());
        // A control that names no picture asks for its folder.
        QVERIFY(MXUtil_readImage(m_dir.path() + QLatin1Char('/')).isNull());
        QVERIFY(MXUtil_loadIcon(m_dir.path() + QLatin1Char('/')).isNull());
    }

    // Buttons ask for their pictures on every paint, so pictures are kept;
    // a file written again is read again, even at the same size.
    void keptPicturesFollowTheFile()
    {
        const QString file = path("button.png");
        QVERIFY(write(file, pngOf(2, 2, Qt::red)));
        QCOMPARE(MXUtil_loadPixmap(file).toImage().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(MXUtil_loadPixmap(file).toImage().pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(write(file, pngOf(3, 3, Qt::blue)));
        QCOMPARE(MXUtil_loadPixmap(file).size(), QSize(3, 3));
        QCOMPARE(MXUtil_loadPixmap(file).toImage().pixelColor(0, 0), QColor(Qt::blue));
        // Same size, other colour, a later date.
        const QByteArray green = pngOf(3, 3, Qt::green);
        QCOMPARE(green.size(), pngOf(3, 3, Qt::blue).size());
        QVERIFY(write(file, green));
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        touched.close();
        QCOMPARE(MXUtil_loadPixmap(file).toImage().pixelColor(0, 0), QColor(Qt::green));
    }

    // Last: the thread loads the image plugins.  A picture read ahead is
    // the one the file holds, and it is given once: a file written again
    // afterwards is read again; one that could not be read stays null.
    void picturesReadAheadAreTakenOnce()
    {
        QVERIFY(write(path("ahead-first.png"), pngOf(2, 2, Qt::red)));
        QVERIFY(write(path("ahead-more.png"), pngOf(3, 1, Qt::blue)));
        QVERIFY(write(path("ahead-none.png"), QByteArray("no picture")));
        const QStringList listed {path("ahead-first.png"), path("ahead-none.png")};
        // The loader's spelling of a folder: a doubled slash names the same file.
        MXUtil_readImagesAhead(listed, [this]() { return QStringList {m_dir.path() + QStringLiteral("//ahead-more.png")}; });
        QTRY_VERIFY_WITH_TIMEOUT(!MXUtil_readingImagesAhead(), 30000);
        for (const char *name : {"ahead-first.png", "ahead-more.png", "ahead-none.png"})
            QVERIFY(write(path(name), pngOf(1, 1, Qt::green)));
        QCOMPARE(MXUtil_readImage(path("ahead-first.png")).pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(MXUtil_readImage(path("ahead-more.png"), "PNG").size(), QSize(3, 1));
        // Null read ahead is nothing read ahead: the file now holds a picture.
        QCOMPARE(MXUtil_readImage(path("ahead-none.png")).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(MXUtil_readImage(path("ahead-first.png")).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(MXUtil_readImage(path("ahead-more.png")).size(), QSize(1, 1));
        // Only the first call starts a thread.
        QVERIFY(write(path("ahead-late.png"), pngOf(2, 2, Qt::red)));
        MXUtil_readImagesAhead({path("ahead-late.png")});
        QVERIFY(!MXUtil_readingImagesAhead());
    }
};

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
