// Pages whose content lies in one page-size transparency group, as office
// suites and print systems write them, drawn on the largest pictures asked
// of them: a program of its own, as each row draws pictures of some 60
// million pixels twice.
#include "drawingtimelimit.h"
#include "ofdtexttest.h"
#include "type3testpdf.h"
#include "zeltestpdf.h"
#include "zellimitstest.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace OfdTextTest;

namespace {

// Lines of text and a few paths over a page of `width` x `height` pt, as
// forms filled in by office suites show them; the text filled, or
// stroked as headings are (all its lines one text).
QByteArray formBody(int width, int height, bool stroked = false)
{
    QByteArray body = stroked ? "0 0 0 RG 1.2 w BT 1 Tr /F1 24 Tf\n" : "0 0 0 rg BT /F1 24 Tf\n";
    for (int y = height - 60, line = 0; y > 60 && line < 40; y -= height / 24, line++)
        body += "1 0 0 1 40 " + QByteArray::number(y) + " Tm (Line " + QByteArray::number(line) +
                " of the form: Name, Address, Signature) Tj\n";
    body += "ET 0 0 1 RG 4 w 30 30 m " + QByteArray::number(width - 30) + " 30 l S\n"
            "1 0 0 rg 40 40 60 60 re f 0 0.6 0 rg " + QByteArray::number(width - 100) + " " +
            QByteArray::number(height - 100) + " 60 60 re f\n";
    return body;
}

QByteArray mediaBox(int width, int height)
{
    return "[0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) + "]";
}

const QByteArray kFontResources = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// A page of `width` x `height` pt whose content is one form of the page's
// size holding lines of text and a few paths, as office suites and print
// systems write pages; in an isolated transparency group when `grouped`,
// otherwise the same ink without it.
QByteArray pageInOneGroupPdf(int width, int height, bool grouped)
{
    const QByteArray box = mediaBox(width, height);
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << /XObject << /G0 5 0 R >> >> >>",
        MirvexTest::pdfStream("/G0 Do"),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                          (grouped ? " /Group << /S /Transparency /I true >>" : "") + " " + kFontResources,
                      formBody(width, height)),
    });
}

// `uses` uses on a page of `width` x `height` pt (A4 unless said) of a
// chain of `depth` forms, each holding a transparency group of the whole
// page (isolated or not) and painting the next through a fill alpha of 0.5
// and Multiply; each group fills the page before it paints the next when
// `filled`.  A red square is drawn first, at the page's foot; the uses
// go through a white luminosity soft mask of the page when `masked`; the
// groups are blended back Normal, not by Multiply, unless `multiplied`.
QByteArray groupChainPdf(bool isolated, bool filled, int depth = 10, int uses = 20, int width = 595, int height = 842,
                         bool masked = false, bool multiplied = true)
{
    const QByteArray box = mediaBox(width, height);
    const QByteArray state =
        "/ExtGState << /GS1 << /ca 0.5 /CA 0.5" + QByteArray(multiplied ? " /BM /Multiply" : "") + " >> >>";
    const QByteArray mask = " /M << /SMask << /S /Luminosity /G " + QByteArray::number(5 + depth) + " 0 R >> >>";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << /XObject << /Fm1 5 0 R >> " +
            (masked ? QByteArray(state).replace(">> >>", ">>" + mask + " >>") : state) + " >> >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f\n" + QByteArray(masked ? "/M gs " : "") + "/GS1 gs\n" +
                              QByteArray("/Fm1 Do\n").repeated(uses)),
    };
    for (int level = 0; level < depth; level++) {
        const QByteArray fill =
            filled ? "0.9 0.9 0 rg 0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) + " re f " : "";
        const QByteArray body =
            level + 1 < depth ? fill + "/GS1 gs /Fm1 Do" : QByteArray("0 1 0 rg 60 60 200 200 re f");
        objects << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency" +
                                            (isolated ? " /I true" : "") + " >> /Resources << " + state +
                                            " /XObject << /Fm1 " + QByteArray::number(6 + level) + " 0 R >> >>",
                                        body);
    }
    if (masked)
        objects << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                            " /Group << /S /Transparency /CS /DeviceGray >>",
                                        "1 g 0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) +
                                            " re f");
    return MirvexTest::assemblePdf(objects);
}

// `uses` uses on an A4 page of a page-size transparency group holding a
// small blue square, or of a page-size knockout group of three small
// squares when `knockout`, each painted through a fill alpha of 0.5.
QByteArray pageSizeGroupsPdf(int uses, bool knockout)
{
    const QByteArray box = mediaBox(595, 842);
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box +
            " /Contents 4 0 R /Resources << /XObject << /G0 5 0 R >> /ExtGState << /GS1 << /ca 0.5 >> >> >> >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f /GS1 gs " + QByteArray("/G0 Do ").repeated(uses)),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency " +
                                 (knockout ? "/K true" : "/I true") + " >>",
                             knockout ? "1 0 0 rg 100 100 50 50 re f 0 1 0 rg 120 120 50 50 re f 0 0 1 rg 140 140 50 50 re f"
                                      : "0 0 1 rg 100 100 50 50 re f"),
    });
}

// An A4 page of a red square, then `fills` page fills each through a
// page-size luminosity soft mask whose group paints a page-size grey
// shading: each mask a picture of the whole page made from a group.
QByteArray luminosityMasksPdf(int fills)
{
    const QByteArray box = mediaBox(595, 842);
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box +
            " /Contents 4 0 R /Resources << /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >> >> >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f " +
                              QByteArray("q /M gs 0 0 1 rg 0 0 595 842 re f Q ").repeated(fills)),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                 " /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Shading << /Sh << "
                                 "/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 595 842] /Function << "
                                 "/FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >> >> >>",
                             "/Sh sh"),
    });
}

// An A4 page whose first objects, blue squares at its top and at its
// foot, sit in a form in a form painted through a fill alpha (a group of
// the page); then a form painted so holding twenty uses of a chain of
// page-size groups nested ten deep, each painted through an alpha and
// Multiply, far too heavy for the page's time; then the page's own green
// shading, outside any group, over a strip at its foot right of the
// square.  The page is a group itself
// when `pageGroup`.
QByteArray firstFormsThenChainPdf(bool pageGroup)
{
    const QByteArray box = mediaBox(595, 842);
    const QByteArray state = "/ExtGState << /GS1 << /ca 0.5 /CA 0.5 /BM /Multiply >> /A << /ca 0.5 >> >>";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R" + QByteArray(pageGroup ? " /Group << /S /Transparency /I true >>" : "") +
            " /MediaBox " + box + " /Contents 4 0 R /Resources << /XObject << /FA 5 0 R /FC 7 0 R >> " + state +
            " /Shading << /Sh << /ShadingType 2 /Coords [100 0 595 0] /ColorSpace /DeviceRGB"
            " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.7 0] /C1 [0 0.5 0] /N 1 >> /Extend [true true] >> >> >> >>",
        MirvexTest::pdfStream("q /A gs /FA Do Q q /A gs /FC Do Q q 100 0 495 120 re W n /Sh sh Q"),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                 " /Group << /S /Transparency /I true >> /Resources << /XObject << /FB 6 0 R >> >>",
                             "/FB Do"),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box, "0 0 1 rg 20 780 40 40 re f 20 20 40 40 re f"),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency /I true >> /Resources << " +
                                 state + " /XObject << /Fm1 8 0 R >> >>",
                             "/GS1 gs " + QByteArray("/Fm1 Do ").repeated(20)),
    };
    for (int level = 0; level < 10; level++)
        objects << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                            " /Group << /S /Transparency >> /Resources << " + state +
                                            " /XObject << /Fm1 " + QByteArray::number(9 + level) + " 0 R >> >>",
                                        level + 1 < 10 ? QByteArray("/GS1 gs /Fm1 Do") : QByteArray("0 1 0 rg 60 60 200 200 re f"));
    return MirvexTest::assemblePdf(objects);
}

// How the form's ink is held on a page that is itself a transparency
// group (as office suites write pages): by a second page-size container
// around a page-size group, by six page-size groups nested around it
// with a soft mask of the page inside them, or (none) by nothing but the
// page's group.
enum Container { NoContainer, GroupInGroup, UnderSoftMask, InShapedClip, InKnockoutGroup, NestedGroupsWithMask };

QByteArray pageInContainersPdf(Container container, int width, int height, bool stroked = false)
{
    const QByteArray box = mediaBox(width, height);
    const QByteArray group = " /Group << /S /Transparency /I true >>";
    const QByteArray form = Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + group + " " + kFontResources,
                                                 formBody(width, height, stroked));
    QByteArray contents = "/G0 Do", resources = "/XObject << /G0 5 0 R >>";
    QList<QByteArray> more;
    const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
    switch (container) {
    case NoContainer:
        contents = formBody(width, height, stroked);
        resources = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
        break;
    case GroupInGroup:
    case InKnockoutGroup:
        // The outer form holds the inner one: its group isolated, or knocking out.
        more << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                         (container == GroupInGroup ? group : " /Group << /S /Transparency /K true >>") +
                                         " /Resources << /XObject << /G1 6 0 R >> >>",
                                     "/G1 Do")
             << form;
        break;
    case UnderSoftMask:
        // A white luminosity mask of the page: it lets everything through.
        contents = "/M gs /G0 Do";
        resources += " /ExtGState << /M << /SMask << /S /Luminosity /G 6 0 R >> >> >>";
        more << form
             << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                         " /Group << /S /Transparency /CS /DeviceGray >>",
                                     "1 g 0 0 " + w + " " + h + " re f");
        break;
    case NestedGroupsWithMask:
        // Forms 5 to 10 are page-size groups, each painting the next; the
        // last paints the form's ink through a white luminosity mask.
        for (int level = 0; level < 5; level++)
            more << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + group + " /Resources << /XObject << /G1 " +
                                             QByteArray::number(6 + level) + " 0 R >> >>",
                                         "/G1 Do");
        more << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + group + " " +
                                         QByteArray(kFontResources).replace(">> >> >>", ">> >> /ExtGState << /M << /SMask << /S /Luminosity /G 11 0 R >> >> >> >>"),
                                     "/M gs " + formBody(width, height))
             << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box +
                                         " /Group << /S /Transparency /CS /DeviceGray >>",
                                     "1 g 0 0 " + w + " " + h + " re f");
        break;
    case InShapedClip:
        // A quadrilateral a little inside the page: a clip with a mask.
        contents = "20 20 m " + QByteArray::number(width - 10) + " 20 l " + QByteArray::number(width - 20) + " " +
                   QByteArray::number(height - 10) + " l 10 " + QByteArray::number(height - 20) + " l h W n /G0 Do";
        more << form;
        break;
    }
    if (container == GroupInGroup || container == InKnockoutGroup || container == NestedGroupsWithMask)
        resources = "/XObject << /G0 5 0 R >>";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R" + group + " /MediaBox " + box + " /Contents 4 0 R /Resources << " + resources +
            " >> >>",
        MirvexTest::pdfStream(contents),
    };
    objects += more;
    return MirvexTest::assemblePdf(objects);
}

// A page whose content is one shading over all of it, extended both ways:
// radial (from a small circle at the centre out to the page's edge) or
// axial (corner to corner).  Nothing of it is white.
QByteArray pageOfOneShadingPdf(bool radial, int width, int height)
{
    const QByteArray cx = QByteArray::number(width / 2), cy = QByteArray::number(height / 2);
    const QByteArray coords = radial ? "/ShadingType 3 /Coords [" + cx + " " + cy + " 10 " + cx + " " + cy + " " +
                                           QByteArray::number(qMax(width, height) / 2) + "]"
                                     : "/ShadingType 2 /Coords [0 0 " + QByteArray::number(width) + " " +
                                           QByteArray::number(height) + "]";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox(width, height) +
            " /Contents 4 0 R /Resources << /Shading << /S << " + coords +
            " /ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0 1] /N 1 >>"
            " /Extend [true true] >> >> >> >>",
        MirvexTest::pdfStream("/S sh"),
    });
}

// How an OFD page's shading is held: filling the page itself, in a
// composite of the page's size drawn at an alpha below 1 (a page-size
// group), or clipped by a quadrilateral a little inside the page.
enum OfdHolder { OfdPlain, OfdInGroup, OfdInClip };

// The path filling an OFD page of `width` x `height` mm with one shading,
// extended both ways: radial (from a small circle at the centre out to the
// page's edge) or axial (corner to corner), clipped as `holder` says.
QString pageShadingPathOfd(bool radial, OfdHolder holder, int width, int height)
{
    const QString w = QString::number(width), h = QString::number(height);
    const QString stops = "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 204 0\"/></ofd:Segment>"
                          "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment>";
    const QString centre = QString("%1 %2").arg(width / 2.0).arg(height / 2.0);
    const QString shading =
        radial ? QString("<ofd:RadialShd MapType=\"Direct\" StartPoint=\"%1\" EndPoint=\"%1\" StartRadius=\"3\" "
                         "EndRadius=\"%2\" Extend=\"3\">%3</ofd:RadialShd>")
                     .arg(centre)
                     .arg(qMax(width, height) / 2)
                     .arg(stops)
               : QString("<ofd:AxialShd MapType=\"Direct\" StartPoint=\"0 0\" EndPoint=\"%1 %2\" Extend=\"3\">%3"
                         "</ofd:AxialShd>")
                     .arg(w, h, stops);
    const QString clips =
        holder == OfdInClip
            ? QString("<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 5 5 L %1 5 L %2 %3 L 3 %4 C"
                      "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>")
                  .arg(width - 3)
                  .arg(width - 5)
                  .arg(height - 3)
                  .arg(height - 5)
            : QString();
    const QString path = QString("<ofd:PathObject ID=\"101\" Boundary=\"0 0 %1 %2\" Fill=\"true\" Stroke=\"false\">"
                                 "<ofd:FillColor>%3</ofd:FillColor>%4<ofd:AbbreviatedData>M 0 0 L %1 0 L %1 %2 L 0 %2 C"
                                 "</ofd:AbbreviatedData></ofd:PathObject>")
                             .arg(w, h, shading, clips);
    return path;
}

// 7,000 dots of 0.2 mm in `rgb` over a page of `width` x `height` mm.
QString fillerDotsOfd(int width, int height, const QString &rgb)
{
    QString units;
    for (int i = 0; i < 7000; i++)
        units += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 0.2 0.2\" Fill=\"true\" Stroke=\"false\">"
                         "<ofd:FillColor Value=\"%4\"/><ofd:AbbreviatedData>M 0 0 L 0.2 0 L 0.2 0.2 L 0 0.2 C"
                         "</ofd:AbbreviatedData></ofd:PathObject>")
                     .arg(1000 + i)
                     .arg(5 + (i % 100) * (width - 10) / 100.0)
                     .arg(5 + (i / 100) * (height - 10) / 70.0)
                     .arg(rgb);
    return units;
}

// A package of one OFD page of `width` x `height` mm whose body layer
// holds `units`; empty when `inPieces` and its content file is not large
// enough to be read in pieces.
QByteArray onePageOfd(int width, int height, const QString &resources, const QString &units, bool inPieces)
{
    const QByteArray content =
        OfdTest::pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>").arg(units));
    if (inPieces && content.size() <= (1 << 20))
        return QByteArray();
    MirvexTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    zip.add("Doc_0/Document.xml", OfdTest::documentXml(QString("0 0 %1 %2").arg(width).arg(height), 1));
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(resources));
    zip.add("Doc_0/Pages/Page_0/Content.xml", content);
    return zip.bytes();
}

// An OFD page whose content is that shading over all of it, held as
// `holder`.  When `inPieces`, 7,000 dots of 0.2 mm follow it, which make
// the page's content file larger than a megabyte: the reader reads such a
// page in pieces.
QByteArray pageOfOneShadingOfd(bool radial, OfdHolder holder, int width, int height, bool inPieces = false)
{
    const QString w = QString::number(width), h = QString::number(height);
    const QString path = pageShadingPathOfd(radial, holder, width, height);
    QString units = path, resources;
    if (holder == OfdInGroup) {
        units = QString("<ofd:CompositeObject ID=\"100\" Boundary=\"0 0 %1 %2\" ResourceID=\"80\" Alpha=\"254\"/>")
                    .arg(w, h);
        resources = QString("<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"80\" Width=\"%1\" "
                            "Height=\"%2\"><ofd:Content>%3</ofd:Content></ofd:CompositeGraphicUnit>"
                            "</ofd:CompositeGraphicUnits>")
                        .arg(w, h, path);
    }
    if (inPieces)
        units += fillerDotsOfd(width, height, "0 0 0");
    return onePageOfd(width, height, resources, units, inPieces);
}

// An A4 OFD page whose content sits in three nested page-size composites
// drawn through an alpha: a heading, 30 lines of text with a rule under
// each, over a page-size shading (0: none, 1: axial, 2: radial).  When
// `inPieces`, 7,000 small white paths come first, which draw nothing on
// the white page but make its content file larger than a megabyte: the
// reader reads such a page in pieces.
QByteArray textInNestedCompositesOfd(int shading, bool inPieces)
{
    const int width = 210, height = 297;
    QString inner;
    if (shading)
        inner = pageShadingPathOfd(shading == 2, OfdPlain, width, height);
    inner += "<ofd:TextObject ID=\"300\" Boundary=\"20 12 170 14\" Font=\"2\" Size=\"9\">"
             "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"10\">Quarterly report</ofd:TextCode>"
             "</ofd:TextObject>";
    for (int i = 0; i < 30; i++) {
        const double y = 35 + i * 8;
        inner += QString("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"2\" Size=\"4.2\">"
                         "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"5\">Line %3 of the body, "
                         "words running across the page</ofd:TextCode></ofd:TextObject>"
                         "<ofd:PathObject ID=\"%4\" Boundary=\"20 %5 170 1\" LineWidth=\"0.3\">"
                         "<ofd:StrokeColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 0 0.5 L 170 0.5"
                         "</ofd:AbbreviatedData></ofd:PathObject>")
                     .arg(400 + i)
                     .arg(y)
                     .arg(i)
                     .arg(500 + i)
                     .arg(y + 6.5);
    }
    QString resources = "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"Arial\"/></ofd:Fonts><ofd:CompositeGraphicUnits>";
    for (int level = 0; level < 3; level++)
        resources += QString("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"%2\" Height=\"%3\"><ofd:Content>%4"
                             "</ofd:Content></ofd:CompositeGraphicUnit>")
                         .arg(80 + level)
                         .arg(width)
                         .arg(height)
                         .arg(level == 2 ? inner
                                         : QString("<ofd:CompositeObject ID=\"%1\" Boundary=\"0 0 %2 %3\" "
                                                   "ResourceID=\"%4\" Alpha=\"250\"/>")
                                               .arg(101 + level)
                                               .arg(width)
                                               .arg(height)
                                               .arg(81 + level));
    resources += "</ofd:CompositeGraphicUnits>";
    const QString units = (inPieces ? fillerDotsOfd(width, height, "255 255 255") : QString()) +
                          QString("<ofd:CompositeObject ID=\"100\" Boundary=\"0 0 %1 %2\" ResourceID=\"80\" "
                                  "Alpha=\"250\"/>")
                              .arg(width)
                              .arg(height);
    return onePageOfd(width, height, resources, units, inPieces);
}

// Twenty uses on an A4 page of a page-size composite drawn through an
// alpha that holds another, which holds a red triangle: forty page-size
// groups, each painted back through its alpha.  As a PDF: the same uses of
// a page-size form with a transparency group painting another (or, not
// `paired`, painting its red square itself).
QByteArray compositePairsOfd()
{
    const QString box = "Boundary=\"0 0 210 297\"";
    const QString resources =
        "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"80\" Width=\"210\" Height=\"297\"><ofd:Content>"
        "<ofd:CompositeObject ID=\"7\" " + box + " ResourceID=\"81\" Alpha=\"200\"/></ofd:Content>"
        "</ofd:CompositeGraphicUnit><ofd:CompositeGraphicUnit ID=\"81\" Width=\"210\" Height=\"297\"><ofd:Content>"
        "<ofd:PathObject ID=\"8\" " + box + " Fill=\"true\"><ofd:FillColor Value=\"200 0 0\"/>"
        "<ofd:AbbreviatedData>M 10 10 L 100 10 L 100 100 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Content>"
        "</ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>";
    QString units;
    for (int i = 0; i < 20; i++)
        units += QString("<ofd:CompositeObject ID=\"%1\" %2 ResourceID=\"80\" Alpha=\"200\"/>").arg(10 + i).arg(box);
    return onePageOfd(210, 297, resources, units, false);
}

QByteArray formPairsPdf(int uses = 20, bool paired = true)
{
    const QByteArray box = mediaBox(595, 842), alpha = "/ExtGState << /A << /ca 0.78 /CA 0.78 >> >>";
    const QByteArray square = "0.8 0 0 rg 28 814 255 -255 re f";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << " + alpha +
            " /XObject << /Fa 5 0 R >> >> >>",
        MirvexTest::pdfStream(QByteArray("q /A gs /Fa Do Q\n").repeated(uses)),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency >> "
                             "/Resources << " + alpha + " /XObject << /Fb 6 0 R >> >>",
                             paired ? QByteArray("/A gs /Fb Do") : square),
        Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency >>", square),
    });
}

// Pixels of a picture greyer than `grey`, row by row: below 160 the forms'
// text and lines, below 250 all but white (a page-size shading's).
qint64 pixelsDarkerThan(const QImage &image, int grey)
{
    qint64 n = 0;
    for (int y = 0; y < image.height(); y++) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            n += qGray(row[x]) < grey;
    }
    return n;
}

// Roads that make one picture of a whole page; or the page view's first
// block, 1000 pixels square at the page's top left.
enum Road { Drawn, Converted, Printed, FirstBlock };

// What a road made of page 1: its ink (dark and coloured pixels, over all
// its pictures), their pixels, and what the engine said it left out.
struct Made {
    QByteArray failed; // why no picture was made, or empty
    qint64 dark = 0, coloured = 0, pixels = 0;
    double ink = 0; // how far from white its pixels are, added up (0 to 255 each)
    QPair<int, QByteArray> missing;
};

// A file converted to a PDF whose pages are pictures of `dpi` dots per
// inch, what the engine told of it, and the written page 1 read back at
// zoom 1 when asked.
struct Conversion {
    QByteArray failed; // why nothing was converted or read back, or empty
    bool seen = false; // the drawing's forecast told
    zel_drawing_forecast_for_test told{};
    QPair<int, QByteArray> missing; // the page the conversion names incomplete
    QImage image;
};

// A memory budget for the documents opened while it lives.
struct MemoryBudget {
    explicit MemoryBudget(qint64 bytes) { zel_library_set_memory_budget(bytes); }
    ~MemoryBudget() { zel_library_set_memory_budget(0); }
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;
};

void count(Made *made, const QImage &image)
{
    made->dark += pixelsDarkerThan(image, 160);
    made->coloured += pixelsDarkerThan(image, 250);
    made->pixels += qint64(image.width()) * image.height();
    for (int y = 0; y < image.height(); y++) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            made->ink += 255 - qGray(row[x]);
    }
}

} // namespace

class TestZelGroupPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void pageInOneGroupDrawnWholeLarge_data();
    void pageInOneGroupDrawnWholeLarge();
    void groupsNestedPastWhatIsHeldEndEarly_data();
    void groupsNestedPastWhatIsHeldEndEarly();
    void containersInForceDrawnWholeLarge_data();
    void containersInForceDrawnWholeLarge();
    void pageSizeShadingDrawnWholeLarge_data();
    void pageSizeShadingDrawnWholeLarge();
    void stampedFormDrawnWholeLarge();
    void pageReadInPiecesDrawnWholeLarge_data();
    void pageReadInPiecesDrawnWholeLarge();
    void compositeGroupsForeseenAsPdfGroups();
    void bandsHoldTheirContainersWithinTheBudget();
    void groupsMappingPastTwoPicturesMadeInBands_data();
    void groupsMappingPastTwoPicturesMadeInBands();
    void strokedTextStrokedOnceAcrossBands();
    void heavyShadingInALowerPrintedTileLeftOut_data();
    void heavyShadingInALowerPrintedTileLeftOut();
    void bandedPicturesForeseenAsTheyAreMade_data();
    void bandedPicturesForeseenAsTheyAreMade();
    void bandsBelowAnEarlyEndDrawWhatLiesOutside_data();
    void bandsBelowAnEarlyEndDrawWhatLiesOutside();

private:
    zel_document_s *openFile(const QString &name, const QByteArray &bytes) { return openNamed(m_dir, name, bytes); }
    Made make(const QString &name, const QByteArray &bytes, Road road, float zoom, int dpi);
    Conversion convert(const QString &name, const QByteArray &bytes, float dpi, bool readBack);
    QTemporaryDir m_dir;
};

void TestZelGroupPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

// A page whose content lies in one page-size transparency group is drawn
// whole on the largest pictures asked of it, and shows the same ink as the
// same page without the group: the group's picture is as large as the
// page's, which its size is bounded by, and the time it costs is the
// page's clock's to judge (lifted here: the verdict is the weight's).
void TestZelGroupPages::pageInOneGroupDrawnWholeLarge_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("zoom"); // 0: printed at `dpi`
    QTest::addColumn<int>("dpi");    // converted to PDF as pictures when zoom is not 0 and dpi is
    QTest::newRow("A4 at zoom 8") << 595 << 842 << 8.0f << 0;
    QTest::newRow("A4 turned a quarter at zoom 8") << 842 << 595 << 8.0f << 0;
    QTest::newRow("A1 at zoom 3") << 1684 << 2384 << 3.0f << 0;
    QTest::newRow("A0 at zoom 2") << 2384 << 3370 << 2.0f << 0;
    QTest::newRow("A1 printed at 300 dpi") << 1684 << 2384 << 0.0f << 300;
    QTest::newRow("A1 converted to pictures at 300 dpi") << 1684 << 2384 << 1.0f << 300;
    QTest::newRow("A4 converted to pictures at 768 dpi") << 595 << 842 << 1.0f << 768;
}

void TestZelGroupPages::pageInOneGroupDrawnWholeLarge()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, zoom);
    QFETCH(int, dpi);
    MirvexTest::TimeLimit generous(600000);
    qint64 ink[2] = {0, 0};
    for (const bool grouped : {false, true}) {
        const QByteArray what = grouped ? "in its group" : "without the group";
        const QString name = QString("one-group-%1-%2.pdf").arg(QTest::currentDataTag()).arg(grouped);
        const QByteArray bytes = pageInOneGroupPdf(width, height, grouped);
        QImage image;
        QPair<int, QByteArray> missing;
        if (zoom > 0 && dpi > 0) {
            // Converted: each page one picture of `dpi`, then the written
            // page read back small enough to count its ink.
            const Conversion converted = convert(name, bytes, float(dpi), true);
            QVERIFY2(converted.failed.isEmpty(), (what + ": " + converted.failed).constData());
            missing = converted.missing;
            image = converted.image;
        } else {
            zel_document_s *doc = openFile(name, bytes);
            QVERIFY(doc);
            int32_t box[4] = {0, 0, 0, 0};
            QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
            if (zoom > 0) {
                fz_page_s *page = zel_load_page(doc, 1);
                QVERIFY(page);
                image = zeltestRender(page, QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]), zoom, 0.0f);
                zel_drop_page(page);
            } else {
                const float area[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
                image = printedPage(doc, area, dpi / 96.0f);
            }
            missing = incomplete(doc);
            zel_close_document(doc);
        }
        QVERIFY2(!image.isNull(), (what + ": no picture").constData());
        QVERIFY2(missing.first == 0, (what + ": page named as drawn in part: " + missing.second).constData());
        ink[grouped] = pixelsDarkerThan(image, 160);
        QVERIFY2(ink[grouped] > 0, (what + ": the picture is blank").constData());
    }
    // The group changes nothing of what is drawn: the same ink, give or
    // take the edges of the glyphs blended once more.
    QVERIFY2(qAbs(ink[1] - ink[0]) <= ink[0] / 100,
             qPrintable(QString("ink in the group %1, without it %2").arg(ink[1]).arg(ink[0])));
}

// Page-size groups nested ten deep, each blended back through an alpha
// and a mode, cost the whole picture's pixels several times over at each
// level (twenty uses: 10 s at zoom 4, and 10 s and 660 MB at zoom 8, to
// draw two levels of each); made in bands as high as their layers let
// them be, they are held, and foreseen at many times their time, they end
// early and say so.  Nested past what bands of the fewest rows may hold
// (forty deep on a page 16,000 pixels wide), a page is in part however
// long it runs: its forecast judges it against the plain limit, as the
// larger picture's longer one is for pages drawn whole, and it ends early
// where the longer one would let it run (eight uses, foreseen between one
// and a half times the plain limit and as much of the longer one), saying
// what it left out.
// Within what may be held at once, the same chain is drawn whole and not
// ended early.  The verdicts are the forecast's and the message's, not a
// time.
void TestZelGroupPages::groupsNestedPastWhatIsHeldEndEarly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom"); // drawn at; or the dots per inch converted or printed at
    QTest::addColumn<bool>("inPart"); // ended early, and said so
    QTest::addColumn<QByteArray>("said"); // what the message says was left out
    const QByteArray slow = "its drawing would take more than", held = "in force would hold more than";
    QTest::newRow("not isolated, each level filled, zoom 4") << groupChainPdf(false, true) << int(Drawn) << 4.0f << true << slow;
    QTest::newRow("not isolated, zoom 4") << groupChainPdf(false, false) << int(Drawn) << 4.0f << true << slow;
    QTest::newRow("isolated, zoom 8") << groupChainPdf(true, false) << int(Drawn) << 8.0f << true << slow;
    QTest::newRow("isolated, two levels, zoom 2, all held")
        << groupChainPdf(true, false, 2) << int(Drawn) << 2.0f << false << QByteArray();
    QTest::newRow("under a soft mask, not isolated, each level filled, zoom 4")
        << groupChainPdf(false, true, 10, 20, 595, 842, true) << int(Drawn) << 4.0f << true << slow;
    QTest::newRow("A1, not isolated, each level filled, zoom 3")
        << groupChainPdf(false, true, 10, 20, 1684, 2384) << int(Drawn) << 3.0f << true << slow;
    QTest::newRow("isolated, converted to pictures at 600 dpi")
        << groupChainPdf(true, false) << int(Converted) << 600.0f << true << slow;
    QTest::newRow("not isolated, each level filled, printed at 600 dpi")
        << groupChainPdf(false, true) << int(Printed) << 600.0f << true << slow;
    // A page as wide as 16,000 pixels at zoom 2 holds 4 MB a layer in a
    // band of the fewest rows: past some thirty levels, its groups are in
    // part.  Blended back Normal, eight uses are foreseen at twice the
    // plain limit (of this test) and a third of the picture's longer one.
    QTest::newRow("isolated, forty deep past what the fewest rows hold, eight uses, 6000 x 200 pt at zoom 2")
        << groupChainPdf(true, false, 40, 8, 6000, 200, false, false) << int(Drawn) << 2.0f << true << held;
}

void TestZelGroupPages::groupsNestedPastWhatIsHeldEndEarly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, road);
    QFETCH(float, zoom);
    QFETCH(bool, inPart);
    QFETCH(QByteArray, said);
    const QString name = QString("chain-%1.pdf").arg(QTest::currentDataTag());
    // Three times the default: the bands below an early end share the
    // time the drawing was given (a third of the limit), a tenth of it
    // each here, and at the default a sanitizer build beside a second
    // suite (load 9) left the foot band's square white.  These pages are
    // foreseen at forty times the default and more: they end early at
    // this clock as well.
    MirvexTest::TimeLimit limit(9000);
    QImage image;
    QPair<int, QByteArray> missing;
    zel_drawing_forecast_for_test told{};
    bool seen = false;
    double px = zoom * 96 / 72; // picture pixels a point
    if (road == Converted) {
        // Each page one picture of `zoom` dpi; the written page is read back
        // at 96 dpi, where the square is still 40 pixels a side.
        const Conversion converted = convert(name, bytes, zoom, true);
        QVERIFY2(converted.failed.isEmpty(), converted.failed.constData());
        seen = converted.seen;
        told = converted.told;
        missing = converted.missing;
        image = converted.image;
        px = 96.0 / 72;
    } else {
        zel_document_s *doc = openFile(name, bytes);
        QVERIFY(doc);
        if (road == Printed) {
            // The whole page at once, one picture of some 35 million pixels.
            const float area[4] = {0, 0, 595 * 96.0f / 72, 842 * 96.0f / 72};
            image = printedPage(doc, area, zoom / 96);
            px = zoom / 72;
        } else {
            image = zeltestRenderPage(doc, 1, zoom, 0.0f);
        }
        missing = incomplete(doc);
        seen = zel_get_drawing_forecast_for_test(&told) == 0;
        zel_close_document(doc);
    }
    QVERIFY2(!image.isNull(), "no picture");
    const QByteArray report = QString("foreseen at %1 ms%2, given %3 ms of %4; page %5 named: %6")
                                .arg(told.foreseen_ms, 0, 'f', 0)
                                .arg(told.ended_early ? ", ended early" : "")
                                .arg(told.given_ms, 0, 'f', 0)
                                .arg(told.whole_ms, 0, 'f', 0)
                                .arg(missing.first)
                                .arg(QString::fromUtf8(missing.second))
                                .toUtf8();
    QVERIFY2(seen, "no forecast told");
    QVERIFY2(bool(told.ended_early) == inPart,
             (inPart ? "not ended early by its forecast: " : "ended early: ") + report);
    if (inPart)
        QVERIFY2(missing.first == 1 && missing.second.contains(said), report.constData());
    else
        QVERIFY2(missing.first == 0, report.constData());
    // What comes before the groups is drawn: the red square (multiplied
    // by the yellow of the groups filled, in a band below the one the time
    // ran out in by as many uses' outer levels as the band's time drew), in
    // a picture made at once as in one made in bands from the top.  How
    // dark its red is follows how many levels the band's time drew over
    // it, which a faster machine makes more: the row asks for red, not
    // for a shade of it.
    const QRgb first = image.pixel(int(20 * px), image.height() - int(20 * px));
    QVERIFY2(qRed(first) >= qGreen(first) + 40 && qRed(first) >= qBlue(first) + 40,
             qPrintable(QString("the red square drawn first, at the foot of a picture of %1 x %2, is #%3; %4")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(first & 0xffffff, 6, 16, QChar('0'))
                            .arg(QString::fromUtf8(report))));
}

Conversion TestZelGroupPages::convert(const QString &name, const QByteArray &bytes, float dpi, bool readBack)
{
    Conversion converted;
    const QString src = m_dir.filePath(name), dst = m_dir.filePath(name + ".out.pdf");
    QFile file(src);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        converted.failed = "the file could not be written";
        return converted;
    }
    file.close();
    const zel_result rc = zel_document_convert(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData(),
                                               name.endsWith(".ofd") ? "ofd" : "pdf", "pdf", 0, "*", dpi);
    converted.seen = zel_get_drawing_forecast_for_test(&converted.told) == 0;
    if (rc != ZEL_OK) {
        converted.failed = "the conversion failed with " + QByteArray::number(int(rc));
        return converted;
    }
    char *reason = nullptr;
    converted.missing.first = zel_convert_get_incomplete_page(0, &reason);
    converted.missing.second = reason;
    zel_free(reason);
    if (!readBack)
        return converted;
    zel_document_s *written = nullptr;
    if (zel_open_document(QFile::encodeName(dst).constData(), &written, 0) != 0 || !written) {
        converted.failed = "the converted file does not open";
        return converted;
    }
    converted.image = zeltestRenderPage(written, 1, 1.0f, 0.0f);
    zel_close_document(written);
    return converted;
}

// Page 1 of `bytes` made by `road`: drawn whole at `zoom`, converted to a
// PDF of pictures of `dpi` (read back at zoom 1 to count its ink), or
// printed at `dpi` in tiles of at most 4,096 pixels a side, as the reader
// prints a page.
Made TestZelGroupPages::make(const QString &name, const QByteArray &bytes, Road road, float zoom, int dpi)
{
    Made made;
    if (road == Converted) {
        const Conversion converted = convert(name, bytes, float(dpi), true);
        made.failed = converted.failed;
        made.missing = converted.missing;
        if (made.failed.isEmpty() && converted.image.isNull())
            made.failed = "the converted page draws nothing";
        count(&made, converted.image);
        return made;
    }
    zel_document_s *doc = openFile(name, bytes);
    if (!doc) {
        made.failed = "the file does not open";
        return made;
    }
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, 1, 0, box);
    if (road == Drawn || road == FirstBlock) {
        fz_page_s *page = zel_load_page(doc, 1);
        const QRectF area = road == Drawn ? QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1])
                                          : QRectF(box[0], box[1], 1000 / zoom, 1000 / zoom);
        const QImage image = page ? zeltestRender(page, area, zoom, 0.0f) : QImage();
        zel_drop_page(page);
        if (image.isNull())
            made.failed = "no picture";
        count(&made, image);
        made.missing = incomplete(doc);
    } else {
        const float scale = dpi / 96.0f, tile = 4096 / scale;
        for (float y = box[1]; y < box[3] && made.failed.isEmpty(); y += tile) {
            for (float x = box[0]; x < box[2] && made.failed.isEmpty(); x += tile) {
                const float area[4] = {x, y, qMin(x + tile, float(box[2])), qMin(y + tile, float(box[3]))};
                const QImage image = printedPage(doc, area, scale);
                if (image.isNull())
                    made.failed = QString("the tile at %1,%2 was not printed").arg(x).arg(y).toUtf8();
                count(&made, image);
                const QPair<int, QByteArray> missing = incomplete(doc);
                if (missing.first && !made.missing.first)
                    made.missing = missing;
            }
        }
    }
    zel_close_document(doc);
    return made;
}

// A page-size group held by a second page-size container (a group, a soft
// mask, a clip with a mask, a knockout group), on a page that is a group
// itself, is drawn whole on every road that makes one picture of a page,
// at the largest sizes asked of it: the same ink as the page without the
// containers.  Each band of the picture holds the containers in force over
// its own rows, within the memory bound, where the whole page's would not.
void TestZelGroupPages::containersInForceDrawnWholeLarge_data()
{
    QTest::addColumn<int>("container");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("tolerance"); // per cent of the ink without containers
    // MuPDF composites the glyphs' edges of a knockout group's objects
    // otherwise, at any size (13 % less ink at zoom 1, made at once): its
    // rows ask for the page's ink, not a blank band or tile (a quarter or
    // more of it).
    const struct {
        const char *name;
        Container container;
        int tolerance;
    } containers[] = {{"group in a group", GroupInGroup, 1},
                      {"group under a page-size soft mask", UnderSoftMask, 1},
                      {"group in a shaped clip", InShapedClip, 1},
                      {"group in a knockout group", InKnockoutGroup, 15}};
    for (const auto &c : containers) {
        const QByteArray name(c.name);
        QTest::newRow(name + ", A4 at zoom 4") << int(c.container) << 595 << 842 << int(Drawn) << 4.0f << 0 << c.tolerance;
        QTest::newRow(name + ", A4 printed at 600 dpi")
            << int(c.container) << 595 << 842 << int(Printed) << 0.0f << 600 << c.tolerance;
        QTest::newRow(name + ", A4 converted to pictures at 600 dpi")
            << int(c.container) << 595 << 842 << int(Converted) << 0.0f << 600 << c.tolerance;
    }
    QTest::newRow("group in a group, A4 at zoom 8") << int(GroupInGroup) << 595 << 842 << int(Drawn) << 8.0f << 0 << 1;
    QTest::newRow("soft mask, A1 at zoom 3") << int(UnderSoftMask) << 1684 << 2384 << int(Drawn) << 3.0f << 0 << 1;
    QTest::newRow("group in a group, A0 at zoom 2") << int(GroupInGroup) << 2384 << 3370 << int(Drawn) << 2.0f << 0 << 1;
    QTest::newRow("knockout group, A4 converted to pictures at 768 dpi")
        << int(InKnockoutGroup) << 595 << 842 << int(Converted) << 0.0f << 768 << 15;
    // Eight layers of 16 MB never fitted in a band of 4 Mi pixels: from
    // zoom 2.16, where the picture is about that size, the bands are as
    // high as the layers in force let them be.
    for (const float zoom : {2.16f, 4.0f})
        QTest::addRow("six nested groups with a soft mask, A4 at zoom %g", double(zoom))
            << int(NestedGroupsWithMask) << 595 << 842 << int(Drawn) << zoom << 0 << 1;
    QTest::newRow("six nested groups with a soft mask, A4 printed at 600 dpi")
        << int(NestedGroupsWithMask) << 595 << 842 << int(Printed) << 0.0f << 600 << 1;
    QTest::newRow("six nested groups with a soft mask, A4 converted to pictures at 300 dpi")
        << int(NestedGroupsWithMask) << 595 << 842 << int(Converted) << 0.0f << 300 << 1;
}

void TestZelGroupPages::containersInForceDrawnWholeLarge()
{
    QFETCH(int, container);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, road);
    QFETCH(float, zoom);
    QFETCH(int, dpi);
    QFETCH(int, tolerance);
    MirvexTest::TimeLimit generous(600000);
    qint64 ink[2] = {0, 0};
    for (const bool held : {false, true}) {
        const QByteArray what = held ? "in its containers" : "without them";
        const QString name = QString("held-%1-%2.pdf").arg(QTest::currentDataTag()).arg(held).replace(' ', '-');
        const Made made = make(name, pageInContainersPdf(held ? Container(container) : NoContainer, width, height),
                               Road(road), zoom, dpi);
        QVERIFY2(made.failed.isEmpty(), (what + ": " + made.failed).constData());
        QVERIFY2(made.missing.first == 0, (what + ": page named as drawn in part: " + made.missing.second).constData());
        ink[held] = made.dark;
        QVERIFY2(ink[held] > 0, (what + ": the picture is blank").constData());
    }
    QVERIFY2(qAbs(ink[1] - ink[0]) <= ink[0] * tolerance / 100,
             qPrintable(QString("ink in the containers %1, without them %2").arg(ink[1]).arg(ink[0])));
}

// A page whose content is one extended shading over all of it is drawn
// whole on every road that makes one picture of a page: each band of the
// picture makes the shading over its own rows, which is the call weighed,
// not the shading over the whole page.  An OFD page's shading (alone, in a
// page-size group or in a shaped clip) is weighed by the reader as it is
// recorded, and its picture shows the ink of the same page drawn at zoom
// 1, where no bound is near: how much of it is shaded, and how darkly.
void TestZelGroupPages::pageSizeShadingDrawnWholeLarge_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ofd");
    QTest::addColumn<bool>("whole"); // every pixel is the shading's
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("dpi");
    const QByteArray radialA4 = pageOfOneShadingPdf(true, 595, 842), axialA4 = pageOfOneShadingPdf(false, 595, 842);
    QTest::newRow("radial, A4 at zoom 7") << radialA4 << false << true << int(Drawn) << 7.0f << 0;
    QTest::newRow("radial, A4 at zoom 8") << radialA4 << false << true << int(Drawn) << 8.0f << 0;
    QTest::newRow("axial, A4 at zoom 8") << axialA4 << false << true << int(Drawn) << 8.0f << 0;
    QTest::newRow("radial, A1 at zoom 3") << pageOfOneShadingPdf(true, 1684, 2384) << false << true << int(Drawn) << 3.0f
                                          << 0;
    QTest::newRow("axial, A0 at zoom 2") << pageOfOneShadingPdf(false, 2384, 3370) << false << true << int(Drawn) << 2.0f
                                         << 0;
    QTest::newRow("radial, A4 printed at 600 dpi") << radialA4 << false << true << int(Printed) << 0.0f << 600;
    QTest::newRow("radial, A1 converted to pictures at 300 dpi")
        << pageOfOneShadingPdf(true, 1684, 2384) << false << true << int(Converted) << 0.0f << 300;
    QTest::newRow("axial, A4 converted to pictures at 768 dpi") << axialA4 << false << true << int(Converted) << 0.0f
                                                                << 768;

    const QByteArray ofdRadialA4 = pageOfOneShadingOfd(true, OfdPlain, 210, 297);
    QTest::newRow("OFD radial, A4 at zoom 8") << ofdRadialA4 << true << true << int(Drawn) << 8.0f << 0;
    QTest::newRow("OFD axial, A4 at zoom 8")
        << pageOfOneShadingOfd(false, OfdPlain, 210, 297) << true << true << int(Drawn) << 8.0f << 0;
    QTest::newRow("OFD radial in a page-size group, A4 at zoom 8")
        << pageOfOneShadingOfd(true, OfdInGroup, 210, 297) << true << true << int(Drawn) << 8.0f << 0;
    QTest::newRow("OFD radial in a shaped clip, A4 at zoom 8")
        << pageOfOneShadingOfd(true, OfdInClip, 210, 297) << true << false << int(Drawn) << 8.0f << 0;
    QTest::newRow("OFD radial, A1 at zoom 3")
        << pageOfOneShadingOfd(true, OfdPlain, 594, 841) << true << true << int(Drawn) << 3.0f << 0;
    QTest::newRow("OFD axial in a page-size group, A1 at zoom 3")
        << pageOfOneShadingOfd(false, OfdInGroup, 594, 841) << true << true << int(Drawn) << 3.0f << 0;
    // Read in pieces: the first picture, made in bands, from lists.
    QTest::newRow("OFD radial read in pieces, A4 at zoom 8")
        << pageOfOneShadingOfd(true, OfdPlain, 210, 297, true) << true << true << int(Drawn) << 8.0f << 0;
    QTest::newRow("OFD axial in a page-size group read in pieces, A1 at zoom 3")
        << pageOfOneShadingOfd(false, OfdInGroup, 594, 841, true) << true << true << int(Drawn) << 3.0f << 0;
    QTest::newRow("OFD radial in a shaped clip read in pieces, A4 at zoom 8")
        << pageOfOneShadingOfd(true, OfdInClip, 210, 297, true) << true << false << int(Drawn) << 8.0f << 0;
    QTest::newRow("OFD radial, A4 converted to pictures at 600 dpi")
        << ofdRadialA4 << true << true << int(Converted) << 0.0f << 600;
    QTest::newRow("OFD radial in a shaped clip, A4 converted to pictures at 768 dpi")
        << pageOfOneShadingOfd(true, OfdInClip, 210, 297) << true << false << int(Converted) << 0.0f << 768;
    QTest::newRow("OFD radial, A4 printed at 600 dpi") << ofdRadialA4 << true << true << int(Printed) << 0.0f << 600;
    QTest::newRow("OFD axial in a page-size group, A1 printed at 300 dpi")
        << pageOfOneShadingOfd(false, OfdInGroup, 594, 841) << true << true << int(Printed) << 0.0f << 300;
}

void TestZelGroupPages::pageSizeShadingDrawnWholeLarge()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ofd);
    QFETCH(bool, whole);
    QFETCH(int, road);
    QFETCH(float, zoom);
    QFETCH(int, dpi);
    MirvexTest::TimeLimit generous(600000);
    const QString name = QString("shading-%1.%2").arg(QTest::currentDataTag()).arg(ofd ? "ofd" : "pdf").replace(' ', '-');
    const Made made = make(name, bytes, Road(road), zoom, dpi);
    QVERIFY2(made.failed.isEmpty(), made.failed.constData());
    QVERIFY2(made.missing.first == 0, ("page named as drawn in part: " + made.missing.second).constData());
    QVERIFY2(made.pixels > 0, "no pixels");
    // Every pixel is the shading's, give or take the edges of the pictures.
    if (whole)
        QVERIFY2(made.coloured >= made.pixels * 99 / 100,
                 qPrintable(QString("%1 of %2 pixels shaded").arg(made.coloured).arg(made.pixels)));
    if (!ofd)
        return;
    const Made small = make("small-" + name, bytes, Drawn, 1.0f, 0);
    QVERIFY2(small.failed.isEmpty() && small.missing.first == 0 && small.pixels > 0,
             ("the page at zoom 1: " + small.failed + small.missing.second).constData());
    const double shaded = double(made.coloured) / made.pixels, shadedSmall = double(small.coloured) / small.pixels;
    const double ink = made.ink / made.pixels, inkSmall = small.ink / small.pixels;
    QVERIFY2(qAbs(shaded - shadedSmall) <= 0.01 && qAbs(ink - inkSmall) <= inkSmall / 100,
             qPrintable(QString("%1 % of the pixels shaded, %2 of 255 ink a pixel; at zoom 1 %3 % and %4")
                            .arg(shaded * 100, 0, 'f', 2)
                            .arg(ink, 0, 'f', 2)
                            .arg(shadedSmall * 100, 0, 'f', 2)
                            .arg(inkSmall, 0, 'f', 2)));
}

// A page read in pieces (its content file over a megabyte) whose content
// sits in three nested page-size composites through an alpha is drawn
// whole on every road, its first picture included: made in bands, as any
// page's large picture is, where drawn at once its groups would hold three
// pictures of the whole page; and a page-size shading in the page view's
// first block is weighed over that block, not over the page.  The ink is
// the same page's without the pieces (its white filler left out).
void TestZelGroupPages::pageReadInPiecesDrawnWholeLarge_data()
{
    QTest::addColumn<int>("shading"); // 0: none, 1: axial, 2: radial
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("dpi");
    QTest::newRow("text in three page-size composites, zoom 4") << 0 << int(Drawn) << 4.0f << 0;
    QTest::newRow("over a radial shading, zoom 4") << 2 << int(Drawn) << 4.0f << 0;
    QTest::newRow("over an axial shading, the first block at zoom 8") << 1 << int(FirstBlock) << 8.0f << 0;
    QTest::newRow("over a radial shading, the first block at zoom 12") << 2 << int(FirstBlock) << 12.0f << 0;
    QTest::newRow("text in three page-size composites, printed at 600 dpi") << 0 << int(Printed) << 0.0f << 600;
    QTest::newRow("text in three page-size composites, converted to pictures at 600 dpi")
        << 0 << int(Converted) << 0.0f << 600;
}

void TestZelGroupPages::pageReadInPiecesDrawnWholeLarge()
{
    QFETCH(int, shading);
    QFETCH(int, road);
    QFETCH(float, zoom);
    QFETCH(int, dpi);
    const QByteArray inPieces = textInNestedCompositesOfd(shading, true);
    QVERIFY2(!inPieces.isEmpty(), "the page's content is not large enough to be read in pieces");
    // The verdicts are the pictures', not the clock's.
    MirvexTest::TimeLimit generous(600000);
    const QString name = QString("pieces-%1").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', "");
    const Made made = make(name + ".ofd", inPieces, Road(road), zoom, dpi);
    QVERIFY2(made.failed.isEmpty(), made.failed.constData());
    QVERIFY2(made.missing.first == 0, ("page named as drawn in part: " + made.missing.second).constData());
    const Made plain = make(name + "-plain.ofd", textInNestedCompositesOfd(shading, false), Road(road), zoom, dpi);
    QVERIFY2(plain.failed.isEmpty() && plain.missing.first == 0,
             ("the page not read in pieces: " + plain.failed + plain.missing.second).constData());
    QVERIFY2(made.pixels == plain.pixels && plain.ink > 0 && qAbs(made.ink - plain.ink) <= plain.ink / 100 &&
                 qAbs(made.dark - plain.dark) <= plain.dark / 100,
             qPrintable(QString("read in pieces: %1 ink, %2 dark pixels of %3; not: %4 ink, %5 dark of %6")
                            .arg(made.ink, 0, 'f', 0)
                            .arg(made.dark)
                            .arg(made.pixels)
                            .arg(plain.ink, 0, 'f', 0)
                            .arg(plain.dark)
                            .arg(plain.pixels)));
}

// Page-size composites drawn through an alpha are foreseen as a PDF's
// page-size transparency groups are: each group's picture painted back
// through its alpha, and fresh memory at each use, besides the group.
// Twenty uses of a composite holding another, forty page-size groups at
// zoom 4, against the PDF page of the same uses of forms; the verdict is
// the forecast's, not a time.  The page is drawn whole.
void TestZelGroupPages::compositeGroupsForeseenAsPdfGroups()
{
    MirvexTest::TimeLimit generous(600000);
    double foreseen[2] = {0, 0};
    const char *names[2] = {"composite-pairs.ofd", "form-pairs.pdf"};
    for (int i = 0; i < 2; i++) {
        zel_document_s *doc = openFile(names[i], i == 0 ? compositePairsOfd() : formPairsPdf());
        QVERIFY(doc);
        const QImage image = zeltestRenderPage(doc, 1, 4.0f, 0.0f);
        zel_drawing_forecast_for_test told{};
        QVERIFY2(zel_get_drawing_forecast_for_test(&told) == 0, "no forecast told");
        foreseen[i] = told.foreseen_ms;
        const auto missing = incomplete(doc);
        zel_close_document(doc);
        QVERIFY2(!image.isNull(), names[i]);
        QVERIFY2(missing.first == 0, qPrintable(QString("%1: page named as drawn in part: %2")
                                                    .arg(names[i])
                                                    .arg(QString::fromUtf8(missing.second))));
        // The triangle, through forty alphas, is there.
        const QRgb seen = image.pixel(int(30 * 4 * 96 / 25.4), int(20 * 4 * 96 / 25.4));
        QVERIFY2(qRed(seen) > qGreen(seen) + 60, qPrintable(QString("%1: the triangle's pixel is #%2")
                                                                 .arg(names[i])
                                                                 .arg(seen & 0xffffff, 6, 16, QChar('0'))));
    }
    QVERIFY2(foreseen[0] >= foreseen[1] / 2,
             qPrintable(QString("the composites foreseen at %1 ms, the PDF's groups at %2 ms")
                            .arg(foreseen[0], 0, 'f', 0)
                            .arg(foreseen[1], 0, 'f', 0)));
}

// Debian's CUPS form in English stamped onto the Russian one (each page a
// page-size group, the stamp a second one over it) is drawn whole at zoom
// 8: the same ink as the two forms drawn apart, give or take where their
// lines cross.
void TestZelGroupPages::stampedFormDrawnWholeLarge()
{
    const QString english = "/usr/share/cups/data/form_english.pdf", russian = "/usr/share/cups/data/form_russian.pdf";
    if (!QFile::exists(english) || !QFile::exists(russian))
        QSKIP("CUPS's data files are not installed");
    const QString qpdf = QStandardPaths::findExecutable("qpdf");
    if (qpdf.isEmpty())
        QSKIP("qpdf is not installed");
    const QString stamped = m_dir.filePath("stamped-form.pdf");
    QProcess run;
    run.start(qpdf, {russian, "--overlay", english, "--", stamped});
    QVERIFY2(run.waitForFinished(120000) && run.exitCode() == 0, run.readAllStandardError().constData());
    MirvexTest::TimeLimit generous(600000);
    qint64 ink[3] = {0, 0, 0};
    const QString files[3] = {english, russian, stamped};
    for (int i = 0; i < 3; i++) {
        QFile file(files[i]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Made made = make(QString("form-%1.pdf").arg(i), file.readAll(), Drawn, 8.0f, 0);
        QVERIFY2(made.failed.isEmpty(), qPrintable(files[i] + ": " + made.failed));
        QVERIFY2(made.missing.first == 0, qPrintable(files[i] + ": page named as drawn in part: " + made.missing.second));
        ink[i] = made.dark;
    }
    // The stamp's ink is there: more than the form under it alone, no more
    // than both forms' ink together.
    QVERIFY2(ink[2] > ink[1] + ink[0] / 2 && ink[2] <= ink[0] + ink[1],
             qPrintable(QString("stamped %1, English form %2, Russian form %3").arg(ink[2]).arg(ink[0]).arg(ink[1])));
}

// Three page-size containers in force at A4 zoom 8 (the page's group, a
// group and the group in it) would hold three pictures of 229 MB drawn at
// once; made in bands, each holds a band's rows.  Under a document's
// memory budget of 256 MiB the page is drawn whole, with the same ink as
// without the containers: the bands are really made, not only weighed.
void TestZelGroupPages::bandsHoldTheirContainersWithinTheBudget()
{
    const MemoryBudget budget(qint64(256) << 20);
    MirvexTest::TimeLimit generous(600000);
    qint64 ink[2] = {0, 0};
    for (const bool held : {false, true}) {
        const QByteArray what = held ? "in its containers" : "without them";
        const Made made = make(QString("budget-%1.pdf").arg(held),
                               pageInContainersPdf(held ? GroupInGroup : NoContainer, 595, 842), Drawn, 8.0f, 0);
        QVERIFY2(made.failed.isEmpty(), (what + ": " + made.failed).constData());
        QVERIFY2(made.missing.first == 0, (what + ": page named as drawn in part: " + made.missing.second).constData());
        ink[held] = made.dark;
    }
    QVERIFY2(ink[0] > 0 && qAbs(ink[1] - ink[0]) <= ink[0] / 100,
             qPrintable(QString("ink in the containers %1, without them %2").arg(ink[1]).arg(ink[0])));
}

// A page-size group not isolated keeps the alpha of what is drawn in it
// apart from its picture, a fifth more memory: two nested at A4 zoom 8
// are held as two pictures of the page, the most a picture made at once
// may hold, but map 570 MB.  Twenty OFD composites through an alpha, each
// holding another, were drawn at once (787 MB resident), where the PDF
// page of the same forms, its page's group a third, was made in bands
// (510 MB); a PDF page of one such group in its page's group likewise
// drawn at once.  Made in bands, each band maps its own rows: under a
// document's memory budget of 256 MiB the page is drawn whole, with the
// ink it has at zoom 1.
void TestZelGroupPages::groupsMappingPastTwoPicturesMadeInBands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("twenty OFD composites through an alpha, each holding another")
        << "composite-pairs.ofd" << compositePairsOfd();
    QTest::newRow("twenty PDF forms, each a group holding another") << "form-pairs.pdf" << formPairsPdf();
    QTest::newRow("a PDF form, a group not isolated, in the page's group")
        << "form-once.pdf" << formPairsPdf(1, false);
}

void TestZelGroupPages::groupsMappingPastTwoPicturesMadeInBands()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    MirvexTest::TimeLimit generous(600000);
    const Made small = make("small-" + name, bytes, Drawn, 1.0f, 0);
    QVERIFY2(small.failed.isEmpty() && small.missing.first == 0 && small.pixels > 0,
             ("the page at zoom 1: " + small.failed + small.missing.second).constData());
    Made made;
    {
        const MemoryBudget budget(qint64(256) << 20);
        made = make(name, bytes, Drawn, 8.0f, 0);
    }
    QVERIFY2(made.failed.isEmpty(), made.failed.constData());
    QVERIFY2(made.missing.first == 0,
             ("at zoom 8 within a memory budget of 256 MiB, named as drawn in part: " + made.missing.second).constData());
    const double ink = made.ink / made.pixels, inkSmall = small.ink / small.pixels;
    QVERIFY2(qAbs(ink - inkSmall) <= inkSmall / 100,
             qPrintable(QString("%1 of 255 ink a pixel at zoom 8, %2 at zoom 1").arg(ink, 0, 'f', 3).arg(inkSmall, 0, 'f', 3)));
}

// MuPDF strokes each glyph of a stroked text into a picture of its own,
// kept nowhere, for every glyph of a text a band is handed, wherever the
// glyph lies: the stamped CUPS forms' stroked headings were stroked in two
// bands at zoom 8 (630 M instructions more).  A page of 22 lines of
// stroked text, all one text, in two page-size groups at A4 zoom 8 (made
// in 14 bands): each band strokes only the glyphs that reach its rows, a
// glyph across a band's edge in both, and the page has the ink it has
// drawn at once without the groups.
void TestZelGroupPages::strokedTextStrokedOnceAcrossBands()
{
    MirvexTest::TimeLimit generous(600000);
    int glyphs = 0;
    for (int y = 842 - 60, line = 0; y > 60 && line < 40; y -= 842 / 24, line++)
        glyphs += QByteArray("Line " + QByteArray::number(line) + " of the form: Name, Address, Signature").size();
    qint64 ink[2] = {0, 0};
    for (const bool held : {false, true}) {
        const QByteArray what = held ? "in its containers" : "without them";
        const long long before = zel_get_band_stroked_glyphs_for_test();
        const Made made = make(QString("stroked-%1.pdf").arg(held),
                               pageInContainersPdf(held ? GroupInGroup : NoContainer, 595, 842, true), Drawn, 8.0f, 0);
        const long long stroked = zel_get_band_stroked_glyphs_for_test() - before;
        QVERIFY2(made.failed.isEmpty(), (what + ": " + made.failed).constData());
        QVERIFY2(made.missing.first == 0, (what + ": page named as drawn in part: " + made.missing.second).constData());
        ink[held] = made.dark;
        if (held)
            QVERIFY2(stroked > 0 && stroked <= glyphs * 3 / 2,
                     qPrintable(QString("%1 glyphs stroked in the bands for a text of %2 glyphs: %3")
                                    .arg(stroked)
                                    .arg(glyphs)
                                    .arg(stroked ? "bands stroked glyphs out of their rows"
                                                 : "the page was not made in bands")));
    }
    QVERIFY2(ink[0] > 0 && qAbs(ink[1] - ink[0]) <= ink[0] / 100,
             qPrintable(QString("ink in the containers %1, without them %2").arg(ink[1]).arg(ink[0])));
}

// A printed tile of more than 4 Mi pixels is made in bands of its rows,
// its list recorded in the page's space: a shading is weighed over each
// band it reaches, found through the matrix from the page to the tile.
// An OFD Gouraud shading of 3,000 triangles, each half of a box near the
// foot of an A4 page, is far too heavy for any band of a tile of that foot
// at 600 dpi: it is left out at once, "(at a shading)", not taken for out
// of the tile's reach and drawn unweighed until the clock cuts it short;
// so too when the page's top is printed first with its tiles following,
// whose recording, of the whole page, the foot's tile replays.
void TestZelGroupPages::heavyShadingInALowerPrintedTileLeftOut_data()
{
    QTest::addColumn<bool>("tiled");
    QTest::newRow("the foot alone") << false;
    QTest::newRow("the foot after the top, its tiles following") << true;
}

void TestZelGroupPages::heavyShadingInALowerPrintedTileLeftOut()
{
    QFETCH(bool, tiled);
    QString points;
    const QString corners[4] = {"10 200", "200 200", "10 290", "200 290"};
    for (int i = 0; i < 9000; i++) {
        const QString &corner = corners[i % 3 + (i / 3) % 2];
        points += QString("<ofd:Point X=\"%1\" Y=\"%2\" EdgeFlag=\"0\"><ofd:Color Value=\"%3 0 255\"/></ofd:Point>")
                      .arg(corner.section(' ', 0, 0), corner.section(' ', 1, 1))
                      .arg(i * 37 % 256);
    }
    MirvexTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    zip.add("Doc_0/Document.xml", OfdTest::documentXml("0 0 210 297", 1));
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            OfdTest::pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"><ofd:PathObject ID=\"20\" Boundary=\"0 0 210 297\" "
                             "Fill=\"true\" Stroke=\"false\"><ofd:FillColor><ofd:GouraudShd>" + points +
                             "</ofd:GouraudShd></ofd:FillColor><ofd:AbbreviatedData>M 10 200 L 200 200 L 200 290 "
                             "L 10 290 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>"));
    zel_document_s *doc = openFile("heavy-shading-below.ofd", zip.bytes());
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    // The page's foot from 180 mm down, 4,960 x 2,764 pixels at 600 dpi.
    const float foot[4] = {float(box[0]), float(box[1] + (box[3] - box[1]) * 180 / 297), float(box[2]), float(box[3])};
    MirvexTest::TimeLimit limit(1000);
    QPair<int, QByteArray> missing;
    if (tiled) {
        const float top[4] = {foot[0], float(box[1]), foot[2], foot[1]};
        const float zoom = 600 / 96.0f;
        zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, top, ZEL_PRINT_BODY | ZEL_PRINT_JOB | ZEL_PRINT_TILES_FOLLOW,
                                                    zoom, nullptr, 0, 600, 600);
        QVERIFY2(pix, "the page's top was not printed");
        zel_drop_pixmap(doc, pix);
        missing = incomplete(doc);
    }
    QImage image;
    if (zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, foot,
                                                    ZEL_PRINT_BODY | ZEL_PRINT_JOB | (tiled ? ZEL_PRINT_FURTHER_TILE : 0),
                                                    600 / 96.0f, nullptr, 0, 600, 600)) {
        image = QImage(zel_pixmap_get_data(pix), zel_pixmap_get_width(pix), zel_pixmap_get_height(pix),
                       QImage::Format_ARGB32_Premultiplied)
                    .copy();
        zel_drop_pixmap(doc, pix);
    }
    if (!missing.first)
        missing = incomplete(doc);
    zel_close_document(doc);
    QVERIFY2(!image.isNull(), "the page's foot was not printed");
    QVERIFY2(qint64(image.width()) * image.height() > (qint64(4) << 20), "the tile is not made in bands");
    QVERIFY2(missing.first == 1 && missing.second.contains("(at a shading)"),
             ("the page's foot printed at 600 dpi: page " + QByteArray::number(missing.first) +
              " named as drawn in part: " + missing.second)
                 .constData());
}

// A picture weighed as bands is foreseen as it is made: made at once (its
// containers fit), each page-size group is a picture of the whole page,
// mapped afresh at each use (200 uses at zoom 4 ran 15 s, foreseen as
// bands of 16 MB, which the allocator keeps); a printed page's tiles
// replay one recording of the whole page, each group in every tile.  Such
// 1 KB pages end early, as the round before the bands ended them, and
// say so: the verdict is the forecast's.
void TestZelGroupPages::bandedPicturesForeseenAsTheyAreMade_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom"); // drawn at; or the dots per inch printed or converted at
    const QByteArray groups = pageSizeGroupsPdf(200, false);
    QTest::newRow("200 page-size groups, A4 at zoom 4") << groups << int(Drawn) << 4.0f;
    QTest::newRow("100 page-size knockout groups of three small fills, A4 at zoom 4")
        << pageSizeGroupsPdf(100, true) << int(Drawn) << 4.0f;
    QTest::newRow("200 page-size groups, A4 converted to pictures at 300 dpi") << groups << int(Converted) << 300.0f;
    // Four tiles: each group weighed over one of them was foreseen at a
    // little under half of what the page's four cost.
    QTest::newRow("300 page-size groups, A4 printed at 600 dpi in tiles following")
        << pageSizeGroupsPdf(300, false) << int(Printed) << 600.0f;
    // Each mask's group a picture of the whole page mapped afresh, as the
    // page's own groups are: foreseen as bands, the page ran 8 to 11 s
    // whole, said nothing.
    const QByteArray masks = luminosityMasksPdf(100);
    QTest::newRow("100 page fills under page-size luminosity masks of a shading, A4 printed at 300 dpi")
        << masks << int(Printed) << 300.0f;
    QTest::newRow("100 page fills under page-size luminosity masks of a shading, A4 at zoom 3.5")
        << masks << int(Drawn) << 3.5f;
}

void TestZelGroupPages::bandedPicturesForeseenAsTheyAreMade()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, road);
    QFETCH(float, zoom);
    const QString name = QString("foreseen-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-');
    MirvexTest::TimeLimit limit(3000);
    zel_drawing_forecast_for_test told{};
    bool seen = false;
    QPair<int, QByteArray> missing;
    if (road == Converted) {
        const Conversion converted = convert(name, bytes, zoom, false);
        QVERIFY2(converted.failed.isEmpty(), converted.failed.constData());
        seen = converted.seen;
        told = converted.told;
        missing = converted.missing;
    } else {
        zel_document_s *doc = openFile(name, bytes);
        QVERIFY(doc);
        if (road == Printed) {
            // As a print job asks for it: tiles of at most 4,095 pixels a
            // side replaying one recording of the page under one clock.
            int32_t box[4] = {0, 0, 0, 0};
            QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
            const float scale = zoom / 96, edge = 4095 / scale;
            QList<QVector<float>> tiles;
            for (float y = box[1]; y < box[3]; y += edge)
                for (float x = box[0]; x < box[2]; x += edge)
                    tiles << QVector<float>{x, y, qMin(x + edge, float(box[2])), qMin(y + edge, float(box[3]))};
            for (int i = 0; i < tiles.size(); i++) {
                const int bits = (i + 1 < tiles.size() ? ZEL_PRINT_TILES_FOLLOW : 0) | (i > 0 ? ZEL_PRINT_FURTHER_TILE : 0);
                zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, tiles[i].constData(), ZEL_PRINT_BODY | ZEL_PRINT_JOB | bits,
                                                            scale, nullptr, 0, zoom, zoom);
                QVERIFY2(pix, qPrintable(QString("tile %1 of %2 not printed").arg(i + 1).arg(tiles.size())));
                zel_drop_pixmap(doc, pix);
                if (!missing.first)
                    missing = incomplete(doc);
            }
        } else {
            const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
            QVERIFY2(!image.isNull(), "no picture");
            missing = incomplete(doc);
        }
        seen = zel_get_drawing_forecast_for_test(&told) == 0;
        zel_close_document(doc);
    }
    const QByteArray said = QString("foreseen at %1 ms of its %2 ms%3; page %4 named: %5")
                                .arg(told.foreseen_ms, 0, 'f', 0)
                                .arg(told.whole_ms, 0, 'f', 0)
                                .arg(told.ended_early ? ", ended early" : "")
                                .arg(missing.first)
                                .arg(QString::fromUtf8(missing.second))
                                .toUtf8();
    QVERIFY2(seen, "no forecast told");
    QVERIFY2(told.ended_early, "not ended early by its forecast: " + said);
    QVERIFY2(missing.first == 1 && missing.second.contains("its drawing would take more than"), said.constData());
}

// A page ended early whose first objects sit in a form in a form painted
// through an alpha, made in bands: each band below the one the clock cut
// draws what the page draws first and what lies outside the containers
// it may not open, as the picture made at once does: the squares drawn
// first, inside the page's group, the form's group and the forms' boxes
// (clips by rectangles, which hold no pixels), and the page's own shading
// at its foot, after nested groups it passes over.  A band that ended at
// the first container past two left both white below the top band.
void TestZelGroupPages::bandsBelowAnEarlyEndDrawWhatLiesOutside_data()
{
    QTest::addColumn<bool>("pageGroup");
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom");
    QTest::newRow("zoom 4") << false << int(Drawn) << 4.0f;
    QTest::newRow("page a group itself, zoom 4") << true << int(Drawn) << 4.0f;
    QTest::newRow("page a group itself, zoom 8") << true << int(Drawn) << 8.0f;
    QTest::newRow("printed at 600 dpi") << false << int(Printed) << 600.0f;
}

void TestZelGroupPages::bandsBelowAnEarlyEndDrawWhatLiesOutside()
{
    QFETCH(bool, pageGroup);
    QFETCH(int, road);
    QFETCH(float, zoom);
    // Three times the default, as the chains' rows have it: the bands
    // below an early end share the time the drawing was given.
    MirvexTest::TimeLimit limit(9000);
    zel_document_s *doc = openFile(QString("first-forms-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'),
                                   firstFormsThenChainPdf(pageGroup));
    QVERIFY(doc);
    QImage image;
    double px = zoom * 96 / 72;
    if (road == Printed) {
        const float area[4] = {0, 0, 595 * 96.0f / 72, 842 * 96.0f / 72};
        image = printedPage(doc, area, zoom / 96);
        px = zoom / 72;
    } else {
        image = zeltestRenderPage(doc, 1, zoom, 0.0f);
    }
    const QPair<int, QByteArray> missing = incomplete(doc);
    zel_drawing_forecast_for_test told{};
    const bool seen = zel_get_drawing_forecast_for_test(&told) == 0;
    zel_close_document(doc);
    QVERIFY2(!image.isNull(), "no picture");
    QVERIFY2(seen && told.ended_early, ("not ended early: page named " + missing.second).constData());
    QVERIFY2(qint64(image.width()) * image.height() > (qint64(4) << 20), "the picture is not made in bands");
    const auto at = [&](double x, double y) { return image.pixel(int(x * px), image.height() - 1 - int(y * px)); };
    const auto name = [](QRgb c) { return QString("#%1").arg(c & 0xffffff, 6, 16, QChar('0')); };
    // Below the top band: the square drawn first, and the page's shading.
    const QRgb square = at(40, 40), shading = at(300, 60), top = at(40, 800);
    QVERIFY2(qBlue(top) > 120 && qRed(top) < 160, qPrintable("the square at the top is " + name(top)));
    QVERIFY2(qBlue(square) > 120 && qRed(square) < 160,
             qPrintable("the square drawn first, at the foot, is " + name(square) + "; page named: " + missing.second));
    QVERIFY2(qGreen(shading) > 60 && qRed(shading) < 120 && qBlue(shading) < 120,
             qPrintable("the page's shading at its foot is " + name(shading) + "; page named: " + missing.second));
}

QTEST_GUILESS_MAIN(TestZelGroupPages)
#include "tst_zelgrouppages.moc"
