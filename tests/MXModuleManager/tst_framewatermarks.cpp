// Trace watermarks, bar codes and page export of the document frame over a
// fake document: the watermark requests built from the track-information
// text, the pictures they may carry (within bounds), what is repainted,
// and the files an export writes, refuses and removes.

#include "frametest.h"
#include "viewtest.h"

#include "Log.h"
#include "mirvextest.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using FrameTest::CountingPanel;
using FrameTest::FramedFake;
using MirvexTest::FakeWatermarkManager;

namespace {

// Drives the frame against a fake document that records what it is asked, so the tests can compare
// watermark requests, page drawings and exported files. The helpers make pictures and
// track-information text; initTestCase then opens the log and saves one acceptable picture and
// three that break a bound, which later tests name by path. A watermark test calls
// recordWatermarks before the frame's call, and one about repainting also waits until the view is
// idle and clears the recorded calls first. The log file is shared by the whole run.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header claims width x height pixels and that holds none.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The chunk type is part of this buffer because the PNG checksum covers the type and the data,
    // but not the length field.
    QByteArray header("IHDR");
    char number[4];
    // PNG stores its numbers with the highest byte first, whatever the machine's own order is.
    qToBigEndian(width, number);
    header.append(number, 4);
    qToBigEndian(height, number);
    header.append(number, 4);
    // The length is given because the literal contains zero bytes, at which a plain append would
    // stop.
    header.append("\x08\x02\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length field counts the data without the chunk type: 4 bytes of width, 4 of height and
    // the 5 above make 13.
    qToBigEndian(quint32(13), number);
    png.append(number, 4);
    png.append(header);
    qToBigEndian(MirvexTest::crc32(header), number);
    png.append(number, 4);
    png.append(QByteArray::fromHex("0000000049454e44ae426082")); // IEND
    return png;
}

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The parameters go in as they are, without escaping, which lets the rows pass broken or unusual
// markup on purpose.
QString trackXml(const QString &parameters)
{
    return QStringLiteral("<TrackInfo>%1</TrackInfo>").arg(parameters);
}

// Both values are filled in by one arg call, so a "%2" inside the name would not be replaced.
// Nothing is escaped: a quote or an ampersand in a value would break the XML.
QString parameter(const QString &name, const QString &value)
{
    return QStringLiteral("<parameter name=\"%1\" value=\"%2\"/>").arg(name, value);
}

// QDir::System is needed to list links whose target does not exist, which exportNeverReplaces
// relies on. Sorting by name lets callers compare with a fixed list.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

class tst_FrameWatermarks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void trackInfo_data();
    void trackInfo();
    void trackInfoEveryField();
    void trackInfoRepaintsEveryPage();
    void clearTrackInfo();
    void nothingWithoutView();

    void barCode();
    void barCodeFromPictureFile();
    void barCodeThatDoesNotLoad_data();
    void barCodeThatDoesNotLoad();
    void barCodeRefusedByDocument();

    void exportRequests_data();
    void exportRequests();
    void exportPictures_data();
    void exportPictures();
    void exportNeverReplaces();
    void exportFailingPageRemovesItsPictures();

private:
    QString logText();

    QTemporaryDir m_dir;
    QString m_logFile;
    // These paths are set in initTestCase, which Qt Test runs before the _data functions, so the
    // rows can use them.
    QString m_smallPng;
    QString m_widePng;
    QString m_paddedPng;
    QString m_hugeClaimPng;
};

void tst_FrameWatermarks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_logFile = m_dir.filePath(QStringLiteral("events.log"));
    // The log goes to a file in the temporary folder because several tests read it back to see why
    // a call was refused.
    Log::instance()->init(m_logFile);
    Log::instance()->enable(true);

    m_smallPng = m_dir.filePath(QStringLiteral("small.png"));
    QVERIFY(solid(QSize(40, 20), Qt::red).save(m_smallPng));
    m_widePng = m_dir.filePath(QStringLiteral("wide.png"));
    // One pixel over the limit of 10000 in width and a single pixel high: the file and its pixel
    // count stay small, so the side length alone can be the reason for a refusal.
    QVERIFY(solid(QSize(10001, 1), Qt::blue).save(m_widePng));
    // A small, valid picture followed by more than 8 MiB the decoder would
    // never look at.
    m_paddedPng = m_dir.filePath(QStringLiteral("padded.png"));
    QVERIFY(MirvexTest::writeFile(m_paddedPng,
        pngBytes(solid(QSize(8, 8), Qt::green)) + QByteArray(8 * 1024 * 1024 + 16, '\0')));
    // The decoder accepts the padded file, so when the frame refuses it the cause is the file size
    // and not a broken picture.
    QVERIFY(!QImage(m_paddedPng).isNull());
    m_hugeClaimPng = m_dir.filePath(QStringLiteral("claims.png"));
    // The file is just 45 bytes long, but its header asks for 1.6 billion pixels, about 6.4 GB at
    // four bytes each. A check of the file size alone would let it through.
    QVERIFY(MirvexTest::writeFile(m_hugeClaimPng, pngClaiming(40000, 40000)));
}

QString tst_FrameWatermarks::logText()
{
    return QString::fromUtf8(MirvexTest::readFile(m_logFile));
}

void tst_FrameWatermarks::trackInfo_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("colourValid");
    // An invalid size in this column means that the request carries no picture.
    QTest::addColumn<QSize>("picture");
    // True means that a second request, for printing, follows the one for the screen.
    QTest::addColumn<bool>("printed");

    QTest::newRow("start values") << trackXml(QString()) << 1.0f << "" << 12 << false << QSize() << false;
    // Parameter names match in any case, while the next row shows that the element name must be in
    // small letters. The value is a percentage: 50 becomes an opacity of 0.5.
    QTest::newRow("name Alpha in capitals is alpha")
        << trackXml(parameter("Alpha", "50")) << 0.5f << "" << 12 << false << QSize() << false;
    QTest::newRow("element Parameter in capitals is ignored")
        << trackXml("<Parameter name=\"alpha\" value=\"50\"/>") << 1.0f << "" << 12 << false << QSize() << false;
    // A repeated attribute is not well-formed XML, yet the parameter must still be read. The later
    // 70 wins over 20 and gives 0.7.
    QTest::newRow("repeated attribute: the last counts")
        << trackXml("<parameter name=\"alpha\" value=\"20\" value=\"70\"/>") << 0.7f << "" << 12 << false
        << QSize() << false;
    QTest::newRow("at any depth") << "<a><b><c>" + parameter("text", "机密") + "</c></b></a>" << 1.0f << "机密"
                                  << 12 << false << QSize() << false;
    QTest::newRow("printable 1: screen and print")
        << trackXml(parameter("printable", "1")) << 1.0f << "" << 12 << false << QSize() << true;
    QTest::newRow("printable 2: screen only")
        << trackXml(parameter("printable", "2")) << 1.0f << "" << 12 << false << QSize() << false;
    // The end tag does not match the open "broken" element, so reading stops there. Alpha and text
    // came earlier and count; the font size 30 comes after the error and stays at its start value
    // 12.
    QTest::newRow("malformed: what came before counts")
        << "<TrackInfo>" + parameter("alpha", "40") + parameter("text", "A") + "<broken></TrackInfo>"
               + parameter("fontSize", "30")
        << 0.4f << "A" << 12 << false << QSize() << false;
    // The start value 1.0 is not kept here: the parameter is applied with the number 0.
    QTest::newRow("not a number is 0") << trackXml(parameter("alpha", "half")) << 0.0f << "" << 12 << false
                                       << QSize() << false;
    QTest::newRow("unknown colour stays invalid")
        << trackXml(parameter("color", "not-a-colour")) << 1.0f << "" << 12 << false << QSize() << false;
    QTest::newRow("named colour") << trackXml(parameter("color", "red")) << 1.0f << "" << 12 << true << QSize()
                                  << false;
    QTest::newRow("parameter without a name") << trackXml("<parameter value=\"50\"/>") << 1.0f << "" << 12
                                              << false << QSize() << false;
    QTest::newRow("picture file") << trackXml(parameter("img", m_smallPng)) << 1.0f << "" << 12 << false
                                  << QSize(40, 20) << false;
    QTest::newRow("picture wider than 10000 refused")
        << trackXml(parameter("img", m_widePng)) << 1.0f << "" << 12 << false << QSize() << false;
    QTest::newRow("picture file over 8 MiB refused")
        << trackXml(parameter("img", m_paddedPng)) << 1.0f << "" << 12 << false << QSize() << false;
    QTest::newRow("picture claiming 40000 a side refused")
        << trackXml(parameter("img", m_hugeClaimPng)) << 1.0f << "" << 12 << false << QSize() << false;
    // The path exists but is a folder, so a test for existence alone would not be enough to refuse
    // it.
    QTest::newRow("picture that is no file refused")
        << trackXml(parameter("img", m_dir.path())) << 1.0f << "" << 12 << false << QSize() << false;
}

void tst_FrameWatermarks::trackInfo()
{
    QFETCH(QString, xml);
    QFETCH(float, opacity);
    QFETCH(QString, text);
    QFETCH(int, fontSize);
    QFETCH(bool, colourValid);
    QFETCH(QSize, picture);
    QFETCH(bool, printed);

    FramedFake framed(2);
    // The recorder has to be in place before addTrackInfo, or the requests would not be in its
    // list.
    FakeWatermarkManager *marks = framed.fake->recordWatermarks();
    framed.frame->addTrackInfo(xml);

    // The running watermark comes first in the list, and the print one follows it when printable
    // is 1.
    QCOMPARE(marks->requests.size(), printed ? 2 : 1);
    QCOMPARE(marks->requests.at(0).type, MXDocWatermarkManager::RunningWatermark);
    const stWatermarkParam p = marks->requests.at(0).param;
    QCOMPARE(p.opacity, opacity);
    QCOMPARE(p.text, text);
    QCOMPARE(p.fontSize, fontSize);
    QCOMPARE(p.color.isValid(), colourValid);
    // A null picture reports the size 0 x 0, while a default QSize is -1 x -1, so the "no picture"
    // value of the table is translated before comparing.
    QCOMPARE(p.picture.size(), picture.isValid() ? picture : QSize(0, 0));
    // No row sets these five fields, so they must hold their start values even after malformed or
    // refused input.
    QCOMPARE(p.kind, 0);
    QCOMPARE(p.anchor, 0);
    QCOMPARE(p.scale, 1.0f);
    QCOMPARE(p.inverse, true);
    QCOMPARE(p.pages, QStringLiteral("all"));
    // The requests above are what the fake was asked; these lists show that the manager also keeps
    // the watermarks.
    QCOMPARE(framed.doc.getWatermarkManager()->runningWatermark().size(), 1);
    QCOMPARE(framed.doc.getWatermarkManager()->printWatermark().size(), printed ? 1 : 0);
    if (printed) {
        QCOMPARE(marks->requests.at(1).type, MXDocWatermarkManager::PrintWatermark);
        QCOMPARE(marks->requests.at(1).param.opacity, opacity);
    }
}

void tst_FrameWatermarks::trackInfoEveryField()
{
    FramedFake framed(2);
    FakeWatermarkManager *marks = framed.fake->recordWatermarks();
    // Each value differs from its start value, so a parameter that is dropped or stored in the
    // wrong field shows up. Type goes to kind, alignMode to anchor, and scale is a percentage: 150
    // becomes 1.5. The unknown name is skipped without spoiling the rest.
    framed.frame->addTrackInfo(trackXml(parameter("type", "1") + parameter("ALIGNMODE", "7")
        + parameter("offsetX", "-5") + parameter("offsetY", "9") + parameter("scale", "150")
        + parameter("rotate", "45") + parameter("color", "#00ff00") + parameter("pages", "1,3")
        + parameter("creator", "审计") + parameter("text", "T") + parameter("fontName", "Noto Sans CJK SC")
        + parameter("fontSize", "20") + parameter("unknown", "9")));
    QCOMPARE(marks->requests.size(), 1);
    const stWatermarkParam p = marks->requests.first().param;
    QCOMPARE(p.kind, 1);
    QCOMPARE(p.anchor, 7);
    QCOMPARE(p.xOffset, -5);
    QCOMPARE(p.yOffset, 9);
    QCOMPARE(p.scale, 1.5f);
    QCOMPARE(p.rotation, 45.0f);
    QCOMPARE(p.color, QColor(0, 255, 0));
    QCOMPARE(p.pages, QStringLiteral("1,3"));
    QCOMPARE(p.creator, QStringLiteral("审计"));
    QCOMPARE(p.text, QStringLiteral("T"));
    QCOMPARE(p.fontFamily, QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(p.fontSize, 20);
}

void tst_FrameWatermarks::trackInfoRepaintsEveryPage()
{
    FramedFake framed(4, QSize(150, 150));
    auto *panel = new CountingPanel;
    framed.frame->setNaviPanel(panel);
    framed.frame->addDockWidget(Qt::LeftDockWidgetArea, panel);
    framed.frame->resize(1000, 900);
    framed.frame->show();
    framed.startView();
    // The first drawing of the pages must be over before the calls are cleared, otherwise those
    // calls would be taken for the repaint under test.
    QVERIFY(ViewTest::waitIdle(*framed.view));
    framed.fake->recordWatermarks();
    framed.fake->clearCalls();

    framed.frame->addTrackInfo(trackXml(parameter("text", "机密")));
    QVERIFY(ViewTest::waitIdle(*framed.view));
    // A set, because a page may be drawn more than once; what matters is that all four appear.
    QSet<int> pages;
    for (const auto &call : framed.fake->calls())
        pages.insert(call.page);
    QCOMPARE(pages, (QSet<int>{1, 2, 3, 4}));
    // The navigation panel is refreshed once for each addTrackInfo, not once for each page.
    QCOMPARE(panel->updates, 1);
}

void tst_FrameWatermarks::clearTrackInfo()
{
    FramedFake framed(2);
    auto *panel = new CountingPanel;
    framed.frame->setNaviPanel(panel);
    framed.fake->recordWatermarks();
    // This call adds one running and one print watermark, the next one just a running one, which
    // gives the counts 2 and 1 below.
    framed.frame->addTrackInfo(trackXml(parameter("printable", "1")));
    framed.frame->addTrackInfo(trackXml(parameter("text", "B")));
    MXDocWatermarkManager *manager = framed.doc.getWatermarkManager();
    QCOMPARE(manager->runningWatermark().size(), 2);
    QCOMPARE(manager->printWatermark().size(), 1);

    framed.frame->clearTrackInfo();
    QVERIFY(manager->runningWatermark().isEmpty());
    QVERIFY(manager->printWatermark().isEmpty());
    // Two calls that added and one that cleared make three refreshes of the panel.
    QCOMPARE(panel->updates, 3);
}

// The four operations need a page view to show what they did.
void tst_FrameWatermarks::nothingWithoutView()
{
    MXDocument doc;
    auto *fake = MirvexTest::FakeDocumentPrivate::adopt(doc, 2);
    FakeWatermarkManager *marks = fake->recordWatermarks();
    FrameTest::TestDocFrame frame;
    // The frame has a document but setView is not called, so the missing view is what keeps the
    // requests away. The document is declared before the frame and therefore outlives it.
    frame.loadCloudFile(&doc);
    frame.addTrackInfo(trackXml(parameter("text", "A")));
    frame.addBarCode(QStringLiteral("X"), 1, 0, 0, 0, 0, 100, true, 0);
    QVERIFY(marks->requests.isEmpty());
}

void tst_FrameWatermarks::barCode()
{
    FramedFake framed(4, QSize(150, 150));
    framed.frame->resize(1000, 900);
    framed.frame->show();
    framed.startView();
    QVERIFY(ViewTest::waitIdle(*framed.view));
    FakeWatermarkManager *marks = framed.fake->recordWatermarks();
    framed.fake->clearCalls();

    const QString text = QStringLiteral("MX-2026-0042");
    // The checks below trace the arguments: page 3 becomes the page text "3", 12 and 34 the
    // offsets, 80 an opacity of 0.8 and 90 the rotation. The values 500 and 60 do not change the
    // scale, which stays 1.0.
    framed.frame->addBarCode(text, 3, 12, 34, 500, 60, 80, true, 90);
    QVERIFY(ViewTest::waitIdle(*framed.view));

    QCOMPARE(marks->requests.size(), 1);
    QCOMPARE(marks->requests.first().type, MXDocWatermarkManager::DocumentWatermark);
    const stWatermarkParam p = marks->requests.first().param;
    QCOMPARE(p.kind, 1);
    QCOMPARE(p.anchor, 5);
    QCOMPARE(p.xOffset, 12);
    QCOMPARE(p.yOffset, 34);
    QCOMPARE(p.opacity, 0.8f);
    QCOMPARE(p.scale, 1.0f);
    QCOMPARE(p.rotation, 90.0f);
    QCOMPARE(p.pages, QStringLiteral("3"));
    QVERIFY(!p.color.isValid());
    QVERIFY(!p.picture.isNull());

    // Only page 3 is drawn again.
    QVERIFY(!framed.fake->calls().isEmpty());
    // The check for an empty list has to come first, because this loop would pass without a single
    // call.
    for (const auto &call : framed.fake->calls())
        QCOMPARE(call.page, 3);

    // The decoding needs an outside program. Without it the test is reported as skipped, but by
    // then the checks above have all passed.
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
    if (reader.isEmpty())
        QSKIP("ZXingReader (zxing-cpp-tools) is not installed: the picture is not decoded");
    // The symbol on a white page with a quiet zone, enlarged for the reader.
    const QImage symbol = p.picture.toImage();
    // Three times the size plus 30 white pixels on each side: a symbol of 100 x 40 would give a
    // page of 360 x 180.
    QImage page(symbol.width() * 3 + 60, symbol.height() * 3 + 60, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the page is saved, so that the drawing is
        // complete.
        QPainter painter(&page);
        painter.drawImage(QRect(30, 30, symbol.width() * 3, symbol.height() * 3), symbol);
    }
    const QString file = m_dir.filePath(QStringLiteral("symbol.png"));
    QVERIFY(page.save(file));
    QProcess process;
    process.start(reader, {QStringLiteral("-format"), QStringLiteral("PDF417"), file});
    QVERIFY(process.waitForFinished(300000));
    const QString report = QString::fromUtf8(process.readAllStandardOutput());
    // The text is looked for with its quotation marks, so a longer text that merely contains it
    // does not pass.
    QVERIFY2(report.contains(QStringLiteral("\"%1\"").arg(text)), qPrintable(report));
}

void tst_FrameWatermarks::barCodeFromPictureFile()
{
    FramedFake framed(4);
    FakeWatermarkManager *marks = framed.fake->recordWatermarks();
    // With the bar code flag false, the first argument is the path of a picture file, which is
    // used at its own size of 40 x 20.
    framed.frame->addBarCode(m_smallPng, 2, 0, 0, 0, 0, 50, false, 0);
    QCOMPARE(marks->requests.size(), 1);
    QCOMPARE(marks->requests.first().param.picture.size(), QSize(40, 20));
    QCOMPARE(marks->requests.first().param.pages, QStringLiteral("2"));
    QCOMPARE(marks->requests.first().param.opacity, 0.5f);
}

void tst_FrameWatermarks::barCodeThatDoesNotLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("isBarCode");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.png")) << false;
    // The log file exists and can be read, so this row fails at decoding and not at opening.
    QTest::newRow("not a picture") << m_logFile << false;
    QTest::newRow("a folder") << m_dir.path() << false;
    QTest::newRow("over 8 MiB") << m_paddedPng << false;
    QTest::newRow("claims 40000 a side") << m_hugeClaimPng << false;
    // With the flag true the text itself would be encoded, and an empty text gives no symbol to
    // add.
    QTest::newRow("empty text for a bar code") << QString() << true;
}

// Nothing is added, not even an empty picture, and the log says why.
void tst_FrameWatermarks::barCodeThatDoesNotLoad()
{
    QFETCH(QString, file);
    QFETCH(bool, isBarCode);
    FramedFake framed(4);
    FakeWatermarkManager *marks = framed.fake->recordWatermarks();
    // Earlier rows write the same words to the shared log, so the count before and after is
    // compared. It must grow by exactly one.
    const int logBefore = logText().count(QStringLiteral("nothing added"));
    framed.frame->addBarCode(file, 2, 0, 0, 0, 0, 50, isBarCode, 0);
    QVERIFY(marks->requests.isEmpty());
    QCOMPARE(logText().count(QStringLiteral("nothing added")), logBefore + 1);
}

void tst_FrameWatermarks::barCodeRefusedByDocument()
{
    FramedFake framed(4, QSize(150, 150));
    framed.frame->resize(1000, 900);
    framed.frame->show();
    framed.startView();
    QVERIFY(ViewTest::waitIdle(*framed.view));
    FakeWatermarkManager *marks = framed.fake->recordWatermarks();
    // The picture loads without trouble, so the request does reach the document and the refusal
    // comes from there. This is the other half of barCodeThatDoesNotLoad, where no request is
    // made.
    marks->acceptDocumentWatermark = false;
    framed.fake->clearCalls();
    framed.frame->addBarCode(m_smallPng, 2, 0, 0, 0, 0, 50, false, 0);
    QVERIFY(ViewTest::waitIdle(*framed.view));
    QCOMPARE(marks->requests.size(), 1);
    QVERIFY(logText().contains(QStringLiteral("the document refused the watermark")));
    // After a refusal no page has changed, so none may be drawn again.
    QVERIFY(framed.fake->calls().isEmpty());
}

void tst_FrameWatermarks::exportRequests_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("answer");
    // Empty means that the document must not be asked at all.
    QTest::addColumn<QString>("passedPages");

    // The suffix is matched in any case, but the word "all" is not: in small letters it becomes
    // the range 1-6 of this six-page document, while "ALL" in the next row goes through unchanged.
    QTest::newRow("PDF in capitals, all pages") << "x.PDF" << "all" << true << "1-6";
    QTest::newRow("ALL in capitals is passed on") << "x.pdf" << "ALL" << true << "ALL";
    QTest::newRow("a list") << "x.pdf" << "2,5" << true << "2,5";
    // The request is made here and the document's own false comes back, unlike the rows below,
    // where the frame answers false by itself.
    QTest::newRow("the document refuses") << "x.pdf" << "all" << false << "1-6";
    QTest::newRow("docx") << "x.docx" << "all" << false << "";
    QTest::newRow("no suffix") << "x" << "all" << false << "";
    QTest::newRow("text of a document without page text") << "x.txt" << "all" << false << "";
    QTest::newRow("empty page text, pdf") << "x.pdf" << "" << false << "";
    QTest::newRow("empty page text, png") << "x.png" << "" << false << "";
    QTest::newRow("no page of the document") << "x.png" << "99" << false << "";
}

void tst_FrameWatermarks::exportRequests()
{
    QFETCH(QString, name);
    QFETCH(QString, pages);
    QFETCH(bool, answer);
    QFETCH(QString, passedPages);

    QTemporaryDir out;
    FramedFake framed(6);
    // The rows that must not reach the document set false here too, so the answer alone cannot
    // tell the two kinds of refusal apart; the list of requests does.
    framed.fake->setExportAnswer(answer);
    const QString path = out.filePath(name);
    QCOMPARE(framed.frame->exportFile(path, 0, 0, pages, 0), answer);
    const auto requests = framed.fake->exportRequests();
    if (passedPages.isEmpty()) {
        QVERIFY(requests.isEmpty());
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first, path);
        QCOMPARE(requests.first().second, passedPages);
    }
    // The fake writes no file, so anything found here would have been left by the frame itself.
    QVERIFY(folderEntries(out.path()).isEmpty());
}

void tst_FrameWatermarks::exportPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("written");
    // JPEG loses detail when it is saved, so for it the size is compared but not the pixels.
    QTest::addColumn<bool>("exact");

    QTest::newRow("png") << "x.png" << QStringList{"000001.png", "000002.png"} << true;
    QTest::newRow("suffix keeps its case") << "x.PNG" << QStringList{"000001.PNG", "000002.PNG"} << true;
    QTest::newRow("bmp") << "x.bmp" << QStringList{"000001.bmp", "000002.bmp"} << true;
    QTest::newRow("tiff") << "x.tiff" << QStringList{"000001.tiff", "000002.tiff"} << true;
    QTest::newRow("jpg") << "x.jpg" << QStringList{"000001.jpg", "000002.jpg"} << false;
}

// Pages 2 and 5 become 000001 and 000002 in the path's folder, each the
// page's picture at scale 1.
void tst_FrameWatermarks::exportPictures()
{
    QFETCH(QString, name);
    QFETCH(QStringList, written);
    QFETCH(bool, exact);

    QTemporaryDir out;
    FramedFake framed(6, QSize(120, 90));
    // The "x" of the name is not used: the path gives the folder and the suffix, and the numbers
    // count the pictures written, not the pages.
    QVERIFY(framed.frame->exportFile(out.filePath(name), 0, 0, QStringLiteral("2,5"), 0));
    QCOMPARE(folderEntries(out.path()), written);
    const int pages[] = {2, 5};
    for (int k = 0; k < 2; ++k) {
        const QImage saved(out.filePath(written.at(k)));
        QVERIFY2(!saved.isNull(), qPrintable(written.at(k)));
        // getThumbnail hands over a new picture, which the pointer deletes at the end of each
        // round.
        std::unique_ptr<QImage> expected(framed.doc.getThumbnail(pages[k], 1.0f));
        QCOMPARE(saved.size(), expected->size());
        // Both sides are brought to one pixel format, as a file may load in another format than
        // the page picture has.
        if (exact)
            QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), expected->convertToFormat(QImage::Format_RGB32));
    }
    // Pictures are written page by page by the frame, without the document's own export.
    QVERIFY(framed.fake->exportRequests().isEmpty());
}

// A second export to the same folder finds its names taken: it writes
// nothing, and what is there stays byte for byte; one taken name is
// enough.
void tst_FrameWatermarks::exportNeverReplaces()
{
    QTemporaryDir out;
    FramedFake framed(6, QSize(120, 90));
    const QString path = out.filePath(QStringLiteral("x.png"));
    QVERIFY(framed.frame->exportFile(path, 0, 0, QStringLiteral("2,5"), 0));
    const QByteArray first = MirvexTest::readFile(out.filePath(QStringLiteral("000001.png")));
    const QByteArray second = MirvexTest::readFile(out.filePath(QStringLiteral("000002.png")));
    // Other pages than in the first export are asked for, so a replaced file would not have the
    // same bytes by chance.
    QVERIFY(!framed.frame->exportFile(path, 0, 0, QStringLiteral("3,4"), 0));
    QCOMPARE(MirvexTest::readFile(out.filePath(QStringLiteral("000001.png"))), first);
    QCOMPARE(MirvexTest::readFile(out.filePath(QStringLiteral("000002.png"))), second);

    QTemporaryDir other;
    QVERIFY(MirvexTest::writeFile(other.filePath(QStringLiteral("000003.png")), "mine"));
    // The link points at nothing, so a plain test for existence would call the name free, and
    // writing to it would create "nowhere".
    QVERIFY(QFile::link(other.filePath(QStringLiteral("nowhere")), other.filePath(QStringLiteral("000004.png"))));
    // Three pages need the names 000001 to 000003, and just the last is taken. The two free names
    // must not appear either, so no partial export stays behind.
    QVERIFY(!framed.frame->exportFile(other.filePath(QStringLiteral("y.png")), 0, 0, QStringLiteral("1-3"), 0));
    QCOMPARE(folderEntries(other.path()), (QStringList{"000003.png", "000004.png"}));
    QCOMPARE(MirvexTest::readFile(other.filePath(QStringLiteral("000003.png"))), QByteArray("mine"));
    // Now the name of the dangling link is needed as well. The listing would also show "nowhere"
    // if something had been written through the link.
    QVERIFY(!framed.frame->exportFile(other.filePath(QStringLiteral("y.png")), 0, 0, QStringLiteral("1-4"), 0));
    QCOMPARE(folderEntries(other.path()), (QStringList{"000003.png", "000004.png"}));
}

void tst_FrameWatermarks::exportFailingPageRemovesItsPictures()
{
    QTemporaryDir out;
    FramedFake framed(6, QSize(120, 90));
    // Page 4 is third in the list, so the pictures of pages 1 and 2 come before the failure and
    // have to be gone afterwards, and page 5 must not leave one.
    framed.fake->setFailingPage(4);
    QVERIFY(!framed.frame->exportFile(out.filePath(QStringLiteral("x.png")), 0, 0, QStringLiteral("1,2,4,5"), 0));
    QVERIFY(folderEntries(out.path()).isEmpty());
    // The log names the page of the document, 4, and not the position of the picture, which would
    // be 3.
    QVERIFY(logText().contains(QStringLiteral("page 4 could not be written")));

    // A folder that does not exist takes no picture.
    QVERIFY(!framed.frame->exportFile(out.filePath(QStringLiteral("sub/x.png")), 0, 0, QStringLiteral("1"), 0));
}

QTEST_MAIN(tst_FrameWatermarks)
#include "tst_framewatermarks.moc"
