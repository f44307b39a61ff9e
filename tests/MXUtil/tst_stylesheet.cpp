// Display scaling, size markers in style sheets, applying theme style
// sheets, colour texts and nine-patch pictures.

#include "MXGlobalManager.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"
#include "MXUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <cstring>

namespace {

// Creates the missing parent folders first, because opening a file for writing does not create
// them. The result is false when the open fails or fewer bytes were taken than given, so callers
// wrap it in QVERIFY and stop before a half-made theme is used.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A source picture of 3x3 blocks of `block` pixels, each block its own colour,
// so that every nine-patch piece can be told apart in the result.
const QRgb kBlockColors[3][3] = {
    {0xffff0000, 0xff00ff00, 0xff0000ff},
    {0xffffff00, 0xff00ffff, 0xffff00ff},
    {0xff800000, 0xff008000, 0xff000080},
};

// Column widths and row heights of the blocks may differ, so that insets of
// different sizes on each side can be checked.
QPixmap blockPicture(const int widths[3], const int heights[3])
{
    // A new QImage holds undefined pixels. That is harmless here because the nine blocks tile the
    // whole area and each pixel gets set. ARGB32 lets setPixel store the QRgb values of the table
    // unchanged.
    QImage image(widths[0] + widths[1] + widths[2], heights[0] + heights[1] + heights[2],
        QImage::Format_ARGB32);
    // x0 and y0 are the running corner of the current block. With widths 1, 4, 3 the columns start
    // at 0, 1 and 5.
    int y0 = 0;
    for (int row = 0; row < 3; ++row) {
        int x0 = 0;
        for (int col = 0; col < 3; ++col) {
            for (int y = 0; y < heights[row]; ++y)
                for (int x = 0; x < widths[col]; ++x)
                    image.setPixel(x0 + x, y0 + y, kBlockColors[row][col]);
            x0 += widths[col];
        }
        y0 += heights[row];
    }
    return QPixmap::fromImage(image);
}

// Equal blocks for tests where the insets need no telling apart: a block of 2 gives a 6x6 picture.
QPixmap blockPicture(int block)
{
    const int sizes[3] = {block, block, block};
    return blockPicture(sizes, sizes);
}

// Which block colour the result shows at a position: the bands are the
// first inset, the stretched middle and the last inset.
int band(int pos, int first, int last, int size)
{
    // With size 9 and insets 4 and 4, positions 0 to 3 give 0, position 4 gives 1 and positions 5
    // to 8 give 2. The first inset wins if the two overlap, but the rows that use this always
    // leave at least one middle pixel.
    if (pos < first)
        return 0;
    if (pos >= size - last)
        return 2;
    return 1;
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row. initTestCase and cleanupTestCase frame the
// whole run, while init goes before each test and each row. The display scale and the current
// theme are global state shared by all tests, so a test that selects another theme has to put the
// test theme back.
class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void scalePixel_data();
    void scalePixel();
    void scalePixelFollowsRealDisplay();
    void sizeMarkers_data();
    void sizeMarkers();

    void setModelSkinRewritesPathsAndSizes();
    void setModelSkinWithMissingFileKeepsStyle();
    void shippedDialogStyleSheetApplies();
    void shippedDialogButtonsLookDisabled();

    void colorTexts();
    void textToColor_data();
    void textToColor();

    void ninePatchStretchesEdgesAndCentre_data();
    void ninePatchStretchesEdgesAndCentre();
    void ninePatchFromFile();
    void ninePatchOversizedInsets();

private:
    // Serves as the home folder and holds the scratch files. It is deleted with the test object,
    // after cleanupTestCase has run.
    QTemporaryDir m_tmp;
    // Folder name of the theme made for this run, kept so that tests can switch back to it and
    // cleanup can delete it.
    QString m_themeName;
};

// Writes a small theme of its own and makes it current. A failed check here makes Qt Test skip the
// test functions, so they can rely on the theme being in place.
void TestStyleSheet::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Must come before the first call to a manager's instance(), so that whatever is looked up
    // through HOME is found in the temporary folder rather than in the user's own.
    qputenv("HOME", m_tmp.path().toLocal8Bit());
    // The process id keeps test programs running at the same time from sharing, or deleting, each
    // other's theme folder.
    m_themeName = QStringLiteral("tst-stylesheet-%1").arg(QCoreApplication::applicationPid());
    const QString folder = MXGlobalManager::instance()->resource("theme/" + m_themeName);
    QVERIFY(writeFile(folder + "/theme.xml", "<Theme><Global><Size>4</Size></Global></Theme>"));
    // The sheet holds awkward input on purpose: a line break between a marker and its bracket,
    // another inside a font name, and a path word with a capital R.
    // setModelSkinRewritesPathsAndSizes compares the result in full, so a change here needs the
    // same change there.
    QVERIFY(writeFile(folder + "/panel/panel.qss",
        "QWidget#panel {\n"
        "    border-image: url(resources_path/panel/frame.png);\n"
        "    min-height: MX_POINT[2]px; padding: MX_POINT\n"
        "[4]px;\n"
        "    background: url(resources_path/a.png) url(Resources_path/b.png);\n"
        "    font-family: \"微软雅\n"
        "黑\";\n"
        "}\n"));
    QVERIFY(MXThemeManager::instance()->setTheme(m_themeName));
}

void TestStyleSheet::cleanupTestCase()
{
    MXUtil_setScaleDpi(0);
    // The theme folder was placed where resource() says, so it is removed explicitly. This needs
    // the global manager and therefore comes before MXUtil_Uninitialize.
    QDir(MXGlobalManager::instance()->resource("theme/" + m_themeName)).removeRecursively();
    MXUtil_Uninitialize();
}

void TestStyleSheet::init()
{
    // 96 dpi is the scale at which sizes stay as they are. Resetting it here keeps a test that
    // sets 144 or 192 from affecting the next one.
    MXUtil_setScaleDpi(96);
}

void TestStyleSheet::scalePixel_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("scaled");

    // The expected value is px * dpi / 96 with the fraction cut off towards zero, not rounded. At
    // 120 dpi 10 becomes 12.5 and then 12, and 9 becomes 11.25 and then 11. At 144 dpi -3 becomes
    // -4.5 and then -4, where rounding down would give -5.
    const struct
    {
        int dpi, px, scaled;
    } rows[] = {
        {96, 10, 10},
        {120, 10, 12},
        {144, 10, 15},
        {192, 10, 20},
        {96, 0, 0},
        {192, 0, 0},
        {120, -3, -3},
        {144, -3, -4},
        {192, -3, -6},
        {96, -7, -7},
        {120, 1, 1},
        {144, 1, 1},
        {120, 9, 11},
        {144, 7, 10},
        {192, 1000, 2000},
        {120, -10, -12},
    };
    // The row name is built from both inputs, which keeps it unique and lets a single row be
    // picked on the command line.
    for (const auto &row : rows)
        QTest::addRow("%d px at %d dpi", row.px, row.dpi) << row.dpi << row.px << row.scaled;
}

void TestStyleSheet::scalePixel()
{
    QFETCH(int, dpi);
    QFETCH(int, px);
    QFETCH(int, scaled);
    MXUtil_setScaleDpi(dpi);
    QCOMPARE(MXUtil_scaleDpi(), dpi);
    QCOMPARE(MXUtil_scalePixel(px), scaled);
}

// The desktop is asked for real: an X server started at 192 dpi must double
// every size.  The check runs this test program again as a client of that
// server (see main below).
void TestStyleSheet::scalePixelFollowsRealDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    // QSKIP leaves the function at once and reports a skip, so a machine without the server does
    // not count as a failure.
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");

    QProcess server;
    // With -displayfd 1 the server picks a free display number itself and writes it, followed by a
    // newline, to its standard output. No fixed number can then clash with a server already
    // running.
    server.start(xvfb,
        {"-displayfd", "1", "-dpi", "192", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    QByteArray display;
    QElapsedTimer wait;
    wait.start();
    // The number may arrive in pieces, so output is collected until the newline shows that it is
    // complete. The short waits of 500 ms let the loop notice the 20 second limit or a server that
    // has exited.
    while (
        !display.contains('\n') && wait.elapsed() < 20000 && server.state() == QProcess::Running) {
        server.waitForReadyRead(500);
        display += server.readAllStandardOutput();
    }
    if (!display.contains('\n')) {
        server.kill();
        server.waitForFinished();
        QSKIP("Xvfb did not start");
    }

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The newline is trimmed off, so output of 99 and a newline gives the display name :99.
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    // The tests themselves may run on another platform plugin, such as offscreen, which would
    // never ask the X server for its resolution.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_FONT_DPI"); // it would override what the server says
    // A leak report at exit would turn the client's exit code non-zero and fail the check below,
    // although the scale was right.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(), {"--print-scale"});
    const bool finished = client.waitForFinished(300000);
    const QByteArray out = client.readAllStandardOutput().trimmed();
    // The server is stopped before any check on the client, because a failing QVERIFY returns from
    // the function straight away. If it does not end within 5 seconds it is killed.
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
    QVERIFY2(finished, "client did not finish");
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
    // The three numbers are the dpi, then 10 and -3 pixels scaled by 192 / 96 = 2. They must match
    // the output format in main.
    QCOMPARE(out, QByteArray("192 20 -6"));
}

// A complete marker, with its brackets and anything between them, is replaced by the scaled
// number. A marker whose brackets are missing or in the wrong order leaves the text from there on
// unchanged.
void TestStyleSheet::sizeMarkers_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    QTest::newRow("no marker") << 192 << "QLabel{margin:2px;}"
                               << "QLabel{margin:2px;}";
    QTest::newRow("one marker") << 192 << "a:MX_POINT[3]px;"
                                << "a:6px;";
    QTest::newRow("two markers") << 192
                                 << "QWidget{min-height:MX_POINT[2]px; padding:MX_POINT[4]px;}"
                                 << "QWidget{min-height:4px; padding:8px;}";
    // At 120 dpi 10 gives 12 and 20 gives 25. Nothing separates the markers, so the numbers run
    // together as 1225.
    QTest::newRow("adjacent markers") << 120 << "MX_POINT[10]MX_POINT[20]"
                                      << "1225";
    QTest::newRow("96 dpi keeps numbers") << 96 << "x MX_POINT[7] y"
                                          << "x 7 y";
    // -3 * 120 / 96 is -3.75, and cutting towards zero leaves -3, as in scalePixel.
    QTest::newRow("negative") << 120 << "top:MX_POINT[-3]px"
                              << "top:-3px";
    // Content that is not a number counts as 0; the marker is still replaced.
    QTest::newRow("letters inside") << 192 << "w:MX_POINT[ab]px;"
                                    << "w:0px;";
    QTest::newRow("empty brackets") << 192 << "w:MX_POINT[]px;"
                                    << "w:0px;";
    QTest::newRow("text before bracket is dropped") << 192 << "w:MX_POINT (x)[5]px"
                                                    << "w:10px";
    QTest::newRow("missing ]") << 192 << "a:MX_POINT[3px; b:MX_POINT[4px"
                               << "a:MX_POINT[3px; b:MX_POINT[4px";
    // The first "]" after the marker closes it, even one of a later marker.
    QTest::newRow("unclosed marker reaches next ]") << 192 << "a:MX_POINT[3px; b:MX_POINT[4]; c"
                                                    << "a:0; c";
    QTest::newRow("missing [") << 192 << "a:MX_POINT3]px"
                               << "a:MX_POINT3]px";
    // The first closing bracket after the marker stands before the opening one, so the pair is not
    // accepted and the later [3] is not used.
    QTest::newRow("] before [") << 192 << "a:MX_POINT]x[3]"
                                << "a:MX_POINT]x[3]";
    // Replacements made before the broken marker stay: 1 becomes 2, and the rest is copied as it
    // was.
    QTest::newRow("second marker broken keeps its rest")
        << 192 << "a:MX_POINT[1]; b:MX_POINT[2; c:MX_POINT 3"
        << "a:2; b:MX_POINT[2; c:MX_POINT 3";
    QTest::newRow("marker is case-sensitive") << 192 << "mx_point[3]"
                                              << "mx_point[3]";
    QTest::newRow("bracket before marker ignored") << 192 << "[9] MX_POINT[1]"
                                                   << "[9] 2";
    QTest::newRow("chinese around") << 144 << "宽MX_POINT[10]度"
                                    << "宽15度";
    QTest::newRow("empty text") << 192 << ""
                                << "";
}

void TestStyleSheet::sizeMarkers()
{
    QFETCH(int, dpi);
    QFETCH(QString, text);
    QFETCH(QString, result);
    MXUtil_setScaleDpi(dpi);
    QCOMPARE(stringScalePixel(text), result);
}

void TestStyleSheet::setModelSkinRewritesPathsAndSizes()
{
    MXUtil_setScaleDpi(192);
    MXTheme *theme = MXThemeManager::instance()->theme();
    QVERIFY(theme);
    // An empty name returns the theme folder itself with a closing slash, so the expected text
    // below can append relative paths directly.
    const QString folder = theme->resource(QString());
    QVERIFY(folder.endsWith('/'));

    QWidget widget;
    // A style set beforehand shows that the sheet replaces the old one: color:red must be gone
    // from the result.
    widget.setStyleSheet("QWidget{color:red;}");
    MXTool::setModelSkin(&widget, theme->resource("panel/panel.qss"));
    // All line breaks are gone, which joins the split marker and the split font name, while the
    // indentation stays. At 192 dpi 2 and 4 become 4 and 8. Only the lower-case resources_path is
    // replaced by the theme folder.
    const QString expected = "QWidget#panel {"
                             "    border-image: url("
        + folder
        + "panel/frame.png);"
          "    min-height: 4px; padding: 8px;"
          "    background: url("
        + folder
        + "a.png) url(Resources_path/b.png);"
          "    font-family: \"微软雅黑\";"
          "}";
    QCOMPARE(widget.styleSheet(), expected);
}

void TestStyleSheet::setModelSkinWithMissingFileKeepsStyle()
{
    QWidget widget;
    widget.setStyleSheet("QWidget{color:red;}");
    MXTool::setModelSkin(&widget, m_tmp.filePath("absent.qss"));
    QCOMPARE(widget.styleSheet(), QStringLiteral("QWidget{color:red;}"));
    MXTool::setModelSkin(&widget, m_tmp.path()); // a folder cannot be read as a sheet
    QCOMPARE(widget.styleSheet(), QStringLiteral("QWidget{color:red;}"));
    // Without a widget the call has nothing to style; the test only requires that it returns.
    MXTool::setModelSkin(nullptr, MXThemeManager::instance()->theme()->resource("panel/panel.qss"));
}

// The shipped dialog sheet must survive the rewriting: every picture it names
// exists in the theme, and no marker is left.
void TestStyleSheet::shippedDialogStyleSheetApplies()
{
    const QString shipped
        = MXGlobalManager::instance()->resource("theme/default/dialog/dialog.qss");
    if (!QFile::exists(shipped))
        QFAIL(qPrintable("the build did not copy the shipped theme to " + shipped));
    MXUtil_setScaleDpi(144);
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
    QWidget widget;
    MXTool::setModelSkin(
        &widget, MXThemeManager::instance()->theme()->resource("dialog/dialog.qss"));
    const QString style = widget.styleSheet();
    QVERIFY(!style.isEmpty());
    QVERIFY(!style.contains("MX_POINT"));
    QVERIFY(!style.contains("resources_path"));
    // Captures whatever stands between the brackets of url(...). The text is used as a file path
    // as it is, so the rewritten sheet must name its pictures without quotes.
    QRegularExpression url("url\\(([^)]*)\\)");
    auto it = url.globalMatch(style);
    int pictures = 0;
    while (it.hasNext()) {
        const QString path = it.next().captured(1);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // Existing is not enough: the file must also decode as an image.
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        ++pictures;
    }
    // Without this the test would pass if the expression matched nothing and the loop never ran.
    QVERIFY(pictures > 0);
    QVERIFY(MXThemeManager::instance()->setTheme(m_themeName));
}

// A button that cannot be pressed must not look as if it could: the dialog
// sheet colours the OK button, and a disabled one is as grey as any other.
void TestStyleSheet::shippedDialogButtonsLookDisabled()
{
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
    QWidget dialog;
    MXTool::setModelSkin(&dialog, MXThemeManager::instance()->theme()->resource("dialog/dialog.qss"));
    auto *layout = new QVBoxLayout(&dialog);
    // Indexes 0 and 1 are plain buttons, 2 and 3 carry the object name dlgOK; the even ones are
    // enabled and the odd ones disabled. The dialog is their parent and deletes them.
    QPushButton *buttons[4];
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QPushButton(QStringLiteral("确定"), &dialog);
        if (i >= 2)
            buttons[i]->setObjectName(QStringLiteral("dlgOK"));
        buttons[i]->setEnabled(i % 2 == 0);
        layout->addWidget(buttons[i]);
    }
    // Makes the style sheet take effect on the dialog, which is never shown, before its buttons
    // are drawn into images.
    dialog.ensurePolished();
    dialog.resize(200, 200);
    // The fill left of the text, away from border and label.
    const auto fill = [](QPushButton *button) {
        const QImage image = button->grab().toImage();
        return QColor(image.pixel(image.width() / 10, image.height() / 2));
    };
    const QColor plain = fill(buttons[0]), plainOff = fill(buttons[1]);
    const QColor ok = fill(buttons[2]), okOff = fill(buttons[3]);
    // Three conditions together: disabling changes the OK button, both disabled buttons share one
    // colour, and that colour differs from an enabled plain button. Without the last one, a sheet
    // that ignored the disabled state of plain buttons could pass.
    QVERIFY2(okOff != ok, qPrintable(ok.name()));
    QCOMPARE(okOff.name(), plainOff.name());
    QVERIFY2(plainOff != plain, qPrintable(plain.name()));
    QVERIFY(MXThemeManager::instance()->setTheme(m_themeName));
}

void TestStyleSheet::colorTexts()
{
    // The two text forms differ in order and base: colorToRgbA writes decimal numbers with alpha
    // last, colorToArgb writes lower-case hexadecimal with alpha first. Each hexadecimal part is
    // padded to two digits, so alpha 0x0c and red 1 begin the text with 0c01.
    QCOMPARE(MXTool::colorToRgbA(QColor(255, 0, 0)), QStringLiteral("rgba(255,0,0,255)"));
    QCOMPARE(MXTool::colorToRgbA(QColor(1, 20, 3, 128)), QStringLiteral("rgba(1,20,3,128)"));
    QCOMPARE(MXTool::colorToArgb(QColor(255, 255, 255)), QStringLiteral("ffffffff"));
    QCOMPARE(MXTool::colorToArgb(QColor(1, 0xab, 0, 0x0c)), QStringLiteral("0c01ab00"));
    // Round trip through the text form.
    const QColor color(0x12, 0x34, 0x56, 0x78);
    // The text in between is 78123456. Comparing rgba() checks the four 8-bit parts, alpha
    // included.
    QCOMPARE(MXTool::argbToColor(MXTool::colorToArgb(color)).rgba(), color.rgba());
}

void TestStyleSheet::textToColor_data()
{
    QTest::addColumn<QString>("text");
    // The fetched and added types must match this column exactly, which is why the values below
    // carry the u suffix.
    QTest::addColumn<uint>("rgba");
    QTest::newRow("opaque white") << "ffffffff" << 0xffffffffu;
    // The text is read as one number, so the missing leading digits count as zero and the colour
    // is fully transparent.
    QTest::newRow("six digits have alpha 0") << "ff0000" << 0x00ff0000u;
    QTest::newRow("upper case") << "80FF8000" << 0x80ff8000u;
    // Text that cannot be read as a number gives opaque black, the same value a default QColor
    // reports.
    QTest::newRow("not hexadecimal") << "zz00ff00" << 0xff000000u;
    QTest::newRow("empty") << "" << 0xff000000u;
    // Nine digits exceed 32 bits; the result is the fallback colour, not a value with the top
    // digit cut off.
    QTest::newRow("too long") << "1ffffffff" << 0xff000000u;
    QTest::newRow("with hash") << "#ff0000" << 0xff000000u;
}

void TestStyleSheet::textToColor()
{
    QFETCH(QString, text);
    QFETCH(uint, rgba);
    QCOMPARE(MXTool::argbToColor(text).rgba(), rgba);
    // Despite its name, rgbaToColor must also read alpha first: both functions give the same
    // result for each row.
    QCOMPARE(MXTool::rgbaToColor(text).rgba(), rgba);
}

void TestStyleSheet::ninePatchStretchesEdgesAndCentre_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The source is 12x12 here. The corners stay 4x4 and the middle grows from 4x4 to 32x17.
    QTest::newRow("even insets, larger both ways") << 4 << 4 << 4 << 4 << 40 << 25;
    QTest::newRow("even insets, wider only") << 4 << 4 << 4 << 4 << 31 << 12;
    QTest::newRow("even insets, same size") << 4 << 4 << 4 << 4 << 12 << 12;
    // The middle has to shrink here, from 4x4 to 1x2, while the corners keep their size.
    QTest::newRow("even insets, smaller middle") << 4 << 4 << 4 << 4 << 9 << 10;
    QTest::newRow("four different insets") << 1 << 2 << 3 << 4 << 37 << 29;
    // Leaves a middle of 1x2 pixels: 8 - 5 - 2 across and 6 - 1 - 3 down.
    QTest::newRow("four different insets, narrow") << 5 << 1 << 2 << 3 << 8 << 6;
}

void TestStyleSheet::ninePatchStretchesEdgesAndCentre()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, right);
    QFETCH(int, bottom);
    QFETCH(int, width);
    QFETCH(int, height);
    // The source's middle blocks are 4 pixels; its outer blocks match the insets.
    const int widths[3] = {left, 4, right};
    const int heights[3] = {top, 4, bottom};
    QPixmap source = blockPicture(widths, heights);

    const QImage image
        = MXTool::NinePatch(source, left, top, right, bottom, width, height).toImage();
    QCOMPARE(image.size(), QSize(width, height));
    // Each piece has a single colour, so stretching must reproduce it exactly. Smoothing that
    // mixed neighbouring blocks at a seam would fail here.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb expected
                = kBlockColors[band(y, top, bottom, height)][band(x, left, right, width)];
            if (image.pixel(x, y) != expected)
                QFAIL(qPrintable(QString("pixel %1,%2 is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixel(x, y), 8, 16)
                                     .arg(expected, 8, 16)));
        }
    }

    // The two-inset form is the same rule with equal opposite insets.
    if (left == right && top == bottom) {
        const QImage twoInsets = MXTool::NinePatch(source, left, top, width, height).toImage();
        // QImage comparison also looks at the pixel format, so both are brought to the same one
        // first.
        QCOMPARE(twoInsets.convertToFormat(QImage::Format_ARGB32),
            image.convertToFormat(QImage::Format_ARGB32));
    }
}

void TestStyleSheet::ninePatchFromFile()
{
    const QString path = m_tmp.filePath("frame.png");
    QVERIFY(blockPicture(2).save(path));
    QString name = path;
    // This form returns a new pixmap that the caller owns; the scoped pointer deletes it even when
    // a check returns early.
    QScopedPointer<QPixmap> result(MXTool::NinePatch(name, 2, 2, 20, 8));
    QVERIFY(result);
    QCOMPARE(result->size(), QSize(20, 8));
    const QImage image = result->toImage();
    // With insets of 2 on a 20x8 canvas the middle covers columns 2 to 17 and rows 2 to 5. The
    // three points therefore fall in the first corner, the centre and the last corner.
    QCOMPARE(image.pixel(0, 0), kBlockColors[0][0]);
    QCOMPARE(image.pixel(10, 4), kBlockColors[1][1]);
    QCOMPARE(image.pixel(19, 7), kBlockColors[2][2]);

    QWidget widget;
    widget.resize(30, 14);
    // The target size comes from the widget, 30x14, instead of from arguments.
    QScopedPointer<QPixmap> sized(MXUtil_NinePatch(name, 2, 2, &widget));
    QVERIFY(sized);
    QCOMPARE(sized->size(), QSize(30, 14));
    QCOMPARE(sized->toImage().pixel(29, 0), kBlockColors[0][2]);
    // Without a widget there is no size to draw for, so the result is a null pointer and there is
    // nothing to delete.
    QCOMPARE(MXUtil_NinePatch(name, 2, 2, nullptr), nullptr);

    // A file that is no picture gives a blank canvas of the asked size.
    QString missing = m_tmp.filePath("absent.png");
    QScopedPointer<QPixmap> blank(MXTool::NinePatch(missing, 2, 2, 16, 9));
    QVERIFY(blank);
    QCOMPARE(blank->size(), QSize(16, 9));
}

void TestStyleSheet::ninePatchOversizedInsets()
{
    // Insets larger than the source must neither crash nor draw outside the
    // canvas; the corners are clipped to the source.
    QPixmap source = blockPicture(2);
    // The source is 6x6 and the canvas 8 wide, so left and right insets of 10 exceed both. Only
    // the size is compared, as the pixels have no defined pattern in this case.
    const QPixmap result = MXTool::NinePatch(source, 10, 1, 10, 1, 8, 5);
    QCOMPARE(result.size(), QSize(8, 5));
    const QPixmap empty = MXTool::NinePatch(source, 2, 2, 0, 0);
    // A canvas of 0x0 gives a null pixmap.
    QVERIFY(empty.isNull());
    QPixmap none;
    // An empty source still yields a canvas of the asked size, as a missing file does in
    // ninePatchFromFile.
    QCOMPARE(MXTool::NinePatch(none, 2, 2, 10, 10).size(), QSize(10, 10));
}

int main(int argc, char **argv)
{
    // Client mode of scalePixelFollowsRealDisplay: report what the real
    // desktop gives.
    if (argc > 1 && std::strcmp(argv[1], "--print-scale") == 0) {
        // The application object connects to the display and must exist before the scale is read.
        // MXUtil_setScaleDpi is not called in this mode, since a set value would hide what the
        // display reports.
        QApplication app(argc, argv);
        // scalePixelFollowsRealDisplay compares this line as a whole, so nothing else may be
        // printed to standard output.
        std::printf("%d %d %d\n", MXUtil_scaleDpi(), MXUtil_scalePixel(10), MXUtil_scalePixel(-3));
        return 0;
    }
    QApplication app(argc, argv);
    // As the program does at start: theme files are UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Created after the application, because the tests use widgets and pixmaps, which need one.
    TestStyleSheet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stylesheet.moc"
