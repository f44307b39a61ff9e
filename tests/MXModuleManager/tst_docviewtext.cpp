// The text tool: selection by dragging, the merged line rectangles it
// paints, copy, and its menu.

#include "annotviewtest.h"

#include "MXDocTextManager.h"
#include "MXDocViewText.h"
#include "MXDocumentPrivate.h"
#include "mirvextest.h"

#include <QClipboard>
#include <QMenu>
#include <QTimer>

using namespace AnnotViewTest;
using ViewTest::Fixture;

namespace {

// The node is allocated with new and handed to the caller, who links it into a chain. mergeTable
// releases such a chain with MXTextInfo::freeChain.
MXTextInfo *glyph(int page, QRectF rect, int character = 'a')
{
    auto *node = new MXTextInfo;
    node->pageNo = page;
    node->rect = rect;
    node->character = character;
    return node;
}

// Links the nodes in the order given. The head starts as null and is replaced by what append
// returns, so the first node becomes the head and an empty list gives null.
MXTextInfo *chain(std::initializer_list<MXTextInfo *> nodes)
{
    MXTextInfo *first = nullptr;
    for (MXTextInfo *node : nodes)
        first = MXTextInfo::append(first, node);
    return first;
}

// Answers a selection with two glyphs on each page between the points, and
// records what it was asked.
class FakeText : public MXDocTextManager
{
public:
    explicit FakeText(MXDocument *doc) : MXDocTextManager(doc) {}
    MXTextInfo *searchStart(const QString &, int, bool, bool, bool) override { return nullptr; }
    MXTextInfo *searchNext(bool) override { return nullptr; }
    MXTextInfo *searchPrev(bool) override { return nullptr; }
    void searchEnd() override {}
    QList<MXTextInfo *> searchAllText(const QString &, bool, bool) override { return {}; }
    // The answer depends on the page numbers alone; the points are only recorded. On a page the
    // two glyphs span x 10 to 18 and 18 to 26 with the same top, 20, so they merge into one line
    // from 10 to 26. A start page after the end page gives null.
    MXTextInfo *getText(int startPage, QPoint start, int endPage, QPoint end) override
    {
        // The arguments are stored in call order, so a test can check both how often the view
        // asked and with which points.
        asked << QVariantList{startPage, start, endPage, end};
        MXTextInfo *first = nullptr;
        for (int page = startPage; page <= endPage; ++page)
            first = MXTextInfo::join(first, chain({glyph(page, QRectF(10, 20, 8, 10), 'x'),
                                                   glyph(page, QRectF(18, 20, 8, 10), 'y')}));
        return first;
    }
    MXTextInfo *getText(int page) override { return chain({glyph(page, QRectF(0, 0, 5, 5))}); }
    // Integer division lays the glyphs out 20 to a line and 50 lines to a page. Glyph 45 is on
    // page 1 at x 50, y 10, and glyph 1000 starts page 2 at 0, 0. A glyph is 4 high and lines are
    // 5 apart, so neighbouring lines do not touch.
    MXTextInfo *getAllText() override
    {
        ++allAsked;
        MXTextInfo *first = nullptr;
        for (int i = 0; i < allGlyphs; ++i)
            first = MXTextInfo::append(first, glyph(1 + i / 1000, QRectF((i % 20) * 10, (i % 1000) / 20 * 5, 9, 4)));
        return first;
    }
    QList<QPolygonF> hitQuads() override { return {}; }
    QList<QVariantList> asked;
    // Set before the selection is made; 3 keeps the chain short for tests that do not care about
    // its size.
    int allGlyphs = 3;
    int allAsked = 0;
};

// Picks one action of the menu that opens next.
void chooseInNextMenu(const QString &text)
{
    QTimer::singleShot(0, [text]() {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                if (action->text() == text)
                    action->trigger();
            // Triggering an action from code does not close the popup, so it is closed here to let
            // the waiting press return.
            menu->close();
        }
    });
}

} // namespace

class tst_DocViewText : public QObject
{
    Q_OBJECT
private slots:
    void mergeTable_data();
    void mergeTable();
    void dragSelectsBetweenPagesAndPaints();
    void copyKeepsCodePoints();
    void ctrlCCopiesTheSelection();
    void menuOffersCopyOnlyWithAHighlight();
    void largeChainIsMergedOnce();
    void copyOfTwoColumnsReadsColumnByColumn();
};

void tst_DocViewText::mergeTable_data()
{
    // Box i lies on page i of the next column, so both lists need the same length.
    QTest::addColumn<QVector<QRectF>>("boxes");
    QTest::addColumn<QVector<int>>("pages");
    QTest::addColumn<QVector<QRect>>("lines");
    // Rectangles from their corners: right() and bottom() are the edges.
    QTest::newRow("one line") << QVector<QRectF>{{10, 20, 8, 10}, {18.4, 20.2, 8, 11}} << QVector<int>{1, 1}
                              << QVector<QRect>{QRect(QPoint(10, 20), QPoint(26, 31))};
    // Tops of 20 and 20.2 share a line in the row above, while 20 and 21 stay apart here although
    // the boxes overlap in height.
    QTest::newRow("tops a pixel apart")
        << QVector<QRectF>{{10, 20, 8, 10}, {18, 21, 8, 10}} << QVector<int>{1, 1}
        << QVector<QRect>{QRect(QPoint(10, 20), QPoint(18, 30)), QRect(QPoint(18, 21), QPoint(26, 31))};
    QTest::newRow("page break") << QVector<QRectF>{{10, 20, 8, 10}, {18, 20, 8, 10}} << QVector<int>{1, 2}
                                << QVector<QRect>{QRect(QPoint(10, 20), QPoint(18, 30)),
                                                  QRect(QPoint(18, 20), QPoint(26, 30))};
    // A line met again after another one joins its first rectangle.
    QTest::newRow("line again") << QVector<QRectF>{{10, 20, 8, 10}, {10, 40, 8, 10}, {50, 20, 8, 10}}
                                << QVector<int>{1, 1, 1}
                                << QVector<QRect>{QRect(QPoint(10, 20), QPoint(58, 30)),
                                                  QRect(QPoint(10, 40), QPoint(18, 50))};
    // 9.5 and 19.5 become 10 and 20, and the far edges 17.5 and 29.5 become 18 and 30.
    QTest::newRow("halves round up") << QVector<QRectF>{{9.5, 19.5, 8, 10}} << QVector<int>{1}
                                     << QVector<QRect>{QRect(QPoint(10, 20), QPoint(18, 30))};
}

void tst_DocViewText::mergeTable()
{
    QFETCH(QVector<QRectF>, boxes);
    QFETCH(QVector<int>, pages);
    QFETCH(QVector<QRect>, lines);
    MXTextInfo *first = nullptr;
    for (int i = 0; i < boxes.size(); ++i)
        first = MXTextInfo::append(first, glyph(pages.at(i), boxes.at(i)));
    // Both merges read the same chain, so it may be freed only after the second one. From then on
    // the tests read just the rectangles and page numbers held in the two vectors.
    QVector<textPosInfo> out;
    MXDocViewText::mergeTextPos(first, out);
    // The annotation manager marks exactly the rectangles the view paints.
    QVector<textPosInfo> marked;
    MXDocAnnotManager_Ofd::mergeTextPos(first, marked);
    MXTextInfo::freeChain(first);
    // The sizes are compared first because a failed QCOMPARE leaves the function, which keeps the
    // loop from indexing past the end of marked.
    QCOMPARE(out.size(), marked.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out.at(i).rect, marked.at(i).rect);
        QCOMPARE(out.at(i).pageNo, marked.at(i).pageNo);
    }
    // Only rectangles are kept here, so the page break row is told from a merged line by its
    // having two rectangles.
    QVector<QRect> got;
    for (const textPosInfo &line : out)
        got << line.rect;
    QCOMPARE(got, lines);
}

void tst_DocViewText::dragSelectsBetweenPagesAndPaints()
{
    Fixture f(3, QSize(400, 300));
    MXDocViewScene &v = *f.view;
    auto *texts = new FakeText(&f.doc);
    f.fake->m_textManager = texts;
    QVERIFY(ViewTest::waitIdle(v));
    v.setTool(3);
    send(v, QEvent::MouseButtonPress, viewportPos(v, 1, QPoint(100, 150)), Qt::LeftButton, Qt::LeftButton);
    // A move event names no button of its own; the held left button is passed in the last
    // argument, and that is what makes this a drag.
    send(v, QEvent::MouseMove, viewportPos(v, 2, QPoint(50, 60)), Qt::NoButton, Qt::LeftButton);
    // Off every page: the selection stays.
    send(v, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::LeftButton);
    send(v, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
    // One question for the whole gesture: the press alone asks nothing, and neither do the move
    // and the release off the pages.
    QCOMPARE(texts->asked.size(), 1);
    // The points arrive in page coordinates, the same ones that viewportPos turned into viewport
    // positions for the events.
    QCOMPARE(texts->asked.first(), (QVariantList{1, QPoint(100, 150), 2, QPoint(50, 60)}));
    QVERIFY(v.getHighLightText());
    QCOMPARE(v.textTool()->highlightType(), HighlightSelection);
    // Two touching glyphs on each of pages 1 and 2 give one line per page.
    QCOMPARE(v.textTool()->highlightLines().size(), 2);
    // The line band is painted light blue over the page.
    const QImage shot = ViewTest::grabViewport(v);
    // The point 15, 25 is inside the band, which runs from 10, 20 to 26, 30. The paper sample at
    // 15, 60 is well below it on the same page.
    const QColor band = shot.pixelColor(viewportPos(v, 2, QPoint(15, 25)));
    const QColor paper = shot.pixelColor(viewportPos(v, 2, QPoint(15, 60)));
    // Comparing blue minus red against the paper tests the tint without fixing an exact colour. On
    // white paper the difference is 0, so the band must have blue more than 30 above red.
    QVERIFY2(band.blue() - band.red() > paper.blue() - paper.red() + 30,
             qPrintable(band.name() + QLatin1Char(' ') + paper.name()));
    // A new left press lets it go.
    send(v, QEvent::MouseButtonPress, viewportPos(v, 1, QPoint(5, 5)), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!v.getHighLightText());
}

void tst_DocViewText::copyKeepsCodePoints()
{
    Fixture f(1, QSize(400, 300));
    // "文字" and U+20BB7, beyond the basic plane.
    f.view->setHighLightText(chain({glyph(1, QRectF(0, 0, 5, 5), 0x6587), glyph(1, QRectF(5, 0, 5, 5), 0x5B57),
                                    glyph(1, QRectF(10, 0, 5, 5), 0x20BB7)}),
                             HighlightSelection);
    // Cleared so that text left by an earlier copy cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    f.view->textTool()->onCopyTextMenuEvent();
    const uint expected[] = {0x6587, 0x5B57, 0x20BB7};
    // The length 3 is required because the array has no terminating zero. The last code point
    // takes two UTF-16 units, so the string holds four QChars, and a copy that cut characters to
    // 16 bits would differ.
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUcs4(expected, 3));
    // Nothing highlighted: the clipboard is left alone.
    f.view->setHighLightText(nullptr, HighlightNone);
    f.view->textTool()->onCopyTextMenuEvent();
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUcs4(expected, 3));
}

// Ctrl+C in the focused view copies what is selected, as the menu does.
void tst_DocViewText::ctrlCCopiesTheSelection()
{
    Fixture f(1, QSize(400, 300));
    MXDocViewScene &v = *f.view;
    // A widget has the keyboard focus only while its window is active, so activation is awaited
    // before the focus is set. Both can arrive late from the window system, hence the waits of up
    // to 30 seconds.
    v.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v.window(), 30000));
    v.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(v.hasFocus(), 30000);
    v.setTool(3);
    v.setHighLightText(chain({glyph(1, QRectF(0, 0, 5, 5), 0x6587), glyph(1, QRectF(5, 0, 5, 5), 0x5B57)}),
                       HighlightSelection);
    QApplication::clipboard()->clear();
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("文字"));
}

void tst_DocViewText::menuOffersCopyOnlyWithAHighlight()
{
    Fixture f(2, QSize(400, 300));
    MXDocViewScene &v = *f.view;
    auto *texts = new FakeText(&f.doc);
    f.fake->m_textManager = texts;
    v.setTool(3);
    const QPoint onPage2 = viewportPos(v, 2, QPoint(100, 100));
    QStringList shown;
    // Queued before the press for the same reason as in chooseInNextMenu. Capturing shown by
    // reference works because the timer fires while the press below is still being handled.
    QTimer::singleShot(0, [&shown]() {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                shown << action->text();
            menu->close();
        }
    });
    send(v, QEvent::MouseButtonPress, onPage2, Qt::RightButton, Qt::RightButton);
    // With nothing highlighted the menu has exactly these three entries and no copy.
    QCOMPARE(shown, (QStringList{"选择当前页", "选择所有页", "取消选择"}));
    // Select the page under the press, then the menu offers copy.
    chooseInNextMenu(QStringLiteral("选择当前页"));
    send(v, QEvent::MouseButtonPress, onPage2, Qt::RightButton, Qt::RightButton);
    QVERIFY(v.getHighLightText());
    // The fake's one-page getText stamps its glyph with the page it was asked for, so 2 shows that
    // the page under the cursor was used.
    QCOMPARE(int(v.getHighLightText()->pageNo), 2);
    // The next timer appends to the same list, so the old entries must go first.
    shown.clear();
    QTimer::singleShot(0, [&shown]() {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                shown << action->text();
            menu->close();
        }
    });
    send(v, QEvent::MouseButtonPress, onPage2, Qt::RightButton, Qt::RightButton);
    // value(0) gives an empty string for an empty list, so a menu that never opened fails the
    // comparison instead of asserting.
    QCOMPARE(shown.value(0), QStringLiteral("复制"));
    chooseInNextMenu(QStringLiteral("取消选择"));
    send(v, QEvent::MouseButtonPress, onPage2, Qt::RightButton, Qt::RightButton);
    QVERIFY(!v.getHighLightText());
}

void tst_DocViewText::largeChainIsMergedOnce()
{
    Fixture f(100, QSize(400, 300));
    MXDocViewScene &v = *f.view;
    auto *texts = new FakeText(&f.doc);
    // 100000 glyphs at 1000 a page fill exactly the 100 pages of the fixture; glyph 99999 falls on
    // page 100.
    texts->allGlyphs = 100000;
    f.fake->m_textManager = texts;
    v.textTool()->onSelectAllPageMenuEvent();
    QCOMPARE(texts->allAsked, 1);
    QCOMPARE(MXTextInfo::count(v.getHighLightText()), 100000);
    for (int i = 0; i < 5; ++i) {
        // repaint() paints at once, whereas update() could fold several requests into one paint.
        // With the scrolling in between, the view is painted at several positions.
        v.viewport()->repaint();
        f.vbar()->setValue(f.vbar()->value() + 500);
    }
    v.viewport()->repaint();
    // The merged lines must be kept between paints: six forced repaints may not add a second pass
    // over the chain.
    QCOMPARE(v.textTool()->mergeCount(), 1);
    // 50 lines of 1000 glyphs on each of the 100 pages.
    QCOMPARE(v.textTool()->highlightLines().size(), 100 * 50);
}

// An article in two columns whose lines share baselines: selecting all
// and copying gives column 甲 whole, then column 乙, as the engine reads
// the page (find and export take the same order).
void tst_DocViewText::copyOfTwoColumnsReadsColumnByColumn()
{
    const QString path = MirvexTest::fixturesDir() + "/reading-order/n7-two-columns-common-baselines-gap8.ofd";
    if (!QFile::exists(path))
        QSKIP("no reading-order fixtures: neither MIRVEX_FIXTURES nor the shared fixtures beside the samples");
    // This test uses a real document and text manager instead of the fixture and its fake. The
    // document is declared before the view so that it is destroyed after it.
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocViewScene view;
    view.show();
    ViewTest::setViewportSize(view, QSize(1000, 800));
    view.loadDoc(&doc);
    view.changeReadMode(0);
    view.changeZoomMode(4);
    view.initFinished();
    view.setTool(3);
    view.textTool()->onSelectAllPageMenuEvent();
    QVERIFY(view.getHighLightText());
    QApplication::clipboard()->clear();
    view.textTool()->onCopyTextMenuEvent();
    QStringList expected = {QString::fromUtf8("两栏排版的文章标题")};
    // The row number is padded to two digits, as in 甲栏第01行正文内容正文. With the title that makes 1 + 2
    // * 12 = 25 lines.
    for (const char *column : {"甲", "乙"})
        for (int r = 1; r <= 12; r++)
            expected << QString::fromUtf8("%1栏第%2行正文内容正文").arg(QString::fromUtf8(column)).arg(r, 2, 10, QChar('0'));
    // Splitting at newlines also checks that there is no trailing one, which would add an empty
    // last entry.
    QCOMPARE(QApplication::clipboard()->text().split('\n'), expected);
    view.loadDoc(nullptr);
}

QTEST_MAIN(tst_DocViewText)
#include "tst_docviewtext.moc"
