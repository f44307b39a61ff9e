// The signatures and annotations views of the navigation panel over a fake
// document: their rows, the verification line and picture of each state,
// rebuilding once per signal however often a view is shown, page edits,
// going to a seal or an annotation, and the box that hides an annotation.
#include "annotviewtest.h"
#include "naviviewtest.h"
#include "sealwindowtest.h"

#include "MXAnnotView.h"
#include "MXDocViewScene.h"
#include "MXSignatureView.h"
#include "MXSignPropertyDlg.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXTreeWidget.h"
#include "MXVerifyResult.h"

#include <QtTest>

using SealWindowTest::RecordingSeals;

namespace {

// Upper limit in milliseconds for the waits below. They return as soon as their condition holds,
// so a high value slows down failing runs and no others.
const int kWait = 30000;

// Annotations as the test lists them, with the visibility calls recorded.
class ListedAnnots : public AnnotViewTest::RecordingAnnotManager
{
public:
    using RecordingAnnotManager::RecordingAnnotManager;
    // Stands in for reading the document: the manager's list becomes a copy of marks, so an edit
    // to marks reaches a view after the next load. The rebuild tests compare loads before and
    // after a signal.
    void loadAllAnnot() override
    {
        ++loads;
        m_marks = marks;
    }
    // Records the request and reports success without touching marks, so a later load still brings
    // the mark with its old visibility.
    bool setAnnotVisable(void *annot, bool visible) override
    {
        visibility.append({annot, visible});
        return true;
    }
    // The handle is asked for with the present length of marks. Append a mark before making the
    // next one, or both get the same handle.
    stAnnotMark mark(int page, const QString &creator, QRectF rect = QRectF(40, 60, 100, 50))
    {
        stAnnotMark made;
        made.annot = handle(marks.size());
        made.pageNo = page;
        made.creator = creator;
        made.modifyDate = QStringLiteral("2026-03-04 05:06:07");
        made.typeName = QStringLiteral("矩形");
        made.rect = rect;
        return made;
    }
    QList<stAnnotMark> marks;
    // Calls in the order they came, as handle and wanted visibility.
    QList<QPair<void *, bool>> visibility;
};

// A document and its view whose signature and annotation managers are replaced by recording ones.
// The panel views are built after this, so they find the recorders in place. The two pointers are
// for reaching the recorders, and Shown deletes neither.
struct Shown
{
    ViewTest::Fixture fixture{6, QSize(600, 800)};
    RecordingSeals *seals;
    ListedAnnots *annots;
    Shown()
    {
        seals = new RecordingSeals(&fixture.doc);
        fixture.fake->m_signatureManager = seals;
        annots = new ListedAnnots(&fixture.doc);
        fixture.fake->m_annotManager = annots;
    }
    MXDocViewScene *view() { return fixture.view.get(); }
};

// A signature that has not been verified: verifyState keeps its default. The flag is the ID under
// which verification results are remembered, so signatures in one list need different flags.
MXSignatureInfo signature(const QString &company, const QString &pages, const QString &flag,
    QRect rect = QRect(120, 300, 80, 80))
{
    MXSignatureInfo info;
    info.company = company;
    info.pages = pages;
    info.flag = flag;
    // The Z marks UTC. The rows show this eight hours later: 03:04:05 becomes 11:04:05 on the same
    // day.
    info.signDate = QStringLiteral("20260102030405Z");
    info.rect = rect;
    return info;
}

// First-column texts of the direct children, in order. Grandchildren are left out, so an
// annotation's details do not show up among its page's rows.
QStringList childTexts(QTreeWidgetItem *row)
{
    QStringList texts;
    for (int i = 0; i < row->childCount(); ++i)
        texts << row->child(i)->text(0);
    return texts;
}

} // namespace

class TestSealAnnotViews : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first and then the tests in the order declared here. states_data
    // is not a test itself but supplies the rows for states.
    void initTestCase();
    void states_data();
    void states();
    void signatureRows();
    void signatureRebuildsOncePerSignal();
    void doubleClickGoesToTheSeal();
    void annotationRowsByPage();
    void annotationRebuildsOncePerSignal();
    void boxHidesAndRowClickGoes();
};

void TestSealAnnotViews::initTestCase()
{
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

// A verification report read the same way by the manager's memory, the
// view's line and picture and the bool the peers are told.
void TestSealAnnotViews::states_data()
{
    // states() fetches these by name and type, and a row must stream its values in this order. The
    // states are cast to int because the column is declared as int, and a bare enum value would
    // not match it.
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("line");
    QTest::newRow("valid") << true << "state=valid" << int(VERIFY_STATE_VALID) << "sign_right.png"
                           << QStringLiteral("验证：有效");
    QTest::newRow("untrusted") << true << "state=untrusted" << int(VERIFY_STATE_UNTRUSTED) << "sign_untrusted.png"
                               << QStringLiteral("验证：有效（签名者不受信任）");
    // A report is made of key=value lines. The reason line is what the view puts in brackets after
    // the state.
    QTest::newRow("invalid") << false << "state=invalid\nreason=摘要不符" << int(VERIFY_STATE_INVALID)
                             << "sign_error.png" << QStringLiteral("验证：无效（摘要不符）");
    QTest::newRow("cannot") << false << "state=cannot\nreason=未知的校验方法" << int(VERIFY_STATE_CANNOT_CHECK)
                            << "warning.png" << QStringLiteral("验证：无法验证（未知的校验方法）");
    // Without a report the outcome is "cannot check" with a reason of its own, not "invalid",
    // although verified is false in both cases.
    QTest::newRow("no report") << false << "" << int(VERIFY_STATE_CANNOT_CHECK) << "warning.png"
                               << QStringLiteral("验证：无法验证（无验证报告）");
}

// Follows one result from the manager's memory through a reload to the view's line and picture,
// with a second signature beside it that must stay unverified.
void TestSealAnnotViews::states()
{
    QFETCH(bool, verified);
    QFETCH(QString, report);
    QFETCH(int, state);
    QFETCH(QString, picture);
    QFETCH(QString, line);
    MXDocument doc;
    RecordingSeals seals(&doc);
    seals.list = {signature(QStringLiteral("mirvex"), QStringLiteral("1"), QStringLiteral("s1")),
        signature(QStringLiteral("mirvex"), QStringLiteral("2"), QStringLiteral("s2"))};
    seals.loadAllSign();
    // -1 means not verified yet. It is apart from the "cannot check" state, and it has a line of
    // text but no picture.
    QCOMPARE(seals.getSignInfo(0).verifyState, -1);
    QCOMPARE(MXSignatureView::verifyLine(seals.getSignInfo(0)), QStringLiteral("验证：未验证"));
    QVERIFY(MXSignatureView::verifyPicture(seals.getSignInfo(0)).isEmpty());
    stVerifySignData row;
    row.verified = verified;
    row.report = report;
    // Remembered for s1 while s1 stands first. The swap and reload then put it second, so a memory
    // kept by position would hand the result to s2.
    seals.rememberVerification(QStringLiteral("s1"), row);
    // Kept by the signature's ID across a rebuilt list.
    seals.list.swapItemsAt(0, 1);
    seals.loadAllSign();
    const MXSignatureInfo info = seals.getSignInfo(1);
    QCOMPARE(info.flag, QStringLiteral("s1"));
    QCOMPARE(info.verifyState, state);
    QCOMPARE(MXSignatureView::verifyPicture(info), picture);
    QCOMPARE(MXSignatureView::verifyLine(info), line);
    // s2 has taken the first place and must not inherit the result that was stored while s1 stood
    // there.
    QCOMPARE(seals.getSignInfo(0).verifyState, -1);
    // The bool peers read means intact.
    QCOMPARE(row.verified, state == VERIFY_STATE_VALID || state == VERIFY_STATE_UNTRUSTED);
    // Reading the raw row directly must lead to the same picture as going through the manager.
    QCOMPARE(MXVerifyResult::fromRow(row).pictureName(), picture);
}

// Starts with an empty list and then lets the added signal fill the view, so the rows checked here
// come from the signal's rebuild and not from a first showing.
void TestSealAnnotViews::signatureRows()
{
    Shown shown;
    MXSignatureView view(shown.view());
    view.onUpdateContent();
    QCOMPARE(view.tree()->topLevelItemCount(), 0);
    shown.seals->list = {signature(QStringLiteral("mirvex"), QStringLiteral("1,2,3"), QStringLiteral("a")),
        signature(QString(), QStringLiteral("4"), QStringLiteral("b")),
        signature(QStringLiteral("Orvanta"), QStringLiteral("5"), QStringLiteral("c"))};
    // Stored before the signal, because the rebuild reads the remembered state while it makes the
    // rows. This overload takes the state and reason directly instead of a report.
    shown.seals->rememberVerification(QStringLiteral("c"), VERIFY_STATE_INVALID, QStringLiteral("已改动：Doc_0/Pages/Page_0/Content.xml"));
    emit shown.seals->addSignatureSuccess(QStringLiteral("x"));
    // Three signatures give two rows: the one with an empty company gets none. Signature c is
    // therefore the second row, not the third.
    QCOMPARE(view.tree()->topLevelItemCount(), 2);
    QTreeWidgetItem *first = view.tree()->topLevelItem(0);
    QTreeWidgetItem *second = view.tree()->topLevelItem(1);
    QCOMPARE(first->text(0), QStringLiteral("签章厂商：mirvex"));
    const QStringList lines = childTexts(first);
    QCOMPARE(lines.size(), 3);
    // UTC+8, and said so.
    QCOMPARE(lines.at(0), QStringLiteral("签章时间：2026-01-02 11:04:05 (UTC+8)"));
    QCOMPARE(lines.mid(1), (QStringList{QStringLiteral("域：位于第1,2,3页"), QStringLiteral("验证：未验证")}));
    // No verification, no picture. The invalid signature below it does get one.
    QVERIFY(first->icon(0).isNull());
    QCOMPARE(childTexts(second).value(2), QStringLiteral("验证：无效（已改动：Doc_0/Pages/Page_0/Content.xml）"));
    QVERIFY(!second->icon(0).isNull());
    QVERIFY(first->isExpanded());
}

void TestSealAnnotViews::signatureRebuildsOncePerSignal()
{
    Shown shown;
    shown.seals->list = {signature(QStringLiteral("mirvex"), QStringLiteral("1"), QStringLiteral("a"))};
    MXSignatureView view(shown.view());
    for (int i = 0; i < 3; ++i)
        view.onUpdateContent();
    // Filled once, on the first showing.
    QCOMPARE(shown.seals->loads, 1);
    // Each entry pairs a label for the failure message with the signal to emit. The lambdas hold
    // references to the locals above and must not outlive this test.
    const struct {
        const char *what;
        std::function<void()> emitIt;
    } triggers[] = {
        {"added", [&] { emit shown.seals->addSignatureSuccess(QString()); }},
        {"deleted", [&] { emit shown.seals->deleteSignatureSuccess(QString()); }},
        {"verified", [&] { emit shown.seals->veritySignatureSuccess(QString(), true); }},
        {"page removed", [&] { emit shown.fixture.doc.removePageFinished(2); }},
        {"page inserted", [&] { emit shown.fixture.doc.insertPageFinished(2); }},
        {"page moved", [&] { emit shown.fixture.doc.movePageFinished(1, 2); }},
    };
    for (const auto &signal : triggers) {
        // Taken afresh for each signal, so the check is for exactly one more load. A missing
        // connection would add none and a doubled one would add two.
        const int before = shown.seals->loads;
        signal.emitIt();
        QVERIFY2(shown.seals->loads == before + 1, signal.what);
    }
    // A rebuild must also drop old rows: with the list emptied, the next page signal leaves the
    // tree empty.
    shown.seals->list.clear();
    emit shown.fixture.doc.removePageFinished(1);
    QCOMPARE(view.tree()->topLevelItemCount(), 0);
}

void TestSealAnnotViews::doubleClickGoesToTheSeal()
{
    Shown shown;
    // The seal lies on pages 3 and 4, and the double click is expected to go to the first of them.
    // Its top left corner is at (100, 40) on the page.
    shown.seals->list = {signature(QStringLiteral("mirvex"), QStringLiteral("3,4"), QStringLiteral("a"),
        QRect(100, 40, 80, 80))};
    MXSignatureView view(shown.view());
    view.onUpdateContent();
    QTreeWidgetItem *row = view.tree()->topLevelItem(0);
    QVERIFY(row);
    // Child rows do nothing.
    for (int i = 0; i < row->childCount(); ++i)
        emit view.tree()->itemDoubleClicked(row->child(i), 0);
    QCOMPARE(shown.view()->curPageNo(), 1);
    emit view.tree()->itemDoubleClicked(row, 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown.view()->curPageNo(), 3, kWait);
    // The seal's corner is at the top of what is shown.
    const int sealTop = shown.view()->getPageArea(3).top()
        + qRound(shown.view()->physicalPagePosToviewPagePos(3, QPointF(100, 40)).y());
    // One pixel is allowed for rounding. The scroll bar may also stand at its maximum, when too
    // little of the document follows to bring the seal to the top.
    QVERIFY(qAbs(shown.view()->verticalScrollBar()->value() - sealTop) <= 1
        || shown.view()->verticalScrollBar()->value() == shown.view()->verticalScrollBar()->maximum());
}

void TestSealAnnotViews::annotationRowsByPage()
{
    Shown shown;
    MXAnnotView view(shown.view());
    view.onUpdateContent();
    QCOMPARE(view.tree()->topLevelItemCount(), 0);
    ListedAnnots *annots = shown.annots;
    annots->marks << annots->mark(5, QStringLiteral("甲"));
    annots->marks << annots->mark(2, QStringLiteral("乙"));
    // A hidden annotation keeps its row, with the box unchecked, so that it can be shown again
    // from the panel.
    stAnnotMark hidden = annots->mark(5, QStringLiteral("丙"));
    hidden.visible = false;
    annots->marks << hidden;
    // A mark without a handle gets no row, which is why page 2 ends up with one child although two
    // marks name it.
    stAnnotMark unbound = annots->mark(2, QStringLiteral("无句柄"));
    unbound.annot = nullptr;
    annots->marks << unbound;
    emit annots->addAnnotSuccess();
    // Pages stand in the order their first mark appears, 5 before 2, and not by number. The later
    // mark on page 5 joins the existing page row.
    QCOMPARE(NaviViewTest::rowTexts(view.tree()), (QStringList{QStringLiteral("第 5 页"), QStringLiteral("第 2 页")}));
    QTreeWidgetItem *five = view.tree()->topLevelItem(0);
    QCOMPARE(five->data(0, Qt::UserRole).toInt(), 5);
    QCOMPARE(childTexts(five), (QStringList{QStringLiteral("甲"), QStringLiteral("丙")}));
    QCOMPARE(five->child(0)->type(), int(MXAnnotView::AnnotRow));
    QCOMPARE(five->child(0)->checkState(0), Qt::Checked);
    QCOMPARE(five->child(1)->checkState(0), Qt::Unchecked);
    // An annotation row stores the mark's place in the whole list, not among its page's rows: 甲 is
    // 0, 乙 is 1 and 丙 is 2, though 丙 is the second child here.
    QCOMPARE(five->child(1)->data(0, Qt::UserRole).toInt(), 2);
    QCOMPARE(childTexts(five->child(0)), (QStringList{QStringLiteral("2026-03-04 05:06:07"), QStringLiteral("矩形")}));
    QCOMPARE(view.tree()->topLevelItem(1)->childCount(), 1);
}

void TestSealAnnotViews::annotationRebuildsOncePerSignal()
{
    Shown shown;
    shown.annots->marks << shown.annots->mark(1, QStringLiteral("甲"));
    MXAnnotView view(shown.view());
    for (int i = 0; i < 3; ++i)
        view.onUpdateContent();
    // Three showings, one load: the later calls find the rows already built.
    QCOMPARE(shown.annots->loads, 1);
    const struct {
        const char *what;
        std::function<void()> emitIt;
    } triggers[] = {
        {"added", [&] { emit shown.annots->addAnnotSuccess(); }},
        {"deleted", [&] { emit shown.annots->deleteAnnotSuccess(); }},
        {"page removed", [&] { emit shown.fixture.doc.removePageFinished(2); }},
        {"page inserted", [&] { emit shown.fixture.doc.insertPageFinished(2); }},
        {"page moved", [&] { emit shown.fixture.doc.movePageFinished(1, 2); }},
    };
    for (const auto &signal : triggers) {
        const int before = shown.annots->loads;
        signal.emitIt();
        QVERIFY2(shown.annots->loads == before + 1, signal.what);
    }
}

void TestSealAnnotViews::boxHidesAndRowClickGoes()
{
    Shown shown;
    ListedAnnots *annots = shown.annots;
    annots->marks << annots->mark(1, QStringLiteral("甲")) << annots->mark(4, QStringLiteral("乙"));
    MXAnnotView view(shown.view());
    view.onUpdateContent();
    // The marks are on pages 1 and 4, so the second top-level row is page 4 and its child belongs
    // to marks.at(1).
    QTreeWidgetItem *page = view.tree()->topLevelItem(1);
    QTreeWidgetItem *row = page->child(0);
    // Page and detail rows do nothing.
    emit view.tree()->itemClicked(page, 0);
    emit view.tree()->itemClicked(row->child(0), 0);
    QVERIFY(annots->visibility.isEmpty());
    // A real click changes the box before itemClicked is sent, so the test does the two steps in
    // that order. The handler reads the new state from the row.
    row->setCheckState(0, Qt::Unchecked);
    emit view.tree()->itemClicked(row, 0);
    // Changing the box and clicking must together make one call to the manager, not one for each.
    QCOMPARE(annots->visibility.size(), 1);
    QCOMPARE(annots->visibility.first().first, annots->marks.at(1).annot);
    QCOMPARE(annots->visibility.first().second, false);
    // The same click also goes to the annotation's page, even though it has just hidden the
    // annotation.
    QTRY_COMPARE_WITH_TIMEOUT(shown.view()->curPageNo(), 4, kWait);
}

QTEST_MAIN(TestSealAnnotViews)
#include "tst_sealannotviews.moc"
