// On a machine without any installed font the engine's built-in CJK font
// draws the text that documents set in fonts they do not embed.  The test
// runs with a fontconfig configuration that knows no font folder.
#include "ofdtexttest.h"

#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

class TestOfdFontFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void builtInFontDrawsText();

private:
    QTemporaryDir m_dir;
};

void TestOfdFontFallback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString conf = m_dir.filePath("fonts.conf");
    QVERIFY(writeFile(conf, QString("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir><cachedir>%2</cachedir>"
                                    "</fontconfig>")
                                .arg(m_dir.filePath("no-fonts"), m_dir.filePath("cache"))
                                .toUtf8()));
    qputenv("FONTCONFIG_FILE", conf.toUtf8());
    zel_library_init(1, 0);
}

void TestOfdFontFallback::builtInFontDrawsText()
{
    char *path = nullptr;
    QCOMPARE(zel_font_find_substitute("宋体", 0, 0, &path, nullptr), zel_result(ZEL_ERROR_UNSUPPORTED));
    QVERIFY(!path);
    zel_document_s *doc = openPackage(
        m_dir, onePage(textObject("Font=\"1\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"30\" DeltaX=\"10\">中文</ofd:TextCode>") +
                           textObject("Font=\"2\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"60\">Latin</ofd:TextCode>"),
                       fonts())
                   .bytes());
    QVERIFY(doc);
    QCOMPARE(textOf(pageGlyphs(doc, 1)), QString("中文Latin"));
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    QVERIFY(inkCount(image.copy(0, 0, px(100), px(40))) > 100);
    QVERIFY(inkCount(image.copy(0, px(45), px(100), px(20))) > 50);
}

QTEST_GUILESS_MAIN(TestOfdFontFallback)
#include "tst_ofdfontfallback.moc"
