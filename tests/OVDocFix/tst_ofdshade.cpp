// Shaded fills: axial and radial shadings with their Extend, Gouraud
// triangles and lattices, and patterns drawn as a solid colour, probed at
// known points of a 100 x 100 mm page (probes in millimetres), in the
// reader and in the page converted to PDF, where each shading is written as
// a PDF shading of its kind.
#include "ofdtexttest.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

// Renders small pages built from XML fragments and checks the colour at chosen points, first in
// the OFD itself and again after conversion to PDF. probes_data lists the rows, each pairing a
// page's XML with its probes and the kind of shading the PDF should contain. probes writes each
// row to the shared temporary directory, lets missedProbe judge both renders by the same probes,
// and has shadingTypes search the PDF's bytes. sampleShadings checks two pixels of a sample
// document instead, and is skipped when the samples are absent.
struct ShadeProbe {
    double x, y;
    QRgb rgb;
    int tolerance;
};
// QTest's data table stores its columns as QVariant values, so the vector type has to be known to
// Qt's meta-type system. The macro belongs at global scope, which is why ShadeProbe stands outside
// the anonymous namespace.
Q_DECLARE_METATYPE(QVector<ShadeProbe>)

namespace {
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
// The midpoint of a red to blue ramp: 127.5 in each of the two channels, rounded up. Probes
// halfway along a shading expect it.
const QRgb kPurple = qRgb(128, 0, 128);

// What a page's shading becomes in the converted PDF: a shading of that
// type, a picture, or neither (nothing shaded is drawn).
const int NoShading = 0, Picture = -1, Axial = 2, Radial = 3, Triangles = 4, Lattice = 5;

// The default tolerance of 12 suits flat colours and ramp midpoints. Rows probing near the end of
// a ramp pass a larger one, because the colour there has already moved: 1 mm into a 100 mm ramp,
// red has dropped by about 2.5.
ShadeProbe at(double x, double y, QRgb rgb, int tolerance = 12)
{
    return {x, y, rgb, tolerance};
}

// The first probe the picture misses, described; empty when all match.
QString missedProbe(const QImage &image, const QVector<ShadeProbe> &probes)
{
    for (const ShadeProbe &p : probes) {
        // A probe on the far edge of the page would map to one past the last pixel, so both
        // coordinates are clamped to the image.
        const QRgb got = image.pixel(qMin(px(p.x), image.width() - 1), qMin(px(p.y), image.height() - 1));
        // Each channel is compared by itself and the limit is inclusive; alpha is ignored, and the
        // message below masks it off too.
        const bool near = qAbs(qRed(got) - qRed(p.rgb)) <= p.tolerance &&
                          qAbs(qGreen(got) - qGreen(p.rgb)) <= p.tolerance &&
                          qAbs(qBlue(got) - qBlue(p.rgb)) <= p.tolerance;
        if (!near)
            return QString("(%1, %2) mm is #%3, not #%4")
                .arg(p.x)
                .arg(p.y)
                .arg(got & 0xffffff, 6, 16, QChar('0'))
                .arg(p.rgb & 0xffffff, 6, 16, QChar('0'));
    }
    return QString();
}

// The shading types a PDF's objects name, and whether it holds a picture.
QSet<int> shadingTypes(const QByteArray &pdf, bool *picture)
{
    // A set, so several shadings of one type count once. The dictionaries are found by plain text
    // search, without parsing the PDF.
    QSet<int> types;
    // Every byte, NULs of the deflated streams included.
    const QString text = QString::fromLatin1(pdf.constData(), pdf.size());
    QRegularExpressionMatchIterator it = QRegularExpression("/ShadingType\\s*(\\d+)").globalMatch(text);
    while (it.hasNext())
        types.insert(it.next().captured(1).toInt());
    *picture = text.contains(QRegularExpression("/Subtype\\s*/Image"));
    return types;
}

// The whole page filled with the given colour element's content (and the
// colour element's own attributes).
QString filledPage(const QString &fill, const QString &attrs = QString(),
                   const QString &colorAttrs = QString())
{
    // All three values go into a single arg() call, which substitutes them in one pass, so a
    // percent sign inside the XML passed in could not be taken for a placeholder.
    return QString("<ofd:PathObject ID=\"3\" Boundary=\"0 0 100 100\" Fill=\"true\" Stroke=\"false\" %1>"
                   "<ofd:FillColor %3>%2</ofd:FillColor>"
                   "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(attrs, fill, colorAttrs);
}

// A frame 10 mm wide around the page, its stroke colour element holding
// the given content: the shading shows on the frame only.
QString strokedFrame(const QString &stroke, const QString &colorAttrs = QString())
{
    // The 10 mm line is centred on a path running from 10 to 90 mm, so it covers 5 to 15 mm and 85
    // to 95 mm on each side. A probe at 10 mm hits the middle of the line, and one at (50, 50)
    // looks through the hole.
    return QString("<ofd:PathObject ID=\"3\" Boundary=\"0 0 100 100\" LineWidth=\"10\">"
                   "<ofd:StrokeColor %2>%1</ofd:StrokeColor>"
                   "<ofd:AbbreviatedData>M 10 10 L 90 10 L 90 90 L 10 90 C</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(stroke, colorAttrs);
}

QString segment(const QString &position, const QString &rgb)
{
    // An empty position leaves the attribute out altogether instead of writing an empty one, which
    // is what the evenly spread row needs.
    const QString pos = position.isEmpty() ? QString() : QString(" Position=\"%1\"").arg(position);
    return QString("<ofd:Segment%1><ofd:Color Value=\"%2\"/></ofd:Segment>").arg(pos, rgb);
}

// Flag 0 gives a vertex of a fresh triangle; flag 1 adds one vertex that forms a triangle with the
// last two of the triangle before.
QString point(int x, int y, const QString &rgb, int flag = 0)
{
    return QString("<ofd:Point X=\"%1\" Y=\"%2\" EdgeFlag=\"%3\"><ofd:Color Value=\"%4\"/></ofd:Point>")
        .arg(x)
        .arg(y)
        .arg(flag)
        .arg(rgb);
}
} // namespace

// Qt Test finds the private slots by name: initTestCase and cleanupTestCase run once around all
// the tests, and probes_data fills the table for which probes is then called row by row.
class TestOfdShade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void probes_data();
    void probes();
    void sampleShadings();

private:
    // Holds the generated OFD and PDF files of all rows, and removes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestOfdShade::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestOfdShade::probes_data()
{
    // The streamed values of a row must follow the order of these columns, and QFETCH in probes
    // looks them up by these exact names and types.
    QTest::addColumn<QString>("units");
    QTest::addColumn<QVector<ShadeProbe>>("probes");
    QTest::addColumn<int>("written");
    const QString redBlue = segment("0", "255 0 0") + segment("1", "0 0 255");

    QTest::newRow("axial across the page")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(1, 50, kRed, 16), at(50, 50, kPurple), at(99, 50, kBlue, 16)}
        << Axial;
    QTest::newRow("axial without Extend stops at its ends")
        << filledPage("<ofd:AxialShd StartPoint=\"25 0\" EndPoint=\"75 0\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(10, 50, kWhite), at(50, 50, kPurple), at(90, 50, kWhite)}
        << Axial;
    // Extend works as two bits: 1 continues the start colour before the start point, 2 continues
    // the end colour past the end point, and 3 does both. The neighbouring rows check 0 and 1, a
    // radial row checks 2.
    QTest::newRow("axial Extend 3 goes on both ways")
        << filledPage("<ofd:AxialShd StartPoint=\"25 0\" EndPoint=\"75 0\" Extend=\"3\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(10, 50, kRed), at(50, 50, kPurple), at(90, 50, kBlue)}
        << Axial;
    QTest::newRow("axial Extend 1 only before the start")
        << filledPage("<ofd:AxialShd StartPoint=\"25 0\" EndPoint=\"75 0\" Extend=\"1\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(10, 50, kRed), at(90, 50, kWhite)}
        << Axial;
    QTest::newRow("vertical axial")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"0 100\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(50, 1, kRed, 16), at(50, 50, kPurple), at(50, 99, kBlue, 16)}
        << Axial;
    // With three segments the middle one lands at 0.5, so pure green is expected at 50 mm.
    QTest::newRow("segments without Position are spread evenly")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\">" + segment("", "255 0 0") +
                      segment("", "0 255 0") + segment("", "0 0 255") + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(50, 50, kGreen, 16)}
        << Axial;
    // The ramp is 50 mm long and starts again at 50: 48 mm is 0.96 of the way to blue, while 52 mm
    // is 0.04 into the next run and so nearly red.
    QTest::newRow("axial MapType Repeat")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\" MapType=\"Repeat\" MapUnit=\"50\">" +
                      redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(1, 50, kRed, 24), at(48, 50, kBlue, 24), at(52, 50, kRed, 24),
                               at(99, 50, kBlue, 24)}
        << Axial;
    // Every second run is mirrored: 52 mm is still 0.96 blue, 75 mm is the midpoint, and 99 mm is
    // back near red. The probes at 52 and 99 mm tell this apart from Repeat.
    QTest::newRow("axial MapType Reflect")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\" MapType=\"Reflect\" MapUnit=\"50\">" +
                      redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(1, 50, kRed, 24), at(48, 50, kBlue, 24), at(52, 50, kBlue, 24),
                               at(99, 50, kRed, 24), at(75, 50, kPurple, 16)}
        << Axial;
    // The probes 20 mm from the centre are halfway along the 40 mm radius, hence purple. The
    // corner probe is about 66 mm away, outside the end circle.
    QTest::newRow("radial")
        << filledPage("<ofd:RadialShd StartPoint=\"50 50\" EndPoint=\"50 50\" StartRadius=\"0\" EndRadius=\"40\">" +
                      redBlue + "</ofd:RadialShd>")
        << QVector<ShadeProbe>{at(50, 50, kRed, 16), at(70, 50, kPurple, 16), at(50, 30, kPurple, 16),
                               at(97, 97, kWhite)}
        << Radial;
    QTest::newRow("radial Extend 2 fills beyond the end circle")
        << filledPage("<ofd:RadialShd StartPoint=\"50 50\" EndPoint=\"50 50\" EndRadius=\"40\" Extend=\"2\">" +
                      redBlue + "</ofd:RadialShd>")
        << QVector<ShadeProbe>{at(50, 50, kRed, 16), at(97, 97, kBlue)}
        << Radial;
    // The third edge runs where x + y = 100, so (80, 80) lies outside the triangle and stays
    // white.
    QTest::newRow("Gouraud triangle")
        << filledPage("<ofd:GouraudShd>" + point(0, 0, "255 0 0") + point(100, 0, "0 255 0") +
                      point(0, 100, "0 0 255") + "</ofd:GouraudShd>")
        << QVector<ShadeProbe>{at(2, 2, kRed, 20), at(96, 1, kGreen, 20), at(1, 96, kBlue, 20),
                               at(80, 80, kWhite)}
        << Triangles;
    // The fourth point joins the edge from (100, 0) to (0, 100), completing the square. The colour
    // then depends on y alone: at y = 60 it is 0.4 red and 0.6 blue, about (102, 0, 153). Were the
    // flag ignored, the probes at (90, 97) and (97, 60) would find white.
    QTest::newRow("Gouraud second triangle on a shared edge")
        << filledPage("<ofd:GouraudShd>" + point(0, 0, "255 0 0") + point(100, 0, "255 0 0") +
                      point(0, 100, "0 0 255") + point(100, 100, "0 0 255", 1) + "</ofd:GouraudShd>")
        << QVector<ShadeProbe>{at(90, 10, kRed, 40), at(90, 97, kBlue, 20), at(97, 60, qRgb(100, 0, 155), 40)}
        << Triangles;
    // Two vertices per row turn the four points into a top row in red and a bottom row in blue, so
    // the colour changes down the page.
    QTest::newRow("lattice Gouraud")
        << filledPage("<ofd:LaGourandShd VerticesPerRow=\"2\">" + point(0, 0, "255 0 0") + point(100, 0, "255 0 0") +
                      point(0, 100, "0 0 255") + point(100, 100, "0 0 255") + "</ofd:LaGourandShd>")
        << QVector<ShadeProbe>{at(50, 1, kRed, 16), at(50, 50, kPurple, 16), at(50, 99, kBlue, 16)}
        << Lattice;
    QTest::newRow("pattern as its cell's colour")
        << filledPage("<ofd:Pattern Width=\"10\" Height=\"10\"><ofd:CellContent>"
                      "<ofd:PathObject ID=\"9\" Boundary=\"0 0 10 10\" Fill=\"true\"><ofd:FillColor Value=\"0 255 0\"/>"
                      "<ofd:AbbreviatedData>M 0 0 L 5 0 L 5 5 C</ofd:AbbreviatedData></ofd:PathObject>"
                      "</ofd:CellContent></ofd:Pattern>")
        << QVector<ShadeProbe>{at(50, 50, kGreen)}
        << NoShading;
    // StartPoint has one number instead of two and EndPoint is missing. With no Value to fall back
    // on, the page must stay white.
    QTest::newRow("shading with too few points draws nothing")
        << filledPage("<ofd:AxialShd StartPoint=\"0\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(50, 50, kWhite)}
        << NoShading;
    // Writers give a Value beside the shading for readers without shadings;
    // the shading is what the colour draws (a state emblem came out black).
    const QString black = "Value=\"0 0 0\"";
    // Both segments are red, so any probe inside the circle sees flat red and a black one would
    // mean the Value was drawn. The corner must stay white, not black: the Value does not fill the
    // area the shading leaves bare.
    QTest::newRow("radial beside a Value")
        << filledPage("<ofd:RadialShd StartPoint=\"50 50\" EndPoint=\"50 50\" EndRadius=\"40\">" +
                          segment("0", "255 0 0") + segment("1", "255 0 0") + "</ofd:RadialShd>",
                      QString(), black)
        << QVector<ShadeProbe>{at(50, 50, kRed), at(97, 97, kWhite)}
        << Radial;
    QTest::newRow("axial beside a Value")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\">" + redBlue + "</ofd:AxialShd>",
                      QString(), black)
        << QVector<ShadeProbe>{at(1, 50, kRed, 16), at(99, 50, kBlue, 16)}
        << Axial;
    QTest::newRow("Gouraud beside a Value")
        << filledPage("<ofd:GouraudShd>" + point(0, 0, "255 0 0") + point(100, 0, "0 255 0") +
                          point(0, 100, "0 0 255") + "</ofd:GouraudShd>",
                      QString(), black)
        << QVector<ShadeProbe>{at(2, 2, kRed, 20), at(80, 80, kWhite)}
        << Triangles;
    QTest::newRow("lattice beside a Value")
        << filledPage("<ofd:LaGourandShd VerticesPerRow=\"2\">" + point(0, 0, "255 0 0") +
                          point(100, 0, "255 0 0") + point(0, 100, "0 0 255") + point(100, 100, "0 0 255") +
                          "</ofd:LaGourandShd>",
                      QString(), black)
        << QVector<ShadeProbe>{at(50, 1, kRed, 16), at(50, 99, kBlue, 16)}
        << Lattice;
    // The same unusable shading as above, now with a Value, which is then drawn as a plain colour.
    QTest::newRow("unusable shading falls back to its Value")
        << filledPage("<ofd:AxialShd StartPoint=\"0\">" + redBlue + "</ofd:AxialShd>", QString(),
                      "Value=\"0 255 0\"")
        << QVector<ShadeProbe>{at(50, 50, kGreen)}
        << NoShading;
    // The end radius of 80 mm reaches past the frame's outer corners, about 64 mm from the centre,
    // so the whole frame is red. A shaded stroke is expected in the PDF as a picture, with no
    // shading object.
    QTest::newRow("stroke with a radial shading")
        << strokedFrame("<ofd:RadialShd StartPoint=\"50 50\" EndPoint=\"50 50\" EndRadius=\"80\">" +
                            segment("0", "255 0 0") + segment("1", "255 0 0") + "</ofd:RadialShd>",
                        black)
        << QVector<ShadeProbe>{at(10, 50, kRed), at(50, 90, kRed), at(50, 50, kWhite)}
        << Picture;
    QTest::newRow("stroke with an axial shading, no Value")
        << strokedFrame("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\">" + redBlue + "</ofd:AxialShd>")
        << QVector<ShadeProbe>{at(10, 50, kRed, 40), at(90, 50, kBlue, 40), at(50, 50, kWhite)}
        << Picture;
    // Alpha 128 of 255 over the white page leaves 255 - 128 = 127 in green and blue. The PDF must
    // still hold an axial shading and no picture.
    QTest::newRow("object alpha applies to the shading")
        << filledPage("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\">" + segment("0", "255 0 0") +
                          segment("1", "255 0 0") + "</ofd:AxialShd>",
                      "Alpha=\"128\"")
        << QVector<ShadeProbe>{at(50, 50, qRgb(255, 127, 127))}
        << Axial;
}

void TestOfdShade::probes()
{
    QFETCH(QString, units);
    QFETCH(QVector<ShadeProbe>, probes);
    QFETCH(int, written);
    // Numbers the files so that rows do not overwrite each other. The OFD name raises the counter
    // and the PDF name reuses it, so the two lines must keep their order.
    static int count = 0;
    const QString ofd = m_dir.filePath(QString("shade%1.ofd").arg(++count));
    const QString pdf = m_dir.filePath(QString("shade%1.pdf").arg(count));
    QVERIFY(writeFile(ofd, onePage(units).bytes()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(ofd.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    // Closed before the checks, because a failing QCOMPARE or QVERIFY2 returns from the function
    // at once and would leave the document open.
    zel_close_document(doc);
    // Must come before missedProbe, which converts millimetres to pixels on the assumption of this
    // size and would read outside an empty image.
    QCOMPARE(image.size(), QSize(px(100), px(100)));
    const QString missed = missedProbe(image, probes);
    QVERIFY2(missed.isEmpty(), qPrintable(missed));

    // The converted page: the shading written as a PDF shading of its kind
    // (no picture), drawn as the reader draws it.
    QCOMPARE(zel_document_convert(ofd.toUtf8().constData(), pdf.toUtf8().constData(), "ofd", "pdf", 0, "*", 0),
             zel_result(0));
    bool picture = false;
    const QSet<int> types = shadingTypes(MirvexTest::readFile(pdf), &picture);
    // Positive values are the PDF's own ShadingType numbers. NoShading and Picture both expect an
    // empty set, and the picture check on the next line separates them.
    QCOMPARE(types, written > 0 ? QSet<int>{written} : QSet<int>());
    QCOMPARE(picture, written == Picture);
    QCOMPARE(zel_open_document(pdf.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage converted = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    // The same probes are reused for the PDF, so its page must render at exactly the same pixel
    // size.
    QCOMPARE(converted.size(), image.size());
    const QString missedInPdf = missedProbe(converted, probes);
    QVERIFY2(missedInPdf.isEmpty(), qPrintable("converted: " + missedInPdf));
}

void TestOfdShade::sampleShadings()
{
    // The axial sample runs from green on the left to red on the right.
    const QString path = MirvexTest::samplesDir() + "/xilou__path_AxialShd1.ofd";
    if (!QFile::exists(path))
        QSKIP("samples not available");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    // These are pixel coordinates, not millimetres. The limits below are wide, since they check
    // the direction of the ramp and not exact colours.
    const QRgb left = image.pixel(90, 70), right = image.pixel(600, 70);
    QVERIFY2(qGreen(left) > 200 && qRed(left) < 60, qPrintable(QString::number(left, 16)));
    QVERIFY2(qRed(right) > 180 && qGreen(right) < 80, qPrintable(QString::number(right, 16)));
}

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it; without that the build lacks the class's meta-object.
QTEST_MAIN(TestOfdShade)
#include "tst_ofdshade.moc"
