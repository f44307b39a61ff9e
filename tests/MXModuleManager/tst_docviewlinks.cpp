// Links in real documents under the hand tool: the pointer turns into a
// pointing hand over a link and stays the open hand elsewhere, a click on an
// internal link jumps to its destination, and a web link asks first; PDF
// links follow the same rules.

#include "annotviewtest.h"
#include "ofdbook.h"

#include "MXDocActionManager.h"
#include "MXDocViewLauncher.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QFile>
#include <QTemporaryDir>

using namespace AnnotViewTest;

namespace {

const QByteArray kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A link annotation as real files write it: an invisible path whose unit
// carries the CLICK action, at a Boundary in millimetres.
QByteArray linkAnnot(int id, const QByteArray &boundary, const QByteArray &action)
{
    return "<ofd:Annot Type=\"Link\" ID=\"" + QByteArray::number(id)
        + "\" Subtype=\"None\"><ofd:Appearance Boundary=\"" + boundary + "\"><ofd:PathObject ID=\""
        + QByteArray::number(id + 1) + "\" Visible=\"false\" Boundary=\"0 0 100 10\" Stroke=\"false\">"
          "<ofd:Actions><ofd:Action Event=\"CLICK\">" + action + "</ofd:Action></ofd:Actions>"
          "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>"
          "</ofd:Appearance></ofd:Annot>";
}

// Four A4 pages (IDs 10 to 13) of the generated book; page 1 has three
// link bands 100 x 10 mm at x 20 mm: y 30 jumps to page 3 at (30, 100) mm,
// y 60 opens a web address, y 90 names a script address.
QByteArray linkedBook()
{
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + kNs
                + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>links</ofd:DocID>"
                  "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray pages;
    for (int i = 0; i < 4; ++i)
        pages += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_" + QByteArray::number(i)
            + "/Content.xml\"/>";
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + kNs
                + "><ofd:CommonData><ofd:MaxUnitID>3000</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
                  "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>"
                  "<ofd:Pages>" + pages + "</ofd:Pages><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                  "</ofd:Document>");
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + kNs
                + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                  "</ofd:Fonts></ofd:Res>");
    for (int i = 0; i < 4; ++i)
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), MirvexTest::ofdBookPage(i, false));
    zip.add(QStringLiteral("Doc_0/Annots/Annotations.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations " + kNs
                + "><ofd:Page PageID=\"10\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
                  "</ofd:Annotations>");
    zip.add(QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot " + kNs + ">"
                + linkAnnot(2900, "20 30 100 10",
                            "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"12\" Left=\"30\" Top=\"100\"/></ofd:Goto>")
                + linkAnnot(2910, "20 60 100 10", "<ofd:URI URI=\"https://example.org/mirvex?a=1\"/>")
                + linkAnnot(2920, "20 90 100 10", "<ofd:URI URI=\"javascript:alert(1)\"/>")
                + "</ofd:PageAnnot>");
    return zip.bytes();
}

// A PDF of three 612 x 792 pt pages (816 x 1056 page pixels).  Page 1 has
// one link of each kind in bands 200 pt wide and 40 pt high from x 72 pt,
// the first at the top (y 700..740 pt), each next 60 pt lower: a GoTo to
// page 3 at (72, 720) pt, the named destination "chapter-two" (page 2, its
// top left), http, javascript: and file: addresses, and a Launch.
QByteArray linkedPdf()
{
    const QList<QByteArray> actions{
        "/A << /S /GoTo /D [6 0 R /XYZ 72 720 0] >>",
        "/Dest (chapter-two)",
        "/A << /S /URI /URI (http://example.org/mirvex) >>",
        "/A << /S /URI /URI (javascript:app.alert\\(1\\)) >>",
        "/A << /S /URI /URI (file:///etc/passwd) >>",
        "/A << /S /Launch /F (prog.sh) >>",
    };
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 3 0 R >> >>";
    o << "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>";
    o << "<< /Names [(chapter-two) [5 0 R /XYZ 0 792 0]] >>";
    QByteArray annots;
    for (int i = 0; i < actions.size(); ++i)
        annots += QByteArray::number(7 + i) + " 0 R ";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    for (int i = 0; i < actions.size(); ++i) {
        const int bottom = 700 - 60 * i;
        o << "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [72 " + QByteArray::number(bottom) + " 272 "
                + QByteArray::number(bottom + 40) + "] " + actions.at(i) + " >>";
    }
    return MirvexTest::assemblePdf(o);
}

// The middle of link band i of linkedPdf() in page pixels.
QPointF pdfBand(int i)
{
    return QPointF(172, 792 - (720 - 60 * i)) * (96.0 / 72.0);
}

// Millimetres to page pixels at 96 dpi, the view's physical unit.
QPointF mm(double x, double y)
{
    return QPointF(x * 96.0 / 25.4, y * 96.0 / 25.4);
}

// A real document shown at a zoom in a 1000 x 800 viewport under the hand
// tool, with a recording launcher.
struct Shown
{
    MXDocument doc;
    MXDocViewScene view;
    RecLauncher *launcher = new RecLauncher;

    bool open(const QString &path, float zoom)
    {
        if (!doc.open(path))
            return false;
        view.show();
        ViewTest::setViewportSize(view, QSize(1000, 800));
        view.loadDoc(&doc);
        view.changeReadMode(0);
        view.changeZoomMode(4);
        doc.setScale(zoom);
        view.initFinished();
        view.setLauncher(launcher);
        view.setTool(0);
        return true;
    }
    ~Shown()
    {
        view.loadDoc(nullptr);
    }
    // A viewport position from a page's physical point, the page scrolled
    // into sight first.
    QPoint at(int page, QPointF physical)
    {
        const QPointF inPage = view.physicalPagePosToviewPagePos(page, physical);
        const QRect area = view.getPageArea(page);
        const QPoint content = area.topLeft() + inPage.toPoint();
        const QRect shown(QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value()),
                          view.viewport()->size());
        if (!shown.adjusted(20, 20, -20, -20).contains(content)) {
            view.horizontalScrollBar()->setValue(content.x() - 200);
            view.verticalScrollBar()->setValue(content.y() - 200);
            QCoreApplication::processEvents();
        }
        return viewportPos(view, page, inPage.toPoint());
    }
    // Moves the pointer there and lets the hover turn run.
    void hover(QPoint pos)
    {
        const int before = view.hoverTestCount();
        send(view, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.hoverTestCount() > before, 30000);
    }
    void click(QPoint pos)
    {
        send(view, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    Qt::CursorShape cursor() const { return view.viewport()->cursor().shape(); }
    QPoint scroll() const
    {
        return QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    }
};

} // namespace

class tst_DocViewLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }

    // ofdrw__ano.ofd: page 2 carries 26 link annotations whose
    // destinations name pages this 3-page file does not have.  Over a link
    // the hand points; beside them it stays open; a click on such a link
    // leaves the view where it is and asks nothing.
    void sampleLinksPointAndGoNowhere()
    {
        const QString path = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__ano.ofd");
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        Shown s;
        QVERIFY(s.open(path, 1.0f));
        MXDocActionManager *actions = s.doc.getActionManager();
        QVERIFY(actions);
        // The links of page 2, found through the action manager down the
        // page's middle column: 26 bands, one under the other, from 34.7 to
        // 254.8 mm, and a left margin (x < 32 mm) without any.
        const double middle = 400;
        int first = -1;
        int last = -1;
        for (int y = 0; y < 1120; y += 4) {
            if (actions->hasAction(QPointF(middle, y), 2)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        QVERIFY2(first > 100 && last - first > 600, qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
        const QList<QPointF> links{QPointF(middle, first + 10), QPointF(middle, (first + last) / 2),
                                   QPointF(middle, last - 4)};
        for (const QPointF &p : links) {
            QVERIFY(actions->hasAction(p, 2));
            QVERIFY(!actions->hasAction(QPointF(60, p.y()), 2));
        }
        QCOMPARE(actions->getAction(links.first(), 2).size(), 1);
        QCOMPARE(actions->getAction(links.first(), 2).first().type, 6); // nowhere to go

        // The hand over the links and beside them.
        for (const QPointF &p : links) {
            s.hover(s.at(2, p));
            QCOMPARE(s.view.tool(), 2);
            QCOMPARE(s.cursor(), Qt::PointingHandCursor);
            s.hover(s.at(2, QPointF(60, p.y())));
            QCOMPARE(s.view.tool(), 0);
            QCOMPARE(s.cursor(), Qt::OpenHandCursor);
        }
        s.hover(s.at(2, QPointF(middle, last + 40)));
        QCOMPARE(s.cursor(), Qt::OpenHandCursor);

        const QPoint link = s.at(2, links.at(1));
        s.hover(link);
        // The current page follows the scroll a turn later.
        QTRY_COMPARE_WITH_TIMEOUT(s.view.curPageNo(), 2, 30000);
        const QPoint before = s.scroll();
        const int page = s.view.curPageNo();
        s.click(link);
        QCOMPARE(s.scroll(), before);
        QCOMPARE(s.view.curPageNo(), page);
        QVERIFY(s.launcher->asked.isEmpty());
    }

    // A generated book with an internal link, a web link and a script
    // address on page 1.
    void internalLinkJumps_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::newRow("zoom 1") << 1.0f;
        QTest::newRow("zoom 2") << 2.0f;
    }
    void internalLinkJumps()
    {
        QFETCH(float, zoom);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("links.ofd"));
        QVERIFY(MirvexTest::writeFile(path, linkedBook()));
        Shown s;
        QVERIFY(s.open(path, zoom));
        QCOMPARE(s.view.curPageNo(), 1);
        const QPoint link = s.at(1, mm(50, 35));
        s.hover(link);
        QCOMPARE(s.cursor(), Qt::PointingHandCursor);
        s.click(link);
        // Page 3's point (30, 100) mm is at the viewport's top left, as far
        // as the scroll bars reach.
        QCOMPARE(s.view.curPageNo(), 3);
        const QPointF target = mm(30, 100);
        const QPointF shown = s.view.clientViewPosTophysicalPagePos(3, QPointF(0, 0));
        QVERIFY2(qAbs(shown.y() - target.y()) <= 1.5, qPrintable(QString::number(shown.y())));
        const QScrollBar *h = s.view.horizontalScrollBar();
        if (h->maximum() > 0 && h->value() < h->maximum())
            QVERIFY2(qAbs(shown.x() - target.x()) <= 1.5, qPrintable(QString::number(shown.x())));
        QCOMPARE(s.doc.getScale(), zoom); // an XYZ without a zoom keeps it
        QVERIFY(s.launcher->asked.isEmpty());
        // The jump moved page 3 under the still pointer, where there is no
        // link: the open hand and the hand tool come back without a move.
        QTRY_COMPARE_WITH_TIMEOUT(s.cursor(), Qt::OpenHandCursor, 30000);
        QCOMPARE(s.view.tool(), 0);
        const QPoint scrolled = s.scroll();
        send(s.view, QEvent::MouseButtonPress, link, Qt::LeftButton, Qt::LeftButton);
        send(s.view, QEvent::MouseMove, link + QPoint(0, -40), Qt::NoButton, Qt::LeftButton);
        send(s.view, QEvent::MouseButtonRelease, link + QPoint(0, -40), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(s.scroll(), scrolled + QPoint(0, 40)); // a drag pans again
    }

    // PDF links are followed as OFD links are: a GoTo and a named
    // destination show their page, web addresses ask first, and script,
    // file and launch links do nothing.
    void pdfLinks_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("page");      // the page shown after the click
        QTest::addColumn<double>("top");    // its page pixel at the top, or -1
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("GoTo page 3") << 0 << 3 << (792 - 720) * 96.0 / 72.0 << QStringList();
        QTest::newRow("named destination") << 1 << 2 << 0.0 << QStringList();
        QTest::newRow("http address") << 2 << 1 << -1.0 << QStringList{QStringLiteral("http://example.org/mirvex")};
        QTest::newRow("javascript: address") << 3 << 1 << -1.0 << QStringList();
        QTest::newRow("file: address") << 4 << 1 << -1.0 << QStringList();
        QTest::newRow("launch") << 5 << 1 << -1.0 << QStringList();
    }
    void pdfLinks()
    {
        QFETCH(int, band);
        QFETCH(int, page);
        QFETCH(double, top);
        QFETCH(QStringList, asked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("links.pdf"));
        QVERIFY(MirvexTest::writeFile(path, linkedPdf()));
        Shown s;
        QVERIFY(s.open(path, 1.0f));
        s.launcher->answer = false;
        QCOMPARE(s.view.curPageNo(), 1);
        const QPoint link = s.at(1, pdfBand(band));
        s.hover(link);
        QCOMPARE(s.view.tool(), 2);
        QCOMPARE(s.cursor(), Qt::PointingHandCursor);
        const QPoint before = s.scroll();
        s.click(link);
        QCOMPARE(s.launcher->asked, asked);
        QVERIFY(s.launcher->opened.isEmpty());
        QVERIFY(s.launcher->files.isEmpty());
        QCOMPARE(s.view.curPageNo(), page);
        if (top < 0) {
            QCOMPARE(s.scroll(), before);
        } else {
            const QPointF shown = s.view.clientViewPosTophysicalPagePos(page, QPointF(0, 0));
            QVERIFY2(qAbs(shown.y() - top) <= 1.5, qPrintable(QString::number(shown.y())));
        }
    }

    void webLinkAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes opens") << true;
        QTest::newRow("no opens nothing") << false;
    }
    void webLinkAsksFirst()
    {
        QFETCH(bool, answer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("links.ofd"));
        QVERIFY(MirvexTest::writeFile(path, linkedBook()));
        Shown s;
        QVERIFY(s.open(path, 1.0f));
        s.launcher->answer = answer;
        const QPoint web = s.at(1, mm(50, 65));
        s.hover(web);
        QCOMPARE(s.cursor(), Qt::PointingHandCursor);
        const QPoint before = s.scroll();
        s.click(web);
        QCOMPARE(s.launcher->asked, QStringList{QStringLiteral("https://example.org/mirvex?a=1")});
        QCOMPARE(s.launcher->opened, answer ? s.launcher->asked : QStringList());
        QCOMPARE(s.scroll(), before);
        QCOMPARE(s.view.curPageNo(), 1);

        // A script address is a link to point at, never asked about nor
        // opened.
        const QPoint script = s.at(1, mm(50, 95));
        s.hover(script);
        QCOMPARE(s.cursor(), Qt::PointingHandCursor);
        s.click(script);
        QCOMPARE(s.launcher->asked.size(), 1);
        QCOMPARE(s.launcher->opened.size(), answer ? 1 : 0);
    }
};

QTEST_MAIN(tst_DocViewLinks)
#include "tst_docviewlinks.moc"
