// The print settings dialog and its preview on fake documents whose pages
// each have their own colour: what the controls write into the job, the
// entries the preview moves through, and the pictures the card shows.
#include "fakedocument.h"
#include "mainframetest.h"
#include "printtest.h"

#include "MXDocument.h"
#include "MXPrintDialog.h"
#include "MXPrintPageCtrl.h"
#include "MXPrintPagePreview.h"
#include "MXPrintPageView.h"
#include "MXPrintPreviewWorker.h"
#include "MXPrintSet.h"
#include "MXScale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <tuple>

using MirvexTest::FakeDocumentPrivate;
using PrintTest::RecorderBackend;

namespace {

// Upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so a
// large value costs time only when a case fails.
const int kWait = 30000;

// The dialog over a job of a fake document, printing into the recorder.
struct Dialog
{
    // The job gets its backend, printer name and document before the dialog is built over it, so
    // the dialog's constructor meets a job that is already filled in.
    Dialog(int pages, QSize size = QSize(794, 1123))
    {
        fake = FakeDocumentPrivate::adopt(doc, pages, size);
        job.reset(new MXPrintSet(nullptr));
        job->setBackend(&printers);
        job->printerName = printers.defaultPrinter();
        job->document = &doc;
        dialog.reset(new MXPrintDialog(job.get(), nullptr));
    }
    // The dialog was given a raw pointer to the job, and the job holds pointers to printers and
    // doc. Taking them down in this order leaves nobody with a dangling pointer; printers and doc
    // are members and outlive this body.
    ~Dialog()
    {
        dialog.reset();
        job.reset();
    }
    // Shows the dialog and waits for its first picture.
    bool show()
    {
        QSignalSpy ready(preview(), &MXPrintPagePreview::previewReady);
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog.get()) && ready.wait(kWait);
    }
    // findChild() matches the object name and the type together, so a widget of another class
    // under the same name also gives null. A base class works too: act() finds push buttons, check
    // boxes and radio buttons alike through QAbstractButton. The warning names the widget before a
    // caller uses the null.
    template <class W> W *child(const char *name) const
    {
        W *found = dialog->findChild<W *>(QLatin1String(name));
        if (!found)
            qWarning("no %s in the print dialog", name);
        return found;
    }
    MXPrintPagePreview *preview() const { return dialog->preview(); }
    // Images of different formats compare as unequal even when their pixels agree, so card() and
    // expected() both convert to RGB32.
    QImage card() const { return preview()->view()->picture().toImage().convertToFormat(QImage::Format_RGB32); }
    // Draws the entry afresh with the job's settings and the card's size as they are at the moment
    // of the call. Inside QTRY_COMPARE_WITH_TIMEOUT it is evaluated again on each attempt, so it
    // follows a card that has just changed shape. Each call also reaches the document, which
    // matters to cases that look at printCalls().
    QImage expected(int index) const
    {
        const QSize size = preview()->pictureSize();
        return job->drawPreviewPage(index, size.width(), size.height()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QString current() const { return preview()->pageCtrl()->currentText(); }
    QString total() const { return preview()->pageCtrl()->totalText(); }
    void press(MXPrintPageCtrl::Move move) const { preview()->pageCtrl()->button(move)->click(); }

    // One step of a row, as a person makes it: "click:NAME", "text:NAME=TEXT",
    // "combo:NAME=ENTRY", "spin:NAME=VALUE", "press:next|last|first|previous".
    bool act(const QString &step) const
    {
        // "combo:zoomBox=50%" splits into kind "combo", name "zoomBox" and value "50%". Without an
        // equals sign, as in "click:greyPrint", the name is all that follows the colon and the
        // value is empty.
        const QString kind = step.section(QLatin1Char(':'), 0, 0);
        const QString rest = step.section(QLatin1Char(':'), 1);
        const QByteArray name = rest.section(QLatin1Char('='), 0, 0).toLatin1();
        const QString value = rest.section(QLatin1Char('='), 1);
        if (kind == QLatin1String("click")) {
            auto *button = child<QAbstractButton>(name.constData());
            // The comma expression clicks and then yields true; with a null button the && stops
            // first, so a missing widget makes the step fail instead of crashing. The text and
            // combo steps use the same form.
            return button && (button->click(), true);
        }
        if (kind == QLatin1String("text")) {
            auto *edit = child<QLineEdit>(name.constData());
            // setText() emits textChanged() but neither textEdited() nor editingFinished(). The
            // cases read the job right after this step, so they count on the dialog following the
            // text as it changes.
            return edit && (edit->setText(value), true);
        }
        if (kind == QLatin1String("combo")) {
            auto *combo = child<QComboBox>(name.constData());
            // findText() wants the whole entry with the same case by default. A missing box and a
            // missing entry both end as -1, which fails the step.
            const int index = combo ? combo->findText(value) : -1;
            return index >= 0 && (combo->setCurrentIndex(index), true);
        }
        if (kind == QLatin1String("press")) {
            // The position in this list is cast to MXPrintPageCtrl::Move, so the order must stay
            // that of the enum: "next" is index 2 and has to be the enum's value 2.
            const QStringList moves = {"first", "previous", "next", "last"};
            const int move = moves.indexOf(rest);
            return move >= 0 && (press(MXPrintPageCtrl::Move(move)), true);
        }
        return false;
    }

    // Members are destroyed in reverse order of declaration, so doc and printers must stay above
    // the job and dialog that refer to them.
    MXDocument doc;
    FakeDocumentPrivate *fake = nullptr;
    RecorderBackend printers;
    std::unique_ptr<MXPrintSet> job;
    std::unique_ptr<MXPrintDialog> dialog;
};

// The red channel the fake gives a page: it tells the pages apart.
int redOf(int page)
{
    // Pages count from 1 while entries of the print list count from 0. With every page in the
    // list, entry n therefore shows redOf(n + 1).
    return qRed(FakeDocumentPrivate::colourOf(page, 0, 1.0f, 0, QPoint()));
}

// Lets a data row name a member of the job as text. The table is built on each call, so it holds
// the present values; an unknown name gives -12345, which makes a misspelt row fail its
// comparison.
int member(const MXPrintSet &job, const QString &name)
{
    const QHash<QString, int> values = {
        {"pageRange", job.pageRange},         {"oddEven", job.oddEven},
        {"printMode", job.printMode},         {"nToOneRows", job.nToOneRows},
        {"nToOneColumns", job.nToOneColumns}, {"oneToNRows", job.oneToNRows},
        {"oneToNColumns", job.oneToNColumns}, {"grayPrint", job.grayPrint},
        {"zoomPercent", job.zoomPercent},     {"pageSizeType", job.pageSizeType},
        {"paperType", job.paperType},         {"printText", job.printText},
    };
    return values.value(name, -12345);
}

} // namespace

// Most cases work the controls of a shown dialog. sheetOfFourShowsItsNeighbours(),
// piecesShowTheirCutLines() and zoomedPageFollowsThePaper() set the job's members themselves and
// call drawPreviewPage() directly, which lets them choose the picture size and compute exact pixel
// positions. cardShowsThePrintedPage() uses a real document in place of the fake.
class TestPrintDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void initialState();
    void interactions_data();
    void interactions();
    void nPerSheetLocksItsGrid();
    void landscapeTurnsTheCard();
    void emptyListKeepsLabelsAndPicture();
    void navigation_data();
    void navigation();
    void sheetOfFourShowsItsNeighbours();
    void piecesShowTheirCutLines();
    void zoomedPageFollowsThePaper_data();
    void zoomedPageFollowsThePaper();
    void onlyTheNewestPictureShows();
    void cardShowsThePrintedPage();
    void printedSheetIsThePreview();
};

void TestPrintDialog::initTestCase()
{
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

// Runs after each case and each data row. Objects released with deleteLater() wait for an event
// loop, and none runs between cases, so their deletion is delivered here and they don't live on
// into the next case.
void TestPrintDialog::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPrintDialog::initialState()
{
    Dialog d(10);
    QVERIFY(d.show());
    QCOMPARE(d.dialog->size(), QSize(MXUtil_scalePixel(826), MXUtil_scalePixel(706)));
    QCOMPARE(d.dialog->windowTitle(), QStringLiteral("打印"));
    QCOMPARE(d.child<QComboBox>("printerBox")->currentText(), QStringLiteral("Recorder"));
    QCOMPARE(d.child<QSpinBox>("copiesSpin")->value(), 1);
    QCOMPARE(d.child<QSpinBox>("copiesSpin")->minimum(), 1);
    QCOMPARE(d.child<QSpinBox>("copiesSpin")->maximum(), 99);
    QVERIFY(!d.child<QCheckBox>("doubleSide")->isChecked());
    QVERIFY(!d.child<QCheckBox>("greyPrint")->isChecked());
    QCOMPARE(d.child<QComboBox>("paperBox")->currentText(), QStringLiteral("A4"));
    QCOMPARE(d.child<QComboBox>("paperBox")->count(), 24);
    QVERIFY(d.child<QRadioButton>("portrait")->isChecked());
    QVERIFY(d.child<QRadioButton>("rangeAll")->isChecked());
    QCOMPARE(d.child<QLineEdit>("pageEdit")->text(), QString());
    QCOMPARE(d.child<QComboBox>("oddEvenBox")->currentText(), QStringLiteral("范围内所有页面"));
    QCOMPARE(d.child<QComboBox>("modeBox")->currentText(), QStringLiteral("页面大小"));
    QVERIFY(d.child<QRadioButton>("fitPaper")->isChecked());
    QCOMPARE(d.child<QComboBox>("zoomBox")->currentText(), QStringLiteral("100%"));
    for (const char *name : {"printText", "printAnnot", "printSign", "printBgTemplate"})
        QVERIFY2(d.child<QCheckBox>(name)->isChecked(), name);
    QVERIFY(d.child<QPushButton>("dlgOK")->isEnabled());
    QCOMPARE(d.job->pageList.size(), 10);
    QCOMPARE(d.current(), QStringLiteral("1"));
    QCOMPARE(d.total(), QStringLiteral("10"));
    // Every picture was drawn off the GUI thread.
    QVERIFY(!d.fake->printCalls().isEmpty());
    // This has to come before the comparison with expected(), which draws a picture itself and
    // would add its own call to printCalls(). The check above keeps the loop from passing on an
    // empty list.
    for (const FakeDocumentPrivate::PrintCall &call : d.fake->printCalls())
        QVERIFY(!call.onGuiThread);
    QCOMPARE(d.card(), d.expected(0));
}

// members and values are parallel lists: values[i] is what members[i] must hold after the steps.
// total is the length of the page list, which counts pages and not sheets, so the rows that only
// change the layout keep it at 10.
void TestPrintDialog::interactions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("total");

    QTest::newRow("指定页面 2-4") << QStringList{"click:rangeSpecify", "text:pageEdit=2-4"}
                              << QStringList{"pageRange"} << QList<int>{2} << 3;
    // The range 2-4 gives pages 2, 3 and 4, and the even ones among them are 2 and 4, so the total
    // falls from 3 to 2.
    QTest::newRow("then 偶数页") << QStringList{"click:rangeSpecify", "text:pageEdit=2-4", "combo:oddEvenBox=偶数页"}
                             << QStringList{"oddEven"} << QList<int>{2} << 2;
    QTest::newRow("多页一张 6") << QStringList{"combo:modeBox=多页一张", "combo:nToOneBox=6"}
                            << QStringList{"printMode", "nToOneRows", "nToOneColumns"} << QList<int>{2, 2, 3} << 10;
    QTest::newRow("一页多张 9") << QStringList{"combo:modeBox=一页多张", "combo:oneToNBox=9"}
                            << QStringList{"printMode", "oneToNRows", "oneToNColumns"} << QList<int>{1, 3, 3} << 10;
    // Two moves bring the preview to index 2 before the change, so this row shows that a change
    // goes back to index 0 from elsewhere; the other rows are there already.
    QTest::newRow("grey after entry 3") << QStringList{"press:next", "press:next", "click:greyPrint"}
                                        << QStringList{"grayPrint"} << QList<int>{1} << 10;
    QTest::newRow("zoom 50%") << QStringList{"click:zoomPage", "combo:zoomBox=50%"}
                              << QStringList{"pageSizeType", "zoomPercent"} << QList<int>{1, 50} << 10;
    // paperType holds a QPageSize::PageSizeId, the type zoomedPageFollowsThePaper() casts it to,
    // and not a position in the box.
    QTest::newRow("paper A3") << QStringList{"combo:paperBox=A3"} << QStringList{"paperType"} << QList<int>{8} << 10;
    QTest::newRow("body off") << QStringList{"click:printText"} << QStringList{"printText"} << QList<int>{0} << 10;
}

void TestPrintDialog::interactions()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, members);
    QFETCH(QList<int>, values);
    QFETCH(int, total);

    Dialog d(10);
    QVERIFY(d.show());
    for (const QString &step : steps)
        QVERIFY2(d.act(step), qPrintable(step));
    // The job, the index and the labels are compared without waiting, because the controls must
    // update them before act() returns. The picture is drawn on another thread and is the one
    // thing polled for.
    for (int i = 0; i < members.size(); ++i)
        QCOMPARE(member(*d.job, members.at(i)), values.at(i));
    QCOMPARE(d.job->pageList.size(), total);
    // Every change shows the first entry again, as it will now print.
    QCOMPARE(d.preview()->currentIndex(), 0L);
    QCOMPARE(d.current(), QStringLiteral("1"));
    QCOMPARE(d.total(), QString::number(total));
    QTRY_COMPARE_WITH_TIMEOUT(d.card(), d.expected(0), kWait);
}

void TestPrintDialog::nPerSheetLocksItsGrid()
{
    Dialog d(10);
    QVERIFY(d.show());
    QVERIFY(d.act("combo:modeBox=多页一张"));
    auto *rows = d.child<QSpinBox>("rowsSpin");
    auto *columns = d.child<QSpinBox>("columnsSpin");
    // Each tuple is the box entry, then rows and columns, whose product is the entry: "6" means 2
    // rows of 3. If an entry is already the current one, setCurrentIndex() emits nothing, so its
    // grid must be in place from the change of mode.
    for (const auto &grid : {std::make_tuple("2", 2, 1), std::make_tuple("4", 2, 2), std::make_tuple("6", 2, 3),
                             std::make_tuple("9", 3, 3), std::make_tuple("16", 4, 4)}) {
        QVERIFY(d.act(QStringLiteral("combo:nToOneBox=") + QLatin1String(std::get<0>(grid))));
        QCOMPARE(rows->value(), std::get<1>(grid));
        QCOMPARE(columns->value(), std::get<2>(grid));
        QCOMPARE(d.job->nToOneRows, std::get<1>(grid));
        QCOMPARE(d.job->nToOneColumns, std::get<2>(grid));
        QVERIFY(!rows->isEnabled());
        QVERIFY(!columns->isEnabled());
    }
}

void TestPrintDialog::landscapeTurnsTheCard()
{
    Dialog d(3);
    QVERIFY(d.show());
    auto *view = d.preview()->view();
    QVERIFY(view->height() > view->width());
    // The card changes shape within the click, before a new picture exists, so its size is checked
    // at once and the picture is waited for below.
    QVERIFY(d.act("click:landscape"));
    QCOMPARE(d.job->direction, 1);
    QVERIFY(view->width() > view->height());
    QTRY_COMPARE_WITH_TIMEOUT(d.card(), d.expected(0), kWait);
    QVERIFY(d.card().width() > d.card().height());
    QVERIFY(d.act("click:portrait"));
    QCOMPARE(d.job->direction, 0);
    QVERIFY(view->height() > view->width());
}

void TestPrintDialog::emptyListKeepsLabelsAndPicture()
{
    Dialog d(10);
    QVERIFY(d.show());
    // Starting from the last entry makes the label "10", which can be told from the "1" of a
    // preview that went back to its start. Waiting for this picture also keeps it from being
    // counted by the spy made below.
    QVERIFY(d.act("press:last"));
    QTRY_COMPARE_WITH_TIMEOUT(d.card(), d.expected(9), kWait);
    const QImage before = d.card();
    QSignalSpy ready(d.preview(), &MXPrintPagePreview::previewReady);
    // Pages past the end leave nothing to print.
    QVERIFY(d.act("click:rangeSpecify"));
    QVERIFY(d.act("text:pageEdit=20-30"));
    QVERIFY(d.job->pageList.isEmpty());
    QCOMPARE(d.current(), QStringLiteral("10"));
    QCOMPARE(d.total(), QStringLiteral("10"));
    // Gives a picture that was queued by mistake the chance to arrive, so that the count of 0
    // means something.
    QCoreApplication::processEvents();
    QCOMPARE(ready.count(), 0);
    QCOMPARE(d.card(), before);
    // Moving through an empty list draws the white picture of no entry.
    QVERIFY(d.act("text:pageEdit=3"));
    // The list now has one entry, page 3 at index 0, so the total is 1 and expected(0) draws page
    // 3.
    QCOMPARE(d.total(), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(d.card(), d.expected(0), kWait);
}

// entry is the index from 0 that the steps must end on. With 7 pages the last is 6; previous at 0
// and next at 6 stay where they are and don't wrap round.
void TestPrintDialog::navigation_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("entry");

    QTest::newRow("first from the first") << QStringList{"press:first"} << 0;
    QTest::newRow("previous from the first") << QStringList{"press:previous"} << 0;
    QTest::newRow("next from the first") << QStringList{"press:next"} << 1;
    QTest::newRow("last from the first") << QStringList{"press:last"} << 6;
    QTest::newRow("first from the last") << QStringList{"press:last", "press:first"} << 0;
    QTest::newRow("previous from the last") << QStringList{"press:last", "press:previous"} << 5;
    QTest::newRow("next from the last") << QStringList{"press:last", "press:next"} << 6;
    QTest::newRow("last from the last") << QStringList{"press:last", "press:last"} << 6;
}

void TestPrintDialog::navigation()
{
    QFETCH(QStringList, steps);
    QFETCH(int, entry);

    Dialog d(7);
    QVERIFY(d.show());
    for (const QString &step : steps)
        QVERIFY(d.act(step));
    // currentIndex() returns a long and QCOMPARE wants the same type on both sides, hence the
    // cast.
    QCOMPARE(d.preview()->currentIndex(), long(entry));
    QCOMPARE(d.current(), QString::number(entry + 1));
    QCOMPARE(d.total(), QStringLiteral("7"));
    QTRY_COMPARE_WITH_TIMEOUT(d.card(), d.expected(entry), kWait);
    // The card shows that entry's page in the middle.
    const QImage card = d.card();
    QCOMPARE(qRed(card.pixel(card.width() / 2, card.height() / 2)), redOf(entry + 1));
}

void TestPrintDialog::sheetOfFourShowsItsNeighbours()
{
    // Square pages make the margins easy to foresee: in a cell of 100 x 150 the page becomes 100 x
    // 100 and leaves 25 rows free above and below, so the pixel at y = 5 lies in the margin.
    Dialog d(10, QSize(400, 400));
    d.job->updatePrintData();
    d.job->printMode = 2;
    d.job->nToOneRows = 2;
    d.job->nToOneColumns = 2;
    const QImage sheet = d.job->drawPreviewPage(5, 200, 300).toImage();
    // Entry 5 is on the second sheet: entries 4 to 7, pages 5 to 8.
    const QPoint centres[] = {{50, 75}, {150, 75}, {50, 225}, {150, 225}};
    // Cells fill row by row. Cell 1, at the top right, holds entry 5 and so page 6, the one asked
    // for; the others are its neighbours on the sheet.
    for (int cell = 0; cell < 4; ++cell)
        QCOMPARE(qRed(sheet.pixel(centres[cell])), redOf(5 + cell));
    // A square page fits a cell of 100 x 150 across: white above and below.
    QCOMPARE(sheet.pixel(50, 5), qRgb(255, 255, 255));
    // The last sheet holds entries 8 and 9 only.
    const QImage last = d.job->drawPreviewPage(9, 200, 300).toImage();
    // Entry 9 belongs to sheet 9 / 4 = 2, counted from 0, which begins with entry 8. Pages 9 and
    // 10 take the top row and the lower cells stay empty.
    QCOMPARE(qRed(last.pixel(centres[0])), redOf(9));
    QCOMPARE(qRed(last.pixel(centres[1])), redOf(10));
    QCOMPARE(last.pixel(centres[2]), qRgb(255, 255, 255));
    // Outside the list the picture is white.
    const QImage outside = d.job->drawPreviewPage(10, 200, 300).toImage();
    QCOMPARE(outside.pixel(centres[0]), qRgb(255, 255, 255));
}

void TestPrintDialog::piecesShowTheirCutLines()
{
    Dialog d(2, QSize(300, 300));
    d.job->updatePrintData();
    d.job->printMode = 1;
    d.job->oneToNRows = 3;
    d.job->oneToNColumns = 3;
    // Neither side divides by 3, which pins down the rounding: 200 / 3 is 66, so the vertical
    // lines are at 66 and 132, while 2 * 200 / 3 would give 133. The horizontal ones are at 100
    // and 200.
    const int w = 200;
    const int h = 301;
    const QImage picture = d.job->drawPreviewPage(1, w, h).toImage().convertToFormat(QImage::Format_RGB32);
    // Lines at k * (size / 3) across the whole picture, over the page too.
    for (int k = 1; k < 3; ++k) {
        for (int y : {2, h / 2, h - 3})
            QCOMPARE(picture.pixel(k * (w / 3), y), qRgb(0, 0, 0));
        for (int x : {2, w / 2, w - 3})
            QCOMPARE(picture.pixel(x, k * (h / 3)), qRgb(0, 0, 0));
    }
    // Grey around the square page, the page's own colour inside.
    QCOMPARE(picture.pixel(w / 2, 10), qRgb(200, 200, 200));
    // The page fills the width of 200 and so covers about rows 50 to 250 of 301. The point (76,
    // 140) is inside it and clear of the lines, and the grey sample at y = 10 is above it.
    QCOMPARE(qRed(picture.pixel(w / 3 + 10, h / 2 - 10)), redOf(2));
}

void TestPrintDialog::zoomedPageFollowsThePaper_data()
{
    QTest::addColumn<int>("paper");
    for (int paper = 0; paper < 24; ++paper)
        QTest::addRow("%s", qPrintable(QPageSize::name(QPageSize::PageSizeId(paper)))) << paper;
}

void TestPrintDialog::zoomedPageFollowsThePaper()
{
    QFETCH(int, paper);
    Dialog d(1);
    d.job->updatePrintData();
    d.job->pageSizeType = 1;
    d.job->zoomPercent = 50;
    d.job->paperType = paper;
    for (int direction : {0, 1}) {
        d.job->direction = direction;
        // The sheet a printer of that paper gives, in 96-per-inch pixels.
        QPrinter printer(QPrinter::HighResolution);
        // The PDF format needs no installed printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
        printer.setPageOrientation(direction ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
        // Dividing by the resolution gives inches, and 96 pixels go to an inch. The paper
        // rectangle already follows the orientation, so landscape swaps width and height by
        // itself.
        const double pw = sheet.width() * 96 / printer.resolution();
        const double ph = sheet.height() * 96 / printer.resolution();
        // The loop draws once for each direction; without clearing, first() would return the
        // portrait call in the second round.
        d.fake->clearPrintCalls();
        d.job->drawPreviewPage(0, 180, 250);
        QCOMPARE(d.fake->printCalls().size(), 1);
        // The paper is fitted into the picture and the page is then scaled by the 50 percent. A4
        // portrait is about 794 x 1123, so min(180 / 794, 250 / 1123) is 0.223 and the zoom 0.111.
        // The size of the document's page plays no part.
        const double zoom = std::min(180 / pw, 250 / ph) * 0.5;
        QVERIFY2(qAbs(d.fake->printCalls().first().param.zoom - zoom) < zoom * 0.002,
                 qPrintable(QStringLiteral("direction %1: zoom %2, printer %3")
                                .arg(direction)
                                .arg(d.fake->printCalls().first().param.zoom)
                                .arg(zoom)));
    }
}

void TestPrintDialog::onlyTheNewestPictureShows()
{
    Dialog d(4);
    QVERIFY(d.show());
    const QImage first = d.card();
    QSignalSpy ready(d.preview(), &MXPrintPagePreview::previewReady);
    d.fake->hold();
    QVERIFY(d.act("click:greyPrint"));
    // The first change must be in the middle of its drawing when the next two are made. Without
    // this wait they could come before the worker had started, and there would be no outdated
    // picture to discard.
    QVERIFY(d.fake->waitUntilInside(kWait));
    // Meanwhile the card keeps its picture.
    QCOMPARE(d.card(), first);
    QVERIFY(d.act("combo:paperBox=A3"));
    // The second click turns grey off again, so the newest state is A3 in colour and differs from
    // both earlier changes.
    QVERIFY(d.act("click:greyPrint"));
    d.fake->release();
    QVERIFY(ready.wait(kWait));
    // Lets a late signal for an outdated picture come in before the signals are counted.
    QCoreApplication::processEvents();
    QCOMPARE(ready.count(), 1);
    QCOMPARE(d.card(), d.expected(0));
    // The grey picture of the first change never showed: colours are back.
    const QImage card = d.card();
    const QRgb middle = card.pixel(card.width() / 2, card.height() / 2);
    QVERIFY(qRed(middle) != qGreen(middle) || qGreen(middle) != qBlue(middle));
}

void TestPrintDialog::cardShowsThePrintedPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    RecorderBackend printers;
    MXPrintSet job(nullptr);
    job.setBackend(&printers);
    job.printerName = printers.defaultPrinter();
    job.document = &doc;
    MXPrintDialog dialog(&job, nullptr);
    QSignalSpy ready(dialog.preview(), &MXPrintPagePreview::previewReady);
    dialog.show();
    QVERIFY(ready.wait(kWait));
    const QSize size = dialog.preview()->pictureSize();
    const QImage card = dialog.preview()->view()->picture().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(card, job.drawPreviewPage(0, size.width(), size.height()).toImage().convertToFormat(QImage::Format_RGB32));
    // Inside it, page 1 as printing draws it at the same zoom.
    const QSize page = doc.getPageSize(1);
    stPrintParam param;
    param.options = job.printOptions();
    param.zoom = float(std::min(double(size.width()) / page.width(), double(size.height()) / page.height()));
    // Takes the resolution of an ordinary pixmap, since the preview is a pixmap too; with another
    // value the two drawings need not match pixel for pixel.
    param.dpiX = param.dpiY = QPixmap(1, 1).logicalDpiX();
    param.area = QRectF(QPointF(0, 0), QSizeF(page));
    const std::unique_ptr<QImage> printed(doc.printPage(1, param));
    QVERIFY(printed && !printed->isNull());
    // The page keeps its proportions, so one side may be shorter than the card. Half of the rest
    // on each side is where the preview must have put it.
    const QPoint at((size.width() - printed->width()) / 2, (size.height() - printed->height()) / 2);
    QCOMPARE(card.copy(QRect(at, printed->size())), printed->convertToFormat(QImage::Format_RGB32));
}

void TestPrintDialog::printedSheetIsThePreview()
{
    // Five pages at four to a sheet need two sheets, the second with a single page, which the
    // sheet count below confirms.
    Dialog d(5, QSize(794, 1123));
    QVERIFY(d.show());
    QVERIFY(d.act("combo:modeBox=多页一张"));
    QVERIFY(d.act("combo:nToOneBox=4"));
    QVERIFY(d.act("click:landscape"));
    QTRY_COMPARE_WITH_TIMEOUT(d.card(), d.expected(0), kWait);
    // The picture is kept before OK is clicked, because that click closes the dialog.
    const QImage shown = d.card();
    QVERIFY(shown.width() > shown.height());
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        d.dialog->grab().save(qEnvironmentVariable("MIRVEX_TEST_PICTURES") + QStringLiteral("/print-dialog-4up.png"));
    QSignalSpy finished(d.job.get(), &MXPrintSet::printFinished);
    d.child<QPushButton>("dlgOK")->click();
    QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
    d.printers.reportedDpi = 96;
    QVERIFY(d.job->printDocumentAndWait(nullptr));
    QCOMPARE(d.printers.last->sheets, 2);
    // The first sheet, brought to the card's size, is the card's picture:
    // the same pages in the same cells, apart from the edges' rounding.
    const QImage sheet = d.printers.last->sheet(0).scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Counts the pixels whose red differs by more than 48 between the scaled sheet and the card.
    // Smooth scaling blurs the borders of the pages, so fewer than one pixel in twenty may differ:
    // on a card of 400 x 300, fewer than 6000.
    qint64 off = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            off += qAbs(qRed(sheet.pixel(x, y)) - qRed(shown.pixel(x, y))) > 48;
    }
    QVERIFY2(off < shown.width() * shown.height() / 20, qPrintable(QString::number(off)));
    const int w = shown.width();
    const int h = shown.height();
    const QPoint centres[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    // Looks at the middle of each cell in both pictures. Two pages with similar reds could change
    // places without raising the count above, but not without failing here.
    for (int cell = 0; cell < 4; ++cell) {
        QCOMPARE(qRed(shown.pixel(centres[cell])), redOf(cell + 1));
        QCOMPARE(qRed(sheet.pixel(centres[cell])), redOf(cell + 1));
    }
}

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
