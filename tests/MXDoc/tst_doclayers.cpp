// What a document asks of its window and what its navigation panel
// switches, through MXDocument: view preferences, template and body-layer
// visibility (seen in the rendered pixels), and the documents and versions
// of an OFD package.

#include "MXDocActionManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "mxdoctest.h"

#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

using namespace mxdoctest;

namespace {

// The prefix declaration goes into the root element of each XML part below; without it the "ofd:"
// names would not be bound to a namespace.
const char kNs[] = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// Both texts are filled in by one arg() call, so a percent sign with a digit inside `bodies` is
// not taken for another place to fill. The result is UTF-8, as the XML head declares.
QByteArray ofdXml(const QString &bodies)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 Version=\"1.0\" DocType=\"OFD\">%2</ofd:OFD>")
        .arg(kNs, bodies)
        .toUtf8();
}

// Document.xml of square pages of `mm` millimetres with IDs from 10;
// `common` goes into CommonData, `tail` after the page list.
QByteArray documentXml(int pages, int mm, const QString &common = QString(), const QString &tail = QString())
{
    QString list;
    // Page number i gets the ID 10 + i and the folder Page_i: two pages give the IDs 10 and 11 in
    // Page_0 and Page_1. The callers must add their page files under these names.
    for (int i = 0; i < pages; ++i)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(10 + i).arg(i);
    // The namespace and the size go in first, and the size fills both sides of the box. The three
    // free texts follow in a single arg() call, so that none of them is searched for place marks.
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>99"
                   "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 %2 %2</ofd:PhysicalBox></ofd:PageArea>%3"
                   "</ofd:CommonData><ofd:Pages>%4</ofd:Pages>%5</ofd:Document>")
        .arg(kNs)
        .arg(mm)
        .arg(common, list, tail)
        .toUtf8();
}

// A square of the colour at (x, y) millimetres, `side` wide.
QString square(int x, int y, int side, const char *rgb, int id)
{
    // The path is drawn relative to the corner of its Boundary, not to the page. square(60, 60,
    // 20, ...) has the boundary "60 60 20 20" and a path from 0 0 to 20 20.
    return QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 %4 %4\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"%5\"/><ofd:AbbreviatedData>M 0 0 L %4 0 L %4 %4 L 0 %4 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(side)
        .arg(rgb);
}

// Template pages are built with this too, so their content also lies in a layer of type Body.
// `head` stands before the content, where a page names its templates.
QByteArray pageXml(const QString &body, const QString &head = QString())
{
    return QString("<?xml version=\"1.0\"?><ofd:Page %1>%2<ofd:Content><ofd:Layer ID=\"1\" Type=\"Body\">%3"
                   "</ofd:Layer></ofd:Content></ofd:Page>")
        .arg(kNs, head, body)
        .toUtf8();
}

const char kRed[] = "255 0 0";
const char kGreen[] = "0 255 0";
const char kBlue[] = "0 0 255";
const char kYellow[] = "255 255 0";

// Two pages of 100 mm under two background templates (red over the whole
// page, then a blue square at 60..80 mm) and one foreground template (a
// yellow square at 40..50 mm); each page's body is a green square at
// 10..30 mm.
QByteArray templatedOfd()
{
    // The squares are placed so that each has a point no other square covers, with red beneath.
    // Hiding one item then turns its point red, which tells which item went.
    MirvexTest::Zip zip;
    zip.add("OFD.xml", ofdXml("<ofd:DocBody><ofd:DocInfo><ofd:DocID>t</ofd:DocID></ofd:DocInfo>"
                              "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"));
    zip.add("Doc_0/Document.xml",
            documentXml(2, 100,
                        "<ofd:TemplatePage ID=\"90\" BaseLoc=\"Tpls/B1.xml\" ZOrder=\"Background\"/>"
                        "<ofd:TemplatePage ID=\"91\" BaseLoc=\"Tpls/B2.xml\" ZOrder=\"Background\"/>"
                        "<ofd:TemplatePage ID=\"92\" BaseLoc=\"Tpls/F.xml\" ZOrder=\"Foreground\"/>"));
    zip.add("Doc_0/Tpls/B1.xml", pageXml(square(0, 0, 100, kRed, 20)));
    zip.add("Doc_0/Tpls/B2.xml", pageXml(square(60, 60, 20, kBlue, 21)));
    zip.add("Doc_0/Tpls/F.xml", pageXml(square(40, 40, 10, kYellow, 22)));
    // A page shows a template only through such a reference; the TemplateID must match an ID
    // declared in Document.xml.
    const QString head = "<ofd:Template TemplateID=\"90\"/><ofd:Template TemplateID=\"91\"/>"
                         "<ofd:Template TemplateID=\"92\" ZOrder=\"Foreground\"/>";
    // The two squares get different object IDs, 30 and 31, and both pages share the same three
    // templates.
    for (int i = 0; i < 2; ++i)
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pageXml(square(10, 10, 20, kGreen, 30 + i), head));
    return zip.bytes();
}

// A package of two documents: the first one red page of 100 mm, the second
// two blue pages of 50 mm in two versions, the second current, that
// forbids exporting, opens on its outline without the toolbar and has an
// open action.
QByteArray twoDocumentOfd()
{
    MirvexTest::Zip zip;
    // The first body has no Versions element, so it can show the answers for a document without
    // versions. The second title is Chinese to check the text's encoding as well.
    zip.add("OFD.xml",
            ofdXml("<ofd:DocBody><ofd:DocInfo><ofd:Title>First</ofd:Title></ofd:DocInfo>"
                   "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
                   "<ofd:DocBody><ofd:DocInfo><ofd:Title>第二份</ofd:Title></ofd:DocInfo>"
                   "<ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot><ofd:Versions>"
                   "<ofd:Version ID=\"1\" Index=\"1\" BaseLoc=\"Doc_1/Ver_1.xml\"/>"
                   "<ofd:Version ID=\"2\" Index=\"2\" Current=\"true\" BaseLoc=\"Doc_1/Ver_2.xml\"/>"
                   "</ofd:Versions></ofd:DocBody>"));
    // The documents differ in page count, size and colour, so anything left over from the other
    // one after a switch is noticed.
    zip.add("Doc_0/Document.xml", documentXml(1, 100));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(square(0, 0, 100, kRed, 20)));
    zip.add("Doc_1/Document.xml",
            documentXml(2, 50, QString(),
                        "<ofd:Permissions><ofd:Export>false</ofd:Export></ofd:Permissions>"
                        "<ofd:Actions><ofd:Action Event=\"DO\"><ofd:URI URI=\"http://second/\"/></ofd:Action>"
                        "</ofd:Actions><ofd:VPreferences><ofd:PageMode>UseOutlines</ofd:PageMode>"
                        "<ofd:HideToolbar>true</ofd:HideToolbar></ofd:VPreferences>"));
    for (int i = 0; i < 2; ++i)
        zip.add(QString("Doc_1/Pages/Page_%1/Content.xml").arg(i), pageXml(square(0, 0, 50, kBlue, 20 + i)));
    return zip.bytes();
}

// The colour of a point of a page at zoom 1, in millimetres.
QColor colourAt(MXDocument &doc, int page, double xmm, double ymm)
{
    // The page size is in pixels, and the rectangle asks for the whole page at that size. Pixel
    // positions in the image can therefore be worked out from millimetres alone.
    const QSize size = doc.getPageSize(page);
    QScopedPointer<QImage> image(doc.getPageImage(page, QRectF(0, 0, size.width(), size.height())));
    // An invalid colour equals none of the expected ones, so a page without an image fails the
    // comparison instead of crashing the test.
    if (!image)
        return QColor();
    // At 96 pixels per inch of 25.4 mm, 70 mm is 264.57 and is cut to pixel 264. The points tested
    // lie well inside their squares, so this rounding does not matter.
    return image->pixelColor(int(xmm * 96 / 25.4), int(ymm * 96 / 25.4));
}

typedef QVector<double> Answers; // page mode, layout, tab, the hide flags, zoom mode, zoom

// Puts the answers into one list, so that one comparison covers them and a preference that wrongly
// changes another is noticed. The flags become 0 or 1. The order is fixed: the rows set positions
// 0, 1 and 6 by number.
Answers preferencesOf(MXDocument &doc)
{
    return {double(doc.getDocPageMode()), double(doc.getDocPageLayout()), double(doc.getDocTabDisplay()),
            double(doc.docHideToolbar()), double(doc.docHideMenubar()),   double(doc.docHideWindowUI()),
            double(doc.getDocZoomMode()), double(doc.getDocZoom())};
}

} // namespace

class tst_DocLayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ofdViewPreferences_data();
    void ofdViewPreferences();
    void pdfViewPreferences();
    void templateSwitches();
    void templateIndexesOutsideTheList();
    void bodyLayerSwitch();
    void documentsAndVersions();

private:
    QString write(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
    // Numbers the written files, so two tests that both ask for "templates.ofd" get different
    // paths and do not overwrite each other's file.
    int m_files = 0;
};

void tst_DocLayers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
}

QString tst_DocLayers::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QString::number(++m_files) + "-" + name);
    // A failed write gives an empty path, which open() refuses, so the test stops at its QVERIFY
    // on open().
    return writeFile(path, bytes) ? path : QString();
}

void tst_DocLayers::ofdViewPreferences_data()
{
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<Answers>("answers");
    // A document that says nothing has layout 1, one column, and a zoom of 0, which stands for no
    // zoom given.
    const Answers none{0, 1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("none: the standard's defaults, no zoom") << QString() << none;
    // The place of a name in the list is the number expected for it: "UseOutlines" is third and
    // must give 2. The layouts and zoom modes below work the same way, so the order must not be
    // changed.
    const char *modes[] = {"None", "FullScreen", "UseOutlines", "UseThumbs", "UseCustomTags", "UseLayers",
                           "UseAttatchs", "UseBookmarks"};
    for (int i = 0; i < 8; ++i) {
        // Starts from the defaults and changes one entry, so each row also checks that the other
        // seven answers stay as they were.
        Answers a = none;
        a[0] = i;
        QTest::addRow("PageMode %s", modes[i]) << QString("<ofd:PageMode>%1</ofd:PageMode>").arg(modes[i]) << a;
    }
    const char *layouts[] = {"OnePage", "OneColumn", "TwoPageL", "TwoColumnL", "TwoPageR", "TwoColumnR"};
    for (int i = 0; i < 6; ++i) {
        Answers a = none;
        a[1] = i;
        QTest::addRow("PageLayout %s", layouts[i]) << QString("<ofd:PageLayout>%1</ofd:PageLayout>").arg(layouts[i])
                                                   << a;
    }
    const char *zooms[] = {"Default", "FitHeight", "FitWidth", "FitRect"};
    for (int i = 0; i < 4; ++i) {
        Answers a = none;
        a[6] = i;
        QTest::addRow("ZoomMode %s", zooms[i]) << QString("<ofd:ZoomMode>%1</ofd:ZoomMode>").arg(zooms[i]) << a;
    }
    QTest::newRow("TabDisplay DocTitle") << "<ofd:TabDisplay>DocTitle</ofd:TabDisplay>"
                                         << Answers{0, 1, 1, 0, 0, 0, 0, 0};
    // FileName is the default said aloud, so the answers equal those of a document without
    // preferences.
    QTest::newRow("TabDisplay FileName") << "<ofd:TabDisplay>FileName</ofd:TabDisplay>" << none;
    QTest::newRow("hidden bars and window")
        << "<ofd:HideToolbar>true</ofd:HideToolbar><ofd:HideMenubar>true</ofd:HideMenubar>"
           "<ofd:HideWindowUI>true</ofd:HideWindowUI>"
        << Answers{0, 1, 0, 1, 1, 1, 0, 0};
    // A zoom factor leaves the zoom mode at 0; the two are separate answers.
    QTest::newRow("Zoom 1.5") << "<ofd:Zoom>1.5</ofd:Zoom>" << Answers{0, 1, 0, 0, 0, 0, 0, 1.5};
}

void tst_DocLayers::ofdViewPreferences()
{
    QFETCH(QString, preferences);
    QFETCH(Answers, answers);
    MirvexTest::Zip zip;
    zip.add("OFD.xml", ofdXml("<ofd:DocBody><ofd:DocInfo/><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"));
    // Without preferences the whole VPreferences element is left out, so the first row tests its
    // absence and not an empty element.
    zip.add("Doc_0/Document.xml",
            documentXml(1, 100, QString(),
                        preferences.isEmpty() ? QString() : "<ofd:VPreferences>" + preferences + "</ofd:VPreferences>"));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(QString()));
    MXDocument doc;
    QVERIFY(doc.open(write("prefs.ofd", zip.bytes())));
    QCOMPARE(preferencesOf(doc), answers);
}

void tst_DocLayers::pdfViewPreferences()
{
    // The catalogue through the document (every name is in the engine's
    // tests); a document that is not loaded answers like one without an
    // implementation.
    const struct {
        QByteArray catalog;
        Answers answers;
    } rows[] = {
        {"", {0, 1, 0, 0, 0, 0, 0, 0}},
        {"/PageMode /UseOutlines /PageLayout /TwoColumnRight /OpenAction [3 0 R /FitH 0]", {2, 5, 0, 0, 0, 0, 2, 0}},
        {"/PageMode /FullScreen /ViewerPreferences << /DisplayDocTitle true /HideToolbar true >> "
         "/OpenAction [3 0 R /XYZ 0 0 1.5]",
         {1, 1, 1, 1, 0, 0, 0, 1.5}},
    };
    // The second row shows the mapping: UseOutlines gives 2, TwoColumnRight gives 5, and the FitH
    // destination gives zoom mode 2, fit width. In the third, the last number of the XYZ
    // destination becomes the zoom 1.5.
    for (const auto &row : rows) {
        // The objects refer to each other by their place in this list, counted from 1: the
        // catalogue is 1, the page tree 2 and the page 3. Reordering them would break the
        // references.
        const QByteArray pdf = MirvexTest::assemblePdf(
            {"<< /Type /Catalog /Pages 2 0 R " + row.catalog + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
        MXDocument doc;
        QVERIFY(doc.open(write("prefs.pdf", pdf)));
        QCOMPARE(preferencesOf(doc), row.answers);
        doc.close();
        // The closed document's answers differ from those of a loaded one without preferences:
        // page mode 1 instead of 0, layout 0 instead of 1 and zoom 1.0 instead of 0. The extra
        // brackets keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(preferencesOf(doc), (Answers{1, 0, 0, 0, 0, 0, 0, 1.0}));
    }
}

void tst_DocLayers::templateSwitches()
{
    MXDocument doc;
    QVERIFY(doc.open(write("templates.ofd", templatedOfd())));
    // First shows that all templates are drawn, so the changes further down really come from the
    // switches.
    QCOMPARE(colourAt(doc, 1, 50, 5), QColor(Qt::red));
    QCOMPARE(colourAt(doc, 1, 70, 70), QColor(Qt::blue));
    QCOMPARE(colourAt(doc, 1, 45, 45), QColor(Qt::yellow));
    // These calls are more than a check: until a list has been counted, setTemplateVisible()
    // refuses its indexes.
    QCOMPARE(doc.getBackgroundTemplateCount(), 2);
    QCOMPARE(doc.getForegroundTemplateCount(), 1);

    // The second background template goes; the first still shows there.
    QVERIFY(doc.setTemplateVisible(1, false, true));
    // Both pages use the template, so hiding it once must change both.
    QCOMPARE(colourAt(doc, 1, 70, 70), QColor(Qt::red));
    QCOMPARE(colourAt(doc, 2, 70, 70), QColor(Qt::red));
    QCOMPARE(colourAt(doc, 1, 45, 45), QColor(Qt::yellow));
    // The last argument picks the list, true for background and false for foreground. Each list
    // counts from 0, so index 0 here is the yellow square and not the red page.
    QVERIFY(doc.setTemplateVisible(0, false, false));
    // Red shows here and not green, because the body's square ends at 30 mm.
    QCOMPARE(colourAt(doc, 1, 45, 45), QColor(Qt::red));
    // Showing the templates again must bring back the first picture, including their order: blue
    // lies over red once more.
    QVERIFY(doc.setTemplateVisible(1, true, true));
    QVERIFY(doc.setTemplateVisible(0, true, false));
    QCOMPARE(colourAt(doc, 1, 70, 70), QColor(Qt::blue));
    QCOMPARE(colourAt(doc, 1, 45, 45), QColor(Qt::yellow));
    // A display state: the document is not changed.
    QVERIFY(!doc.isDocModifyed());
}

void tst_DocLayers::templateIndexesOutsideTheList()
{
    MXDocument doc;
    QVERIFY(doc.open(write("templates.ofd", templatedOfd())));
    // Before any count call of its list, no index names a template.
    QVERIFY(!doc.setTemplateVisible(0, false, true));
    // The refusal holds for each list on its own. Counting the background templates, as the next
    // line does, does not open the foreground list.
    QVERIFY(!doc.setTemplateVisible(0, false, false));
    QCOMPARE(doc.getBackgroundTemplateCount(), 2);
    QVERIFY(!doc.setTemplateVisible(0, false, false));
    // With two background templates the valid indexes are 0 and 1. The values tried are one below,
    // one above and the largest int.
    QVERIFY(!doc.setTemplateVisible(-1, false, true));
    QVERIFY(!doc.setTemplateVisible(2, false, true));
    QVERIFY(!doc.setTemplateVisible(INT_MAX, false, true));
    // The refused calls must not have hidden anything: blue is still on top.
    QCOMPARE(colourAt(doc, 1, 70, 70), QColor(Qt::blue));
}

void tst_DocLayers::bodyLayerSwitch()
{
    MXDocument doc;
    QVERIFY(doc.open(write("body.ofd", templatedOfd())));
    QVERIFY(doc.getBodyVisible(1));
    // Checks the green body at 20 mm before it is hidden, so that red there afterwards means a
    // change.
    QCOMPARE(colourAt(doc, 1, 20, 20), QColor(Qt::green));
    doc.setBodyVisible(1, false);
    QVERIFY(!doc.getBodyVisible(1));
    // The body's pixels go; the templates' stay.
    QCOMPARE(colourAt(doc, 1, 20, 20), QColor(Qt::red));
    QCOMPARE(colourAt(doc, 1, 70, 70), QColor(Qt::blue));
    QCOMPARE(colourAt(doc, 1, 45, 45), QColor(Qt::yellow));
    // The switch belongs to one page: page 2 keeps its body while that of page 1 is hidden.
    QVERIFY(doc.getBodyVisible(2));
    QCOMPARE(colourAt(doc, 2, 20, 20), QColor(Qt::green));
    doc.setBodyVisible(1, true);
    QVERIFY(doc.getBodyVisible(1));
    QCOMPARE(colourAt(doc, 1, 20, 20), QColor(Qt::green));
    QVERIFY(!doc.isDocModifyed());

    // A page that does not load has no body to show.
    QVERIFY(!doc.getBodyVisible(3));
    // The call gives no answer to check; the test needs it to return without failing on a page
    // that does not exist.
    doc.setBodyVisible(3, false);
    // Pages count from 1, so 0 is outside the document just as 3 is.
    QVERIFY(!doc.getBodyVisible(0));
}

void tst_DocLayers::documentsAndVersions()
{
    const QString path = write("two.ofd", twoDocumentOfd());
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.docCount(), 2);
    // The second argument is the document's place in the package, counted from 0. With -1 the
    // question goes to the document shown now, which is the first one after opening.
    QCOMPARE(doc.getDocProperty("Title", 0), QVariant("First"));
    QCOMPARE(doc.getDocProperty("Title", 1), QVariant("第二份"));
    QCOMPARE(doc.getDocProperty("Title", -1), QVariant("First"));
    QCOMPARE(doc.versionList(0), QStringList());
    // -1 means there is no default version, as for this document without versions; the list is
    // then empty.
    QCOMPARE(doc.defaultVersion(0), -1);
    QCOMPARE(doc.versionList(1), (QStringList{"1", "2"}));
    // The version marked Current is the default. Its ID and its Index are both 2.
    QCOMPARE(doc.defaultVersion(1), 2);
    // An index past the last document gives an empty list, not an error.
    QCOMPARE(doc.versionList(7), QStringList());

    QCOMPARE(doc.getPageCount(), 1);
    QCOMPARE(colourAt(doc, 1, 50, 50), QColor(Qt::red));
    // Exporting is allowed when a document has no Permissions element. The second document sets it
    // to false, so the two answers can be told apart after the switch.
    QCOMPARE(doc.getDocProperty("PermsExport", -1), QVariant(true));
    QCOMPARE(doc.getDocPageMode(), 0);
    QVERIFY(!doc.docHideToolbar());
    QVERIFY(doc.getActionManager()->getDocOpenAction().isEmpty());
    QVERIFY(doc.visiblePages("1", false, "hidden"));
    QVERIFY(doc.switchDoc(1));
    // The second document is the one shown now: its pages, sizes and colour.
    QCOMPARE(doc.getPageCount(), 2);
    // 50 mm is 50 * 96 / 25.4 = 188.98 pixels, rounded to 189. The first document's 100 mm give
    // 378.
    QCOMPARE(doc.getPageSize(1), QSize(189, 189));
    QCOMPARE(doc.getDocPhysicalSize(), QSize(189, 189));
    QCOMPARE(colourAt(doc, 1, 25, 25), QColor(Qt::blue));
    QCOMPARE(colourAt(doc, 2, 25, 25), QColor(Qt::blue));
    QCOMPARE(doc.getDocProperty("Title", -1), QVariant("第二份"));
    // Its permissions, preferences and open actions too, however often the
    // first document's were asked for before.
    QCOMPARE(doc.getDocProperty("PermsExport", -1), QVariant(false));
    // 2 is UseOutlines, from the second document's preferences; the first document answered 0
    // above.
    QCOMPARE(doc.getDocPageMode(), 2);
    QVERIFY(doc.docHideToolbar());
    QCOMPARE(doc.getActionManager()->getDocOpenAction().size(), 1);
    // The package has the indexes 0 and 1. A refused switch must leave the shown document in
    // place, which the page count of 2 confirms.
    QVERIFY(!doc.switchDoc(2));
    QVERIFY(!doc.switchDoc(-1));
    QCOMPARE(doc.getPageCount(), 2);
    // Goes back to check that the first document's values return and that the second one's do not
    // stick.
    QVERIFY(doc.switchDoc(0));
    QCOMPARE(doc.getPageCount(), 1);
    QCOMPARE(doc.getPageSize(1), QSize(378, 378));
    QCOMPARE(colourAt(doc, 1, 50, 50), QColor(Qt::red));
    QCOMPARE(doc.getDocProperty("PermsExport", -1), QVariant(true));
    QVERIFY(!doc.docHideToolbar());

    doc.close();
    // After closing, the property is an invalid QVariant. That differs from false, which would
    // mean that exporting is forbidden.
    QVERIFY(!doc.getDocProperty("PermsExport", -1).isValid());
    QCOMPARE(doc.docCount(), 0);
    // Index 1 was valid while the package was open. After closing it must be refused, and the
    // version calls must answer as for a document without versions.
    QVERIFY(!doc.switchDoc(1));
    QCOMPARE(doc.versionList(1), QStringList());
    QCOMPARE(doc.defaultVersion(1), -1);
}

QTEST_MAIN(tst_DocLayers)
#include "tst_doclayers.moc"
