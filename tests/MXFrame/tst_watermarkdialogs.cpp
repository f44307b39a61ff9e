// The watermark dialogs driven as a user drives them: the record OK hands
// to the document for each setting, the trace dialog's record, the preview
// against what the document then draws, the preview's page drawn off the
// window's thread, what each watermark type changes, clearing, and the
// inputs OK refuses.
#include "../MXCtrl/ctrltest.h"
#include "fakedocument.h"
#include "helddrawing.h"
#include "mxdoctest.h"
#include "ofdbook.h"

#include "MXAntiFakeDialog.h"
#include "MXButton.h"
#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXMessageBox.h"
#include "MXPageView.h"
#include "MXWaterMarkDialog.h"
#include "MXWaterMngDialog.h"
#include "MXWatermarkCommands.h"
#include "screengrab.h"

#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

using MirvexTest::FakeDocumentPrivate;
using MirvexTest::HeldDrawing;
using MirvexTest::FakeWatermarkManager;

namespace {

// A generous ceiling for what the test waits on: a bar for a hang.
const int kLong = 120000;

// A document of fake pages in a view, recording watermark requests.
struct FakeViewed
{
    // Declared before the view, so it is destroyed after it: the view holds a pointer to this
    // document from loadDoc() until its own end.
    MXDocument doc;
    // Set by the constructor in this order: the recorder comes from the fake, and the fake needs
    // the document. This struct deletes neither.
    FakeDocumentPrivate *fake = nullptr;
    FakeWatermarkManager *recorder = nullptr;
    MXDocViewScene view;

    // Five pages is a count the rows below rely on: "2, 4-5" names pages up to the last one, and
    // "page 7 of 5" names one beyond it.
    explicit FakeViewed(int pages = 5)
    {
        fake = FakeDocumentPrivate::adopt(doc, pages);
        recorder = fake->recordWatermarks();
        view.resize(600, 500);
        view.loadDoc(&doc);
        view.initFinished();
    }
};

// A real OFD document in a shown view.
struct RealViewed
{
    // Stays null when the file could not be opened. The constructor then returns before it touches
    // the view, so each test checks `doc` before using anything else here. Declared ahead of the
    // view so that the view goes first.
    std::unique_ptr<MXDocument> doc;
    MXDocViewScene view;
    QString path;

    RealViewed(const QTemporaryDir &dir, int pages) : RealViewed(dir, MirvexTest::makeOfdBook(pages)) {}
    RealViewed(const QTemporaryDir &dir, const QByteArray &bytes)
    {
        // Also fills `path` with the place of the written file, which the saving test needs to
        // open the document a second time.
        doc = mxdoctest::openWritten(dir, bytes, QStringLiteral("ofd"), &path);
        if (!doc)
            return;
        view.resize(700, 900);
        view.loadDoc(doc.get());
        view.initFinished();
        view.show();
    }
    // True when the view has no drawing left to do. Grabs of the viewport are compared only after
    // this, as a half-drawn view would differ for reasons of its own.
    bool settled() { return view.isRenderIdle(); }
    QImage page(int number, float zoom) const
    {
        // The caller owns the picture getThumbnail() returns. It is converted to RGB32 because the
        // comparisons below read scan lines as QRgb, four bytes a pixel. No picture gives a null
        // image.
        std::unique_ptr<QImage> picture(doc->getThumbnail(number, zoom));
        return picture ? picture->convertToFormat(QImage::Format_RGB32) : QImage();
    }
};

// Applies "name=value" steps to the dialog's controls as a user would:
// a combo box takes an index, a spin box or slider a value, a line edit a
// text, a radio button a click; "picture=PATH" loads a picture.
void apply(MXWaterMarkDialog *dialog, const QStringList &steps)
{
    // Steps run in the order given, and later ones may depend on earlier ones: the page text is
    // typed after the range that shows its line. QVERIFY and QFAIL return from this helper alone,
    // so the test is marked failed while its caller goes on to its next statement.
    for (const QString &step : steps) {
        const QString name = step.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '=', so a picture path that contains one stays whole.
        // "wmKindPicture=" gives an empty value, which the radio branch does not read.
        const QString value = step.section(QLatin1Char('='), 1);
        if (name == QLatin1String("picture")) {
            // Not a control: the file goes straight to the dialog, past the button and its file
            // dialog, which unreadablePictureKeepsThePrevious() covers.
            QVERIFY(dialog->loadPicture(value));
        } else if (auto *combo = dialog->findChild<QComboBox *>(name)) {
            // Setting the index a combo box already has emits no change signal, so such a step
            // checks the value the dialog starts with.
            combo->setCurrentIndex(value.toInt());
        } else if (auto *spin = dialog->findChild<QSpinBox *>(name)) {
            spin->setValue(value.toInt());
        } else if (auto *slider = dialog->findChild<QSlider *>(name)) {
            slider->setValue(value.toInt());
        } else if (auto *edit = dialog->findChild<QLineEdit *>(name)) {
            edit->setText(value);
        } else if (auto *radio = dialog->findChild<QRadioButton *>(name)) {
            radio->click();
        } else {
            QFAIL(qPrintable(QStringLiteral("no control %1").arg(name)));
        }
    }
}

// The dialogs tested here give their OK button the same object name, so one lookup serves them. It
// is null if there is no such button.
QPushButton *okOf(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>(QStringLiteral("dlgOK"));
}

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // One more than two channels can differ (255), so pictures of unequal size never pass for
    // alike.
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reads the raw line as 32-bit pixels, so both pictures must have a 32-bit format. Alpha
        // is not compared.
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = qMax(most, qAbs(qRed(ra[x]) - qRed(rb[x])));
            most = qMax(most, qAbs(qGreen(ra[x]) - qGreen(rb[x])));
            most = qMax(most, qAbs(qBlue(ra[x]) - qBlue(rb[x])));
        }
    }
    return most;
}

// The same over the pixels that are white in `plain` only.
int largestDifferenceOnWhite(const QImage &marked, const QImage &plain)
{
    if (marked.size() != plain.size())
        return 256;
    int most = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb p = plain.pixel(x, y);
            // Compares with exact white: a grey or anti-aliased pixel of the page's content is
            // left out, and what is measured is the watermark on bare paper.
            if (p != qRgb(255, 255, 255))
                continue;
            const QRgb m = marked.pixel(x, y);
            // The plain pixel is known to be white here, so the distance from 255 is the
            // difference. A marked pixel of (254, 254, 255) counts as 1.
            most = qMax(most, qMax(qAbs(qRed(m) - 255), qMax(qAbs(qGreen(m) - 255), qAbs(qBlue(m) - 255))));
        }
    }
    return most;
}

// An opaque text watermark on every page.
stWatermarkParam textMark(const QString &text, QColor colour)
{
    // Opacity, rotation and anchor are not set here and keep the defaults of the structure.
    stWatermarkParam mark;
    mark.text = text;
    mark.fontSize = 50;
    mark.color = colour;
    mark.pages = QStringLiteral("all");
    return mark;
}

// Answers the next message box with `button` and keeps its text.
void answerBox(QString *text, int button)
{
    // Call it before the action that opens the box: a modal box runs its own event loop, and the
    // caller gets control back only once the box has been answered from here. `text` must outlive
    // the box. Any other modal window leaves it empty.
    CtrlTest::onModal([text, button](QWidget *modal) {
        auto *box = qobject_cast<MXMessageBox *>(modal);
        if (!box)
            return;
        QStringList lines;
        // The box's labels are joined into one text, so a test can search it without knowing which
        // label holds the message.
        for (QLabel *label : box->findChildren<QLabel *>())
            lines << label->text();
        *text = lines.join(QLatin1Char('\n'));
        // Any value but Yes and No presses OK, the button of a box that only tells something.
        const QString name = button == MXMessageBox::Yes ? QStringLiteral("YesBtn")
                             : button == MXMessageBox::No ? QStringLiteral("NoBtn")
                                                          : QStringLiteral("OkBtn");
        auto *pressed = box->findChild<MXButton *>(name);
        QVERIFY(pressed);
        pressed->click();
    });
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. initTestCase() runs once before them and cleanup() after each. The tests share one
// temporary directory, so a file written again under a name replaces the earlier one.
class TestWatermarkDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void record_data();
    void record();
    void defaultsAndPagesLine();
    void placementRowsDoNotOverlap();
    void traceRecord();
    void previewIsTheResult_data();
    void previewIsTheResult();
    void previewDrawnAside_data();
    void previewDrawnAside();
    void runningAndPrintEffects();
    void documentWatermarkOnOddPagesSurvivesSaving_data();
    void documentWatermarkOnOddPagesSurvivesSaving();
    void clearingAll_data();
    void clearingAll();
    void managementDeletesWrittenOnly();
    void refusals_data();
    void refusals();
    void unreadablePictureKeepsThePrevious_data();
    void unreadablePictureKeepsThePrevious();
    void cancelledColourKeepsThePrevious();

private:
    // Returns the full path, or an empty string when the picture could not be saved.
    QString writePicture(const QString &name, QSize size, QColor colour);
    QTemporaryDir m_dir;
};

void TestWatermarkDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before a dialog is made, so what is looked up under the home directory lands in the
    // temporary one. defaultsAndPagesLine() also expects the default creator to be the last part
    // of this path.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestWatermarkDialogs::cleanup()
{
    // Objects given to deleteLater() are normally deleted once an event loop runs again. Sending
    // those events here deletes them between tests, so no leftover dialog or box is found by the
    // next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestWatermarkDialogs::writePicture(const QString &name, QSize size, QColor colour)
{
    // The 32-bit format lets setPixel() store the quarter's colour as it is given; an indexed
    // format would take a palette index instead.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    // A second colour in one quarter, so that a turned or misplaced picture
    // shows.
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(20, 20, 200));
    const QString path = m_dir.filePath(name);
    return image.save(path) ? path : QString();
}

void TestWatermarkDialogs::record_data()
{
    // `field` names the one member of the record a row checks, and record() picks the comparison
    // by it. `expected` is a QVariant because the type changes with the field.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Horizontal entries left, centre, right; vertical top, centre, bottom.
    const int anchors[3][3] = {{5, 1, 6}, {2, 0, 4}, {7, 3, 8}};
    // Nine rows for the nine anchors. Centre and centre (h 1, v 1) expects 0, left and top expects
    // 5, right and bottom expects 8.
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 3; ++v)
            QTest::addRow("anchor h%d v%d", h, v)
                << QStringList{QStringLiteral("wmTextHAlign=%1").arg(h), QStringLiteral("wmTextVAlign=%1").arg(v)}
                << "anchor" << QVariant(anchors[h][v]);
    // The layout brings a base angle and the spin box adds to it: slanted is -45 + 0 = -45, custom
    // is 0 + 30 = 30, reverse is 45 - 10 = 35.
    QTest::newRow("slanted, angle 0") << QStringList{"wmTextLayout=0", "wmTextAngle=0"} << "rotation" << QVariant(-45.0);
    QTest::newRow("custom, angle 30") << QStringList{"wmTextLayout=3", "wmTextAngle=30"} << "rotation" << QVariant(30.0);
    QTest::newRow("reverse, angle -10") << QStringList{"wmTextLayout=2", "wmTextAngle=-10"} << "rotation" << QVariant(35.0);
    QTest::newRow("offsets") << QStringList{"wmTextHOffset=-40", "wmTextVOffset=25"} << "offsets" << QVariant(QPoint(-40, 25));
    // The slider holds transparency in percent and the record holds opacity, so the expected value
    // is 1 - percent / 100: 40 gives 0.6. In the next row the slider ends at 43 without snapping,
    // which gives 0.57.
    QTest::newRow("slider 47 snaps to 40") << QStringList{"wmSlider=47"} << "opacity" << QVariant(0.6);
    QTest::newRow("slider 41 then 43") << QStringList{"wmSlider=41", "wmSlider=43"} << "opacity" << QVariant(0.57);
    // The list counts in tens: entry 9 is 90 percent transparent, opacity 0.1.
    QTest::newRow("transparency entry 90") << QStringList{"wmTransparency=9"} << "opacity" << QVariant(0.1);
    QTest::newRow("size auto") << QStringList{"wmSize=0"} << "fontSize" << QVariant(70);
    QTest::newRow("size 30") << QStringList{"wmSize=19"} << "fontSize" << QVariant(30);
    QTest::newRow("red") << QStringList{"wmColor=3"} << "color" << QVariant(QColor(255, 0, 0));
    QTest::newRow("all pages") << QStringList{"wmRange=0"} << "pages" << QVariant("all");
    QTest::newRow("odd pages") << QStringList{"wmRange=1"} << "pages" << QVariant("odd");
    QTest::newRow("even pages") << QStringList{"wmRange=2"} << "pages" << QVariant("even");
    // The text reaches the record as typed, blank included; it is not rewritten into a normal
    // form.
    QTest::newRow("typed pages") << QStringList{"wmRange=3", "wmPages=2, 4-5"} << "pages" << QVariant("2, 4-5");
    // The flag reads the other way round than one may expect: true puts the watermark over the
    // content, false under it.
    QTest::newRow("over the content") << QStringList{"wmLayer=0"} << "inverse" << QVariant(true);
    QTest::newRow("under the content") << QStringList{"wmLayer=1"} << "inverse" << QVariant(false);
    QTest::newRow("document") << QStringList{"wmType=0"} << "type" << QVariant(0);
    QTest::newRow("running") << QStringList{"wmType=1"} << "type" << QVariant(1);
    QTest::newRow("print") << QStringList{"wmType=2"} << "type" << QVariant(2);
    // The picture kind reads the picture page's own controls.
    QTest::newRow("picture scale 50%") << QStringList{"picture", "wmKindPicture=", "wmScale=5"} << "scale" << QVariant(0.5);
    // "Auto" is recorded as a plain factor of 1, not as a special value. The step "picture" has no
    // path yet, since the file does not exist when the rows are built; record() fills it in.
    QTest::newRow("picture scale auto") << QStringList{"picture", "wmKindPicture=", "wmScale=0"} << "scale" << QVariant(1.0);
    // The expected text is kind, anchor, rotation and opacity. Right and top give anchor 7, as in
    // the table above. The last step moves the text page's alignment to the left, which would give
    // another anchor if the wrong page were read.
    QTest::newRow("picture placement")
        << QStringList{"picture", "wmKindPicture=", "wmPicHAlign=2", "wmPicVAlign=0", "wmPicAngle=15", "wmTextHAlign=0"}
        << "picturePlacement" << QVariant(QString("1 7 15 1"));
}

void TestWatermarkDialogs::record()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const QString picture = writePicture(QStringLiteral("record.png"), QSize(40, 30), Qt::red);
    QVERIFY(!picture.isEmpty());
    // The anchored pattern replaces a step only when it is exactly "picture"; "wmKindPicture="
    // contains the word in another case and with more around it, and stays.
    steps.replaceInStrings(QRegularExpression(QStringLiteral("^picture$")), QStringLiteral("picture=") + picture);

    FakeViewed viewed;
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.setCreator(QStringLiteral("张三"));
    dialog.show();
    apply(&dialog, steps);
    // A click on a disabled button does nothing, so without this check a blocked OK would show up
    // later as a missing request.
    QVERIFY(okOf(&dialog)->isEnabled());
    okOf(&dialog)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Exactly one: OK must neither skip the document nor hand the record over twice.
    QCOMPARE(viewed.recorder->requests.size(), 1);
    const stWatermarkParam &r = viewed.recorder->requests.first().param;
    QCOMPARE(r.creator, QStringLiteral("张三"));
    // Each branch converts the expected value to the member's own type. Opacity is compared as
    // float, since 0.6 as a double is not the same number as 0.6f; colours are compared by their
    // RGB value, which leaves out how the QColor was specified.
    if (field == QLatin1String("anchor"))
        QCOMPARE(r.anchor, expected.toInt());
    else if (field == QLatin1String("rotation"))
        QCOMPARE(double(r.rotation), expected.toDouble());
    else if (field == QLatin1String("offsets"))
        QCOMPARE(QPoint(r.xOffset, r.yOffset), expected.toPoint());
    else if (field == QLatin1String("opacity"))
        QCOMPARE(r.opacity, expected.toFloat());
    else if (field == QLatin1String("fontSize"))
        QCOMPARE(r.fontSize, expected.toInt());
    else if (field == QLatin1String("color"))
        QCOMPARE(r.color.rgb(), expected.value<QColor>().rgb());
    else if (field == QLatin1String("pages"))
        QCOMPARE(r.pages, expected.toString());
    else if (field == QLatin1String("inverse"))
        QCOMPARE(r.inverse, expected.toBool());
    else if (field == QLatin1String("type"))
        QCOMPARE(int(viewed.recorder->requests.first().type), expected.toInt());
    else if (field == QLatin1String("scale"))
        QVERIFY(r.kind == 1 && !r.picture.isNull() && qFuzzyCompare(double(r.scale), expected.toDouble()));
    else if (field == QLatin1String("picturePlacement"))
        QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(r.kind).arg(r.anchor).arg(r.rotation).arg(r.opacity),
                 expected.toString());
    else
        QFAIL("unknown field");
}

// Each alignment box keeps its whole width, arrow included, beside its
// offset box.
void TestWatermarkDialogs::placementRowsDoNotOverlap()
{
    FakeViewed viewed;
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.show();
    // The layout gives the boxes their final places when the dialog is shown, so the rectangles
    // are read after that.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const char *prefix : {"wmText", "wmPic"}) {
        for (const char *axis : {"H", "V"}) {
            // Builds the object names from parts: "wmText" and "H" give wmTextHAlign and
            // wmTextHOffset.
            const QString name = QString::fromLatin1(prefix) + QLatin1String(axis);
            auto *align = dialog.findChild<QComboBox *>(name + QStringLiteral("Align"));
            auto *offset = dialog.findChild<QSpinBox *>(name + QStringLiteral("Offset"));
            QVERIFY2(align && offset, qPrintable(name));
            // Both rectangles are mapped into the dialog's coordinates. geometry() is relative to
            // the parent widget, and two boxes with different parents could not be compared by it.
            const QRect a(align->mapTo(&dialog, QPoint(0, 0)), align->size());
            const QRect o(offset->mapTo(&dialog, QPoint(0, 0)), offset->size());
            QVERIFY2(!a.intersects(o), qPrintable(QStringLiteral("%1: %2,%3 %4 wide under %5,%6")
                                                    .arg(name).arg(a.x()).arg(a.y()).arg(a.width()).arg(o.x()).arg(o.y())));
            // A box squeezed below its minimum hint would avoid the overlap by cutting off its
            // text or arrow, so the width is checked as well.
            QVERIFY2(align->width() >= align->minimumSizeHint().width(), qPrintable(name));
            QVERIFY2(offset->width() >= offset->minimumSizeHint().width(), qPrintable(name));
        }
    }
}

// The text record as the dialog opens, and the page-text line that only
// "指定页面" shows.
void TestWatermarkDialogs::defaultsAndPagesLine()
{
    FakeViewed viewed;
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.show();
    QCOMPARE(dialog.size(), QSize(646, 670));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("水印"));
    // Read without pressing OK: the record is built from the controls as they stand, so a wrong
    // default shows here directly.
    const stWatermarkParam r = dialog.currentRecord();
    QCOMPARE(r.kind, 0);
    QCOMPARE(r.text, QStringLiteral("严禁复制"));
    QCOMPARE(r.fontFamily, QStringLiteral("宋体"));
    QCOMPARE(r.fontSize, 70);
    QCOMPARE(r.color, QColor(155, 155, 155));
    QCOMPARE(r.anchor, 0);
    QCOMPARE(r.rotation, -45.0f);
    QCOMPARE(r.opacity, 0.5f);
    QCOMPARE(r.pages, QStringLiteral("all"));
    QVERIFY(r.inverse);
    // The login name, until the window hands the user's name over.
    QCOMPARE(r.creator, QFileInfo(m_dir.path()).fileName());
    // The record's kind is 0, text, and the button that loads a picture stays disabled until the
    // picture kind is chosen.
    QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("wmPicLoad"))->isEnabled());

    auto *range = dialog.findChild<QComboBox *>(QStringLiteral("wmRange"));
    auto *pages = dialog.findChild<QLineEdit *>(QStringLiteral("wmPages"));
    QVERIFY(!pages->isVisible());
    // Entry 3 is the one that takes typed pages. The line appears with an example already in it,
    // and goes again when another entry is chosen.
    range->setCurrentIndex(3);
    QVERIFY(pages->isVisible());
    QCOMPARE(pages->text(), QStringLiteral("1,3,5-12"));
    range->setCurrentIndex(1);
    QVERIFY(!pages->isVisible());
}

void TestWatermarkDialogs::traceRecord()
{
    FakeViewed viewed;
    {
        // Lives in a block of its own, so the first dialog is gone before the second one below is
        // made on the same view.
        MXAntiFakeDialog dialog(&viewed.view);
        dialog.show();
        QCOMPARE(dialog.size(), QSize(646, 490));
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("wmCreator"))->text().endsWith(QSysInfo::machineHostName()));
        okOf(&dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(viewed.recorder->requests.size(), 1);
    // A copy, so `r` does not depend on the recorder's list, which grows when the second dialog is
    // accepted.
    const FakeWatermarkManager::Request first = viewed.recorder->requests.first();
    const stWatermarkParam &r = first.param;
    QCOMPARE(int(first.type), 0);
    QCOMPARE(r.kind, 0);
    QCOMPARE(r.text, QStringLiteral("严禁复制"));
    QCOMPARE(r.fontFamily, QStringLiteral("宋体"));
    QCOMPARE(r.fontSize, 70);
    // Almost white: red is 2 and green 1 below 255, so at opacity 0.5 the mark is lost to the eye
    // on white paper. clearingAll() checks the drawn effect.
    QCOMPARE(r.color.rgb(), qRgb(253, 254, 255));
    QCOMPARE(r.anchor, 0);
    QCOMPARE(QPoint(r.xOffset, r.yOffset), QPoint(0, 0));
    QCOMPARE(r.rotation, -45.0f);
    QCOMPARE(r.opacity, 0.5f);
    QCOMPARE(r.pages, QStringLiteral("all"));
    QCOMPARE(r.creator, QSysInfo::machineHostName());
    QVERIFY(r.inverse);

    // The deepest level, with every other choice changed: still over the
    // content.
    MXAntiFakeDialog dialog(&viewed.view);
    dialog.show();
    // Compared with the first record, this level changes the blue channel alone, from 255 to 210.
    // The steps after it pick a running watermark, the even pages and the layout whose base angle
    // is 0.
    dialog.findChild<QComboBox *>(QStringLiteral("wmLevel"))->setCurrentIndex(17);
    dialog.findChild<QComboBox *>(QStringLiteral("wmType"))->setCurrentIndex(1);
    dialog.findChild<QComboBox *>(QStringLiteral("wmRange"))->setCurrentIndex(2);
    dialog.findChild<QComboBox *>(QStringLiteral("wmTextLayout"))->setCurrentIndex(1);
    okOf(&dialog)->click();
    QCOMPARE(viewed.recorder->requests.size(), 2);
    const stWatermarkParam &deep = viewed.recorder->requests.last().param;
    QCOMPARE(deep.color.rgb(), qRgb(253, 254, 210));
    QVERIFY(deep.inverse);
    QCOMPARE(deep.pages, QStringLiteral("even"));
    QCOMPARE(deep.rotation, 0.0f);
    QCOMPARE(int(viewed.recorder->requests.last().type), 1);
}

void TestWatermarkDialogs::previewIsTheResult_data()
{
    QTest::addColumn<QStringList>("steps");
    // Three anchors along the diagonal: 0 is the centre, 5 top left and 8 bottom right. The lines
    // below turn an anchor back into its two list entries, the reverse of the table in
    // record_data().
    for (int anchor : {0, 5, 8}) {
        const int h = anchor == 0 ? 1 : anchor == 5 ? 0 : 2;
        const int v = anchor == 0 ? 1 : anchor == 5 ? 0 : 2;
        QTest::addRow("text anchor %d at -45", anchor)
            << QStringList{QStringLiteral("wmTextHAlign=%1").arg(h), QStringLiteral("wmTextVAlign=%1").arg(v),
                           "wmColor=3", "wmSlider=30"};
        // Offsets of opposite sign are included because they must be scaled with the page: one
        // applied unscaled in the preview would place the mark elsewhere than in the document's
        // drawing.
        QTest::addRow("text anchor %d at 30", anchor)
            << QStringList{QStringLiteral("wmTextHAlign=%1").arg(h), QStringLiteral("wmTextVAlign=%1").arg(v),
                           "wmTextLayout=3", "wmTextAngle=30", "wmTextHOffset=20", "wmTextVOffset=-15"};
    }
    QTest::newRow("picture at 50%") << QStringList{"picture", "wmKindPicture=", "wmScale=5", "wmPicAngle=20"};
}

// What the preview shows is what the document draws once the watermark is
// added: the running watermark is drawn into page 1 by the document at the
// preview's zoom and compared with the preview.
void TestWatermarkDialogs::previewIsTheResult()
{
    QFETCH(QStringList, steps);
    const QString picture = writePicture(QStringLiteral("preview.png"), QSize(300, 200), QColor(200, 40, 40));
    steps.replaceInStrings(QRegularExpression(QStringLiteral("^picture$")), QStringLiteral("picture=") + picture);
    RealViewed viewed(m_dir, 2);
    QVERIFY(viewed.doc);
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    apply(&dialog, steps);
    // Set after the row's steps, so each row ends as a running watermark, which the document draws
    // into its pages without being written to.
    dialog.findChild<QComboBox *>(QStringLiteral("wmType"))->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.previewImage().isNull(), kLong);
    const QImage preview = dialog.previewImage();
    // Taken together with the picture: the document has to draw at just this scale, or the two
    // sizes would differ before any pixel is compared.
    const float zoom = dialog.previewScale();
    QVERIFY(!preview.isNull());
    // Fitted to the frame, not the first guess.
    QVERIFY(preview.height() > 200);
    // Drawn before OK, so the document has no watermark yet. The difference of more than 30 proves
    // that the preview has one; otherwise two unmarked pages would pass the comparison at the end.
    const QImage plain = viewed.page(1, zoom);
    QCOMPARE(plain.size(), preview.size());
    QVERIFY2(largestDifference(plain, preview) > 30, "the preview shows no watermark");

    okOf(&dialog)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QImage result = viewed.page(1, zoom);
    // Two levels are allowed for rounding, as the two pictures are made in separate drawings.
    QVERIFY2(largestDifference(result, preview) <= 2,
             qPrintable(QStringLiteral("differs by %1").arg(largestDifference(result, preview))));
}

void TestWatermarkDialogs::previewDrawnAside_data()
{
    // `trace` picks the dialog, true for the trace dialog. `road` is what the user does while the
    // drawing is held: resize, type, ok or cancel.
    QTest::addColumn<bool>("trace");
    QTest::addColumn<QString>("road");
    // Where the drawing is held: as it records the page, under the
    // document's lock, or as it makes the pixels, without it.
    QTest::addColumn<bool>("rasterizing");
    QTest::newRow("水印: resized while recording") << false << "resize" << false;
    QTest::newRow("水印: typed into while rasterizing") << false << "type" << true;
    QTest::newRow("水印: OK while rasterizing") << false << "ok" << true;
    QTest::newRow("水印: cancelled while recording") << false << "cancel" << false;
    QTest::newRow("防伪溯源: resized while rasterizing") << true << "resize" << true;
    QTest::newRow("防伪溯源: typed into while recording") << true << "type" << false;
    QTest::newRow("防伪溯源: OK while rasterizing") << true << "ok" << true;
    QTest::newRow("防伪溯源: cancelled while rasterizing") << true << "cancel" << true;
}

// The page under the preview was drawn on the window's thread, when the
// dialog was made and at each size of its preview: a page of 100,000 paths
// froze the window for seconds.  With the preview's drawing held, the
// dialog opens and its controls answer (a resize, typing, OK, cancel) while
// the drawing is still held; once let go, the preview is the page's picture
// at the size the preview has then, with the watermark, and a dialog that
// went shows nothing late and stopped its own drawing alone: the view's,
// held beside it, still gives its picture.
void TestWatermarkDialogs::previewDrawnAside()
{
    QFETCH(bool, trace);
    QFETCH(QString, road);
    QFETCH(bool, rasterizing);
    RealViewed viewed(m_dir, 2);
    QVERIFY(viewed.doc);
    // The view's own blocks are drawn first: the only drawing held is then
    // the preview's.
    QTRY_VERIFY_WITH_TIMEOUT(viewed.settled(), kLong);
    const HeldDrawing::HookSetter where = rasterizing ? zel_set_rasterizing_hook_for_test : zel_set_drawing_hook_for_test;
    // Declared after `viewed`, so a check that fails and returns early ends the hold before the
    // view and the document are destroyed. It is on the heap so that the test can also end it at a
    // chosen point.
    auto hold = std::make_unique<HeldDrawing>(20000, where);
    const bool closes = road == QLatin1String("ok") || road == QLatin1String("cancel");
    // Connected before the view is told to draw again below, so the block from that drawing is
    // among those counted.
    QSignalSpy viewBlocks(viewed.view.renderQueue(), &MXDocViewRenderQueue::blockRendered);
    // For OK and cancel a drawing of the view's own is started and held first. It is the witness
    // that closing the dialog stops the dialog's drawing and no other.
    if (closes) {
        viewed.view.updateView(-1);
        QTRY_VERIFY_WITH_TIMEOUT(hold->holding(), kLong);
    }
    std::unique_ptr<MXWatermarkDialogBase> dialog;
    if (trace)
        dialog.reset(new MXAntiFakeDialog(&viewed.view));
    else
        dialog.reset(new MXWaterMarkDialog(&viewed.view));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The second condition ends the wait at once when a drawing ran on the window's thread. The
    // next check then names that as the cause, where a timeout would not.
    QTRY_VERIFY_WITH_TIMEOUT(hold->holding() || hold->onGuiThread() > 0, kLong);
    QVERIFY2(hold->onGuiThread() == 0, "the preview's page was drawn on the window's thread");
    QVERIFY2(dialog->previewImage().isNull(), "a preview shown before its page was drawn");

    auto *preview = dialog->findChild<MXPageView *>(QStringLiteral("wmPreview"));
    QVERIFY(preview);
    // Remembered from before the resize: the new size is three quarters of it, and the message
    // further down quotes it.
    const QSize firstSize = preview->size();
    QElapsedTimer answer;
    // Started after the dialog is up, so the time covers the user's action alone.
    answer.start();
    if (road == QLatin1String("resize")) {
        // The dialog keeps its size; its preview gets another (a font or a
        // screen of another size).
        preview->setFixedSize(firstSize * 3 / 4);
        // Delivers the layout and resize events now, so that the preview has its new size before
        // the answer is timed.
        QCoreApplication::processEvents();
        QCOMPARE(preview->size(), firstSize * 3 / 4);
    } else if (road == QLatin1String("type")) {
        QLineEdit *content = dialog->findChild<QComboBox *>(QStringLiteral("wmContent"))->lineEdit();
        // Selects the default text first, so typing replaces it and the record holds the typed
        // words alone.
        content->selectAll();
        QTest::keyClicks(content, QStringLiteral("Draft Nr 7"));
        QCOMPARE(dialog->currentRecord().text, QStringLiteral("Draft Nr 7"));
    } else if (road == QLatin1String("ok")) {
        okOf(dialog.get())->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY2(!dialog->isVisible(), "OK left the dialog open");
    } else {
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY2(!dialog->isVisible(), "Escape left the dialog open");
    }
    const qint64 took = answer.elapsed();
    qInfo("%s came back in %lld ms with the preview's drawing held", qPrintable(road), took);
    // The hold must still be in force after the action. Had the dialog waited for the drawing, the
    // action could have come back only after the hold gave up, and gaveUp() would say so.
    QVERIFY2(hold->holding() && !hold->gaveUp(),
             qPrintable(QStringLiteral("the dialog's %1 waited for the preview's drawing").arg(road)));
    QVERIFY2(took < MirvexTest::kHeldAnswerMs,
             qPrintable(QStringLiteral("the dialog's %1 took %2 ms").arg(road).arg(took)));
    if (road == QLatin1String("resize")) {
        // The drawing for the new size is held in its turn: the picture
        // for the first size has come back by then, and is not shown.
        HeldDrawing next(20000, where);
        // Released only once `next` is in place, so there is no moment in which the drawing for
        // the new size could run through unheld.
        hold->release();
        QTRY_VERIFY_WITH_TIMEOUT(next.holding(), kLong);
        // A finished picture comes back to the window's thread through its event loop. Handling
        // the events here gives the outdated one its chance to appear before the check that it did
        // not.
        QCoreApplication::processEvents();
        QVERIFY2(dialog->previewImage().isNull(), "the picture drawn for the preview's first size was shown");
        next.release();
    }
    // The hook is taken away before the checks below, which draw pages on this thread themselves
    // through page().
    hold->release();
    hold.reset();

    if (closes) {
        // The drawing ends and gives the closed dialog nothing.
        QTRY_VERIFY_WITH_TIMEOUT(MXDocWorkers::busy() == 0 && viewBlocks.count() > 0, kLong);
        // The workers being idle does not mean their results were delivered. A picture still
        // queued for the closed dialog would arrive here, ahead of the check.
        QCoreApplication::processEvents();
        QVERIFY2(dialog->previewImage().isNull(), "a picture reached the preview of a closed dialog");
        // The signal's first argument is the job and the second its picture. The job must not be
        // marked stopped, and the picture must not be null.
        const auto viewJob = viewBlocks.first().at(0).value<MXDocViewRenderJob>();
        QVERIFY2(!viewJob.stopped && !viewBlocks.first().at(1).value<QImage>().isNull(),
                 qPrintable(QStringLiteral("the view's block of page %1 was stopped with the dialog's drawing")
                                .arg(viewJob.page)));
        // A closed dialog has no picture to compare, so its rows end here.
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->previewImage().isNull(), kLong);
    const QImage shown = dialog->previewImage();
    const float zoom = dialog->previewScale();
    if (road == QLatin1String("resize")) {
        // The picture for the first size was dropped, not shown in the
        // smaller preview.
        QVERIFY2(shown.height() <= preview->height() && shown.width() <= preview->width(),
                 qPrintable(QStringLiteral("the preview shows a page of %1x%2, drawn for a preview of %3x%4")
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(firstSize.width())
                                .arg(firstSize.height())));
    }
    // Builds the expected picture in two steps: the page as the document draws it at the preview's
    // scale, then the current record painted over it in place. The watermark was never added to
    // the document, so page() gives the bare page.
    QImage expected = viewed.page(1, zoom);
    QVERIFY(!expected.isNull());
    MXDocWatermarkManager::drawPreview(expected, dialog->currentRecord(), zoom);
    QCOMPARE(shown.size(), expected.size());
    // No tolerance here, unlike previewIsTheResult(): drawPreview() paints the watermark in the
    // expected picture, so a single differing level means another page, scale or record was used.
    QVERIFY2(largestDifference(shown, expected) == 0,
             qPrintable(QStringLiteral("the preview differs from page 1 with its watermark by %1")
                            .arg(largestDifference(shown, expected))));
    // Guards the check above against passing with nothing painted on either side.
    QVERIFY2(largestDifference(shown, viewed.page(1, zoom)) > 0, "the preview shows no watermark");
}

// A running watermark reaches the view and the thumbnails; a print
// watermark only printed pages.
void TestWatermarkDialogs::runningAndPrintEffects()
{
    RealViewed viewed(m_dir, 2);
    QVERIFY(viewed.doc);
    QTRY_VERIFY_WITH_TIMEOUT(viewed.settled(), 30000);
    const QImage viewBefore = viewed.view.viewport()->grab().toImage();
    stPrintParam print;
    // The print area is the whole of page 1, so a watermark at any place on it falls inside the
    // picture.
    print.area = QRectF(QPointF(0, 0), QSizeF(viewed.doc->getPageSize(1)));
    std::unique_ptr<QImage> printedBefore(viewed.doc->printPage(1, print));
    QVERIFY(printedBefore);
    const QImage thumbBefore = viewed.page(1, 0.3f);

    {
        MXWaterMarkDialog dialog(&viewed.view);
        dialog.show();
        // Slider 0 is no transparency, so the mark is drawn at full strength and the threshold of
        // 100 below is far from noise.
        apply(&dialog, {"wmType=2", "wmColor=3", "wmSlider=0"});
        okOf(&dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QTRY_VERIFY_WITH_TIMEOUT(viewed.settled(), 30000);
    // Compared pixel for pixel. The view was settled before both grabs, so a print watermark that
    // reached the screen would show as a difference.
    QCOMPARE(viewed.view.viewport()->grab().toImage(), viewBefore);
    QCOMPARE(viewed.page(1, 0.3f), thumbBefore);
    std::unique_ptr<QImage> printed(viewed.doc->printPage(1, print));
    QVERIFY(printed);
    // printPage() is not bound to a 32-bit format here, so both pictures are converted before
    // their lines are read.
    QVERIFY(largestDifference(printed->convertToFormat(QImage::Format_RGB32),
                              printedBefore->convertToFormat(QImage::Format_RGB32)) > 100);

    {
        MXWaterMarkDialog dialog(&viewed.view);
        dialog.show();
        apply(&dialog, {"wmType=1", "wmColor=5", "wmSlider=0"});
        okOf(&dialog)->click();
    }
    // A thumbnail is drawn on request and can be checked at once. The view draws later, so the
    // next line polls until it is idle and its picture has changed; idle alone could be true
    // before the redraw began.
    QVERIFY(largestDifference(viewed.page(1, 0.3f), thumbBefore) > 100);
    QTRY_VERIFY_WITH_TIMEOUT(viewed.settled() && viewed.view.viewport()->grab().toImage() != viewBefore, 30000);
    // Neither a print nor a running watermark is written into the document, so it must not ask to
    // be saved.
    QVERIFY(!viewed.doc->isDocModifyed());
}

void TestWatermarkDialogs::documentWatermarkOnOddPagesSurvivesSaving_data()
{
    QTest::addColumn<QString>("sample");
    // An empty name stands for the generated document; the other row names a file in the samples
    // directory.
    QTest::newRow("generated") << QString();
    QTest::newRow("ofdrw__Page5") << QStringLiteral("ofdrw__Page5.ofd");
}

// A red "机密" at 45° on the odd pages of a five-page document, written
// into it: pages 1, 3 and 5 carry it after saving and opening again, 2 and
// 4 do not.
void TestWatermarkDialogs::documentWatermarkOnOddPagesSurvivesSaving()
{
    QFETCH(QString, sample);
    QByteArray bytes = MirvexTest::makeOfdBook(5);
    if (!sample.isEmpty()) {
        const QString file = QDir(MirvexTest::samplesDir()).filePath(sample);
        // A missing sample skips the row and does not fail it. The generated row needs no file.
        if (!QFileInfo::exists(file))
            QSKIP(qPrintable(QStringLiteral("sample %1 is absent").arg(file)));
        bytes = MirvexTest::readFile(file);
    }
    RealViewed viewed(m_dir, bytes);
    QVERIFY(viewed.doc);
    QCOMPARE(viewed.doc->getPageCount(), 5);
    // Pages count from 1 and this list from 0, so page 3 is compared with entry 2.
    QVector<QImage> before;
    for (int page = 1; page <= 5; ++page)
        before << viewed.page(page, 0.25f);
    {
        MXWaterMarkDialog dialog(&viewed.view);
        dialog.show();
        // Set directly, as apply() gives a combo box an index and could not type a text into it.
        dialog.findChild<QComboBox *>(QStringLiteral("wmContent"))->setEditText(QStringLiteral("机密"));
        // Layout 2 is the reverse slant of 45 degrees, range 1 the odd pages and type 0 the kind
        // written into the document.
        apply(&dialog, {"wmColor=3", "wmTextLayout=2", "wmRange=1", "wmType=0"});
        okOf(&dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY(viewed.doc->isDocModifyed());
    QVERIFY(viewed.doc->save());
    // A second document object reads the saved file, so a mark that existed only in the first
    // one's memory would be missing.
    MXDocument reopened;
    QVERIFY(reopened.open(viewed.path));
    for (int page = 1; page <= 5; ++page) {
        std::unique_ptr<QImage> picture(reopened.getThumbnail(page, 0.25f));
        QVERIFY(picture);
        const int difference = largestDifference(picture->convertToFormat(QImage::Format_RGB32), before.at(page - 1));
        // The two thresholds lie far apart on purpose: over 100 is a red mark that cannot be
        // missed, and up to 2 is rounding between two drawings of an unmarked page.
        if (page % 2)
            QVERIFY2(difference > 100, qPrintable(QStringLiteral("page %1 lacks it").arg(page)));
        else
            QVERIFY2(difference <= 2, qPrintable(QStringLiteral("page %1 has it").arg(page)));
    }
}

void TestWatermarkDialogs::clearingAll_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("yes") << int(MXMessageBox::Yes) << true;
    QTest::newRow("no") << int(MXMessageBox::No) << false;
}

// "清除水印": the trace watermark (written, found only by pixel
// difference), a running and a print watermark all go on Yes; No keeps
// them.
void TestWatermarkDialogs::clearingAll()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    RealViewed viewed(m_dir, 1);
    QVERIFY(viewed.doc);
    // Taken before any watermark exists. After Yes the page must return to exactly this picture.
    const QImage before = viewed.page(1, 0.5f);
    {
        MXAntiFakeDialog dialog(&viewed.view);
        dialog.show();
        okOf(&dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // On the white of the page the trace is a difference of a few levels,
    // invisible; it shows only where it crosses the content.
    const QImage traced = viewed.page(1, 0.5f);
    // Kept for the end: when the user answers No, the page must still differ from the bare one by
    // at least this much.
    const int trace = largestDifference(traced, before);
    QVERIFY(trace > 0);
    QVERIFY2(largestDifferenceOnWhite(traced, before) <= 2,
             qPrintable(QString::number(largestDifferenceOnWhite(traced, before))));
    // Together with the check above, the mark on white paper must be there but move no channel by
    // more than 2 levels.
    QVERIFY(largestDifferenceOnWhite(traced, before) > 0);
    MXDocWatermarkManager *manager = viewed.doc->getWatermarkManager();
    const stWatermarkParam extra = textMark(QStringLiteral("X"), Qt::blue);
    QVERIFY(manager->addWatermark(extra, MXDocWatermarkManager::RunningWatermark));
    QVERIFY(manager->addWatermark(extra, MXDocWatermarkManager::PrintWatermark));

    QString text;
    // Set up before the command, which asks its question in a modal box and returns only after the
    // answer.
    answerBox(&text, answer);
    QCOMPARE(MXWatermarkCommands::clearAllWatermarks(&viewed.view), cleared);
    QVERIFY(text.contains(QStringLiteral("是否清除所有水印")));
    QCOMPARE(manager->hasRunningWatermark(), !cleared);
    QCOMPARE(manager->hasPrintWatermark(), !cleared);
    // On No, the running mark is still drawn over the trace, so the difference may be larger than
    // the trace's alone but not smaller.
    if (cleared)
        QCOMPARE(largestDifference(viewed.page(1, 0.5f), before), 0);
    else
        QVERIFY(largestDifference(viewed.page(1, 0.5f), before) >= trace);
}

// "删除水印" deletes what is written into the document and leaves the
// other kinds; on a document without any it changes nothing.
void TestWatermarkDialogs::managementDeletesWrittenOnly()
{
    RealViewed viewed(m_dir, 1);
    QVERIFY(viewed.doc);
    MXWaterMngDialog dialog(&viewed.view);
    QCOMPARE(dialog.size(), QSize(800, 600));
    // Pressed while the document has no watermark written into it: deleting nothing must not mark
    // the document as changed.
    okOf(&dialog)->click();
    QVERIFY(!viewed.doc->isDocModifyed());

    const QImage before = viewed.page(1, 0.4f);
    MXDocWatermarkManager *manager = viewed.doc->getWatermarkManager();
    const stWatermarkParam mark = textMark(QStringLiteral("机密"), Qt::red);
    QVERIFY(manager->addWatermark(mark, MXDocWatermarkManager::DocumentWatermark));
    QVERIFY(manager->addWatermark(mark, MXDocWatermarkManager::PrintWatermark));
    // Makes sure the written mark really shows, so the equality after the deletion proves
    // something.
    QVERIFY(largestDifference(viewed.page(1, 0.4f), before) > 100);
    okOf(&dialog)->click();
    QCOMPARE(largestDifference(viewed.page(1, 0.4f), before), 0);
    // The print watermark was added with the same record. That it is still there shows deletion
    // goes by type and not by content.
    QVERIFY(manager->hasPrintWatermark());
}

void TestWatermarkDialogs::refusals_data()
{
    // `steps` drives the controls. `content` is separate because the watermark text is typed into
    // an editable list, which apply() sets by index; empty means the default text stays.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("managerRefuses");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("content");
    QTest::newRow("page 7 of 5") << QStringList{"wmRange=3", "wmPages=7"} << false << "页面范围无效" << QString();
    QTest::newRow("no page in the text")
        << QStringList{"wmRange=3", "wmPages=abc"} << false << "页面范围无效" << QString();
    // The input is valid in this row, so the request gets as far as the manager and fails there.
    QTest::newRow("manager refuses") << QStringList{} << true << "添加水印失败" << QString();
    // A pasted text longer than a watermark shows.
    QTest::newRow("text too long") << QStringList{} << false << "水印文字不能超过2000个字符"
                                   << QString(MXDocWatermarkManager::kMaxTextLength + 1, QChar(0x5bc6));
}

// OK keeps the dialog open, says why, and adds nothing (or nothing more)
// when the page text names no page, the text is longer than a watermark
// takes, or the manager refuses.
void TestWatermarkDialogs::refusals()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, managerRefuses);
    QFETCH(QString, message);
    QFETCH(QString, content);
    FakeViewed viewed;
    viewed.recorder->acceptDocumentWatermark = !managerRefuses;
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.show();
    apply(&dialog, steps);
    if (!content.isEmpty())
        dialog.findChild<QComboBox *>(QStringLiteral("wmContent"))->setEditText(content);
    QString text;
    // Prepared before the click, since OK opens the box that tells the reason.
    answerBox(&text, MXMessageBox::Ok);
    okOf(&dialog)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 30000);
    QVERIFY2(text.contains(message), qPrintable(text));
    QVERIFY(dialog.isVisible());
    // 0 is the result a dialog has before it is closed. With the dialog still visible, it shows
    // that OK did not end it in either way.
    QCOMPARE(dialog.result(), 0);
    // The recorder notes a request even when it refuses it, hence 1. For bad input the dialog
    // stops before it asks the manager, hence 0.
    QCOMPARE(viewed.recorder->requests.size(), managerRefuses ? 1 : 0);

    // The picture kind without a picture cannot be added at all.
    dialog.findChild<QRadioButton *>(QStringLiteral("wmKindPicture"))->click();
    QVERIFY(!okOf(&dialog)->isEnabled());
}

void TestWatermarkDialogs::unreadablePictureKeepsThePrevious_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // %1: the file
    QTest::newRow("not a picture") << "bad.png" << "%1: 不是可以读取的图片";
    QTest::newRow("a FIFO") << "pipe.png" << "%1: 不是普通文件";
    QTest::newRow("over the side limit") << "wide.png" << "%1: 图片有 10001 x 1 像素，超过每边 10000 像素的上限";
}

// A picture that is refused leaves the one chosen before; the box (the
// error picture) names the file and says why.  A FIFO is refused at once,
// never waited on.
void TestWatermarkDialogs::unreadablePictureKeepsThePrevious()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString good = writePicture(QStringLiteral("good.png"), QSize(50, 50), Qt::green);
    const QString refused = m_dir.filePath(name);
    // mkfifo() fails when the name exists, so whatever an earlier run of the test left there is
    // removed first.
    QFile::remove(refused);
    if (name == QLatin1String("bad.png")) {
        QVERIFY(MirvexTest::writeFile(refused, "not a picture at all"));
    } else if (name == QLatin1String("pipe.png")) {
        // Nothing ever writes to this FIFO, so opening it for reading in the ordinary way would
        // block and hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(refused).constData(), 0600), 0);
    } else {
        // One pixel beyond the limit of 10000 on one side. A height of 1 shows that the side
        // counts and not the area, and keeps the file small.
        QImage huge(10001, 1, QImage::Format_RGB32);
        huge.fill(Qt::white);
        QVERIFY(huge.save(refused));
    }
    FakeViewed viewed;
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.show();
    dialog.findChild<QRadioButton *>(QStringLiteral("wmKindPicture"))->click();
    auto *load = dialog.findChild<QPushButton *>(QStringLiteral("wmPicLoad"));
    // The box that follows the file dialog: its text and its picture.
    QString text;
    int icon = -1;
    // Loading opens two modal windows in turn: the file dialog, answered through onModal(), then
    // on a refusal the message box. This timer goes on firing inside their event loops and answers
    // the second one.
    QTimer boxes;
    boxes.setInterval(5);
    // Keeps a box from being read twice while it closes. A QPointer turns null when the box is
    // deleted, so a later box at the same address would still count as new.
    QPointer<QWidget> seen;
    QObject::connect(&boxes, &QTimer::timeout, [&]() {
        auto *box = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == seen)
            return;
        seen = box;
        QStringList lines;
        // Empty labels are left out because the joined text is compared in full further down.
        for (QLabel *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                lines << label->text();
        text = lines.join(QLatin1Char('\n'));
        icon = int(box->icon());
        MirvexTest::grabShown(box, QStringLiteral("watermark-refused-%1").arg(QFileInfo(name).baseName()));
        box->reject();
    });
    boxes.start();
    // The readable picture goes first, so there is a chosen one to keep when the second is
    // refused.
    for (const QString &path : {good, refused}) {
        CtrlTest::onModal([path](QWidget *modal) {
            auto *files = qobject_cast<QFileDialog *>(modal);
            QVERIFY(files);
            files->selectFile(path);
            // accept() is protected in QFileDialog, but it is a slot and can be called by name.
            QMetaObject::invokeMethod(files, "accept");
        });
        load->click();
        // click() returns after the modal windows have closed, so the box's text is already known:
        // none for the readable file, some for the refused one.
        QCOMPARE(text.isEmpty(), path == good);
    }
    QCOMPARE(text, QStringLiteral("图片加载失败\n") + reason.arg(QDir::toNativeSeparators(refused)));
    QCOMPARE(icon, int(MXMessageBox::Error));
    QString why;
    // The same refusal by a direct call: false comes back, and the reason through the second
    // argument, without the title line the box puts above it.
    QVERIFY(!dialog.loadPicture(refused, &why));
    QCOMPARE(why, reason.arg(QDir::toNativeSeparators(refused)));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("wmPicState"))->text(), QStringLiteral("图片已加载"));
    QVERIFY(okOf(&dialog)->isEnabled());
    okOf(&dialog)->click();
    QCOMPARE(viewed.recorder->requests.size(), 1);
    // 50 x 50 is the size of good.png, so the picture handed over is the one chosen before the
    // refusal.
    QCOMPARE(viewed.recorder->requests.first().param.picture.size(), QSize(50, 50));
}

void TestWatermarkDialogs::cancelledColourKeepsThePrevious()
{
    FakeViewed viewed;
    MXWaterMarkDialog dialog(&viewed.view);
    dialog.show();
    auto *colour = dialog.findChild<QComboBox *>(QStringLiteral("wmColor"));
    // A plain list colour, red, chosen first so that cancelling has something definite to return
    // to.
    colour->setCurrentIndex(3);
    // Must stand before the index changes, because choosing entry 6 opens the colour dialog and
    // waits for it.
    CtrlTest::onModal([](QWidget *modal) {
        auto *chooser = qobject_cast<QColorDialog *>(modal);
        QVERIFY(chooser);
        chooser->reject();
    });
    colour->setCurrentIndex(6);
    // The list goes back to entry 3 as well as the record to red: left at entry 6, it would name a
    // choice the user gave up.
    QCOMPARE(colour->currentIndex(), 3);
    QCOMPARE(dialog.currentRecord().color, QColor(255, 0, 0));

    CtrlTest::onModal([](QWidget *modal) {
        auto *chooser = qobject_cast<QColorDialog *>(modal);
        QVERIFY(chooser);
        chooser->setCurrentColor(QColor(10, 120, 30));
        chooser->accept();
    });
    // Entry 6 opens the chooser again since the list had gone back to 3; setting an unchanged
    // index would emit nothing. This time the accepted colour goes into the record and the list
    // stays on 6.
    colour->setCurrentIndex(6);
    QCOMPARE(colour->currentIndex(), 6);
    QCOMPARE(dialog.currentRecord().color, QColor(10, 120, 30));
}

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so its moc output has to be included after it, as the next line does.
QTEST_MAIN(TestWatermarkDialogs)
#include "tst_watermarkdialogs.moc"
