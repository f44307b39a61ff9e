// The controls' gallery: the pages of this library open and grab without
// a display, and show what they are for.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestGallery : public QObject
{
    Q_OBJECT

private slots:
    void pageGrabs_data();
    void pageGrabs();
};

void TestGallery::pageGrabs_data()
{
    QTest::addColumn<QString>("page");
    // The message boxes' and the checked panel button's blue.
    QTest::addColumn<int>("minimumBluePixels");

    QTest::newRow("dialogs") << "dialogs" << 4 * 70 * 34;
    QTest::newRow("panels") << "panels" << 1;
    // The title bar opens a window of its own: the page itself only grabs.
    QTest::newRow("titlebar") << "titlebar" << 0;
    // The current thumbnail's frame.
    QTest::newRow("lists") << "lists" << 2 * 169;
    // The selected tab of the ribbon.
    QTest::newRow("ribbon") << "ribbon" << 60 * 20;
    QTest::newRow("ribbon-parts") << "ribbon-parts" << 0;
    QTest::newRow("editor") << "editor" << 0;
}

void TestGallery::pageGrabs()
{
    QFETCH(QString, page);
    QFETCH(int, minimumBluePixels);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(page + ".png");
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    gallery.setProcessEnvironment(env);
    gallery.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gallery.start(MIRVEX_GALLERY, {"--page", page, "--grab", file});
    QVERIFY(gallery.waitForFinished(300000));
    QCOMPARE(gallery.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gallery.exitCode(), 0);

    const QImage grab(file);
    QVERIFY(!grab.isNull());
    int blue = 0;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            blue += grab.pixel(x, y) == qRgb(0x56, 0x8F, 0xFF) ? 1 : 0;
    QVERIFY2(blue >= minimumBluePixels, qPrintable(QString::number(blue)));
}

QTEST_GUILESS_MAIN(TestGallery)
#include "tst_gallery.moc"
