// The semantic tree and attachments views on real documents: the invoice's
// tree, its highlight, a node linked and kept through saving, a shipped
// template imported, an export read back; attachments listed, opened,
// added, exported and deleted through saving; the frame's export switch.
// Each case leaves a picture of its view in test-shots/.
#include "boxanswer.h"
#include "mainframetest.h"
#include "mirvextest.h"
#include "naviviewtest.h"
#include "ofdbook.h"
#include "viewtest.h"

#include "MXAttachedView.h"
#include "MXCustomTagView.h"
#include "MXDocAttachedManager.h"
#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager.h"
#include "MXDocTempFiles.h"
#include "MXDocTextManager.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXSetting.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXTreeWidget.h"
#include "OfdChildFrame.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace NaviViewTest;

namespace {

// Limit in milliseconds for the QTRY waits; a passing check goes on as soon as its condition
// holds.
const int kWait = 60000;

using Shown = ShownDocument;

// The rows as "name" lines, children indented by two blanks.
QStringList outline(QTreeWidgetItem *row, int depth = 0)
{
    QStringList lines;
    for (int i = 0; i < row->childCount(); ++i) {
        // The top call adds no indent. A child of a top row gets depth 1 and so two blanks, as in
        // "  标题".
        lines << QString(depth * 2, QLatin1Char(' ')) + row->child(i)->text(0);
        // Descendants follow their parent at once, so comparing two outlines checks order and
        // nesting as well as names.
        lines << outline(row->child(i), depth + 1);
    }
    return lines;
}

// Looks at direct children only and returns the first whose column 0 text matches exactly, or
// null. Callers pass the parent they expect, so a node at another level is not found.
QTreeWidgetItem *rowNamed(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    }
    return nullptr;
}

// The glyphs of one text object of a page, as a new chain.
MXTextInfo *glyphsOf(MXDocument &doc, int page, int textRef)
{
    // A document without a text manager gives an empty chain, and the result is then null, just as
    // when no glyph has the wanted textRef.
    MXTextInfo *all = doc.getTextManager() ? doc.getTextManager()->getText(page) : nullptr;
    MXTextInfo *picked = nullptr;
    for (MXTextInfo *glyph = all; glyph; glyph = glyph->next) {
        if (glyph->textRef != textRef)
            continue;
        // Only the page, text object, character and rectangle are copied; the other fields keep
        // what the constructor gives them.
        auto *copy = new MXTextInfo;
        copy->pageNo = glyph->pageNo;
        copy->textRef = glyph->textRef;
        copy->character = glyph->character;
        copy->rect = glyph->rect;
        // The head is stored back each time because the chain starts out null.
        picked = MXTextInfo::append(picked, copy);
    }
    // The page's chain is released here because picked holds separate copies. The caller must free
    // the result or hand it on.
    MXTextInfo::freeChain(all);
    return picked;
}

// Starts from a null rectangle, which united() ignores, so the result is exactly the box around
// the glyphs. An empty chain gives a null rectangle. The chain stays with the caller.
QRectF boundsOf(const MXTextInfo *chain)
{
    QRectF bounds;
    for (const MXTextInfo *glyph = chain; glyph; glyph = glyph->next)
        bounds = bounds.united(glyph->rect);
    return bounds;
}

} // namespace

// Cases on samples work on their own copy from copyOf, so saving in one cannot change what another
// reads. The shared state is the temporary folder, the copy counter and the opener stub's log, set
// up once in initTestCase.
class TestNaviEditSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void invoiceTree();
    void linkedNodeSurvivesSaving();
    void minimalTemplate();
    void exportReadsBack();
    void attachmentListedAndOpened();
    void hiddenAttachment();
    void attachmentRoundTrip();
    void exportSwitchOfTheFrame();
    void documentOpensOnItsView_data();
    void documentOpensOnItsView();
    void toolButtonsWholeInTheWindow_data();
    void toolButtonsWholeInTheWindow();

private:
    QString copyOf(const QString &sample);

    QTemporaryDir m_dir;
    // Path returned by installOpenerStub; attachmentListedAndOpened deletes this log and then
    // reads what the opening wrote.
    QString m_stubLog;
    // Raised for each copy made, so two copies of one sample get different names.
    int m_copies = 0;
};

void TestNaviEditSamples::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The pictures of the buttons come from the theme.
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    m_stubLog = installOpenerStub(m_dir.path());
    QVERIFY(!m_stubLog.isEmpty());
}

// Gives the path of a fresh copy, such as copy1-ofdrw__999.ofd for the first call. An empty string
// means that the sample is missing or could not be copied, and callers then skip.
QString TestNaviEditSamples::copyOf(const QString &sample)
{
    const QString source = QDir(MirvexTest::samplesDir()).filePath(sample);
    if (!QFile::exists(source))
        return QString();
    const QString target = m_dir.filePath(QStringLiteral("copy%1-%2").arg(++m_copies).arg(sample));
    // QFile::copy does not overwrite an existing file, which is why the target needs the counter
    // in its name.
    return QFile::copy(source, target) ? target : QString();
}

void TestNaviEditSamples::invoiceTree()
{
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    if (path.isEmpty())
        QSKIP("ofdrw__999.ofd is not in MIRVEX_SAMPLES");
    Shown shown;
    QVERIFY(shown.open(path));
    MXCustomTagView view(&shown.view);
    view.resize(260, 520);
    view.show();
    view.onUpdateContent();
    QCOMPARE(rowTexts(view.tree()), QStringList {"eInvoice"});
    QTreeWidgetItem *invoice = view.tree()->topLevelItem(0);
    QTreeWidgetItem *code = rowNamed(invoice, QStringLiteral("InvoiceCode"));
    QVERIFY(code);
    QVERIFY(rowNamed(invoice, QStringLiteral("Seller")));

    shown.view.gotoPage(1, QPoint(0, 0));
    // The slot is called directly with the row and column 0, so no mouse event or row position is
    // involved.
    view.on_SenmanticItemClicked(code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown.view.curPageNo(), 1, kWait);
    // Borrowed from the document view and not freed here, unlike the chain from glyphsOf below.
    const MXTextInfo *run = shown.view.getHighLightText();
    QVERIFY(run);
    // The highlight lies on text object 69 and covers it.
    MXTextInfo *object = glyphsOf(shown.doc, 1, 69);
    QVERIFY(object);
    // The margin of 1 on each side absorbs small rounding differences between the highlight and
    // the glyph boxes.
    const QRectF expected = boundsOf(object).adjusted(-1, -1, 1, 1);
    // Freed before the checks, since a failing check returns from the function at once; the bounds
    // are already copied.
    MXTextInfo::freeChain(object);
    QCOMPARE(int(run->pageNo), 1);
    QVERIFY(expected.contains(boundsOf(run)));
    // Being inside the object is not enough, as a single glyph would pass. With an expected width
    // of 100 the highlight must be wider than 50.
    QVERIFY(boundsOf(run).width() > expected.width() / 2);
    saveViewShot(view, QStringLiteral("navi-semantic-tree-invoice"));
}

// Runs in two halves: the first adds a node, links it and saves, the second opens the same file
// again and checks the node's place, page and linked glyphs.
void TestNaviEditSamples::linkedNodeSurvivesSaving()
{
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    if (path.isEmpty())
        QSKIP("ofdrw__999.ofd is not in MIRVEX_SAMPLES");
    {
        // The block destroys the view and the document before the file is opened again, so the
        // second half sees only what was saved.
        Shown shown;
        QVERIFY(shown.open(path));
        MXCustomTagView view(&shown.view);
        view.onUpdateContent();
        QTreeWidgetItem *code
            = rowNamed(view.tree()->topLevelItem(0), QStringLiteral("InvoiceCode"));
        QVERIFY(code);
        // addNode takes no position, so the current row has to be set first: the new node is
        // placed relative to it.
        view.tree()->setCurrentItem(code);
        QTreeWidgetItem *added = view.addNode(MXCustomTagView::AddBelow, QStringLiteral("Extra"));
        QVERIFY(added);
        // AddBelow means the next sibling, not a child: with InvoiceCode at index 4, Extra must be
        // at 5.
        QCOMPARE(code->parent()->indexOfChild(added), code->parent()->indexOfChild(code) + 1);
        // The selection: the glyphs of text object 70.
        MXTextInfo *selection = glyphsOf(shown.doc, 1, 70);
        QVERIFY(selection);
        // The chain is handed to the document view and is not freed here.
        shown.view.setHighLightText(selection, HighlightSelection);
        // onLink takes no arguments and works from the state of the views, so the highlight must
        // be set before it. The check below shows that the added row gets the link, not
        // InvoiceCode.
        view.onLink();
        QCOMPARE(MXCustomTagView::nodeOf(added)->linkPageNo(), 1);
        QVERIFY(shown.doc.save());
    }
    Shown again;
    QVERIFY(again.open(path));
    MXCustomTagView view(&again.view);
    view.onUpdateContent();
    QTreeWidgetItem *invoice = view.tree()->topLevelItem(0);
    QTreeWidgetItem *code = rowNamed(invoice, QStringLiteral("InvoiceCode"));
    QTreeWidgetItem *extra = rowNamed(invoice, QStringLiteral("Extra"));
    QVERIFY(code && extra);
    QCOMPARE(invoice->indexOfChild(extra), invoice->indexOfChild(code) + 1);
    MXDocCustomTag *node = MXCustomTagView::nodeOf(extra);
    QCOMPARE(node->linkPageNo(), 1);
    // getTextInfo gives a chain that this function has to free, as it does below together with the
    // one from glyphsOf.
    MXTextInfo *linked = node->getTextInfo();
    MXTextInfo *object = glyphsOf(again.doc, 1, 70);
    QVERIFY(linked && object);
    QVERIFY(boundsOf(object).adjusted(-1, -1, 1, 1).contains(boundsOf(linked)));
    MXTextInfo::freeChain(linked);
    MXTextInfo::freeChain(object);
}

void TestNaviEditSamples::minimalTemplate()
{
    const QString path = copyOf(QStringLiteral("ofdrw__n.ofd"));
    if (path.isEmpty())
        QSKIP("ofdrw__n.ofd is not in MIRVEX_SAMPLES");
    Shown shown;
    QVERIFY(shown.open(path));
    MXCustomTagView view(&shown.view);
    view.resize(260, 520);
    view.show();
    view.onUpdateContent();
    // Must exist before the import, which returns only when it is finished; Yes is the single
    // answer supplied.
    BoxAnswerer boxes({MXMessageBox::Yes});
    QVERIFY(view.importTemplate(QStringLiteral("语义树模板最简.xml")));
    // Starting at the invisible root puts 公文 at depth 0 and its four parts, indented, below it in
    // template order.
    QCOMPARE(outline(view.tree()->invisibleRootItem()),
        (QStringList {"公文", "  标题", "  正文", "  发文机关署名", "  成文日期"}));
    saveViewShot(view, QStringLiteral("navi-semantic-tree-template"));
}

// Exports the tree of one document, imports the file into another and compares the two outlines.
void TestNaviEditSamples::exportReadsBack()
{
    const QString source = copyOf(QStringLiteral("ofdrw__999.ofd"));
    const QString target = copyOf(QStringLiteral("ofdrw__n.ofd"));
    if (source.isEmpty() || target.isEmpty())
        QSKIP("ofdrw__999.ofd or ofdrw__n.ofd is not in MIRVEX_SAMPLES");
    Shown from;
    QVERIFY(from.open(source));
    MXCustomTagView exporting(&from.view);
    exporting.onUpdateContent();
    const QString chosen = m_dir.filePath(QStringLiteral("tree"));
    // The path is given without a suffix and exportTo adds it: "tree" becomes "tree.xml", the name
    // the import below has to use.
    QVERIFY(exporting.exportTo(chosen));
    QVERIFY(QFile::exists(chosen + QStringLiteral(".xml")));

    Shown into;
    QVERIFY(into.open(target));
    MXCustomTagView importing(&into.view);
    // This import goes through the document's manager and not through the view, so the view's rows
    // are rebuilt with parse() before they are compared.
    QVERIFY(
        into.doc.getCustomTagManager()->importCustomTagFromXml(chosen + QStringLiteral(".xml")));
    importing.parse();
    QCOMPARE(outline(importing.tree()->invisibleRootItem()),
        outline(exporting.tree()->invisibleRootItem()));
    // Two empty trees would compare equal above, so at least one row is required.
    QVERIFY(importing.tree()->topLevelItemCount() > 0);
}

void TestNaviEditSamples::attachmentListedAndOpened()
{
    const QString path = copyOf(QStringLiteral("ofdrw__AddAttachment.ofd"));
    if (path.isEmpty())
        QSKIP("ofdrw__AddAttachment.ofd is not in MIRVEX_SAMPLES");
    Shown shown;
    QVERIFY(shown.open(path));
    MXAttachedView view(&shown.view);
    view.resize(260, 400);
    view.show();
    view.onUpdateContent();
    // value(0) gives null when nothing matches, where indexing an empty list would be invalid.
    QTreeWidgetItem *gao
        = view.tree()->findItems(QStringLiteral("Gao"), Qt::MatchStartsWith).value(0);
    QVERIFY(gao);
    QVERIFY(!gao->isHidden());
    QVERIFY(gao->toolTip(0).startsWith(QStringLiteral("文件名：Gao")));
    QVERIFY(gao->toolTip(0).contains(QStringLiteral("\n大　小：")));
    view.tree()->setCurrentItem(gao);
    saveViewShot(view, QStringLiteral("navi-attachments"));

    // Removes lines left by an earlier opening, so the wait below counts only those of this double
    // click.
    QFile::remove(m_stubLog);
    emit view.tree()->itemDoubleClicked(gao, 0);
    // The log is written while the test runs. Waiting for two line ends makes sure that both lines
    // read below are complete.
    QTRY_VERIFY_WITH_TIMEOUT(MirvexTest::readFile(m_stubLog).count('\n') >= 2, kWait);
    const QStringList lines
        = QString::fromUtf8(MirvexTest::readFile(m_stubLog)).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("1"));
    // The canonical path resolves symbolic links, so a linked temporary folder still matches. The
    // slash added below keeps a neighbour such as "/tmp/x2" from passing for "/tmp/x".
    const QString folder = QFileInfo(MXDocTempFiles::folder()).canonicalFilePath();
    QVERIFY2(lines.value(1).startsWith(folder + QLatin1Char('/')), qPrintable(lines.value(1)));
    QVERIFY(QFile::exists(lines.value(1)));
}

void TestNaviEditSamples::hiddenAttachment()
{
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    if (path.isEmpty())
        QSKIP("ofdrw__999.ofd is not in MIRVEX_SAMPLES");
    Shown shown;
    QVERIFY(shown.open(path));
    MXAttachedView view(&shown.view);
    view.onUpdateContent();
    // Rows may exist for attachments that are not to be shown, but each must be hidden. A list
    // without rows passes as well.
    for (int i = 0; i < view.tree()->topLevelItemCount(); ++i)
        QVERIFY(view.tree()->topLevelItem(i)->isHidden());
    // Even with everything selected, hidden rows must not switch on deleting or exporting.
    view.tree()->selectAll();
    QVERIFY(!view.deleteButton()->isEnabled());
    QVERIFY(!view.exportButton()->isEnabled());
}

// Opens one file three times: to add and save, to find the attachment and delete it and save, and
// to see that the list is back to its first state.
void TestNaviEditSamples::attachmentRoundTrip()
{
    const QString path = copyOf(QStringLiteral("ofdrw__AddAttachment.ofd"));
    if (path.isEmpty())
        QSKIP("ofdrw__AddAttachment.ofd is not in MIRVEX_SAMPLES");
    // The blank and the semicolon would show up a name that gets split or altered on its way
    // through the package.
    const QString file = m_dir.filePath(QStringLiteral("a b;c.txt"));
    // Line ends and bytes outside ASCII make the comparison below fail if the content is converted
    // as text instead of copied.
    const QByteArray bytes("line one\nline two \xe4\xb8\xad\n");
    QVERIFY(MirvexTest::writeFile(file, bytes));
    QStringList before;
    {
        Shown shown;
        QVERIFY(shown.open(path));
        MXAttachedView view(&shown.view);
        view.onUpdateContent();
        // Taken before the attachment is added and kept outside the blocks, as the later openings
        // compare against it.
        before = rowTexts(view.tree());
        QVERIFY(view.addAttachment(file));
        QTreeWidgetItem *added
            = view.tree()->findItems(QStringLiteral("a b;c.txt"), Qt::MatchExactly).value(0);
        QVERIFY(added);
        const QString exported = m_dir.filePath(QStringLiteral("exported.txt"));
        // Exported before saving, so the content must already be readable from the document in
        // memory.
        QVERIFY(view.exportRow(added, exported));
        QCOMPARE(MirvexTest::readFile(exported), bytes);
        QVERIFY(shown.doc.save());
    }
    {
        Shown shown;
        QVERIFY(shown.open(path));
        MXAttachedView view(&shown.view);
        view.onUpdateContent();
        // The new attachment comes back as the last row, after the old ones in their old order.
        QCOMPARE(rowTexts(view.tree()), before + QStringList {"a b;c.txt"});
        QVERIFY(view.deleteRow(
            view.tree()->findItems(QStringLiteral("a b;c.txt"), Qt::MatchExactly).value(0)));
        // The row has to leave the list with the deletion itself; the save follows later.
        QCOMPARE(rowTexts(view.tree()), before);
        QVERIFY(shown.doc.save());
    }
    Shown shown;
    QVERIFY(shown.open(path));
    MXAttachedView view(&shown.view);
    view.onUpdateContent();
    QCOMPARE(rowTexts(view.tree()), before);
}

void TestNaviEditSamples::exportSwitchOfTheFrame()
{
    MainFrameTest::FrameWindow shown;
    MainFrameTest::BoxCatcher boxes;
    const QString path = m_dir.filePath(QStringLiteral("book.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(2)));
    auto *window = qobject_cast<OfdChildFrame *>(MainFrameTest::openShown(shown, path));
    QVERIFY(window && window->naviPanel());
    // Index 3 is the semantic tree; the cast gives null if another kind of view stands there.
    auto *view = qobject_cast<MXCustomTagView *>(window->naviPanel()->view(3));
    QVERIFY(view);
    // Permissions granted: the window lets both buttons on.
    QVERIFY(view->exportButton()->isEnabled());
    QVERIFY(view->importButton()->isEnabled());
    shown.frame->getSetting()->f_export = false;
    shown.frame->getSetting()->f_import = false;
    // Both calls ask for enabled buttons, so only the settings turned off above can keep them
    // disabled.
    window->naviPanel()->setExportEnabled(true);
    window->naviPanel()->setImportEnabled(true);
    QVERIFY(!view->exportButton()->isEnabled());
    QVERIFY(!view->importButton()->isEnabled());
    // Only the export setting is restored, and the same call with true now enables the button.
    shown.frame->getSetting()->f_export = true;
    window->naviPanel()->setExportEnabled(true);
    QVERIFY(view->exportButton()->isEnabled());
}

void TestNaviEditSamples::documentOpensOnItsView_data()
{
    // pageMode goes into the generated document; shownView is the panel index that it must open
    // on, and also part of the file name.
    QTest::addColumn<QByteArray>("pageMode");
    QTest::addColumn<int>("shownView");
    QTest::newRow("semantic tree") << QByteArray("UseCustomTags") << 3;
    QTest::newRow("attachments") << QByteArray("UseAttatchs") << 9;
}

void TestNaviEditSamples::documentOpensOnItsView()
{
    QFETCH(QByteArray, pageMode);
    QFETCH(int, shownView);
    MainFrameTest::FrameWindow shown;
    MainFrameTest::BoxCatcher boxes;
    // The index keeps the files of the two rows apart: views-3.ofd and views-9.ofd.
    const QString path = m_dir.filePath(QStringLiteral("views-%1.ofd").arg(shownView));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBookWithTagsAndAttachment(pageMode)));
    auto *window = qobject_cast<OfdChildFrame *>(MainFrameTest::openShown(shown, path));
    QVERIFY(window && window->naviPanel());
    MXNaviPanel *panel = window->naviPanel();
    // Must come before the setDefaultNavi calls below, which change the current index themselves
    // and would hide a wrong start view.
    QTRY_COMPARE_WITH_TIMEOUT(panel->currentIndex(), shownView, kWait);
    auto *tags = qobject_cast<MXCustomTagView *>(panel->view(3));
    auto *attached = qobject_cast<MXAttachedView *>(panel->view(9));
    QVERIFY(tags && attached);
    // Makes the tree the current view before its rows are read, whichever view the document opened
    // on.
    panel->setDefaultNavi(3);
    QCOMPARE(
        outline(tags->tree()->invisibleRootItem()), (QStringList {"公文", "  标题", "  正文"}));
    panel->setDefaultNavi(9);
    QCOMPARE(rowTexts(attached->tree()), QStringList {"说明.txt"});
    QVERIFY(boxes.texts.isEmpty());
}

void TestNaviEditSamples::toolButtonsWholeInTheWindow_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("screen");
    // Two sizes for two views give four rows, with names such as "attachments, 1280x800".
    for (const QSize &screen : {QSize(1600, 1000), QSize(1280, 800)}) {
        const QByteArray size = QByteArray::number(screen.width()) + "x" + QByteArray::number(screen.height());
        QTest::newRow("semantic tree, " + size) << "ofdrw__999.ofd" << 3 << screen;
        QTest::newRow("attachments, " + size) << "ofdrw__AddAttachment.ofd" << 9 << screen;
    }
}

// The tool buttons of the semantic tree and the attachments views in the
// panel as the window builds it, at the program's window sizes: each the
// same size as its neighbours, its frame whole (nothing above or over it
// cuts it: the view's picture of the button is the button's own), its
// picture whole inside it.
void TestNaviEditSamples::toolButtonsWholeInTheWindow()
{
    QFETCH(QString, sample);
    QFETCH(int, index);
    QFETCH(QSize, screen);
    const QString path = copyOf(sample);
    if (path.isEmpty())
        QSKIP("the sample documents are not available");
    MainFrameTest::FrameWindow shown;
    MainFrameTest::BoxCatcher boxes;
    auto *window = qobject_cast<OfdChildFrame *>(MainFrameTest::openShown(shown, path));
    QVERIFY(window && window->naviPanel());
    shown.top->resize(screen);
    MXNaviPanel *panel = window->naviPanel();
    panel->setDefaultNavi(index);
    panel->setPanelVisible(true);
    MXPanelView *view = panel->view(index);
    QVERIFY(view);
    // Showing and resizing take effect through events, so the geometry is read only once the view
    // is visible and has a usable width.
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->width() > 100, kWait);
    QList<QPushButton *> buttons;
    QWidget *list = nullptr;
    if (auto *tags = qobject_cast<MXCustomTagView *>(view)) {
        buttons = {tags->addButton(), tags->deleteButton(), tags->importButton(), tags->exportButton()};
        list = tags->tree();
    } else if (auto *attached = qobject_cast<MXAttachedView *>(view)) {
        buttons = {attached->addButton(), attached->deleteButton(), attached->exportButton()};
        list = attached->tree();
    }
    // Stays null when the view is neither of the two classes, so a wrong index fails here and does
    // not pass with nothing tested.
    QVERIFY(list && !buttons.isEmpty());
    // Taken once for all buttons. RGB32 has no alpha, so this picture and each button's own one
    // are compared by colour alone.
    const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QPushButton *button : qAsConst(buttons)) {
        const QString name = button->toolTip();
        // Geometry is relative to the parent widget. It is used below as a place in the view and
        // next to the list, which holds as long as button and list are direct children of the
        // view.
        const QRect box = button->geometry();
        QVERIFY2(button->isVisible(), qPrintable(name));
        QCOMPARE(box.size(), buttons.first()->geometry().size());
        QVERIFY2(box.width() == box.height(), qPrintable(QStringLiteral("%1: %2x%3").arg(name).arg(box.width()).arg(box.height())));
        QVERIFY2(view->rect().contains(box), qPrintable(name));
        QVERIFY2(!box.intersects(list->geometry()), qPrintable(name + QStringLiteral(" reaches under the list")));
        // An empty string is the passing result; any other text is printed by the failing
        // comparison.
        QCOMPARE(NaviViewTest::pictureCut(button), QString());
        // What the view shows there is the button, frame and picture (the
        // rounded corners show what lies behind).
        const QImage own = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage there = whole.copy(box);
        // Keeps pixel() within both images in the loops. It also fails if grab() delivers more
        // than one image pixel per widget unit, as copy(box) counts in image pixels.
        QCOMPARE(there.size(), own.size());
        int differing = 0;
        const int r = 3;
        for (int y = 0; y < own.height(); ++y) {
            for (int x = 0; x < own.width(); ++x) {
                // A pixel is in a corner only if it is within 3 pixels of a side edge and also of
                // the top or bottom. In a button 28 wide that means columns 0 to 2 and 25 to 27;
                // the rest of the frame is still compared.
                const bool corner = (x < r || x >= own.width() - r) && (y < r || y >= own.height() - r);
                const QRgb a = there.pixel(x, y);
                const QRgb b = own.pixel(x, y);
                // Each channel may differ by up to 24: 200 against 224 passes, 200 against 225
                // counts. One channel over the limit is enough.
                if (!corner && (qAbs(qRed(a) - qRed(b)) > 24 || qAbs(qGreen(a) - qGreen(b)) > 24
                        || qAbs(qBlue(a) - qBlue(b)) > 24))
                    ++differing;
            }
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels covered").arg(name).arg(differing)));
        // The picture whole: what is drawn inside the frame spans as much
        // as the picture itself.
        const QImage picture =
            button->icon()
                .pixmap(button->iconSize(), button->isEnabled() ? QIcon::Normal : QIcon::Disabled)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        // Grows to the smallest box around the visible pixels, as uniting with a null rectangle
        // gives the other one. Pixels with alpha of 24 or less are left out as too faint.
        QRect inPicture;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) > 24)
                    inPicture |= QRect(x, y, 1, 1);
        QRect drawn;
        // Sampled 2 pixels in from the left edge at half height, so this spot must be plain button
        // surface, inside the frame and outside the picture.
        const int background = qGray(own.pixel(2, own.height() / 2));
        // The outer 2 pixels are skipped so that the frame does not count as picture. Only pixels
        // darker than the background by more than 10 count: on 240, a 229 counts and a 230 does
        // not.
        for (int y = 2; y < own.height() - 2; ++y)
            for (int x = 2; x < own.width() - 2; ++x)
                if (background - qGray(own.pixel(x, y)) > 10)
                    drawn |= QRect(x, y, 1, 1);
        // One pixel of difference is allowed in each direction: a picture 16 wide may be drawn 15
        // to 17 wide. An empty picture fails, so a button without an icon cannot pass as equal.
        QVERIFY2(!inPicture.isEmpty() && qAbs(drawn.width() - inPicture.width()) <= 1
                && qAbs(drawn.height() - inPicture.height()) <= 1,
            qPrintable(QStringLiteral("%1: drawn %2x%3 of a %4x%5 picture")
                           .arg(name)
                           .arg(drawn.width())
                           .arg(drawn.height())
                           .arg(inPicture.width())
                           .arg(inPicture.height())));
    }
    // Index and size go into the name, as in panel-buttons-3-1600x1000, so the four rows do not
    // overwrite each other's pictures.
    NaviViewTest::saveViewShot(*view, QStringLiteral("panel-buttons-%1-%2x%3").arg(index).arg(screen.width()).arg(screen.height()));
}

QTEST_MAIN(TestNaviEditSamples)
#include "tst_navieditsamples.moc"
