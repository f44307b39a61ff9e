// Drawing of OFD graphics: one small package per feature, rendered at
// zoom 1 (page pixels), with pixel probes at places whose colour the
// package fixes.  Pages are 100 x 100 mm; probes are given in millimetres.
#include "ofdtestpackage.h"
#include "zeltestpdf.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

// One expectation about the rendered page: the pixel under the point (x, y) must have the colour
// rgb, within tolerance.
struct Probe {
    double x, y; // mm
    QRgb rgb;
    // Largest allowed difference of a single channel, inclusive. Red, green and blue are each held
    // to it separately.
    int tolerance;
};
// Lets a probe list travel through the test table as a column value. It has to stand outside any
// namespace, after Probe is complete and before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(QVector<Probe>)

using namespace OfdTest;

namespace {
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// The default tolerance of 8 suits flat fills. Rows that probe thin lines, cap ends, converted
// colours or JPEG data pass a larger one.
Probe at(double x, double y, QRgb rgb, int tolerance = 8)
{
    return {x, y, rgb, tolerance};
}

// A filled square path of side `side` mm in a boundary at (x, y).
QString squarePath(double x, double y, double side, const QString &fill, const QString &attrs = QString())
{
    // Path coordinates start at the boundary's corner, so the path runs from 0 to side whatever x
    // and y are. QString::arg fills each occurrence of %3, which serves both the boundary size and
    // the corners. An empty fill leaves the unit without a colour of its own, as the DrawParam
    // rows need.
    return QString("<ofd:PathObject ID=\"3\" Boundary=\"%1 %2 %3 %3\" Fill=\"true\" Stroke=\"false\" %4>"
                   "%5<ofd:AbbreviatedData>M 0 0 L %3 0 L %3 %3 L 0 %3 C</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(x).arg(y).arg(side).arg(attrs, fill);
}

QString fillColor(const QString &value, const QString &attrs = QString())
{
    // attrs goes into the element as written, for example a ColorSpace or an Alpha. Both strings
    // are filled in by one arg call, so a percent sign in the first is not taken for a marker.
    return QString("<ofd:FillColor Value=\"%1\" %2/>").arg(value, attrs);
}

QString templateFile(const QString &units)
{
    // The units need a layer around them to form a page. Callers turn the text back into UTF-8
    // when they add it to the package.
    return QString::fromUtf8(pageXml(QString("<ofd:Layer ID=\"7\">%1</ofd:Layer>").arg(units)));
}
} // namespace

// Data-driven test: probes_data() builds one package and its probe list per row, and Qt Test then
// runs probes() once for each row. A new drawing feature needs only a new row.
class TestOfdDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs once after the last row, as the counterpart of the zel_library_init() call in
    // initTestCase().
    void cleanupTestCase() { zel_library_release(); }
    void probes_data();
    void probes();

private:
    // Holds the package files of the whole run and is deleted with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
    // Number of the last package written. The rows share one folder, so it keeps their file names
    // apart.
    int m_count = 0;
};

void TestOfdDrawing::initTestCase()
{
    // A failure here makes Qt Test skip the rows, which could not write their packages without the
    // folder.
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestOfdDrawing::probes_data()
{
    // The column names and types must match the QFETCH lines in probes(), which look them up by
    // name at run time.
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QVector<Probe>>("probes");
    const QString red = fillColor("255 0 0");

    // The square covers 10 to 30 mm both ways, so 20 is inside while 5 and 35 lie beyond opposite
    // edges.
    QTest::newRow("filled path") << onePage(squarePath(10, 10, 20, red)).bytes()
                                 << QVector<Probe>{at(20, 20, kRed), at(5, 5, kWhite), at(35, 20, kWhite)};

    // LineWidth is in the unit's own space, so its CTM scales it: 4 under
    // a CTM of 0.5 is a 2 mm band around y = 20 mm (4 mm wide unscaled).
    QTest::newRow("line width scaled by the unit's CTM")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"0 0 100 100\" CTM=\"0.5 0 0 0.5 0 0\" LineWidth=\"4\">"
                   "<ofd:StrokeColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 20 40 L 180 40</ofd:AbbreviatedData>"
                   "</ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(50, 20, kBlack, 40), at(50, 20.6, kBlack, 40), at(50, 21.7, kWhite, 40),
                          at(50, 18.3, kWhite, 40)};

    // The same 20 mm square, started with S, with no space around the operators, a comma between
    // two numbers, and a last M that has no operands. None of this may keep the square from being
    // filled.
    QTest::newRow("operators run together")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 20 20\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:AbbreviatedData>S0 0L20,0L20 20L0 20CM</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(20, 20, kRed)};

    // Number pairs after the first L point continue as further lines. The probe at (12, 28) is
    // local (2, 18), near the lower left corner. It would stay white if the last pair were dropped
    // and only a triangle remained.
    QTest::newRow("repeated numbers without operator")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 20 20\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:AbbreviatedData>M 0 0 L 20 0 20 20 0 20 C</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(20, 20, kRed), at(12, 28, kRed)};

    // Numbers in every form a writer may use read as their plain
    // equivalents: exponents, signs, a point without digits on one side,
    // more digits than a float holds.
    QTest::newRow("numbers in every written form")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"1e1 +10. 2E1 20.000000000001\" Fill=\"true\" "
                   "Stroke=\"false\">" + red +
                   "<ofd:AbbreviatedData>M -0 .0 L 2e1 0 L +20. 0.2E+2 L 0.000000000001 20 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(11, 11, kRed), at(29, 29, kRed), at(8, 20, kWhite), at(32, 20, kWhite),
                          at(20, 32, kWhite)};
    // Attributes are read by their name less any prefix; "xmlns" ones are
    // declarations, never values; the first of a name counts.
    QTest::newRow("prefixed attributes, declarations and the first of a name")
        << onePage("<ofd:PathObject ID=\"3\" ofd:Boundary=\"10 10 20 20\" xmlns:Fill=\"false\" "
                   "ofd:Fill=\"true\" Fill=\"false\" Stroke=\"false\"><ofd:FillColor ofd:Value=\"255 0 0\"/>"
                   "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(20, 20, kRed), at(35, 20, kWhite)};

    // Two squares drawn in the same direction, the inner one from 10 to 30 inside the outer one
    // from 0 to 40. Points in the inner square therefore have a winding number of 2, which is
    // where the two fill rules differ.
    const QString rings = "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C M 10 10 L 30 10 L 30 30 L 10 30 "
                          "C</ofd:AbbreviatedData></ofd:PathObject>";
    // Page point (30, 30) is local (20, 20), enclosed by both outlines. Two is even, so it is a
    // hole, while (15, 15) is enclosed once and filled.
    QTest::newRow("even-odd rule")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" Fill=\"true\" Stroke=\"false\" "
                   "Rule=\"Even-Odd\">" + red + rings).bytes()
        << QVector<Probe>{at(15, 15, kRed), at(30, 30, kWhite)};
    // No Rule attribute is given, so this row also fixes the default: a winding number of 2 is not
    // zero and the middle is filled.
    QTest::newRow("non-zero rule")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" Fill=\"true\" Stroke=\"false\">" + red + rings)
               .bytes()
        << QVector<Probe>{at(15, 15, kRed), at(30, 30, kRed)};

    // The line starts at x = 10, so dashes of 10 put ink at 10 to 20 and 30 to 40 and a gap at 20
    // to 30. The 2 mm width covers y from 49 to 51.
    QTest::newRow("stroke width, colour and dashes")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 48 80 4\" LineWidth=\"2\" DashPattern=\"10 10\">"
                   "<ofd:StrokeColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 2 L 80 2</ofd:AbbreviatedData>"
                   "</ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(15, 50, kBlue), at(25, 50, kWhite), at(35, 50, kBlue), at(15, 46, kWhite)};

    // Paths in a row each stroke with their own line settings, whether
    // they match the path before (the same dashes again) or not (no
    // dashes, a wider line, the dashes shifted).
    const QString stroked = "<ofd:PathObject ID=\"3\" Boundary=\"10 %1 80 10\" %2><ofd:StrokeColor Value=\"0 0 255\"/>"
                            "<ofd:AbbreviatedData>M 0 5 L 80 5</ofd:AbbreviatedData></ofd:PathObject>";
    // Used by the first, fourth and last paths below, so that the same dashes come back after
    // paths with other settings.
    const QString dashed = "LineWidth=\"2\" DashPattern=\"10 10\"";
    // The lines lie at y = 15, 30, 45, 60 and 75. The plain line is inked at x = 25, where a dash
    // pattern left over from the first path would leave a gap. The 6 mm line reaches 48, so 47.5
    // is inside. An offset of 10 swaps ink and gap: 15 is white and 25 is blue.
    QTest::newRow("line settings of paths one after another")
        << onePage(stroked.arg(10).arg(dashed) + stroked.arg(25).arg("LineWidth=\"2\"") +
                   stroked.arg(40).arg("LineWidth=\"6\"") + stroked.arg(55).arg(dashed + " DashOffset=\"10\"") +
                   stroked.arg(70).arg(dashed))
               .bytes()
        << QVector<Probe>{at(15, 15, kBlue), at(25, 15, kWhite), at(25, 30, kBlue), at(25, 32.5, kWhite),
                          at(25, 47.5, kBlue), at(15, 60, kWhite), at(25, 60, kBlue), at(15, 75, kBlue),
                          at(25, 75, kWhite)};

    // The line runs from x = 20 to 40 on the page and sits 5 mm below the boundary's top. It names
    // no stroke colour, so black is expected as the default.
    const QString line = "<ofd:PathObject ID=\"3\" Boundary=\"10 %1 80 10\" LineWidth=\"6\" %2>"
                         "<ofd:AbbreviatedData>M 10 5 L 30 5</ofd:AbbreviatedData></ofd:PathObject>";
    // Half of the 6 mm width is 3, so round and square caps reach x = 43 and cover the probe at
    // 42. The middle line names no cap and must stop at 40.
    QTest::newRow("line caps")
        << onePage(line.arg(25).arg("Cap=\"Round\"") + line.arg(45).arg(QString()) + line.arg(65).arg("Cap=\"Square\""))
               .bytes()
        << QVector<Probe>{at(30, 30, kBlack), at(42, 30, kBlack, 20), at(42, 50, kWhite), at(42, 70, kBlack, 20)};
    // Clipping to a boundary without height would remove the whole line. The unit must still show
    // its 2 mm band, from y = 47 to 49.
    QTest::newRow("zero-height boundary does not hide a line")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 48 80 0\" LineWidth=\"2\">"
                   "<ofd:AbbreviatedData>M 0 0 L 80 0</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(50, 48, kBlack, 20)};

    // 51 has no colour and only leads to 50, which is green. 52 and 53 refer to each other, for
    // the loop row below.
    const QString params = "<ofd:DrawParams><ofd:DrawParam ID=\"50\"><ofd:FillColor Value=\"0 255 0\"/>"
                           "</ofd:DrawParam><ofd:DrawParam ID=\"51\" Relative=\"50\" LineWidth=\"1\"/>"
                           "<ofd:DrawParam ID=\"52\" Relative=\"53\"/><ofd:DrawParam ID=\"53\" Relative=\"52\"/>"
                           "</ofd:DrawParams>";
    // The square has no colour of its own and 51 has none either, so green can only come from 50,
    // one step further.
    QTest::newRow("DrawParam inherits through Relative")
        << onePage(squarePath(10, 10, 20, QString(), "DrawParam=\"51\""), params).bytes()
        << QVector<Probe>{at(20, 20, kGreen)};
    // The same DrawParam would give green, so red shows that the unit's own colour is looked at
    // first.
    QTest::newRow("unit colour overrides its DrawParam")
        << onePage(squarePath(10, 10, 20, red, "DrawParam=\"51\""), params).bytes() << QVector<Probe>{at(20, 20, kRed)};
    // The text is placed inside a layer that the page already opens. Closing that one first leaves
    // it empty, and the page's own end tag then closes layer 9. The same trick is used in the
    // layer rows below.
    QTest::newRow("layer DrawParam is the default")
        << onePage("</ofd:Layer><ofd:Layer ID=\"9\" DrawParam=\"50\">" + squarePath(10, 10, 20, QString()), params)
               .bytes()
        << QVector<Probe>{at(20, 20, kGreen)};
    // The first square names the looping DrawParam and colour space 998, the second DrawParam 999,
    // and neither 998 nor 999 is defined. Rendering must end, and both squares must keep their own
    // red.
    QTest::newRow("DrawParam loop and unresolved references")
        << onePage(squarePath(10, 10, 20, fillColor("255 0 0", "ColorSpace=\"998\""), "DrawParam=\"52\"") +
                       squarePath(50, 50, 20, red, "DrawParam=\"999\""),
                   params)
               .bytes()
        << QVector<Probe>{at(20, 20, kRed), at(60, 60, kRed)};

    const QString spaces = "<ofd:ColorSpaces><ofd:ColorSpace ID=\"60\" Type=\"CMYK\"/>"
                           "<ofd:ColorSpace ID=\"61\" Type=\"GRAY\"/>"
                           "<ofd:ColorSpace ID=\"62\" Type=\"RGB\"><ofd:Palette><ofd:CV>0 0 255</ofd:CV>"
                           "<ofd:CV>0 255 0</ofd:CV></ofd:Palette></ofd:ColorSpace></ofd:ColorSpaces>";
    // No cyan or black with full magenta and yellow is red. The tolerance of 45 leaves room for
    // the conversion from CMYK, which need not give pure red.
    QTest::newRow("CMYK and gray colours")
        << onePage(squarePath(10, 10, 20, fillColor("0 255 255 0", "ColorSpace=\"60\"")) +
                       squarePath(50, 50, 20, fillColor("0", "ColorSpace=\"61\"")),
                   spaces)
               .bytes()
        << QVector<Probe>{at(20, 20, kRed, 45), at(60, 60, kBlack, 12)};
    // The palette index counts from 0: entry 0 is blue, so index 1 must give green.
    QTest::newRow("palette index and hexadecimal value")
        << onePage(squarePath(10, 10, 20, "<ofd:FillColor ColorSpace=\"62\" Index=\"1\"/>") +
                       squarePath(50, 50, 20, fillColor("#00 #00 #FF")),
                   spaces)
               .bytes()
        << QVector<Probe>{at(20, 20, kGreen), at(60, 60, kBlue)};
    // 128 of 255 is about half, so red over white keeps 255 in red and leaves 255 - 128 = 127 in
    // green and blue. Alpha on the colour and alpha on the unit must give the same result.
    QTest::newRow("colour alpha and unit alpha")
        << onePage(squarePath(10, 10, 20, fillColor("255 0 0", "Alpha=\"128\"")) +
                   squarePath(50, 50, 20, red, "Alpha=\"128\""))
               .bytes()
        << QVector<Probe>{at(20, 20, qRgb(255, 127, 127), 6), at(60, 60, qRgb(255, 127, 127), 6)};

    // The 10 mm path doubles to 20 and covers 10 to 30 on the page. Unscaled it would end at 20
    // and miss the probe at 25.
    QTest::newRow("CTM scales the path")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" CTM=\"2 0 0 2 0 0\" Fill=\"true\" "
                   "Stroke=\"false\">" + red + "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(25, 25, kRed), at(35, 35, kWhite)};
    // Two half circles of radius 10 around page point (20, 20). (20, 11) is 9 mm from the centre
    // and filled. (11, 11) is about 12.7 mm away, inside the boundary but outside the circle.
    QTest::newRow("arcs make a circle")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 20 20\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:AbbreviatedData>M 0 10 A 10 10 0 1 1 20 10 A 10 10 0 1 1 0 10 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(20, 20, kRed), at(20, 11, kRed), at(11, 11, kWhite), at(29, 29, kWhite)};
    // The path alone would cover 0 to 50 on the page. Both white probes lie in that range, so only
    // the boundary of 10 to 30 keeps them white.
    QTest::newRow("Boundary clips the unit")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 20 20\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:AbbreviatedData>M -10 -10 L 40 -10 L 40 40 L -10 40 C</ofd:AbbreviatedData>"
                   "</ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(20, 20, kRed), at(5, 20, kWhite), at(35, 35, kWhite)};
    // The clip is placed relative to the unit's boundary, so it leaves 10 to 20 on the page. The
    // path itself would also cover (25, 25).
    QTest::newRow("Clips limit the unit")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 40 40\"><ofd:AbbreviatedData>"
                   "M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>"
                   "</ofd:Clips><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C</ofd:AbbreviatedData>"
                   "</ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(15, 15, kRed), at(25, 25, kWhite)};
    // A clip square from side - 20, but not below 0, up to side. clip(20) spans 0 to 20 and
    // clip(30) spans 10 to 30.
    auto clip = [](double side) {
        return QString("<ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 40 40\"><ofd:AbbreviatedData>M %1 %1 L %2 %1 "
                       "L %2 %2 L %1 %2 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>")
            .arg(side - 20 < 0 ? 0 : side - 20).arg(side);
    };
    // The common part is local 10 to 20, which is 20 to 30 on the page. (15, 15) lies only in the
    // first clip and (35, 35) only in the second, so a union would colour both.
    QTest::newRow("several Clips intersect")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:Clips>" + clip(20) + clip(30) + "</ofd:Clips><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 "
                   "L 0 40 C</ofd:AbbreviatedData></ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(25, 25, kRed), at(15, 15, kWhite), at(35, 35, kWhite)};
    // The second area is moved by its own CTM, which puts the two at 10 to 20 and 40 to 50 on the
    // page. (30, 30) lies between them. Intersecting them would leave nothing.
    QTest::newRow("Areas of one Clip unite")
        << onePage("<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" Fill=\"true\" Stroke=\"false\">" + red +
                   "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C"
                   "</ofd:AbbreviatedData></ofd:Path></ofd:Area><ofd:Area CTM=\"1 0 0 1 30 30\"><ofd:Path>"
                   "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:Path></ofd:Area>"
                   "</ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C</ofd:AbbreviatedData>"
                   "</ofd:PathObject>")
               .bytes()
        << QVector<Probe>{at(15, 15, kRed), at(30, 30, kWhite), at(45, 45, kRed)};
    // The unit's CTM doubles its 20 mm path to cover 10 to 50 on the page. The 10 mm clip is the
    // same in both rows below, and only TransFlag differs.
    const QString scaled = "<ofd:PathObject ID=\"3\" Boundary=\"10 10 40 40\" CTM=\"2 0 0 2 0 0\" Fill=\"true\" "
                           "Stroke=\"false\">" + red + "<ofd:Clips TransFlag=\"%1\"><ofd:Clip><ofd:Area><ofd:Path>"
                           "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:Path>"
                           "</ofd:Area></ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C"
                           "</ofd:AbbreviatedData></ofd:PathObject>";
    // The clip keeps its 10 mm and ends at 20 on the page, so (25, 25) is cut off.
    QTest::newRow("clip in the unit's own space")
        << onePage(scaled.arg("false")).bytes() << QVector<Probe>{at(15, 15, kRed), at(25, 25, kWhite)};
    // The clip doubles with the path and ends at 30. (25, 25) turns red, and (35, 35) is still cut
    // although the path covers it.
    QTest::newRow("TransFlag puts the clip under the unit's CTM")
        << onePage(scaled.arg("true")).bytes() << QVector<Probe>{at(15, 15, kRed), at(25, 25, kRed), at(35, 35, kWhite)};
    QTest::newRow("PageBlock nesting and Visible")
        << onePage("<ofd:PageBlock ID=\"4\"><ofd:PageBlock ID=\"5\">" + squarePath(10, 10, 20, red) +
                   "</ofd:PageBlock></ofd:PageBlock>" + squarePath(50, 50, 20, red, "Visible=\"false\""))
               .bytes()
        << QVector<Probe>{at(20, 20, kRed), at(60, 60, kWhite)};
    // The unit's content has its origin at the object's boundary, so the 10 mm square lands at 50
    // to 60. The rest of the 20 mm object stays empty.
    QTest::newRow("composite unit")
        << onePage("<ofd:CompositeObject ID=\"6\" Boundary=\"50 50 20 20\" ResourceID=\"80\"/>",
                   "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"80\" Width=\"20\" Height=\"20\">"
                   "<ofd:Content>" + squarePath(0, 0, 10, red) + "</ofd:Content></ofd:CompositeGraphicUnit>"
                   "</ofd:CompositeGraphicUnits>")
               .bytes()
        << QVector<Probe>{at(55, 55, kRed), at(65, 65, kWhite)};

    // Images: top half red, bottom half blue, so that a flip shows.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(kRed);
    for (int y = 2; y < 4; y++)
        for (int x = 0; x < 4; x++)
            picture.setPixel(x, y, kBlue);
    QImage mask(4, 4, QImage::Format_RGB32);
    // White keeps the picture and black hides it, so this mask lets only the left half through.
    mask.fill(kWhite);
    for (int y = 0; y < 4; y++)
        for (int x = 2; x < 4; x++)
            mask.setPixel(x, y, kBlack);
    // Resource 72 names a file that no package here contains, for the row about missing images.
    const QString media = "<ofd:MultiMedias><ofd:MultiMedia ID=\"70\" Type=\"Image\" Format=\"PNG\">"
                          "<ofd:MediaFile>picture.png</ofd:MediaFile></ofd:MultiMedia>"
                          "<ofd:MultiMedia ID=\"71\" Type=\"Image\"><ofd:MediaFile>mask.png</ofd:MediaFile>"
                          "</ofd:MultiMedia><ofd:MultiMedia ID=\"72\" Type=\"Image\">"
                          "<ofd:MediaFile>absent.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>";
    // An image fills the unit square of its own space, so the CTM is what gives it its size: a
    // factor of 20 makes it 20 mm wide and high.
    Zip image = onePage("<ofd:ImageObject ID=\"8\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" "
                        "ResourceID=\"70\"/>",
                        media);
    image.add("Doc_0/Res/picture.png", pngOf(picture));
    QTest::newRow("image placed by its CTM")
        << image.bytes()
        << QVector<Probe>{at(60, 55, kRed), at(60, 65, kBlue), at(45, 60, kWhite), at(75, 60, kWhite)};
    Zip masked = onePage("<ofd:ImageObject ID=\"8\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" "
                         "ResourceID=\"70\" ImageMask=\"71\"/>",
                         media);
    masked.add("Doc_0/Res/picture.png", pngOf(picture));
    masked.add("Doc_0/Res/mask.png", pngOf(mask));
    // (65, 55) is in the masked right half, where the white page must show through. The two left
    // probes show that the mask does not disturb the picture's rows.
    QTest::newRow("image mask")
        << masked.bytes() << QVector<Probe>{at(55, 55, kRed), at(65, 55, kWhite), at(55, 65, kBlue)};
    auto encoded = [](const QImage &image, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Quality 100 keeps the JPEG loss small. The row below still allows 30 per channel for it.
        image.save(&buffer, format, 100);
        return bytes;
    };
    // One even colour, so that JPEG compression has no edges to blur.
    QImage solid(8, 8, QImage::Format_RGB32);
    solid.fill(kGreen);
    Zip formats = onePage("<ofd:ImageObject ID=\"8\" Boundary=\"10 50 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"73\"/>"
                          "<ofd:ImageObject ID=\"9\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"74\"/>",
                          "<ofd:MultiMedias><ofd:MultiMedia ID=\"73\" Type=\"Image\" Format=\"BMP\"><ofd:MediaFile>"
                          "a.bmp</ofd:MediaFile></ofd:MultiMedia><ofd:MultiMedia ID=\"74\" Type=\"Image\" Format=\"JPEG\">"
                          "<ofd:MediaFile>b.jpg</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    formats.add("Doc_0/Res/a.bmp", encoded(picture, "BMP"));
    formats.add("Doc_0/Res/b.jpg", encoded(solid, "JPEG"));
    QTest::newRow("BMP and JPEG images")
        << formats.bytes() << QVector<Probe>{at(20, 55, kRed), at(20, 65, kBlue), at(60, 60, kGreen, 30)};
    // Three failures on the same spot: an absent file, an undefined resource, and a damaged
    // picture with an intact mask. One white probe at (60, 60) covers them. The red square comes
    // last and shows that drawing went on after them.
    Zip missing = onePage("<ofd:ImageObject ID=\"8\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"72\"/>"
                          "<ofd:ImageObject ID=\"9\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"404\"/>"
                          "<ofd:ImageObject ID=\"10\" Boundary=\"50 50 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"70\" "
                          "ImageMask=\"71\"/>" + squarePath(10, 10, 20, red),
                          media);
    // Half of the bytes gives a file that begins as a PNG but breaks off before its end.
    const QByteArray png = pngOf(picture);
    missing.add("Doc_0/Res/picture.png", png.left(png.size() / 2)); // damaged
    missing.add("Doc_0/Res/mask.png", pngOf(mask));
    QTest::newRow("missing or damaged image draws nothing and the page goes on")
        << missing.bytes() << QVector<Probe>{at(20, 20, kRed), at(60, 60, kWhite)};

    // Templates and layers: background under the body, foreground over it.
    const QString templates = "<ofd:TemplatePage ID=\"90\" BaseLoc=\"Tpls/Back/Content.xml\" ZOrder=\"Background\"/>"
                              "<ofd:TemplatePage ID=\"91\" BaseLoc=\"/Doc_0/Tpls/Front/Content.xml\" "
                              "ZOrder=\"Foreground\"/>";
    // The page names the foreground template before the background one, so a renderer that simply
    // followed this order would get the row wrong.
    Zip layered = onePage(squarePath(20, 20, 20, fillColor("0 255 0")), QString(), templates,
                          "<ofd:Template TemplateID=\"91\"/><ofd:Template TemplateID=\"90\"/>");
    layered.add("Doc_0/Tpls/Back/Content.xml", templateFile(squarePath(0, 0, 100, red)).toUtf8());
    layered.add("Doc_0/Tpls/Front/Content.xml", templateFile(squarePath(30, 30, 20, fillColor("0 0 255"))).toUtf8());
    // Green spans 20 to 40 and blue 30 to 50 over a red page. (35, 35) lies in both squares and
    // must be blue, (25, 25) only in the green one.
    QTest::newRow("template ZOrder")
        << layered.bytes()
        << QVector<Probe>{at(10, 10, kRed), at(25, 25, kGreen), at(35, 35, kBlue), at(45, 45, kBlue), at(60, 60, kRed)};
    // Template 90 is declared as Background, but the page asks for Foreground. Template 91 stays
    // declared without a file, as this page does not use it.
    Zip turned = onePage(squarePath(20, 20, 20, fillColor("0 255 0")), QString(), templates,
                         "<ofd:Template TemplateID=\"90\" ZOrder=\"Foreground\"/>");
    turned.add("Doc_0/Tpls/Back/Content.xml", templateFile(squarePath(30, 30, 5, red)).toUtf8());
    // The small red square lies wholly under the green one if drawn as background, so red at (32,
    // 32) proves that the page's value was used.
    QTest::newRow("page ZOrder overrides the template's")
        << turned.bytes() << QVector<Probe>{at(25, 25, kGreen), at(32, 32, kRed)};
    // The background layer is written after the blue square and is larger. Drawn in written order,
    // it would cover the blue.
    QTest::newRow("layer types drawn background to foreground")
        << onePage(squarePath(20, 20, 20, fillColor("0 0 255")) + "</ofd:Layer><ofd:Layer ID=\"9\" Type=\"Background\">" +
                   squarePath(10, 10, 40, red))
               .bytes()
        << QVector<Probe>{at(15, 15, kRed), at(30, 30, kBlue)};
    // The reverse case: the foreground layer is written first and must still end up over the red
    // body layer.
    QTest::newRow("foreground layer over a later body layer")
        << onePage("</ofd:Layer><ofd:Layer ID=\"8\" Type=\"Foreground\">" + squarePath(20, 20, 20, fillColor("0 0 255")) +
                   "</ofd:Layer><ofd:Layer ID=\"9\" Type=\"Body\">" + squarePath(10, 10, 40, red))
               .bytes()
        << QVector<Probe>{at(15, 15, kRed), at(30, 30, kBlue)};
}

void TestOfdDrawing::probes()
{
    QFETCH(QByteArray, package);
    QFETCH(QVector<Probe>, probes);
    const QString path = m_dir.filePath(QString("case%1.ofd").arg(++m_count));
    QVERIFY(writeFile(path, package));
    zel_document_s *doc = nullptr;
    // QCOMPARE wants both sides of the same type, hence the cast. On failure it leaves the
    // function, so the calls below run only with an opened document.
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    // Closed before the checks, because a failing QCOMPARE or QVERIFY2 returns at once. The image
    // is a value of its own and is all that the checks need.
    zel_close_document(doc);
    // Checked before any pixel is read, since the probe positions only make sense on a page
    // rendered at the expected size.
    QCOMPARE(image.size(), QSize(px(100), px(100)));
    for (const Probe &p : probes) {
        // Millimetres to pixels at 96 per inch, cut down to the pixel that holds the point: 20 mm
        // is 75.59, so pixel 75.
        const QRgb got = image.pixel(int(p.x * 96 / 25.4), int(p.y * 96 / 25.4));
        // With the default tolerance, red passes with a red channel of at least 247 and green and
        // blue of at most 8. Alpha is not compared.
        const bool near = qAbs(qRed(got) - qRed(p.rgb)) <= p.tolerance &&
                          qAbs(qGreen(got) - qGreen(p.rgb)) <= p.tolerance &&
                          qAbs(qBlue(got) - qBlue(p.rgb)) <= p.tolerance;
        // The first probe that misses ends the row, and the message gives its place and both
        // colours, since the row name alone does not tell which probe it was.
        QVERIFY2(near, qPrintable(QString("at %1,%2 mm: got %3, want %4")
                                      .arg(p.x).arg(p.y)
                                      .arg(QColor(got).name(), QColor(p.rgb).name())));
    }
}

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOfdDrawing)
#include "tst_ofd_drawing.moc"
