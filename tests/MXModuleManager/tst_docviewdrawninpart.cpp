// Pages the engine draws only in part, in the page view over the real
// engine: the view says so over the page, in the user's words, and keeps
// quiet over pages drawn whole; and a view that goes away while its worker
// draws a page that would take minutes stops that drawing rather than
// waiting for it.

#include "drawingtimelimit.h"
#include "viewtest.h"

#include "MXDocManager.h"
#include "MXDocumentPrivate_Ofd.h"
#include "partlydrawnofd.h"
#include "showntexts.h"
#include "slowpageofd.h"

#include "zel.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace ViewTest;

namespace {

const char *const kStopped = "page cut short: its drawing was stopped";

// Whether a thread other than this one holds the document's engine lock:
// the view's worker is inside the document.
bool workerInside(MXDocument &doc)
{
    if (!doc.engineMutex()->tryLock())
        return true;
    doc.engineMutex()->unlock();
    return false;
}

using MirvexTest::TimeLimit;

} // namespace

class tst_DocViewDrawnInPart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noticeSaysWhatIsMissing_data();
    void noticeSaysWhatIsMissing();
    void noticeStaysWithThePageCutShort();
    void viewGoingAwayStopsTheDrawing();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void tst_DocViewDrawnInPart::initTestCase()
{
    MXUtil_setScaleDpi(96);
    // Starts the engine.
    MXDocManager::instance();
    QVERIFY(m_dir.isValid());
}

QString tst_DocViewDrawnInPart::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

void tst_DocViewDrawnInPart::noticeSaysWhatIsMissing_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("notice");
    QTest::newRow("page drawn whole") << 1 << QString();
    QTest::newRow("object under too many clips") << 2 << "本页未完整显示：有对象过于复杂，未画出";
    QTest::newRow("picture of too many pixels") << 3 << "本页未完整显示：有图片过大，未画出";
}

// Three small pages on screen at once: each page the engine drew in part
// carries the notice of what it left out, painted over the top of its
// picture; the page drawn whole shows its picture alone.
void tst_DocViewDrawnInPart::noticeSaysWhatIsMissing()
{
    QFETCH(int, page);
    QFETCH(QString, notice);
    const QString path = write(QStringLiteral("partly.ofd"), MirvexTest::partlyDrawnOfd());
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 1250)));
    view.loadDoc(&doc);
    view.initFinished();
    QVERIFY(waitIdle(view, 60000));
    MX_COMPARE_TEXT(view.drawnInPartNotice(page), notice);
    const int differ = pixelsOverThePicture(view, page);
    if (notice.isEmpty())
        QCOMPARE(differ, 0);
    else
        QVERIFY2(differ > 200, qPrintable(QString::number(differ)));
}

// A page cut short by its drawing's clock carries the notice wherever it
// is shown, and only it: the page after it, drawn whole, shown alone on
// the screen, has none.  (The engine keeps a page's lists as its clock
// left them: the page is drawn whole again once they are recorded anew.)
void tst_DocViewDrawnInPart::noticeStaysWithThePageCutShort()
{
    const QString notice = QStringLiteral("本页未完整显示：页面内容过多，未能在限定时间内画完");
    const QString path = write(QStringLiteral("slow.ofd"), MirvexTest::slowPageOfd(20000));
    MXDocument doc;
    QVERIFY(doc.open(path));
    // Far below what the slow page takes (seconds), far above what its
    // neighbour takes, even built with checks on a busy machine.
    TimeLimit limit(400);
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 800)));
    view.loadDoc(&doc);
    view.initFinished();
    QVERIFY(waitIdle(view, 60000));
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), notice);
    QVERIFY(pixelsOverThePicture(view, 1) > 200);
    MX_COMPARE_TEXT(view.drawnInPartNotice(2), QString());
    QCOMPARE(pixelsOverThePicture(view, 2), 0);

    // Each page a screen of its own.
    doc.setScale(2.5f);
    view.gotoPage(2);
    QVERIFY(waitIdle(view, 60000));
    QVERIFY(!view.getPageArea(1).intersects(QRect(QPoint(0, view.verticalScrollBar()->value()), view.viewport()->size())));
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), QString());
    MX_COMPARE_TEXT(view.drawnInPartNotice(2), QString());
    QCOMPARE(pixelsOverThePicture(view, 2), 0);
    view.gotoPage(1);
    QVERIFY(waitIdle(view, 60000));
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), notice);
    QVERIFY(pixelsOverThePicture(view, 1) > 200);
}

// The view goes away a moment into a page whose drawing would take
// minutes: its worker's drawing is stopped (the engine says so of the
// page), and the view is gone without waiting for it.
void tst_DocViewDrawnInPart::viewGoingAwayStopsTheDrawing()
{
    const QString path = write(QStringLiteral("slower.ofd"), MirvexTest::slowPageOfd(45000));
    MXDocument doc;
    QVERIFY(doc.open(path));
    auto *engine = dynamic_cast<MXDocumentPrivate_Ofd *>(doc.documentPrivate());
    QVERIFY(engine);
    TimeLimit limit(600000);
    auto view = std::make_unique<MXDocViewScene>();
    view->show();
    // The slow page fills the screen: its block is the first the worker
    // takes.
    QVERIFY(setViewportSize(*view, QSize(1000, 700)));
    view->loadDoc(&doc);
    doc.setScale(2.0f);
    view->initFinished();
    QTRY_VERIFY_WITH_TIMEOUT(workerInside(doc), 60000);
    view.reset();
    // The view goes at once; its worker ends on its own, its drawing cut.
    QTRY_VERIFY_WITH_TIMEOUT(MXDocWorkers::busy() == 0, 60000);
    char *reason = nullptr;
    const int page = zel_document_get_incomplete_page(engine->document(), &reason);
    const auto freeReason = qScopeGuard([reason] { zel_free(reason); });
    QCOMPARE(page, 1);
    QCOMPARE(QByteArray(reason), QByteArray(kStopped));
}

QTEST_MAIN(tst_DocViewDrawnInPart)
#include "tst_docviewdrawninpart.moc"
