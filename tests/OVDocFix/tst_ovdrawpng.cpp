// ovdraw's PNG writer: what a reader decodes is the engine's picture
// (premultiplied BGRA) in straight colours, for opaque pages (written
// without alpha) and pictures with transparent pixels, in sizes that cross
// the writer's blocks of rows.
#include "ovdraw-png.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// A picture of width x height: white, a red band, a row of blue dots, and,
// when transparent, a gradient of alpha (premultiplied) over its left
// columns.
std::vector<unsigned char> picture(int width, int height, bool transparent)
{
    std::vector<unsigned char> bgra((size_t)width * height * 4, 255);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char *p = &bgra[((size_t)y * width + x) * 4];
            if (y % 7 == 3 && x % 5 == 0) { // blue dot
                p[0] = 255;
                p[1] = p[2] = 0;
            } else if (x >= width / 3 && x < width / 2) { // red band
                p[0] = p[1] = 0;
                p[2] = 255;
            }
            if (transparent && x < 256 && x < width) {
                const unsigned a = (unsigned)(x + y) % 256;
                for (int c = 0; c < 3; c++)
                    p[c] = (unsigned char)(p[c] * a / 255);
                p[3] = (unsigned char)a;
            }
        }
    }
    return bgra;
}

// The straight colour a premultiplied pixel stands for.
QRgb straight(const unsigned char *p)
{
    const unsigned a = p[3];
    if (a == 0)
        return qRgba(0, 0, 0, 0);
    auto un = [a](unsigned v) { return int((v * 255 + a / 2) / a); };
    return qRgba(un(p[2]), un(p[1]), un(p[0]), int(a));
}

} // namespace

class TestOvdrawPng : public QObject
{
    Q_OBJECT

private slots:
    void decodesAsDrawn_data();
    void decodesAsDrawn();
    void failsWhenTheFileCannotBeWritten();

private:
    QTemporaryDir m_dir;
};

void TestOvdrawPng::decodesAsDrawn_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("opaque page over several blocks of rows") << 794 << 300 << false;
    QTest::newRow("transparent pixels over several blocks") << 700 << 120 << true;
    QTest::newRow("rows wider than a block") << 25000 << 3 << false;
    QTest::newRow("one pixel") << 1 << 1 << false;
    QTest::newRow("one transparent row") << 300 << 1 << true;
}

void TestOvdrawPng::decodesAsDrawn()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, transparent);
    QVERIFY(m_dir.isValid());
    const std::vector<unsigned char> bgra = picture(width, height, transparent);
    const QString path = m_dir.filePath(QStringLiteral("%1x%2.png").arg(width).arg(height));
    QVERIFY(ovdraw_write_png(QFile::encodeName(path).constData(), bgra.data(), width, height));

    QImage png(path);
    QVERIFY2(!png.isNull(), "the file does not decode");
    QCOMPARE(png.size(), QSize(width, height));
    // An opaque picture needs no alpha; a transparent one must keep it.
    QCOMPARE(png.hasAlphaChannel(), transparent);
    png = png.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; y++) {
        const QRgb *row = reinterpret_cast<const QRgb *>(png.constScanLine(y));
        for (int x = 0; x < width; x++) {
            const QRgb want = straight(&bgra[((size_t)y * width + x) * 4]);
            if (row[x] != want)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3, drawn %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(row[x], 8, 16, QLatin1Char('0'))
                                     .arg(want, 8, 16, QLatin1Char('0'))));
        }
    }
}

void TestOvdrawPng::failsWhenTheFileCannotBeWritten()
{
    const std::vector<unsigned char> bgra = picture(4, 4, false);
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/page.png"));
    QVERIFY(!ovdraw_write_png(QFile::encodeName(path).constData(), bgra.data(), 4, 4));
}

QTEST_GUILESS_MAIN(TestOvdrawPng)
#include "tst_ovdrawpng.moc"
