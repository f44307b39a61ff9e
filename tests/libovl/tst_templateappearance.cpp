// The fields' appearance written into a saved template: a frame and label
// per field, pictures, the real QR code; saved twice it stays one layer;
// hidden on screen while the designer shows the fields; readers see it and
// the generator's output does not.
#include "designwindowtest.h"
#include "ovltest.h"

#include "MXDocFormManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "TemplateAppearance.h"

#include <QDomDocument>
#include <QtTest>

using namespace OvlTest;

// Runs one template file through saving, designing and generating, and compares rendered pixels,
// extracted text and package entries. Qt Test calls the slots in the order they are declared, and
// the order matters: initTestCase() writes m_template and renders it bare, then
// twoSavesLeaveOneLayer() writes the appearance into that same file. The hiding, QR code and
// generator tests read the file in that state, so none of them works alone or moved ahead of it.
// labels() needs no file, and designerShowsEachFieldOnce() builds its own template in the shared
// folder.
class tst_TemplateAppearance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void labels_data();
    void labels();
    void twoSavesLeaveOneLayer();
    void hiddenWhileDesigning();
    void qrCodeIsTheRealCode();
    void generatorLeavesTheAppearanceOut();
    void designerShowsEachFieldOnce();

private:
    QTemporaryDir m_dir;
    QString m_template;
    // The template rendered before an appearance was written. It can't be taken later, because
    // twoSavesLeaveOneLayer() changes the file for good.
    QImage m_plainPage;
};

namespace {

// The four areas must not overlap: text is looked up by rectangle and pixels are sampled inside
// them. They are in page units, and pxOf() turns them into pixels.
const QRectF textRect(20, 30, 60, 12);
const QRectF pictureRect(20, 60, 30, 20);
const QRectF qrRect(100, 60, 40, 40);
const QRectF labelRect(20, 120, 100, 12);
// Mixes Latin and Chinese characters, so the code reads back equal only if the text's encoding
// survives too.
const QString qrText = QStringLiteral("Mirvex测试");

QStringList records()
{
    // 30 by 20 pixels has the same 3:2 shape as pictureRect, and the plain fill gives one exact
    // colour to look for at the field's centre.
    QImage green(30, 20, QImage::Format_RGB32);
    green.fill(Qt::green);
    return {record("TextBox", 1, "DataRef_1", textRect, "FontName=\"DejaVu Sans\" HorizontalAlign=\"Left\""),
            record("ImageBox", 2, "photo", pictureRect, QString("Value=\"%1\"").arg(base64Png(green))),
            record("BarcodeBox", 3, "code", qrRect, QString("Generator=\"common\" Text=\"%1\"").arg(qrText)),
            record("TextBox", 4, "mammothName", labelRect, "FontName=\"宋体\" FontSize=\"14\"")};
}

int countOf(const QString &text, const QString &part)
{
    return text.count(part);
}

} // namespace

void tst_TemplateAppearance::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath("appearance.ofd");
    QVERIFY(writeTemplate(m_template, records()));
    m_plainPage = render(m_template);
    QVERIFY(!m_plainPage.isNull());
}

void tst_TemplateAppearance::labels_data()
{
    // A field with no usable value is labelled by its type without "Box", first letter lowered,
    // then ":@" and its DataRef: CheckBox with DataRef c gives "checkBox:@c".
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("label");
    QTest::newRow("text without value") << record("TextBox", 1, "DataRef_1", textRect) << "text:@DataRef_1";
    QTest::newRow("text with value") << record("TextBox", 1, "name", textRect, "Value=\"张三\"") << "张三";
    // With an empty DataRef the field's ID, here 7, takes its place.
    QTest::newRow("without DataRef") << record("NumberBox", 7, "", textRect) << "number:@7";
    // The value is in Qt's text date form and is expected back as year-month-day and time.
    QTest::newRow("date") << record("DateBox", 1, "d", textRect, "Value=\"Fri Dec 31 10:20:30 2021\"")
                          << "2021-12-31 10:20:30";
    QTest::newRow("checked box") << record("CheckBox", 1, "c", textRect, "Value=\"true\"") << QString(QChar(0x2714));
    // "false" counts as no value, so the placeholder appears, not an empty box.
    QTest::newRow("unchecked box") << record("CheckBox", 1, "c", textRect, "Value=\"false\"") << "checkBox:@c";
    QTest::newRow("picture's value is no label") << record("ImageBox", 1, "p", textRect, "Value=\"AAAA\"") << "image:@p";
}

void tst_TemplateAppearance::labels()
{
    // This local hides the record() helper for the rest of the function.
    QFETCH(QString, record);
    QFETCH(QString, label);
    QDomDocument doc;
    QVERIFY(doc.setContent(record));
    QCOMPARE(TemplateAppearance::label(doc.documentElement()), label);
}

void tst_TemplateAppearance::twoSavesLeaveOneLayer()
{
    MXDocument *doc = MXDocManager::instance()->open(m_template);
    QVERIFY(doc);
    MXDocFormManager *forms = doc->getFormManager();
    QVERIFY(forms->loadTemplate(1));
    // The second pass writes over an appearance that is already saved while the document stays
    // open. If write() added a layer and left the old one, the label would be found twice below.
    for (int save = 0; save < 2; ++save) {
        QVERIFY(TemplateAppearance::write(forms, doc->getPageCount()));
        QVERIFY(doc->save());
    }
    // Closed first, because the checks that follow read the file back from disk by its path.
    MXDocManager::instance()->close(m_template);
    const QList<Glyph> glyphs = pageGlyphs(m_template);
    QCOMPARE(countOf(allText(glyphs), "text:@DataRef_1"), 1);
    QCOMPARE(textIn(glyphs, textRect), QStringLiteral("text:@DataRef_1"));
    // A label in 宋体 is measured with the face the engine draws it in.
    QCOMPARE(readOut(glyphs, labelRect), QStringLiteral("text:@mammothName"));
    zel_document_s *engine = nullptr;
    QCOMPARE(zel_open_document(QFile::encodeName(m_template).constData(), &engine, 0), zel_result(ZEL_OK));
    int *pages = nullptr;
    uint32_t *layers = nullptr;
    // The return value is the number of layers. The two arrays it fills belong to the caller and
    // are released with zel_free() below.
    QCOMPARE(zel_form_get_appearance_layers(engine, &pages, &layers), 1);
    // The first save's picture went with its layer.
    int pictures = 0;
    for (const QString &name : packageEntries(m_template))
        pictures += name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? 1 : 0;
    QCOMPARE(pictures, 1);
    QCOMPARE(pages[0], 1);
    zel_free(pages);
    zel_free(layers);
    zel_close_document(engine);
    // The frame: grey at the field's edge, the inside not.
    const QImage page = render(m_template);
    const QRect field = pxOf(pictureRect).toRect();
    QCOMPARE(page.pixelColor(field.center()), QColor(Qt::green));
    // Taken on the frame's left side, 10 pixels below the middle. The field is 12 units high, so
    // the point is still well above the lower corner.
    const QColor edge = page.pixelColor(pxOf(textRect).toRect().left(), pxOf(textRect).toRect().center().y() + 10);
    // Grey means red and blue nearly equal: 160,160,160 differs by 0 and passes, while pure blue
    // differs by 255 and fails.
    QVERIFY2(edge != QColor(Qt::white) && qAbs(edge.red() - edge.blue()) < 20, qPrintable(edge.name()));
}

void tst_TemplateAppearance::hiddenWhileDesigning()
{
    zel_document_s *engine = nullptr;
    QCOMPARE(zel_open_document(QFile::encodeName(m_template).constData(), &engine, 0), zel_result(ZEL_OK));
    // Mind the sense of the argument: 1 hides the appearance and 0 shows it again.
    QCOMPARE(zel_document_set_appearance_visibility(engine, 1), zel_result(ZEL_OK));
    fz_page_s *page = zel_load_page(engine, 1);
    zel_pixmap *pix = nullptr;
    // The size has to match what render() produces, since QImage's comparison also fails on a
    // different size or format.
    QCOMPARE(zel_page_get_custom_pixmap(page, &pix, 0, 0, 794, 1123, 1.0f, 0), zel_result(ZEL_OK));
    const int w = zel_pixmap_get_width(pix);
    // The QImage only borrows the pixmap's memory, at 4 bytes a pixel (794 wide gives 3176 a
    // line). copy() must come before the pixmap is dropped, or the picture would point at freed
    // memory.
    const QImage hidden = QImage(zel_pixmap_get_data(pix), w, zel_pixmap_get_height(pix), 4 * w,
                                 QImage::Format_ARGB32_Premultiplied)
                              .copy();
    zel_drop_pixmap(engine, pix);
    // What the designer's canvas draws on: the page as it was before any
    // appearance was written.
    QCOMPARE(hidden, m_plainPage);
    QCOMPARE(zel_document_set_appearance_visibility(engine, 0), zel_result(ZEL_OK));
    // The page loaded earlier is drawn again without reloading, so the switch has to act on pages
    // already open.
    QCOMPARE(zel_page_get_custom_pixmap(page, &pix, 0, 0, 794, 1123, 1.0f, 0), zel_result(ZEL_OK));
    const QImage shown = QImage(zel_pixmap_get_data(pix), w, zel_pixmap_get_height(pix), 4 * w,
                                QImage::Format_ARGB32_Premultiplied)
                             .copy();
    zel_drop_pixmap(engine, pix);
    QVERIFY(shown != m_plainPage);
    // The page goes before the document it was loaded from.
    zel_drop_page(page);
    zel_close_document(engine);
    // Nothing of it was saved: a new open shows the appearance.
    QVERIFY(render(m_template) != m_plainPage);
}

void tst_TemplateAppearance::qrCodeIsTheRealCode()
{
    const QImage page = render(m_template);
    // Ten extra pixels on each side keep a light margin around the code, which QR readers need to
    // find it.
    const QRect area = pxOf(qrRect).toRect().adjusted(-10, -10, 10, 10);
    bool haveTool = false;
    // Enlarged four times with QImage's default fast scaling, which repeats pixels and so keeps
    // the modules' edges sharp.
    const QString read = decodeQr(page.copy(area).scaled(area.size() * 4), m_dir.path(), &haveTool);
    if (!haveTool)
        QSKIP("ZXingReader (zxing-cpp-tools) is not installed");
    QCOMPARE(read, qrText);
}

void tst_TemplateAppearance::generatorLeavesTheAppearanceOut()
{
    const QString out = m_dir.filePath("filled.ofd");
    QCOMPARE(generate(m_template, data({{"DataRef_1", "value"}}), out), 0);
    const QList<Glyph> glyphs = pageGlyphs(out);
    // Compares the whole page's text, so a leftover label of a field that got no data, such as
    // mammothName, fails here too.
    QCOMPARE(allText(glyphs), QStringLiteral("value"));
    QVERIFY(render(out).pixelColor(pxOf(pictureRect).toRect().center()) != QColor(Qt::green));
    // The appearance's picture goes with its layer: nothing draws it.
    auto pictures = [](const QString &file) {
        QStringList found;
        for (const QString &name : packageEntries(file))
            if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                found << name;
        return found;
    };
    // Without this check the empty list expected below would prove nothing.
    QVERIFY(!pictures(m_template).isEmpty());
    QCOMPARE(pictures(out).join(QLatin1Char(' ')), QString());
}

namespace {

// The designer window's canvas once the page itself is drawn (the blue
// mark of the page is in view): its viewport's picture.
QImage canvasOf(TemplateDesignChildFrame *window, const QPointF &markPx)
{
    TemplateDesignScene *canvas = window->canvas();
    QImage shot;
    const bool drawn = QTest::qWaitFor([&]() {
        shot = canvas->viewport()->grab().toImage();
        const QPoint at = DesignWindowTest::viewPos(canvas, markPx, 1);
        // The position is tested first because the mark may lie outside the viewport, where
        // pixelColor() has no valid pixel to give.
        return shot.rect().contains(at) && shot.pixelColor(at) == QColor(Qt::blue);
    }, 30000);
    // A null picture tells the caller that the mark did not appear within 30 seconds.
    return drawn ? shot : QImage();
}

} // namespace

void tst_TemplateAppearance::designerShowsEachFieldOnce()
{
    // A page with a blue mark, so that a grab shows when the page is drawn.
    const QString path = m_dir.filePath("designed.ofd");
    // The same numbers stand in the path's Boundary below; change both together, or canvasOf()
    // waits at the wrong spot.
    const QRectF markMm(120, 10, 30, 10);
    const QString mark = QStringLiteral("<ofd:PathObject ID=\"3\" Boundary=\"120 10 30 10\" Fill=\"true\" Stroke=\"false\">"
                                        "<ofd:FillColor Value=\"0 0 255\"/>"
                                        "<ofd:AbbreviatedData>M 0 0 L 30 0 L 30 10 L 0 10 C</ofd:AbbreviatedData>"
                                        "</ofd:PathObject>");
    QVERIFY(writeTemplate(path, records(), mark));
    const QPointF markPx = pxOf(markMm).center();
    QImage before;
    {
        // The block destroys the first window before the second opens the file, so nothing it
        // holds in memory can reach the second grab.
        TemplateDesignChildFrame window(nullptr);
        window.loadRibbonBar();
        DesignWindowTest::settle(&window);
        QVERIFY(window.loadFile(path));
        before = canvasOf(&window, markPx);
        QVERIFY(!before.isNull());
        QVERIFY(window.saveFile(path));
        QVERIFY(window.close());
    }
    // Saved, the page carries the appearance for other readers...
    QCOMPARE(allText(pageGlyphs(path)).count(QStringLiteral("text:@DataRef_1")), 1);
    // ...which the designer does not draw under its own fields.
    TemplateDesignChildFrame window(nullptr);
    window.loadRibbonBar();
    DesignWindowTest::settle(&window);
    QVERIFY(window.loadFile(path));
    const QImage after = canvasOf(&window, markPx);
    QVERIFY(!after.isNull());
    // An exact pixel comparison, which is why both windows go through the same opening steps.
    QCOMPARE(after, before);
    QVERIFY(window.close());
}

QTEST_MAIN(tst_TemplateAppearance)
#include "tst_templateappearance.moc"
