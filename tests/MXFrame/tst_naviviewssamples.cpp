// The navigation views on real documents: bookmarks added, renamed, reset
// and deleted survive saving; outlines of OFD and PDF lead to their pages;
// thumbnails are the pages' own pictures and page edits reach the file;
// templates and bodies hide.  Each case leaves a picture of the view in
// test-shots/ beside the tests' folder.
#include "boxanswer.h"
#include "naviviewtest.h"
#include "mirvextest.h"
#include "viewtest.h"

#include "MXBookMarkView.h"
#include "MXDocBookmarkManager.h"
#include "MXDocOutlineManager.h"
#include "MXDocViewRenderQueue.h"
#include "MXListWidget.h"
#include "MXMapLayerView.h"
#include "MXOutLineView.h"
#include "MXThumbNailView.h"
#include "MXTreeWidget.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace NaviViewTest;

namespace {

// Upper limit in milliseconds for the QTRY_ waits below. These macros poll and go on as soon as
// their condition holds, so the long limit costs time only when a case fails.
const int kWait = 60000;

using Shown = ShownDocument;

// Gives the largest difference found in red, green or blue over all pixels, from 0 for equal
// pictures to 255. Pictures of different size give 256, which no pixel pair can reach, so a check
// such as "<= 2" fails on them too. Alpha is not compared.
int maxChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    // In RGB32 each pixel is one QRgb, whatever format the picture came in. The scan lines can be
    // read as QRgb arrays only because of this conversion.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, qAbs(qRed(p[col]) - qRed(q[col])), qAbs(qGreen(p[col]) - qGreen(q[col])),
                              qAbs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return worst;
}

// Renders the whole of a page, counted from 1, outside any view, so that tests have a picture to
// compare with. The area is given in the page's own size and the zoom separately. The returned
// image is owned and freed here; a null result becomes a null QImage.
QImage pagePicture(MXDocument &doc, int page, float zoom)
{
    const QSize size = doc.getPageSize(page);
    std::unique_ptr<QImage> image(doc.renderPageArea(page, QRectF(QPointF(0, 0), QSizeF(size)), zoom, 0));
    return image ? *image : QImage();
}

} // namespace

// The cases depend only on the sample folder and the temporary folder, and each opens its own
// document. Those that edit bookmarks or pages work on a copy; the others open the sample itself
// and do not save.
class TestNaviViewsSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bookmarksSurviveSaving();
    void bookmarkLowOnAPageIsSaved_data();
    void bookmarkLowOnAPageIsSaved();
    void ofdOutline();
    void pdfOutline();
    void thumbnailsArePagePictures();
    void thumbnailPageEdits();
    void layersHide();

private:
    QString sample(const QString &name) const { return QDir(m_samples).filePath(name); }
    QString copyOf(const QString &name);

    QString m_samples;
    // Holds the working copies; QTemporaryDir removes the folder with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
};

void TestNaviViewsSamples::initTestCase()
{
    m_samples = MirvexTest::samplesDir();
    // One file stands for the whole sample folder. A skip in initTestCase makes Qt Test skip all
    // the cases, so a machine without samples reports no failures.
    if (!QFileInfo::exists(sample(QStringLiteral("ofdrw__999.ofd"))))
        QSKIP(qPrintable(QStringLiteral("no sample documents in %1").arg(m_samples)));
    QVERIFY(m_dir.isValid());
}

// Gives the path of a fresh, writable copy of a sample, or an empty string when copying fails,
// which callers must check.
QString TestNaviViewsSamples::copyOf(const QString &name)
{
    const QString target = m_dir.filePath(name);
    // QFile::copy does not overwrite, and several cases and data rows use the same sample name, so
    // a copy left by an earlier one has to go first.
    QFile::remove(target);
    if (!QFile::copy(sample(name), target))
        return QString();
    // QFile::copy carries the permissions over; from a read-only sample folder the copy could
    // otherwise not be saved.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Edits and saves in an inner scope, so the first document and its view are gone before the file
// is opened again. What the second half compares therefore comes from the file, while left and
// resetPage carry the expected state across.
void TestNaviViewsSamples::bookmarksSurviveSaving()
{
    const QString path = copyOf(QStringLiteral("ofdrw__Page5.ofd"));
    QVERIFY(!path.isEmpty());
    QStringList left;
    int resetPage = 0;
    {
        Shown shown;
        QVERIFY(shown.open(path));
        MXBookMarkView view(&shown.view);
        view.resize(260, 500);
        view.show();
        view.onUpdateContent();
        QCOMPARE(rowTexts(view.tree()), QStringList{QStringLiteral("新建书签")});
        // The answers stand in the order the boxes are expected: Ok for the message after the
        // reset, then Yes for the deletion.
        BoxAnswerer boxes({MXMessageBox::Ok, MXMessageBox::Yes});

        view.onAddBookmark();
        QVERIFY(view.editor());
        QCOMPARE(view.editor()->text(), QStringLiteral("无标题1"));
        saveViewShot(view, QStringLiteral("bookmarks-adding"));
        // Emitting the signal by hand ends the edit without key presses or a focus change, and
        // accepts the proposed name as it stands.
        emit view.editor()->editingFinished();
        // The view stays on page 4 from here on. The second bookmark is added there, and the later
        // reset takes the same page, which is why resetPage must be 4.
        shown.view.gotoPage(4);
        view.onAddBookmark();
        emit view.editor()->editingFinished();
        QCOMPARE(rowTexts(view.tree()), (QStringList{"新建书签", "无标题1", "无标题2"}));

        // Rename the first added, move the file's own to page 4, delete
        // the second added.
        QTreeWidgetItem *added = view.tree()->topLevelItem(1);
        view.tree()->setCurrentItem(added);
        QVERIFY(view.renameBookmark(added));
        view.editor()->setText(QStringLiteral("目录"));
        emit view.editor()->editingFinished();
        // Reset and delete take no item and work on the current row, so each call needs its row
        // made current first.
        view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
        view.onResetBookmark();
        QCOMPARE(boxes.take(), QStringList{QStringLiteral("书签 新建书签 重设位置成功!")});
        view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
        view.onDeleteBookmark();
        left = rowTexts(view.tree());
        QCOMPARE(left, (QStringList{"新建书签", "目录"}));
        resetPage = shown.doc.getBookMarkManager()->getBookmark(0)->pageNo();
        QCOMPARE(resetPage, 4);
        saveViewShot(view, QStringLiteral("bookmarks-edited"));
        QVERIFY2(shown.doc.save(), qPrintable(shown.doc.saveError()));
    }
    Shown again;
    QVERIFY(again.open(path));
    MXBookMarkView view(&again.view);
    view.onUpdateContent();
    QCOMPARE(rowTexts(view.tree()), left);
    QCOMPARE(again.doc.getBookMarkManager()->getBookmark(0)->pageNo(), resetPage);
    // Clicking the bookmark in the newly opened document must bring the view to the saved page.
    view.onBookmarkItemClicked(view.tree()->topLevelItem(0), 0);
    QCOMPARE(again.view.curPageNo(), 4);
}

// A bookmark added with the view scrolled deep into a page is in the
// document: the document is changed, the save writes it, and it comes
// back at the place it was added.
void TestNaviViewsSamples::bookmarkLowOnAPageIsSaved_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    // Depth is the share of the page's height that lies above the top of the viewport, so 0.6
    // means 60% is scrolled past.
    QTest::addColumn<double>("depth");
    QTest::newRow("doc1File, page 1 at 60%") << QStringLiteral("ofdrw__doc1File.ofd") << 1 << 0.6;
    QTest::newRow("doc1File, page 1 at 90%") << QStringLiteral("ofdrw__doc1File.ofd") << 1 << 0.9;
    QTest::newRow("Page5, page 1 at 75%") << QStringLiteral("ofdrw__Page5.ofd") << 1 << 0.75;
    QTest::newRow("Page5, page 3 at 55%") << QStringLiteral("ofdrw__Page5.ofd") << 3 << 0.55;
}

void TestNaviViewsSamples::bookmarkLowOnAPageIsSaved()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(double, depth);
    const QString path = copyOf(file);
    QVERIFY(!path.isEmpty());
    int before = 0;
    QPoint placed;
    {
        Shown shown;
        QVERIFY(shown.open(path));
        // The number of bookmarks the file brings along. Indexes start at 0, so the new one is
        // found at index before: with one bookmark in the file, it is at index 1 and the count is
        // 2.
        before = shown.doc.getBookMarkManager()->getBookmarkCount();
        MXBookMarkView view(&shown.view);
        view.resize(260, 500);
        view.show();
        view.onUpdateContent();
        const QRect area = shown.view.getPageArea(page);
        // Scroll values and page areas share one coordinate system. A page area starting at 1020
        // and 1000 high, at depth 0.6, gives 1620.
        shown.view.verticalScrollBar()->setValue(area.top() + int(area.height() * depth));
        // If another page counted as the first one shown, the bookmark would belong to that page
        // and the checks below would mean nothing.
        QCOMPARE(shown.view.firstPageNo(), page);
        BoxAnswerer boxes({MXMessageBox::Ok});
        view.onAddBookmark();
        QVERIFY(view.editor());
        view.editor()->setText(QStringLiteral("低处"));
        emit view.editor()->editingFinished();
        // An empty list means that adding the bookmark raised no message box.
        QCOMPARE(boxes.take(), QStringList());
        QCOMPARE(rowTexts(view.tree()).size(), before + 1);
        QCOMPARE(shown.doc.getBookMarkManager()->getBookmarkCount(), before + 1);
        MXDocBookmark *mark = shown.doc.getBookMarkManager()->getBookmark(before);
        QVERIFY(mark);
        QCOMPARE(mark->getName(), QStringLiteral("低处"));
        QCOMPARE(mark->pageNo(), page);
        placed = mark->pagePos();
        const double pageHeight = shown.doc.getPageSize(page).height();
        // The position is checked against the document's page size, not the zoomed area in the
        // view. The tolerance is 2% of the height: on a 1000 px page at depth 0.75, y may lie from
        // 730 to 770.
        QVERIFY2(qAbs(placed.y() - pageHeight * depth) <= pageHeight * 0.02,
            qPrintable(QStringLiteral("the bookmark lies at %1 of a %2 px page").arg(placed.y()).arg(pageHeight)));
        QVERIFY(shown.doc.isDocModifyed());
        // The row's tag keeps the pictures of the rows apart; "Page5, page 1 at 75%" becomes
        // "bookmark-low-Page5,-page-1-at-75%".
        saveViewShot(view, QStringLiteral("bookmark-low-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY2(shown.doc.save(), qPrintable(shown.doc.saveError()));
    }
    Shown again;
    QVERIFY(again.open(path));
    MXDocBookmarkManager *manager = again.doc.getBookMarkManager();
    QCOMPARE(manager->getBookmarkCount(), before + 1);
    MXDocBookmark *mark = manager->getBookmarkByName(QStringLiteral("低处"));
    QVERIFY(mark);
    QCOMPARE(mark->pageNo(), page);
    // The differences in x and y are added, so being off by one in both still passes, while two in
    // one and one in the other does not.
    QVERIFY2((mark->pagePos() - placed).manhattanLength() <= 2,
        qPrintable(QStringLiteral("saved at (%1, %2), read back at (%3, %4)")
                       .arg(placed.x()).arg(placed.y()).arg(mark->pagePos().x()).arg(mark->pagePos().y())));
}

void TestNaviViewsSamples::ofdOutline()
{
    Shown shown;
    QVERIFY(shown.open(sample(QStringLiteral("ofdrw__testImageNotFound.ofd"))));
    MXOutLineView view(&shown.view);
    view.resize(260, 500);
    view.show();
    view.onUpdateContent();
    QCOMPARE(view.tree()->topLevelItemCount(), 2);
    saveViewShot(view, QStringLiteral("outline-ofd"));
    // The slot is called directly in place of a mouse click. It must both change the current page
    // and scroll to that page's top edge.
    view.on_outlineItemClicked(view.tree()->topLevelItem(1), 0);
    QCOMPARE(shown.view.curPageNo(), 2);
    const QRect second = shown.view.getPageArea(2);
    QVERIFY2(qAbs(shown.view.verticalScrollBar()->value() - second.top()) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(shown.view.verticalScrollBar()->value()).arg(second.top())));
}

void TestNaviViewsSamples::pdfOutline()
{
    Shown shown;
    QVERIFY(shown.open(sample(QStringLiteral("libtasn1.pdf"))));
    MXOutLineView view(&shown.view);
    view.resize(260, 600);
    view.show();
    view.onUpdateContent();
    MXTreeWidget *tree = view.tree();
    QCOMPARE(tree->topLevelItemCount(), 7);
    int rows = 0;
    QTreeWidgetItem *structure = nullptr;
    // The iterator also visits rows under collapsed parents, so rows counts the whole tree: 7 at
    // the top and 14 below them.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        ++rows;
        if ((*it)->text(0) == QLatin1String("2 ASN.1 structure handling"))
            structure = *it;
    }
    QCOMPARE(rows, 21);
    QVERIFY(structure);
    QVERIFY(!structure->isExpanded());
    saveViewShot(view, QStringLiteral("outline-pdf"));

    QTreeWidgetItem *intro = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QLatin1String("1 Introduction"))
            intro = *it;
    QVERIFY(intro);
    // The row carries the address of its outline node as an integer under Qt::UserRole. The type
    // in this cast must match what the view stored there.
    auto *node = reinterpret_cast<MXDocOutline *>(intro->data(0, Qt::UserRole).toULongLong());
    QCOMPARE(node->linkPageNo(), 4);
    QCOMPARE(node->linkPos(), QPoint(120, 96));
    view.on_outlineItemClicked(intro, 0);
    QCOMPARE(shown.view.curPageNo(), 4);
    // The link's target is in page units, so it is converted to view units at the current scale
    // before it is compared with how far the page's top is scrolled away.
    const QPointF at = shown.view.physicalPagePosToviewPagePos(4, QPointF(120, 96));
    QCOMPARE(shown.view.verticalScrollBar()->value() - shown.view.getPageArea(4).top(), qRound(at.y()));
}

void TestNaviViewsSamples::thumbnailsArePagePictures()
{
    Shown shown;
    QVERIFY(shown.open(sample(QStringLiteral("ofdrw__999.ofd"))));
    MXThumbNailView view(&shown.view);
    // Shorter than the five rows: the later ones come in as the list
    // scrolls, and each must be drawn once it is in view.
    view.resize(230, 330);
    view.show();
    view.onUpdateContent();
    MXListWidget *list = view.list();
    QCOMPARE(list->count(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(shownRowsFilled(list), kWait);
    // This and the next check make sure that the list really scrolls and that the fifth row starts
    // out of view. Without that the loop would not test drawing on demand.
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
    QVERIFY(!list->getVItems().contains(list->item(4)));
    for (int row = 0; row < 5; ++row) {
        QListWidgetItem *item = list->item(row);
        list->scrollToItem(item);
        QTRY_VERIFY_WITH_TIMEOUT(shownRowsFilled(list) && !item->icon().isNull(), kWait);
        // Asking for the icon's own stored size avoids rescaling, which would change pixels and
        // spoil the comparison with the page.
        const QImage icon = item->icon().pixmap(item->icon().availableSizes().value(0)).toImage();
        const QImage page = pagePicture(shown.doc, row + 1, view.scaleOf(row + 1));
        QVERIFY2(maxChannelDifference(icon, page) <= 2, qPrintable(QStringLiteral("page %1").arg(row + 1)));
        QVERIFY(icon.width() <= 119 && icon.height() <= 169);
    }
    // The current page carries the frame; dragging it scrolls the view.
    shown.doc.setScale(2.0f);
    shown.view.gotoPage(1);
    QTRY_COMPARE_WITH_TIMEOUT(view.framedPage(), 1, kWait);
    // Qt::UserRole + 1 holds the frame's rectangle. A row without that data would give an empty
    // QRect, which is not valid.
    QVERIFY(list->item(0)->data(Qt::UserRole + 1).toRect().isValid());
    const int before = shown.view.verticalScrollBar()->value();
    // The slot is called by name, so renaming it is noticed only at run time. Within one thread
    // the call is direct, and the scroll bar can be read right after it.
    QMetaObject::invokeMethod(&view, "moveDisplayArea", Q_ARG(QPoint, QPoint(0, 10)));
    QVERIFY(shown.view.verticalScrollBar()->value() > before);
    saveViewShot(view, QStringLiteral("thumbnails"));
}

void TestNaviViewsSamples::thumbnailPageEdits()
{
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    QVERIFY(!path.isEmpty());
    Shown shown;
    QVERIFY(shown.open(path));
    QVector<QImage> original;
    // Taken before any edit, these pictures identify the pages later on; page n lies at index n -
    // 1.
    for (int page = 1; page <= 5; ++page)
        original << pagePicture(shown.doc, page, 0.1f);
    MXThumbNailView view(&shown.view);
    view.resize(230, 1200);
    view.show();
    view.onUpdateContent();
    MXListWidget *list = view.list();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(list), kWait);

    BoxAnswerer boxes({MXMessageBox::Yes});
    // Rows count from 0 and pages from 1, so row 2 is page 3, as the question shows.
    QVERIFY(view.deletePageAt(2));
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("是否要删除页面 - 第3页?")});
    QCOMPARE(list->count(), 4);
    QCOMPARE(shown.doc.getPageCount(), 4);

    // The last row to the top.
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(list), kWait);
    QVERIFY(view.armMove(3));
    const QRect first = list->visualItemRect(list->item(0));
    // Two pixels below the upper edge of the first row, so that the drop place is before that row
    // and not after it.
    const QPoint at(first.center().x(), first.top() + 2);
    moveOver(list, at);
    QCOMPARE(list->moveRowDest(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The click carries out the move and ends it; -1 means that no row is waiting to be moved.
    QCOMPARE(list->moveRowSrc(), -1);
    QCOMPARE(shown.doc.getPageCount(), 4);
    // Pages 1 2 3 4 5 become 1 2 4 5 by the deletion, and moving the last to the top gives 5 1 2
    // 4. New page 1 is thus compared with original.at(4).
    const int expected[] = {5, 1, 2, 4};
    for (int page = 1; page <= 4; ++page) {
        QVERIFY2(maxChannelDifference(pagePicture(shown.doc, page, 0.1f), original.at(expected[page - 1] - 1)) <= 2,
                 qPrintable(QStringLiteral("page %1").arg(page)));
    }
    QVERIFY(shown.doc.isDocModifyed());
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(list) && shown.view.renderQueue()->isIdle(), kWait);
    saveViewShot(view, QStringLiteral("thumbnails-edited"));
}

void TestNaviViewsSamples::layersHide()
{
    Shown shown;
    QVERIFY(shown.open(sample(QStringLiteral("ofdrw__999.ofd"))));
    MXMapLayerView view(&shown.view);
    view.resize(260, 500);
    view.show();
    view.onUpdateContent();
    MXTreeWidget *tree = view.tree();
    QCOMPARE(rowTexts(tree), (QStringList{"背景模板", "第1页"}));
    QTreeWidgetItem *group = tree->topLevelItem(0);
    QCOMPARE(group->childCount(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(group->child(i)->text(0), QStringLiteral("背景模板%1").arg(i + 1));
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("正文"));
    saveViewShot(view, QStringLiteral("layers"));

    const QImage whole = pagePicture(shown.doc, 1, 0.5f);
    // Unticking every template takes their pixels away.
    for (int i = 0; i < 5; ++i) {
        // Setting the check state in code does not count as a click, so itemClicked is emitted by
        // hand to let the view act on the new state.
        group->child(i)->setCheckState(0, Qt::Unchecked);
        emit tree->itemClicked(group->child(i), 0);
    }
    const QImage bare = pagePicture(shown.doc, 1, 0.5f);
    QVERIFY(maxChannelDifference(whole, bare) > 2);
    for (int i = 0; i < 5; ++i) {
        group->child(i)->setCheckState(0, Qt::Checked);
        emit tree->itemClicked(group->child(i), 0);
    }
    // Here the pictures must be equal to the last pixel: the same page at the same zoom, with all
    // templates shown again.
    QCOMPARE(maxChannelDifference(whole, pagePicture(shown.doc, 1, 0.5f)), 0);
    QTreeWidgetItem *body = tree->topLevelItem(1)->child(0);
    // The templates are back at this point, so a difference from whole can only come from the
    // body.
    body->setCheckState(0, Qt::Unchecked);
    emit tree->itemClicked(body, 0);
    QVERIFY(!shown.doc.getBodyVisible(1));
    QVERIFY(maxChannelDifference(whole, pagePicture(shown.doc, 1, 0.5f)) > 2);
}

// The views are widgets and need a QApplication, which QTEST_MAIN creates when the widgets module
// is in use.
QTEST_MAIN(TestNaviViewsSamples)
#include "tst_naviviewssamples.moc"
