// The documents view: the references it builds for each row, the rows of a
// package of two documents (the second with three versions) in a real
// window, the mark of the shown one, a version opened in a tab of its own,
// and the empty list of every sample.
#include "mainframetest.h"
#include "mirvextest.h"
#include "naviviewtest.h"
#include "ofdbook.h"
#include "viewtest.h"

#include "MXMultiDocView.h"
#include "MXNaviPanel.h"
#include "MXTitleBarTabItem.h"
#include "MXTreeWidget.h"
#include "OfdChildFrame.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace MainFrameTest;
using namespace NaviViewTest;

namespace {

// Limit in milliseconds for the QTRY waits. They return as soon as their condition holds, so the
// high value costs time only when a check fails.
const int kWait = 30000;

// Reads column 0 of the direct children in row order; deeper rows are left out.
QStringList childTexts(QTreeWidgetItem *row)
{
    QStringList texts;
    for (int i = 0; i < row->childCount(); ++i)
        texts << row->child(i)->text(0);
    return texts;
}

// Makes view 7 current before fetching it, so the call changes which view the window's panel
// shows. Returns null for a window of another type, a window without a panel, or a view 7 of
// another class; callers check before use.
MXMultiDocView *documentsOf(MXFixedChildFrame *window)
{
    auto *ofd = qobject_cast<OfdChildFrame *>(window);
    MXNaviPanel *panel = ofd ? ofd->naviPanel() : nullptr;
    if (!panel)
        return nullptr;
    panel->setDefaultNavi(7);
    return qobject_cast<MXMultiDocView *>(panel->view(7));
}

} // namespace

// The cases share only m_dir: initTestCase writes two.ofd there and versionsInTheirOwnTabs opens
// it. The reference rows need no file, and the sample case reads the samples folder directly.
class TestNaviDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void references_data();
    void references();
    void versionsInTheirOwnTabs();
    void samplesListNothing();

private:
    QTemporaryDir m_dir;
};

void TestNaviDocuments::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(MirvexTest::writeFile(
        m_dir.filePath(QStringLiteral("two.ofd")), MirvexTest::makeOfdTwoDocuments(2)));
}

void TestNaviDocuments::references_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("doc");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("defaultVersion");
    QTest::addColumn<QString>("reference");
    QTest::newRow("first at its default") << "/d/a.ofd" << 0 << 2 << 2 << "/d/a.ofd";
    // Here -1 stands for a document without versions. The old docIndex item is dropped and the
    // first document adds none, so the "?" goes too.
    QTest::newRow("first without versions") << "/d/a.ofd?docIndex=1" << 0 << -1 << -1 << "/d/a.ofd";
    QTest::newRow("first at another version")
        << "/d/a.ofd" << 0 << 3 << 2 << "/d/a.ofd?docIndex=0&docVersion=3";
    QTest::newRow("second without versions")
        << "/d/a.ofd" << 1 << -1 << -1 << "/d/a.ofd?docIndex=1";
    // Unlike the first document, the second writes its version even when it is the default:
    // version 2 with default 2 still gives docVersion=2.
    QTest::newRow("second at its default")
        << "/d/a.ofd" << 1 << 2 << 2 << "/d/a.ofd?docIndex=1&docVersion=2";
    QTest::newRow("items already there")
        << "/d/a.ofd?docIndex=1&docVersion=2" << 1 << 3 << 2 << "/d/a.ofd?docIndex=1&docVersion=3";
    // A bare "%" is not a valid URL escape, so this row fails if the name is passed through URL
    // encoding or decoding.
    QTest::newRow("percent kept") << "/d/100%.ofd" << 1 << -1 << -1 << "/d/100%.ofd?docIndex=1";
    QTest::newRow("trailing ?") << "/d/a.ofd?" << 0 << -1 << -1 << "/d/a.ofd";
    QTest::newRow("trailing &") << "/d/a.ofd?k=v&" << 1 << -1 << -1 << "/d/a.ofd?k=v&docIndex=1";
    // Old items are removed and new ones appended, so k=v moves to the front while docVersion=1
    // leaves its place and returns at the end.
    QTest::newRow("web address") << "https://h/a.ofd?docVersion=1&k=v" << 1 << 1 << 1
                                 << "https://h/a.ofd?k=v&docIndex=1&docVersion=1";
}

void TestNaviDocuments::references()
{
    QFETCH(QString, name);
    QFETCH(int, doc);
    QFETCH(int, version);
    QFETCH(int, defaultVersion);
    QFETCH(QString, reference);
    QCOMPARE(MXMultiDocView::reference(name, doc, version, defaultVersion), reference);
}

void TestNaviDocuments::versionsInTheirOwnTabs()
{
    FrameWindow shown;
    BoxCatcher boxes;
    const QString path = m_dir.filePath(QStringLiteral("two.ofd"));
    MXFixedChildFrame *first = openShown(shown, path);
    QVERIFY(first);
    MXMultiDocView *view = documentsOf(first);
    QVERIFY(view);
    QCOMPARE(rowTexts(view->tree()), (QStringList {"文档1", "文档2"}));
    QTreeWidgetItem *second = view->tree()->topLevelItem(1);
    QCOMPARE(childTexts(second), (QStringList {"版本:1", "版本:2", "版本:3"}));
    QVERIFY(second->isExpanded());
    // The first document is shown: its row carries the mark, nothing else.
    QCOMPARE(
        view->tree()->selectedItems(), QList<QTreeWidgetItem *> {view->tree()->topLevelItem(0)});

    view->resize(260, 300);
    saveViewShot(*view, QStringLiteral("navi-documents"));
    // A document row that lists versions opens nothing.
    QVERIFY(view->referenceOf(second).isEmpty());
    // Emitting the signal runs the view's handler without needing a mouse position. The tab count
    // must stay at 1.
    emit view->tree()->itemDoubleClicked(second, 0);
    QCOMPARE(shown.tabCount(), 1);

    // Child index 2 is the third version, which the tab text below shows as 版本:3.
    emit view->tree()->itemDoubleClicked(second->child(2), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 2, kWait);
    QCOMPARE(shown.tabs()->getItem(1)->text(), QStringLiteral("two.ofd(文档:2)(版本:3)"));
    auto *other = qobject_cast<MXFixedChildFrame *>(shown.window(1));
    QVERIFY(other);
    // The tab can be there before its document is, so the wait comes before the documents view is
    // requested.
    QTRY_VERIFY_WITH_TIMEOUT(other->getView()->getDoc(), kWait);
    MXMultiDocView *otherView = documentsOf(other);
    QVERIFY(otherView);
    // In the new tab the mark sits on the version row, not on the row of its document.
    QCOMPARE(otherView->tree()->selectedItems(),
        QList<QTreeWidgetItem *> {otherView->tree()->topLevelItem(1)->child(2)});
    // Checked last, so it covers the opening of both tabs.
    QVERIFY(boxes.texts.isEmpty());
}

void TestNaviDocuments::samplesListNothing()
{
    const QDir samples(MirvexTest::samplesDir());
    const QStringList files = samples.entryList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("no OFD samples in MIRVEX_SAMPLES");
    for (const QString &file : files) {
        MXDocument doc;
        // A sample that does not open is passed over; the case judges only the list of documents
        // that load.
        if (!doc.open(samples.filePath(file)))
            continue;
        // Declared after doc and before view, so destruction runs view, scene, document, and
        // neither user outlives what it points to.
        MXDocViewScene scene;
        scene.loadDoc(&doc);
        MXMultiDocView view(&scene);
        view.onUpdateContent();
        QVERIFY2(view.tree()->topLevelItemCount() == 0, qPrintable(file));
    }
}

QTEST_MAIN(TestNaviDocuments)
#include "tst_navidocuments.moc"
