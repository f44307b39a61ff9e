// The page insertion dialogs driven as a user drives them: the size list
// and its custom entry, the sizes and positions OK refuses, the page texts
// of a file against what the document's insertion takes, choosing files,
// and the steps that run the dialogs on the active window's document,
// on fake documents and on real ones saved and opened again.
#include "inserttest.h"
#include "showntexts.h"
#include "ofdbook.h"
#include "oversizedofd.h"

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXInsertEmptyPageDlg.h"
#include "MXInsertFileDlg.h"
#include "MXInsertPlace.h"
#include "MXPageInsert.h"
#include "MXListWidget.h"
#include "MXNaviPanel.h"
#include "MXThumbNailView.h"
#include "OfdChildFrame.h"

#include "zel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

using InsertTest::FakeWindow;
using InsertTest::retype;

namespace {

// 795 x 1121 page pixels are 210.4 x 296.6 mm.
const QSize kDefaultPx(795, 1121);

// A copy the test may change of the file at `from`, as `to`.
bool writableCopy(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite, so a copy left under this name would make it fail. The copy
    // takes over the permissions of its source, so a read-only sample would give a document that
    // cannot be saved; hence the owner's write permission is set.
    QFile::remove(to);
    return QFile::copy(from, to) && QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QStringList entries(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Presses OK; true when the dialog accepted, false when it stayed open
// after a box, whose text goes to `box`.
bool pressOk(QDialog *dialog, QString *box = nullptr)
{
    // Made before the click, since the box that a refusal raises opens and closes within it. With
    // no box, value(0) below gives an empty string.
    BoxAnswerer answers;
    // -1 is neither Accepted nor Rejected, so a result left by an earlier press cannot pass for
    // this one. When the dialog stays open the -1 remains and the function returns false.
    dialog->setResult(-1);
    InsertTest::click(dialog, "ok");
    if (box)
        *box = answers.texts.value(0);
    return dialog->result() == QDialog::Accepted;
}

// Turns the "place" word of a data row into the radio button it means. A word other than "head" or
// "tail" falls through to the button for a typed page, which is how the "page" rows work.
QRadioButton *placeButton(MXInsertPlace *place, const QString &which)
{
    if (which == QLatin1String("head"))
        return place->head();
    if (which == QLatin1String("tail"))
        return place->tail();
    return place->assign();
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase once before them and
// cleanup after each function and each data row. A slot ending in _data supplies the rows for the
// slot of the same name. The tests share no document: each builds or copies its own, so one can be
// run alone.
class TestInsertDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sizeListAndCustomEntry();
    void blankPageRefusals_data();
    void blankPageRefusals();
    void positions_data();
    void positions();
    void pageTexts_data();
    void pageTexts();
    void choosingFiles();
    void blankPageStep();
    void fileStep();
    void thumbnailMenuInserts();
    void realBlankPage();
    void realFilePages_data();
    void realFilePages();
    void sealedCopy();
    void viewFollowsEveryInsertion();
    void oversizedFileRefused();

private:
    // One directory for the whole run, removed with the test object. The tests share it, so a new
    // test should take a file name of its own, or write the file afresh as the data-driven ones
    // do.
    QTemporaryDir m_dir;
};

// Documents the registry let go are deleted later: now, so that each
// test ends with its documents closed.
void TestInsertDialogs::cleanup()
{
    // The null receiver stands for all objects. Plain event processing outside a running event
    // loop leaves deferred deletions waiting, so the event type is named here to have them carried
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestInsertDialogs::initTestCase()
{
    // A failure here keeps the test functions from running, as their files would have nowhere to
    // go.
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
}

// Follows one dialog through the list: the page size of the document as default, then a named
// size, then a custom entry made and replaced by typing, and last the values OK hands over.
void TestInsertDialogs::sizeListAndCustomEntry()
{
    FakeWindow w(5, kDefaultPx);
    MXInsertEmptyPageDlg dialog(2, w.frame());
    dialog.show();
    // Focus moves between the fields only in an active window, and the custom entry below appears
    // when a field loses focus.
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30000));
    QComboBox *sizes = dialog.sizeCombo();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("插入空白页"));
    // The default entry plus twelve named sizes, A1 to B6. The default comes from the document's
    // page, 210.4 x 296.6 mm, rounded to 210 x 297; the two fields start with the same numbers.
    QCOMPARE(sizes->count(), 13);
    QCOMPARE(sizes->currentText(), QStringLiteral("默认页面大小(210x297毫米)"));
    QCOMPARE(entries(sizes).mid(1, 1), QStringList{QStringLiteral("A1 (594x841毫米)")});
    QCOMPARE(entries(sizes).last(), QStringLiteral("B6 (125x176毫米)"));
    QCOMPARE(dialog.widthField()->text(), QStringLiteral("210"));
    QCOMPARE(dialog.heightField()->text(), QStringLiteral("297"));
    QCOMPARE(dialog.place()->countLabel()->text(), QStringLiteral("（共5页）"));
    QCOMPARE(dialog.place()->pageField()->text(), QStringLiteral("2"));

    // If the text were missing, findText would give -1 and no entry would be current, so the size
    // check below would fail. The height of 1000 chosen here is also what the first custom entry
    // keeps.
    sizes->setCurrentIndex(sizes->findText(QStringLiteral("B1 (707x1000毫米)")));
    QCOMPARE(dialog.getPageSize(), QSize(707, 1000));

    // A typed width makes the entry of the user's own, last and current.
    dialog.widthField()->setFocus();
    retype(dialog.widthField(), QStringLiteral("300"));
    // Typing alone is not the end of the edit: moving to the other field is. The wait allows for
    // the entry coming after the focus change.
    dialog.heightField()->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(sizes->count(), 14, 30000);
    QCOMPARE(sizes->currentText(), QStringLiteral("自定义(300x1000毫米)"));
    // A second edit replaces it.
    retype(dialog.heightField(), QStringLiteral("400"));
    dialog.widthField()->setFocus();
    // Waits for the text and not for the count: the count is 14 already from the first edit, so
    // waiting for it would pass before the second edit took effect.
    QTRY_COMPARE_WITH_TIMEOUT(sizes->currentText(), QStringLiteral("自定义(300x400毫米)"), 30000);
    QCOMPARE(sizes->count(), 14);
    QCOMPARE(entries(sizes).first(), QStringLiteral("默认页面大小(210x297毫米)"));
    QVERIFY(pressOk(&dialog));
    QCOMPARE(dialog.getPageSize(), QSize(300, 400));
    // The dialog was opened at page 2 and the place left alone, which means before page 2: the new
    // page becomes page 2.
    QCOMPARE(dialog.getInsertPageNo(), 2);
}

// Typed values and the message expected for them; an empty "box" means that OK accepts. The
// document has 5 pages, hence the page range in the messages.
void TestInsertDialogs::blankPageRefusals_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("box");
    const QString sizes = QStringLiteral("页面宽度和高度须在1至5080毫米之间");
    QTest::newRow("empty width") << "" << "297" << "page" << "3" << sizes;
    QTest::newRow("width 0") << "0" << "297" << "page" << "3" << sizes;
    QTest::newRow("height 5081") << "210" << "5081" << "page" << "3" << sizes;
    // Both bounds in one row: 5080 and 1 are still allowed, while the rows above show 0 and 5081
    // refused.
    QTest::newRow("largest") << "5080" << "1" << "page" << "3" << "";
    // No page at all has a message of its own, apart from a number out of range.
    QTest::newRow("empty page") << "210" << "297" << "page" << "" << "请指定插入位置！";
    QTest::newRow("page 0") << "210" << "297" << "page" << "0" << "请输入1至5之间的页码";
    QTest::newRow("page 6") << "210" << "297" << "page" << "6" << "请输入1至5之间的页码";
    QTest::newRow("page 5") << "210" << "297" << "page" << "5" << "";
    // The page field counts only when "页面：" is checked.
    QTest::newRow("head, page 0") << "210" << "297" << "head" << "0" << "";
    QTest::newRow("tail, empty page") << "210" << "297" << "tail" << "" << "";
}

void TestInsertDialogs::blankPageRefusals()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, place);
    QFETCH(QString, page);
    QFETCH(QString, box);
    FakeWindow w(5, kDefaultPx);
    MXInsertEmptyPageDlg dialog(3, w.frame());
    dialog.show();
    retype(dialog.widthField(), width);
    retype(dialog.heightField(), height);
    retype(dialog.place()->pageField(), page);
    // Picked after the typing, since head and tail disable the page field. The rows "head, page 0"
    // and "tail, empty page" thus carry a bad page behind a disabled field, and OK must overlook
    // it.
    InsertTest::pick(placeButton(dialog.place(), place));
    QString shown;
    // Accepted exactly when the row expects no message. A dialog that refuses without a box fails
    // too, at the check of the text below.
    QCOMPARE(pressOk(&dialog, &shown), box.isEmpty());
    QVERIFY2(shown.contains(box), qPrintable(shown));
}

// The position is the number the first new page will have, counted from 1. In a document of 5
// pages the head is 1, the tail 5 + 1 = 6, before page 3 is 3 and after it 3 + 1 = 4.
void TestInsertDialogs::positions_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("position");
    // The head and the tail are the start and the end whatever the
    // before/after choice left behind says.
    QTest::newRow("head, before") << "head" << 0 << 1;
    QTest::newRow("head, after") << "head" << 1 << 1;
    QTest::newRow("tail, before") << "tail" << 0 << 6;
    QTest::newRow("tail, after") << "tail" << 1 << 6;
    QTest::newRow("page 3, before") << "page" << 0 << 3;
    QTest::newRow("page 3, after") << "page" << 1 << 4;
}

void TestInsertDialogs::positions()
{
    QFETCH(QString, place);
    QFETCH(int, location);
    QFETCH(int, position);
    FakeWindow w(5);
    // Both dialogs share the section: the file dialog is asked the same.
    const QString book = m_dir.filePath(QStringLiteral("positions.ofd"));
    // The file dialog is given a real file to open. It has 2 pages against the window's 5, so a
    // tail counted from the wrong document would give 3 instead of 6.
    QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)));
    MXInsertEmptyPageDlg blank(3, w.frame());
    MXInsertFileDlg file(3, book, w.frame());
    blank.show();
    file.show();
    for (MXInsertPlace *section : {blank.place(), file.place()}) {
        // Set before the place is picked, while the choice still counts, so that the head and tail
        // rows meet a before/after left over from a typed page.
        section->location()->setCurrentIndex(location);
        InsertTest::pick(placeButton(section, place));
        // Before/after, and the page field itself, are offered only for a
        // typed page.
        QCOMPARE(section->location()->isEnabled(), place == QLatin1String("page"));
        QCOMPARE(section->pageField()->isEnabled(), place == QLatin1String("page"));
    }
    QVERIFY(pressOk(&blank));
    QVERIFY(pressOk(&file));
    QCOMPARE(blank.getInsertPageNo(), position);
    QCOMPARE(file.getInsertPageNo(), position);
}

// Page texts for a file of 3 pages. Lists need not ascend, a range may run backwards and blanks
// are allowed; page 5, which the file lacks, an empty text and words are refused.
void TestInsertDialogs::pageTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::newRow("*") << "*" << true;
    QTest::newRow("2-3") << "2-3" << true;
    QTest::newRow("3,1") << "3,1" << true;
    QTest::newRow("3-2") << "3-2" << true;
    QTest::newRow("5") << "5" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a") << "a" << false;
    QTest::newRow("blanks") << " 1, 3" << true;
    QTest::newRow("odd") << "odd" << false;
}

// The dialog's verdict on a page text of a 3-page file is the one the
// document's insertion gives.
void TestInsertDialogs::pageTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    const QString source = m_dir.filePath(QStringLiteral("three.pdf"));
    QVERIFY(MirvexTest::writeFile(source, MainFrameTest::makePdf(3)));
    FakeWindow w(5);
    MXInsertFileDlg dialog(1, source, w.frame());
    dialog.show();
    // "*" is not typed: it is what the dialog returns for all pages, the choice it opens with. The
    // other texts need the page field, so its button is picked first.
    if (text != QLatin1String("*")) {
        InsertTest::pick(dialog.somePages());
        retype(dialog.pageDescField(), text);
    }
    QString box;
    QCOMPARE(pressOk(&dialog, &box), taken);
    if (!taken)
        QCOMPARE(box, QStringLiteral("页面范围无效（共3页）"));
    else
        QCOMPARE(dialog.getPageDesc(), text);

    const QString target = m_dir.filePath(QStringLiteral("target.ofd"));
    // The rows reuse this name, and an accepted row changes the document it opens, so each starts
    // from a new book of 2 pages.
    QFile::remove(target);
    QVERIFY(MirvexTest::writeFile(target, MirvexTest::makeOfdBook(2)));
    MXDocument doc;
    QVERIFY(doc.open(target));
    // The text goes straight to the document here, past the dialog. Both get the same text and the
    // same source and must agree with the row; if one of them changes its reading of page texts,
    // one of the two checks fails.
    QCOMPARE(doc.insertPage(1, source, text, QSizeF(-1, -1)), taken);
    // For "2-3" two pages are listed, so 2 + 2 = 4; for "*" the three pages of the file give 5. A
    // refused text must leave the 2 pages as they were, with nothing inserted in part.
    QCOMPARE(doc.getPageCount(), 2 + (taken ? MXDocument::listedPages(text, 3).size() : 0));
}

// The dialog already holds a good file, and the chooser is then cancelled and given a broken one.
// In both cases the file and what is known of it must stay as they were, so that OK still works.
void TestInsertDialogs::choosingFiles()
{
    FakeWindow w(5);
    const QString first = m_dir.filePath(QStringLiteral("first.ofd"));
    const QString broken = m_dir.filePath(QStringLiteral("broken.pdf"));
    QVERIFY(MirvexTest::writeFile(first, MirvexTest::makeOfdBook(4)));
    QVERIFY(MirvexTest::writeFile(broken, QByteArray("%PDF-1.7\nnot a document")));
    MXInsertFileDlg dialog(2, first, w.frame());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("插入文件"));
    QVERIFY(dialog.fileField()->isReadOnly());
    QVERIFY(dialog.allPages()->isChecked());
    QVERIFY(dialog.place()->assign()->isChecked());
    QCOMPARE(dialog.place()->location()->currentText(), QStringLiteral("之前"));

    // The chooser cancelled: the path stays.
    InsertTest::chooseNextFile(QString());
    // The chooser's answer is set up before the click, because the click opens the chooser and
    // waits for it. An empty name stands for cancelling.
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    QCOMPARE(dialog.fileName(), first);

    // A file that does not open is not taken; the box names it and says
    // why, with the error picture.
    BoxAnswerer boxes;
    InsertTest::chooseNextFile(broken);
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("文件打开失败\n%1\n文件已损坏，或不是可以打开的文档").arg(broken)});
    QCOMPARE(boxes.icons, QList<int>{int(MXMessageBox::Error)});
    QCOMPARE(dialog.fileName(), first);
    // Its page count stays too: page 4 of the 4-page file is there.
    InsertTest::pick(dialog.somePages());
    retype(dialog.pageDescField(), QStringLiteral("4"));
    // Accepted only if the dialog still counts 4 pages: with the count lost to the broken file,
    // page 4 would be out of range.
    QVERIFY(pressOk(&dialog));
    QCOMPARE(dialog.getPageDesc(), QStringLiteral("4"));
}

// Three runs on one fake document: cancelled, refused by the document, accepted. The fake records
// what it is asked, so its list tells a request that failed from one never made.
void TestInsertDialogs::blankPageStep()
{
    FakeWindow w(5, kDefaultPx);
    // Cancelled: nothing is asked of the document.
    InsertTest::onDialog<MXInsertEmptyPageDlg>([](MXInsertEmptyPageDlg *dialog) {
        InsertTest::click(dialog, "cancel");
    });
    QVERIFY(!MXPageInsert::insertBlankPage(w.frame(), 2));
    QVERIFY(w.fake->insertions.isEmpty());
    QVERIFY(!w.doc.isDocModifyed());

    // Refused by the document: said, nothing changed.
    w.fake->insertAnswer = false;
    // Shared by the refused and the accepted run, so that the two differ in nothing but the
    // document's answer.
    auto chooseA5 = [](MXInsertEmptyPageDlg *dialog) {
        dialog->sizeCombo()->setCurrentIndex(dialog->sizeCombo()->findText(QStringLiteral("A5 (148x210毫米)")));
        InsertTest::click(dialog, "ok");
    };
    // Set up before the call, since insertBlankPage returns only when its dialog has closed. It is
    // set up again before the next run.
    InsertTest::onDialog<MXInsertEmptyPageDlg>(chooseA5);
    MainFrameTest::BoxCatcher boxes;
    QVERIFY(!MXPageInsert::insertBlankPage(w.frame(), 2));
    MX_COMPARE_TEXTS(boxes.texts, QStringList{QStringLiteral("插入页面失败！")});
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("提示")});
    // The request did reach the document this time, unlike in the cancelled run, yet a refusal
    // must not mark the document modified.
    QCOMPARE(w.fake->insertions.size(), 1);
    QVERIFY(!w.doc.isDocModifyed());

    w.fake->insertAnswer = true;
    InsertTest::onDialog<MXInsertEmptyPageDlg>(chooseA5);
    QVERIFY(MXPageInsert::insertBlankPage(w.frame(), 2));
    QCOMPARE(w.fake->insertions.size(), 2);
    QCOMPARE(w.fake->insertions.last().position, 2);
    // The size reaches the document in millimetres, as the list shows it, not in page pixels.
    QCOMPARE(w.fake->insertions.last().size, QSizeF(148, 210));
    // An empty file name is what tells a blank page from pages taken out of a file.
    QVERIFY(w.fake->insertions.last().file.isEmpty());
    QVERIFY(w.doc.isDocModifyed());
    QCOMPARE(w.window->getPageCount(), 6);
    // Still the one text from the refused run: a successful insertion raises no box.
    MX_COMPARE_TEXT_COUNT(boxes.texts, 1);
}

// The same step for a file. The file is chosen before the dialog appears, so without a usable file
// the step ends early and the document is not asked.
void TestInsertDialogs::fileStep()
{
    FakeWindow w(5);
    const QString source = m_dir.filePath(QStringLiteral("step.pdf"));
    const QString broken = m_dir.filePath(QStringLiteral("step-broken.ofd"));
    QVERIFY(MirvexTest::writeFile(source, MainFrameTest::makePdf(3)));
    QVERIFY(MirvexTest::writeFile(broken, QByteArray("PK not a package at all")));
    auto choose = &InsertTest::chooseNextFile;
    MainFrameTest::BoxCatcher boxes;
    // No file chosen: no dialog, nothing asked.
    choose(QString());
    QVERIFY(!MXPageInsert::insertFromFile(w.frame(), 4));
    // A file that does not open ends it with a word: which file, and why.
    choose(broken);
    QVERIFY(!MXPageInsert::insertFromFile(w.frame(), 4));
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("文件打开失败\n%1\n文件已损坏，或不是可以打开的文档").arg(broken)});
    QCOMPARE(boxes.icons, QList<int>{int(MXMessageBox::Error)});
    QVERIFY(w.fake->insertions.isEmpty());

    // Pages 2 and 3 after page 4.
    choose(source);
    InsertTest::onDialog<MXInsertFileDlg>([](MXInsertFileDlg *dialog) {
        InsertTest::pick(dialog->somePages());
        retype(dialog->pageDescField(), QStringLiteral("2-3"));
        // Index 1 is "after". Page 4 with "after" gives position 5, checked below.
        dialog->place()->location()->setCurrentIndex(1);
        InsertTest::click(dialog, "ok");
    });
    QVERIFY(MXPageInsert::insertFromFile(w.frame(), 4));
    QCOMPARE(w.fake->insertions.size(), 1);
    QCOMPARE(w.fake->insertions.first().position, 5);
    QCOMPARE(w.fake->insertions.first().file, source);
    // The page text is handed on as typed; working out the pages is left to the document.
    QCOMPARE(w.fake->insertions.first().pages, QStringLiteral("2-3"));
    QVERIFY(w.doc.isDocModifyed());
    QVERIFY(boxes.texts.isEmpty());
}

// A copy of a five-page sample in the program's window: A5 before page 2.
// The thumbnail list's menu offers both insertions at the row's page and
// runs them on the window's document; the list follows.
void TestInsertDialogs::thumbnailMenuInserts()
{
    const QString path = m_dir.filePath(QStringLiteral("thumbs.ofd"));
    // Three pages, so the list must show 3 rows at first and 4 after the insertion.
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)));
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(path));
    auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
    QVERIFY(window && window->getDoc() && window->naviPanel());
    auto *thumbs = qobject_cast<MXThumbNailView *>(window->naviPanel()->view(1));
    QVERIFY(thumbs);
    // The rows may come later than this call, hence the wait for the count.
    thumbs->onUpdateContent();
    QTRY_COMPARE_WITH_TIMEOUT(thumbs->list()->count(), 3, 30000);

    // The row is counted from 0, so row 1 is page 2, the page the dialog must open with. The menu
    // belongs to the caller, which deletes it.
    std::unique_ptr<QMenu> menu(thumbs->buildMenu(1));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    // The order matters as well as the texts: the action is triggered by its index below.
    QCOMPARE(texts, (QStringList{"插入空白页", "插入文件", "移动页", "删除页"}));

    // "插入空白页" on row 2 opens at page 2; before it, an A5 page.
    InsertTest::onDialog<MXInsertEmptyPageDlg>([](MXInsertEmptyPageDlg *dialog) {
        QCOMPARE(dialog->place()->pageField()->text(), QStringLiteral("2"));
        dialog->sizeCombo()->setCurrentIndex(dialog->sizeCombo()->findText(QStringLiteral("A5 (148x210毫米)")));
        InsertTest::click(dialog, "ok");
    });
    // Returns after the dialog has closed, so the document's count can be checked at once. The
    // list is refreshed later and is waited for.
    menu->actions().at(0)->trigger();
    MXDocument *doc = window->getDoc();
    QCOMPARE(doc->getPageCount(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(thumbs->list()->count(), 4, 30000);
    QVERIFY(doc->isDocModifyed());

    // Without the edit permission nothing is asked or inserted.
    doc->setDocProperty(QStringLiteral("PermsEdit"), false);
    MainFrameTest::BoxCatcher boxes;
    // No dialog answer is set up for this call: the permission has to be checked before a dialog
    // opens.
    QVERIFY(!thumbs->insertAt(0, true));
    MX_COMPARE_TEXTS(boxes.texts, QStringList{QStringLiteral("当前文档不允许编辑")});
    QCOMPARE(doc->getPageCount(), 4);
}

// A blank page in a real document, checked twice: in the open document, then in the saved file
// read by a second one.
void TestInsertDialogs::realBlankPage()
{
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__Page5.ofd");
    if (!QFile::exists(sample))
        QSKIP("the sample ofdrw__Page5.ofd is absent");
    const QString copy = m_dir.filePath(QStringLiteral("page5.ofd"));
    QVERIFY(writableCopy(sample, copy));
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(copy));
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    QVERIFY(window && window->getDoc());
    MXDocument *doc = window->getDoc();
    QCOMPARE(doc->getPageCount(), 5);
    InsertTest::onDialog<MXInsertEmptyPageDlg>([](MXInsertEmptyPageDlg *dialog) {
        QCOMPARE(dialog->sizeCombo()->itemText(0), QStringLiteral("默认页面大小(210x297毫米)"));
        QCOMPARE(dialog->sizeCombo()->count(), 13);
        QCOMPARE(dialog->place()->countLabel()->text(), QStringLiteral("（共5页）"));
        dialog->sizeCombo()->setCurrentIndex(dialog->sizeCombo()->findText(QStringLiteral("A5 (148x210毫米)")));
        InsertTest::click(dialog, "ok");
    });
    QVERIFY(MXPageInsert::insertBlankPage(shown.frame, 2));
    // Page sizes come in page pixels, so they are turned into millimetres and rounded before being
    // compared with a paper size. The document is a parameter because both the edited and the
    // reopened one are measured.
    auto sizeMM = [](MXDocument *d, int page) {
        const QSize px = d->getPageSize(page);
        return QSize(qRound(d->pxConvertToMM(px.width())), qRound(d->pxConvertToMM(px.height())));
    };
    QCOMPARE(doc->getPageCount(), 6);
    QCOMPARE(sizeMM(doc, 2), QSize(148, 210));
    QVERIFY(doc->save());
    MXDocument again;
    // A separate document object reads the file itself, so this checks what was saved and not what
    // the first one holds in memory.
    QVERIFY(again.open(copy));
    QCOMPARE(again.getPageCount(), 6);
    QCOMPARE(sizeMM(&again, 2), QSize(148, 210));
    // The former page 2, moved up by one with its size unchanged. It shows that the page went in
    // before page 2 and replaced nothing.
    QCOMPARE(sizeMM(&again, 3), QSize(210, 297));
}

// "count" is the page count afterwards and "firstNew" the number of the first inserted page. Two
// pages at the end of five give 7 pages with the new ones from 6; a single page at the head gives
// 6 pages with the new one at 1.
void TestInsertDialogs::realFilePages_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstNew");
    QTest::newRow("PDF pages 2-3 at the end") << "valgrind_manual.pdf" << "2-3" << "tail" << 7 << 6;
    QTest::newRow("an invoice at the head") << "ofdrw__1.ofd" << "*" << "head" << 6 << 1;
    // The document's own file, as last saved.
    QTest::newRow("its own pages 2-3 at the end") << "" << "2-3" << "tail" << 7 << 6;
}

// Pages of real files into a copy of the five-page sample; the new pages
// show what the source's pages show.
void TestInsertDialogs::realFilePages()
{
    QFETCH(QString, source);
    QFETCH(QString, pages);
    QFETCH(QString, place);
    QFETCH(int, count);
    QFETCH(int, firstNew);
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__Page5.ofd");
    // A copy for each row, named after it: "an invoice at the head" becomes
    // pages-an_invoice_at_the_head.ofd.
    const QString copy = m_dir.filePath(QStringLiteral("pages-%1.ofd").arg(QTest::currentDataTag()).replace(' ', '_'));
    // An empty source means the document's own file. The pages are then compared with the
    // untouched sample, since the copy itself is changed by the save.
    const QString from = source.isEmpty() ? sample : MirvexTest::samplesDir() + QLatin1Char('/') + source;
    if (!QFile::exists(sample) || !QFile::exists(from))
        QSKIP("the samples are absent");
    QVERIFY(writableCopy(sample, copy));
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(copy));
    MXDocument *doc = shown.frame->activeMdiChild()->getDoc();
    // For the own-file row the chooser returns the path of the document that is open in the
    // window, so it is both source and target.
    InsertTest::chooseNextFile(source.isEmpty() ? copy : from);
    InsertTest::onDialog<MXInsertFileDlg>([pages, place](MXInsertFileDlg *dialog) {
        if (pages != QLatin1String("*")) {
            InsertTest::pick(dialog->somePages());
            retype(dialog->pageDescField(), pages);
        }
        InsertTest::pick(placeButton(dialog->place(), place));
        InsertTest::click(dialog, "ok");
    });
    QVERIFY(MXPageInsert::insertFromFile(shown.frame, 1));
    QCOMPARE(doc->getPageCount(), count);
    QVERIFY(doc->save());

    MXDocument again;
    MXDocument original;
    QVERIFY(again.open(copy));
    QVERIFY(original.open(from));
    QCOMPARE(again.getPageCount(), count);
    // The source pages in the order they were inserted. For "2-3" at the end, page 6 of the result
    // is compared with page 2 of the source and page 7 with page 3.
    const QVector<int> taken = MXDocument::listedPages(pages, original.getPageCount());
    for (int i = 0; i < taken.size(); ++i) {
        // The caller owns the thumbnails, hence the unique_ptr; a null one fails the check below
        // before it is used.
        std::unique_ptr<QImage> made(again.getThumbnail(firstNew + i, 0.5f));
        std::unique_ptr<QImage> wanted(original.getThumbnail(taken.at(i), 0.5f));
        QVERIFY(made && wanted);
        // The page size survives the conversion to within rounding.
        const QSizeF madeMM(again.pxConvertToMM(again.getPageSize(firstNew + i).width()),
            again.pxConvertToMM(again.getPageSize(firstNew + i).height()));
        const QSizeF wantedMM(original.pxConvertToMM(original.getPageSize(taken.at(i)).width()),
            original.pxConvertToMM(original.getPageSize(taken.at(i)).height()));
        QVERIFY2(qAbs(madeMM.width() - wantedMM.width()) < 1 && qAbs(madeMM.height() - wantedMM.height()) < 1,
            qPrintable(QStringLiteral("%1x%2 / %3x%4").arg(madeMM.width()).arg(madeMM.height())
                .arg(wantedMM.width()).arg(wantedMM.height())));
        // Same content: nearly every pixel alike (fonts may be drawn by
        // another path after conversion).
        int differing = 0;
        // Both images are brought to one format, and the made one to the size of the wanted one,
        // since page sizes that differ by a rounding could give thumbnails a pixel apart and the
        // loop reads both at the same coordinates.
        const QImage b = wanted->convertToFormat(QImage::Format_RGB32);
        const QImage a = made->convertToFormat(QImage::Format_RGB32).scaled(b.size());
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
        // A pixel counts as differing when its grey value is more than 64 away on the scale of 0
        // to 255, and less than a twentieth may differ: for a thumbnail of 400 x 500 fewer than
        // 10000 pixels of 200000.
        QVERIFY2(differing < a.width() * a.height() / 20, qPrintable(QString::number(differing)));
    }
}

// A sealed document takes the page without a question; its seal then
// tells that the page list changed.
void TestInsertDialogs::sealedCopy()
{
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__999.ofd");
    if (!QFile::exists(sample))
        QSKIP("the sample ofdrw__999.ofd is absent");
    const QString copy = m_dir.filePath(QStringLiteral("sealed.ofd"));
    QVERIFY(writableCopy(sample, copy));
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(copy));
    MXDocument *doc = shown.frame->activeMdiChild()->getDoc();
    // Taken before the insertion, so the test does not depend on how many pages the sample has.
    const int pages = doc->getPageCount();
    MainFrameTest::BoxCatcher boxes;
    QString defaultEntry;
    InsertTest::onDialog<MXInsertEmptyPageDlg>([&defaultEntry](MXInsertEmptyPageDlg *dialog) {
        defaultEntry = dialog->sizeCombo()->itemText(0);
        InsertTest::pick(dialog->place()->tail());
        // "After" is set although the tail is picked: it must not move the page past the end.
        dialog->place()->location()->setCurrentIndex(1);
        InsertTest::click(dialog, "ok");
    });
    QVERIFY(MXPageInsert::insertBlankPage(shown.frame, 1));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    // Read while the dialog was open and compared here, after it closed. The default follows the
    // size of the document's own pages and is not a fixed A4.
    QCOMPARE(defaultEntry, QStringLiteral("默认页面大小(210x140毫米)"));
    QCOMPARE(doc->getPageCount(), pages + 1);
    QVERIFY(doc->save());

    zel_document_s *saved = nullptr;
    // The saved file is opened with the library directly, so that the verdict on the seal comes
    // from the file and not from the window's document.
    QCOMPARE(zel_open_document(copy.toUtf8().constData(), &saved, 0), ZEL_OK);
    QCOMPARE(zel_count_pages(saved), pages + 1);
    zel_sign_s *sign = zel_get_sign_list(saved);
    QVERIFY(sign);
    QCOMPARE(zel_verify(saved, nullptr, sign, 0), ZEL_VERIFY_CHANGED);
    char *report = zel_verify_get_report(saved, sign);
    // The report is copied into the QString before it is freed. It comes from the library and goes
    // back through zel_free.
    const QString text = QString::fromUtf8(report);
    zel_free(report);
    zel_close_document(saved);
    // Split into lines so that the entry has to match a whole line, not the beginning of a longer
    // path. Document.xml is where an OFD document lists its pages.
    QVERIFY2(text.split('\n').contains(QStringLiteral("changed=/Doc_0/Document.xml")), qPrintable(text));
}

// Blank pages and the A4 pages of a file inserted into a document of
// smaller pages: the page view lays every page out at its own size, as
// the document has it, after each insertion.
void TestInsertDialogs::viewFollowsEveryInsertion()
{
    // Pages of 210 x 140 mm, as receipts have.
    const QString copy = m_dir.filePath(QStringLiteral("sizes.ofd"));
    // The last argument is the page box in millimetres. Wide, low pages make a view that gives new
    // pages the size of the old ones stand out once upright A4 pages come in.
    QVERIFY(MirvexTest::writeFile(copy, MirvexTest::makeOfdBook(3, false, {}, {}, "0 0 210 140")));
    const QString a4 = m_dir.filePath(QStringLiteral("a4.pdf"));
    // The references go by place in this list: the first entry is object 1, so "3 0 R" is the
    // third, the first page, with its contents in object 4. Inserting an entry means renumbering.
    // 595 x 842 points are A4.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        MirvexTest::pdfStream("0 0 1 rg 10 10 100 100 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 100 100 re f")};
    QVERIFY(MirvexTest::writeFile(a4, MirvexTest::assemblePdf(objects)));

    MainFrameTest::FrameWindow shown;
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(shown.frame->openFile(copy));
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    QVERIFY(window && window->getDoc() && window->getView());
    MXDocument *doc = window->getDoc();
    MXDocViewScene *view = window->getView();
    // Returns an empty text when the pages agree, otherwise the first that does not, so a wait
    // that runs out prints which page was wrong and by how much. The zoom is read anew at each
    // call. Two pixels are allowed for rounding: a page 600 wide at zoom 0.5 may be laid out 298
    // to 302 wide.
    const auto sizesAgree = [doc, view](const QString &step) {
        const float zoom = doc->getScale();
        for (int page = 1; page <= doc->getPageCount(); ++page) {
            const QSize px = doc->getPageSize(page);
            const QSize area = view->getPageArea(page).size();
            if (qAbs(area.width() - px.width() * zoom) > 2 || qAbs(area.height() - px.height() * zoom) > 2)
                return QStringLiteral("%1: page %2 laid out %3x%4 for %5x%6 at %7").arg(step).arg(page)
                    .arg(area.width()).arg(area.height()).arg(px.width()).arg(px.height()).arg(zoom);
        }
        return QString();
    };
    const int pages = doc->getPageCount();
    // Every page loaded once already, as after scrolling through them.
    for (int page = 1; page <= pages; ++page)
        QVERIFY(doc->getPageSize(page).isValid());
    // The layout is checked before the first insertion, so that a later mismatch can be put down
    // to the insertion named in the step.
    QTRY_COMPARE_WITH_TIMEOUT(sizesAgree(QStringLiteral("opened")), QString(), 30000);
    const auto blankAfter = [](MXInsertEmptyPageDlg *dialog) {
        dialog->place()->location()->setCurrentIndex(1);
        InsertTest::click(dialog, "ok");
    };
    InsertTest::onDialog<MXInsertEmptyPageDlg>(blankAfter);
    QVERIFY(MXPageInsert::insertBlankPage(shown.frame, 1));
    QTRY_COMPARE_WITH_TIMEOUT(sizesAgree(QStringLiteral("blank after 1")), QString(), 30000);
    // Twice, so that the second insertion starts from a document whose last page is itself a new
    // one.
    for (int i = 0; i < 2; ++i) {
        InsertTest::onDialog<MXInsertEmptyPageDlg>([](MXInsertEmptyPageDlg *dialog) {
            InsertTest::pick(dialog->place()->tail());
            InsertTest::click(dialog, "ok");
        });
        QVERIFY(MXPageInsert::insertBlankPage(shown.frame, 1));
        QTRY_COMPARE_WITH_TIMEOUT(sizesAgree(QStringLiteral("blank at the end")), QString(), 30000);
    }
    InsertTest::chooseNextFile(a4);
    InsertTest::onDialog<MXInsertFileDlg>([](MXInsertFileDlg *dialog) {
        InsertTest::pick(dialog->somePages());
        retype(dialog->pageDescField(), QStringLiteral("1-2"));
        dialog->place()->location()->setCurrentIndex(1);
        InsertTest::click(dialog, "ok");
    });
    QVERIFY(MXPageInsert::insertFromFile(shown.frame, 3));
    // One blank page after page 1, two at the end and two from the file: 3 + 5 = 8.
    QCOMPARE(doc->getPageCount(), pages + 5);
    QTRY_COMPARE_WITH_TIMEOUT(sizesAgree(QStringLiteral("A4 after 3")), QString(), 30000);
    // The A4 pages are upright, whatever the document's own pages are.
    const QSize first = doc->getPageSize(4);
    QVERIFY2(first.height() > first.width(), qPrintable(QStringLiteral("%1x%2").arg(first.width()).arg(first.height())));
    // Once drawn, the pages keep those sizes.
    QTRY_VERIFY_WITH_TIMEOUT(view->isRenderIdle(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(sizesAgree(QStringLiteral("drawn")), QString(), 30000);
}

// A file whose pages would make the document too large: the box says why,
// and the document keeps its pages, unmodified.
void TestInsertDialogs::oversizedFileRefused()
{
    const QString book = m_dir.filePath(QStringLiteral("oversized-target.ofd"));
    const QString source = m_dir.filePath(QStringLiteral("oversized.ofd"));
    QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(3)));
    QVERIFY(MirvexTest::writeFile(source, MirvexTest::oversizedPicturesOfd()));
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(book));
    MXDocument *doc = shown.frame->activeMdiChild()->getDoc();
    InsertTest::chooseNextFile(source);
    // OK accepts this file: its page text is in order. The refusal comes after that, from the
    // insertion, so the step must still return false and say why.
    InsertTest::onDialog<MXInsertFileDlg>([](MXInsertFileDlg *dialog) { InsertTest::click(dialog, "ok"); });
    MainFrameTest::BoxCatcher boxes;
    QVERIFY(!MXPageInsert::insertFromFile(shown.frame, 1));
    MX_COMPARE_TEXT_COUNT(boxes.texts, 1);
    // The first line is the plain failure text of blankPageStep; the reason follows on a line of
    // its own.
    MX_COMPARE_TEXT(boxes.texts.value(0), QStringLiteral("插入页面失败！\n要插入的页面超出了文档的大小限制，未插入任何页面。"));
    // Not one of the file's pages may stay behind, and the failed attempt must not leave the
    // document asking to be saved.
    QCOMPARE(doc->getPageCount(), 3);
    QVERIFY(!doc->isDocModifyed());
}

QTEST_MAIN(TestInsertDialogs)
#include "tst_insertdialogs.moc"
