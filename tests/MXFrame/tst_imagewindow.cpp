// The picture window: zooming with Ctrl and the wheel within its bounds
// (and the size cap of very large pictures), a failed download, and a
// picture opened again after its tab was closed.

#include "mainframetest.h"
#include "showntexts.h"

#include "ImageChildFrame.h"
#include "ImageViewScene.h"
#include "MXDocManager.h"
#include "MXDocument.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

using namespace MainFrameTest;

namespace {

// Turns the wheel one notch (away from the user for up) over the view.
void turnWheel(ImageViewScene *view, bool up, Qt::KeyboardModifiers modifiers, int notches = 1)
{
    // 120 is the delta Qt reports for one notch of an ordinary wheel. Every notch goes out as an
    // event of its own, so limits are tested step by step. The viewport gets the event, as it
    // would from a real wheel, and sendEvent returns only once it is handled.
    for (int i = 0; i < notches; ++i) {
        const QPoint delta(0, up ? 120 : -120);
        QWheelEvent event(QPointF(10, 10), view->mapToGlobal(QPoint(10, 10)), QPoint(), delta,
            Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
}

// The view has a fixed size and stays hidden unless the caller shows it. The pixmap is filled
// because a new QPixmap holds undefined pixels.
std::unique_ptr<ImageViewScene> viewOf(QSize pictureSize)
{
    std::unique_ptr<ImageViewScene> view(new ImageViewScene);
    view->resize(400, 300);
    QPixmap picture(pictureSize);
    picture.fill(Qt::darkBlue);
    view->setPixmap(picture);
    return view;
}

} // namespace

class TestImageWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ctrlWheelZoomsInTenths();
    void otherModifiersDoNothing_data();
    void otherModifiersDoNothing();
    void zoomStaysWithinItsBounds();
    void largestZoom_data();
    void largestZoom();
    void wideLongPictureStopsAtTheSideCap();
    void smallPictureStaysCentred();
    void closedPictureOpensAgain();
    void failedDownloadRemovesTheTabLater();

private:
    // Serves as HOME and holds the test picture; the directory goes away with the test object.
    QTemporaryDir m_dir;
};

void TestImageWindow::initTestCase()
{
    // Set before MXUtil_Initialize, so that whatever looks up HOME from then on finds the
    // temporary directory. A failure in this function keeps Qt Test from running the tests.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

void TestImageWindow::cleanup()
{
    // Test functions run outside an event loop, so objects given to deleteLater would otherwise
    // linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestImageWindow::ctrlWheelZoomsInTenths()
{
    auto view = viewOf(QSize(101, 40));
    QCOMPARE(view->shownSize(), QSize(101, 40));
    // Five notches down from 1.0 give 0.5, and fifteen up from there give 2.0. Tenths are not
    // exact in a float, hence the tolerance.
    turnWheel(view.get(), false, Qt::ControlModifier, 5);
    QVERIFY(qAbs(view->zoomFactor() - 0.5f) < 1e-4f);
    // 101 x 0.5 is shown 50 pixels wide: whole pixels, cut, not rounded.
    QCOMPARE(view->shownSize(), QSize(50, 20));
    turnWheel(view.get(), true, Qt::ControlModifier, 15);
    QVERIFY(qAbs(view->zoomFactor() - 2.0f) < 1e-4f);
    // The widget is never smaller than the viewport in either direction, even when the picture is.
    QCOMPARE(view->widget()->size(), QSize(202, 80).expandedTo(view->viewport()->size()));
}

void TestImageWindow::otherModifiersDoNothing_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("wheel alone") << int(Qt::NoModifier);
    QTest::newRow("Ctrl and Shift") << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Shift") << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl and Alt") << int(Qt::ControlModifier | Qt::AltModifier);
}

void TestImageWindow::otherModifiersDoNothing()
{
    QFETCH(int, modifiers);
    // Larger than the 400 x 300 view both ways, and the wheel turns down, away from the top, so
    // unwanted scrolling would show.
    auto view = viewOf(QSize(1000, 1000));
    const int scrolled = view->verticalScrollBar()->value();
    turnWheel(view.get(), false, Qt::KeyboardModifiers(modifiers), 3);
    QCOMPARE(view->zoomFactor(), 1.0f);
    // Nor does the wheel scroll.
    QCOMPARE(view->verticalScrollBar()->value(), scrolled);
}

void TestImageWindow::zoomStaysWithinItsBounds()
{
    auto view = viewOf(QSize(3, 2));
    // Twenty tenths down from 1.0 would pass zero; the zoom stops at its minimum and the picture
    // keeps at least one pixel a side.
    turnWheel(view.get(), false, Qt::ControlModifier, 20);
    QCOMPARE(view->zoomFactor(), ImageViewScene::kMinZoom);
    QCOMPARE(view->shownSize(), QSize(1, 1));
    // 192 x 128 is 64 times 3 x 2. Tenths need about 640 notches to get there, so 700 run past the
    // limit.
    turnWheel(view.get(), true, Qt::ControlModifier, 700);
    QCOMPARE(view->zoomFactor(), ImageViewScene::kMaxZoom);
    QCOMPARE(view->shownSize(), QSize(192, 128));
}

void TestImageWindow::largestZoom_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("zoom");
    QTest::newRow("icon: the zoom limit") << QSize(16, 16) << 64.0;
    // The pixel cap is 64 x 1024 x 1024 = 67,108,864; divided by 12,000,000 that is 5.592, whose
    // square root is about 2.365.
    QTest::newRow("photograph: 64 M pixels") << QSize(4000, 3000) << 2.3647;
    QTest::newRow("square: 64 M pixels") << QSize(1000, 1000) << 8.192;
    QTest::newRow("long strip: 32,767 a side") << QSize(20000, 2) << 1.63835;
    // 32,767 / 40,000 = 0.819175: the largest zoom may lie below 1.
    QTest::newRow("larger than the cap already") << QSize(40000, 10) << 0.819175;
}

void TestImageWindow::largestZoom()
{
    QFETCH(QSize, picture);
    QFETCH(double, zoom);
    const double largest = ImageViewScene::maxZoomFor(picture);
    QVERIFY2(qAbs(largest - zoom) < 1e-3, qPrintable(QString::number(largest)));
    const double w = picture.width() * largest;
    const double h = picture.height() * largest;
    QVERIFY(w <= ImageViewScene::kMaxSide + 0.5 && h <= ImageViewScene::kMaxSide + 0.5);
    QVERIFY(w * h <= double(ImageViewScene::kMaxPixels) * 1.0001);
}

void TestImageWindow::wideLongPictureStopsAtTheSideCap()
{
    auto view = viewOf(QSize(20000, 2));
    turnWheel(view.get(), true, Qt::ControlModifier, 30);
    QVERIFY(view->zoomFactor() <= ImageViewScene::maxZoomFor(QSize(20000, 2)));
    QVERIFY(view->shownSize().width() <= ImageViewScene::kMaxSide);
    // The last whole tenth, 1.6, gives exactly 32,000 pixels. Being wider proves that the zoom
    // goes on to the cap itself, about 1.638.
    QVERIFY(view->shownSize().width() > 32000);
    // From the cap the way down is open again.
    const float capped = view->zoomFactor();
    // Notches turned beyond the cap are not saved up: the first one down takes effect at once.
    turnWheel(view.get(), false, Qt::ControlModifier, 1);
    QVERIFY(qAbs(view->zoomFactor() - (capped - 0.1f)) < 1e-4f);
}

void TestImageWindow::smallPictureStaysCentred()
{
    auto view = viewOf(QSize(40, 20));
    // Qt holds back resize events of hidden widgets, so the view must be shown for the later
    // resize to reach the label at once.
    view->show();
    auto *label = qobject_cast<QLabel *>(view->widget());
    QVERIFY(label);
    QCOMPARE(label->size(), view->viewport()->size());
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    view->resize(600, 500);
    QCOMPARE(label->size(), view->viewport()->size());
}

void TestImageWindow::closedPictureOpensAgain()
{
    const QString picture = m_dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(writePicture(picture, QSize(30, 20)));
    FrameWindow shown;
    BoxCatcher boxes;
    QVERIFY(shown.frame->openFile(picture));
    auto *window = qobject_cast<ImageChildFrame *>(shown.window(0));
    QVERIFY(window);
    QCOMPARE(window->currentFile(), picture);
    QCOMPARE(window->view()->shownSize(), QSize(30, 20));

    QVERIFY(shown.tabs()->removeTab(0));
    // The closed window may only be waiting for deletion; this carries it out before the manager
    // is asked for the document.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!MXDocManager::instance()->getDoc(picture));
    QVERIFY(shown.frame->openFile(picture));
    QCOMPARE(shown.tabCount(), 1);
    QVERIFY(boxes.take().isEmpty());
}

void TestImageWindow::failedDownloadRemovesTheTabLater()
{
    FrameWindow shown;
    BoxCatcher boxes;
    MXDocument document;
    auto *window = new ImageChildFrame(shown.frame, false);
    QVERIFY(window->loadCloudFile(&document));
    QVERIFY(shown.frame->addChildFrame(window, true));
    // Turns null when the window is destroyed, so the checks below never touch a dangling pointer.
    QPointer<ImageChildFrame> alive(window);

    // The signal is emitted by hand, so no network is needed. The message and the removal of the
    // tab are complete when emit returns.
    emit document.openURLError();
    MX_COMPARE_TEXTS(boxes.take(), QStringList {QStringLiteral("文件下载失败")});
    QCOMPARE(shown.tabCount(), 0);
    // Still there while its own slot runs; gone once the loop is back.
    QVERIFY(alive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

QTEST_MAIN(TestImageWindow)
#include "tst_imagewindow.moc"
