// The export dialog and the export job behind it: what each kind writes
// for the pages chosen, the file's base name, the questions before a file
// is replaced, the document's export right, and that a stop or a failure
// leaves no new file and every older one as it was.
#include "boxanswer.h"
#include "showntexts.h"
#include "specialfiles.h"
#include "frametest.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "partlydrawnofd.h"
#include "textdocs.h"

#include "Export.h"
#include "MXDocManager.h"
#include "MXExportJob.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

using FrameTest::TestDocFrame;

namespace {

// Three pages of one or two lines. The third has two, so the TXT row for pages 3,1 can check both
// the page order and the line breaks inside a page.
const QList<QStringList> kPages = {{"第一页 page one"}, {"second"}, {"第三页", "third line"}};

// Lists regular files by name, hidden ones included, so a leftover temporary file with a leading
// dot would fail the comparisons. Folders are not listed, and neither are FIFOs, because
// QDir::System is absent. A folder that does not exist gives an empty list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Fills the dialog and presses 导出.
void exportWith(Export &dlg, int kind, const QString &pages, const QString &folder)
{
    // The kind is the index in the combo box, and the tests use the same numbers: 0 PDF, 1 TXT, 2
    // JPG, 3 PNG, 4 BMP, 5 TIFF. Reordering the box would shift every row's meaning.
    dlg.findChild<QComboBox *>(QStringLiteral("typeCombo"))->setCurrentIndex(kind);
    // Null and empty differ here. A null string, as from QString(), selects all pages, while ""
    // selects the typed range and leaves its field empty, which is the input of the row 页面： empty.
    // Testing isEmpty() instead would turn that row into an export of everything.
    if (pages.isNull()) {
        dlg.findChild<QRadioButton *>(QStringLiteral("allpage"))->setChecked(true);
    } else {
        dlg.findChild<QRadioButton *>(QStringLiteral("assign"))->setChecked(true);
        dlg.findChild<QLineEdit *>(QStringLiteral("assignPage"))->setText(pages);
    }
    dlg.findChild<QLineEdit *>(QStringLiteral("savePath"))->setText(folder);
    // click() runs the dialog's handler before it returns, so callers look at the boxes, the
    // result and the folder right after this. The message boxes open during the click too, which
    // is why each caller has its BoxAnswerer in place first.
    dlg.findChild<QPushButton *>(QStringLiteral("exportBtn"))->click();
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase() first. A slot with a
// partner ending in _data runs once per row that the partner adds, so the two names must match and
// both must stay under private slots.
class tst_ExportDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void kinds_data();
    void kinds();
    void partlyWrittenPagesAreNamed_data();
    void partlyWrittenPagesAreNamed();
    void baseName_data();
    void baseName();
    void pageCountAndEmptyFolder();
    void folderThatCannotTakeTheFiles_data();
    void folderThatCannotTakeTheFiles();
    void exportRight();
    void existingFiles_data();
    void existingFiles();
    void folderHoldingATargetsName_data();
    void folderHoldingATargetsName();
    void specialFileIsNamed_data();
    void specialFileIsNamed();
    void systemRefusalIsSaidInChinese_data();
    void systemRefusalIsSaidInChinese();
    void hostCallKeepsExisting_data();
    void hostCallKeepsExisting();
    void wholeOrNothing_data();
    void wholeOrNothing();
    void replacedFilesComeBackWhenOneCannotBePlaced();
    void damagedPageIsSaidInChinese_data();
    void damagedPageIsSaidInChinese();
    void failureText_data();
    void failureText();
    void manualPictures();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Holds the source documents only. Exports go to a separate QTemporaryDir in each test, so
    // that listing that folder shows just what the export left there.
    QTemporaryDir m_dir;
};

void tst_ExportDlg::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the remaining tests, which is right here
    // since nearly all of them write their documents into this folder.
    QVERIFY(m_dir.isValid());
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    MXDocManager::instance();
}

// Gives the full path, or a null string when the bytes could not be written. Callers hand the
// result straight to loadFile() or open() and check what those return. A name used by several
// tests, such as report.ofd, is written again for each row.
QString tst_ExportDlg::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

void tst_ExportDlg::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<int>>("fromPages"); // pictures: the page of each file
    QTest::addColumn<QString>("message");
    QTest::newRow("TXT 3,1") << 1 << "3,1" << QStringList{"report.txt"} << QList<int>() << "导出成功！";
    QTest::newRow("JPG 3,1: 000001.jpg is page 3") << 2 << "3,1" << QStringList{"000001.jpg", "000002.jpg"}
                                                   << QList<int>{3, 1} << "导出成功！";
    QTest::newRow("PNG all") << 3 << QString() << QStringList{"000001.png", "000002.png", "000003.png"}
                             << QList<int>{1, 2, 3} << "导出成功！";
    QTest::newRow("BMP 2") << 4 << "2" << QStringList{"000001.bmp"} << QList<int>{2} << "导出成功！";
    QTest::newRow("TIFF 2") << 5 << "2" << QStringList{"000001.tiff"} << QList<int>{2} << "导出成功！";
    // A range counts both ends: 2-3 makes a PDF of two pages, the first being page 2 of the
    // document. The test compares that page's size as well as the count.
    QTest::newRow("PDF 2-3") << 0 << "2-3" << QStringList{"report.pdf"} << QList<int>() << "导出成功！";
    QTest::newRow("页面： empty") << 3 << "" << QStringList() << QList<int>() << "导出失败！";
    QTest::newRow("no page of the document") << 1 << "9" << QStringList() << QList<int>() << "导出失败！";
}

void tst_ExportDlg::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, pages);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, fromPages);
    QFETCH(QString, message);
    TestDocFrame frame;
    // The two dots in the name matter: the rows expect report.txt and report.pdf, so everything
    // from the first dot on must be dropped, not just the suffix. Pictures ignore the name and are
    // numbered.
    QVERIFY(frame.loadFile(write(QStringLiteral("report.final.ofd"), MirvexTest::ofdTextPages(kPages))));
    QTemporaryDir out;
    BoxAnswerer boxes;
    Export dlg(&frame);
    exportWith(dlg, kind, pages, out.path());
    MX_COMPARE_TEXTS(boxes.texts, QStringList{message});
    // The rows that write nothing expect Accepted as well: once an export has been tried the
    // dialog closes, even if it failed. It stays open, with result 0, when the folder is refused
    // or the question about older files is answered 否.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(entries(out.path()), files);
    if (files.isEmpty()) {
        // nothing to read
    } else if (kind == 1) {
        // Pages come in the order typed, 3 before 1. One line break separates lines and pages
        // alike, with no page mark between them and no break at the end.
        QCOMPARE(QString::fromUtf8(MirvexTest::readFile(out.filePath(files.first()))),
            QStringLiteral("第三页\nthird line\n第一页 page one"));
    } else if (kind == 0) {
        MXDocument pdf;
        QVERIFY(pdf.open(out.filePath(files.first())));
        QCOMPARE(pdf.getPageCount(), 2);
        QCOMPARE(pdf.getPageSize(1), frame.getDoc()->getPageSize(2));
    }
    // fromPages is empty for TXT, PDF and the failing rows, so the loop does nothing there.
    // Otherwise entry k is the document page expected in file k: for 3,1 the list is {3, 1}, so
    // 000001.jpg is held against page 3 and 000002.jpg against page 1.
    for (int k = 0; k < fromPages.size(); ++k) {
        const QImage saved(out.filePath(files.at(k)));
        // The caller owns the image returned by getThumbnail(), hence the unique_ptr. At scale 1.0
        // it has the size in pixels that the exported picture must have.
        const std::unique_ptr<QImage> page(frame.getDoc()->getThumbnail(fromPages.at(k), 1.0f));
        QVERIFY2(!saved.isNull(), qPrintable(files.at(k)));
        QCOMPARE(saved.size(), page->size());
        // QImage counts images of different formats as unequal, and a file may load in another
        // format than the page was drawn in. Converting both to RGB32 leaves only the pixels to
        // compare.
        if (kind != 2) // JPEG is lossy
            QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), page->convertToFormat(QImage::Format_RGB32));
    }
}

void tst_ExportDlg::partlyWrittenPagesAreNamed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    // The icon column is declared int, and Qt Test wants a row's value to have exactly the
    // column's type, so the enum value is converted before it is streamed.
    const int warning = MXMessageBox::Warning;
    QTest::newRow("PDF") << 0 << QString() << QStringList{"partly.pdf"} << "导出完成，但第2、3页不完整。" << warning;
    QTest::newRow("PNG") << 3 << QString() << QStringList{"000001.png", "000002.png", "000003.png"}
                         << "导出完成，但第2、3页不完整。" << warning;
    // The message names pages of the document, not files: page 3 is written as 000001.jpg, yet the
    // text says 第3页. Page 2 is also drawn only in part but was not chosen, so it is not mentioned.
    QTest::newRow("JPG 3,1: in the order written") << 2 << "3,1" << QStringList{"000001.jpg", "000002.jpg"}
                                                   << "导出完成，但第3页不完整。" << warning;
    // Page 1 is drawn whole, so exporting it alone from the same document must give the plain
    // success text under the information picture. The warning depends on the pages chosen, not on
    // the document.
    QTest::newRow("BMP 1: whole") << 4 << "1" << QStringList{"000001.bmp"} << "导出成功！"
                                  << int(MXMessageBox::Information);
}

// An export of pages the engine draws only in part writes them as far as
// they go and says which they are, instead of 导出成功, whether it writes
// one PDF or one picture per page: under the warning picture, written but
// not whole.
void tst_ExportDlg::partlyWrittenPagesAreNamed()
{
    QFETCH(int, kind);
    QFETCH(QString, pages);
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QFETCH(int, icon);
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("partly.ofd"), MirvexTest::partlyDrawnOfd())));
    QTemporaryDir out;
    BoxAnswerer boxes;
    boxes.grabAs(0, QStringLiteral("export-partly-%1").arg(kind));
    Export dlg(&frame);
    exportWith(dlg, kind, pages, out.path());
    MX_COMPARE_TEXTS(boxes.texts, QStringList{message});
    QCOMPARE(boxes.icons, QList<int>{icon});
    QCOMPARE(entries(out.path()), files);
    if (kind == 0)
        return;
    // What could be drawn is there: the red square of the page at 10..30 mm.
    for (const QString &file : files) {
        const QImage saved(out.filePath(file));
        QVERIFY2(!saved.isNull(), qPrintable(file));
        // The point is a fifth of the way across and down, so it does not depend on the
        // resolution. It falls within 10..30 mm for page sides between 50 and 150 mm. The limits
        // on the colour leave room for JPEG, which does not keep red at exactly 255, 0, 0.
        const QColor square = saved.pixelColor(saved.width() / 5, saved.height() / 5);
        QVERIFY2(square.red() > 200 && square.green() < 60 && square.blue() < 60, qPrintable(file));
    }
}

void tst_ExportDlg::baseName_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("base");
    QTest::newRow("stops at the first dot") << "report.final.ofd" << "/d/report.final.ofd" << "report";
    QTest::newRow("empty title: the file's name") << "" << "/d/x.y.ofd" << "x";
    // Cutting at the first dot leaves nothing of this title, so the file's name is used as for an
    // empty one: /d/n.ofd gives n.
    QTest::newRow("title of dots only") << "..." << "/d/n.ofd" << "n";
    // A slash would make the name point into a subfolder, so it becomes an underscore. The title
    // has no dot and is otherwise kept whole, the space included.
    QTest::newRow("slash in a title") << "2024/05 通知" << "/d/a.ofd" << "2024_05 通知";
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc") << "/d/a.ofd" << "a_b_c";
    // The first dot comes after the bracket, so the cut removes only .ofd. The colon and the
    // brackets are not replaced, unlike the slash and the control characters in the rows above.
    QTest::newRow("multi-document marks stay") << "a(文档:2).ofd" << "/d/a.ofd" << "a(文档:2)";
}

void tst_ExportDlg::baseName()
{
    QFETCH(QString, shown);
    QFETCH(QString, file);
    QFETCH(QString, base);
    QCOMPARE(Export::baseName(shown, file), base);
}

void tst_ExportDlg::pageCountAndEmptyFolder()
{
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("twelve.ofd"), MirvexTest::makeOfdBook(12))));
    BoxAnswerer boxes;
    Export dlg(&frame);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("pageCount"))->text(), QStringLiteral("（共12页）"));
    // Read before any button is touched, so this checks the starting choice as well: a new dialog
    // exports all pages.
    QCOMPARE(dlg.pageText(), QStringLiteral("all"));
    dlg.findChild<QRadioButton *>(QStringLiteral("curpage"))->setChecked(true);
    QCOMPARE(dlg.pageText(), QString::number(frame.getCurPageNo()));
    // Pressed directly instead of through exportWith(), which would fill in a folder. The path
    // field is left as the dialog made it, so the test also relies on it starting empty.
    dlg.findChild<QPushButton *>(QStringLiteral("exportBtn"))->click();
    MX_COMPARE_TEXTS(boxes.texts, QStringList{"保存路径不能为空！"});
    QCOMPARE(dlg.result(), 0);
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("allpage"))->group()->exclusive());
}

void tst_ExportDlg::folderThatCannotTakeTheFiles_data()
{
    QTest::addColumn<QString>("typed"); // relative to a scratch folder
    QTest::addColumn<QString>("message");
    // The %1 is filled in by the test, because the scratch folder's path is known only when it
    // runs. Both rows expect the path exactly as it was typed.
    QTest::newRow("a file's path") << "report.pdf" << "导出失败：保存路径不是文件夹：%1";
    QTest::newRow("missing folder") << "no/such" << "导出失败：保存路径不存在：%1";
}

void tst_ExportDlg::folderThatCannotTakeTheFiles()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QTemporaryDir out;
    // This file serves both rows. In the first its path is typed as the folder, in the second it
    // is a bystander, and in both it must still hold "old" afterwards.
    QVERIFY(MirvexTest::writeFile(out.filePath(QStringLiteral("report.pdf")), "old"));
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("folder.ofd"), MirvexTest::makeOfdBook(2))));
    BoxAnswerer boxes;
    Export dlg(&frame);
    const QString path = out.filePath(typed);
    exportWith(dlg, 0, QString(), path);
    // Exactly one box: the folder is refused before any question about report.pdf or any result of
    // an export could appear.
    MX_COMPARE_TEXTS(boxes.texts, QStringList{message.arg(path)});
    QCOMPARE(boxes.icons, QList<int>{int(MXMessageBox::Error)});
    // The dialog stays for another folder; nothing was written.
    QCOMPARE(dlg.result(), 0);
    QCOMPARE(MirvexTest::readFile(out.filePath(QStringLiteral("report.pdf"))), QByteArray("old"));
    QCOMPARE(entries(out.path()), QStringList{"report.pdf"});
}

// A document that forbids export is refused under 导出, by the dialog and
// by the embedding call alike; nothing is written.
void tst_ExportDlg::exportRight()
{
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("locked.ofd"), MirvexTest::makeOfdBook(2, false, MirvexTest::ofdNoExportPermission()))));
    // Makes sure the document really carries the restriction, or the refusals below would prove
    // nothing. Should the -1 passed here come back as a fallback, toBool() would turn it into true
    // and the check would fail.
    QCOMPARE(frame.getDoc()->getDocProperty(QStringLiteral("PermsExport"), -1).toBool(), false);
    QTemporaryDir out;
    // One kind each for PDF, text and pictures. BoxAnswerer and dialog are new in every round, so
    // the texts compared are those of that round alone, while the folder is shared and checked
    // once after the loop.
    for (int kind : {0, 1, 3}) {
        BoxAnswerer boxes;
        Export dlg(&frame);
        exportWith(dlg, kind, QString(), out.path());
        MX_COMPARE_TEXTS(boxes.texts, QStringList{"当前文档不允许导出"});
        // The embedding call gets the very path the dialog would have written, so both ways are
        // refused for the same target.
        QVERIFY(!frame.exportFile(dlg.targetPath(), 0, 0, QStringLiteral("all"), 0));
    }
    QCOMPARE(entries(out.path()), QStringList());
}

void tst_ExportDlg::existingFiles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<int>("answer");
    QTest::newRow("TXT, 否") << 1 << "report.txt" << int(MXMessageBox::No);
    QTest::newRow("TXT, 是") << 1 << "report.txt" << int(MXMessageBox::Yes);
    // The second picture is the one taken, so the check for older files must cover every file to
    // be written and not just the first. After 否 the free names 000001.png and 000003.png must
    // stay unused too.
    QTest::newRow("PNG, 否") << 3 << "000002.png" << int(MXMessageBox::No);
    QTest::newRow("PNG, 是") << 3 << "000002.png" << int(MXMessageBox::Yes);
    QTest::newRow("PDF, 否") << 0 << "report.pdf" << int(MXMessageBox::No);
}

// The files that exist are listed in one question: 否 writes nothing and
// keeps the dialog open, 是 replaces them.
void tst_ExportDlg::existingFiles()
{
    QFETCH(int, kind);
    QFETCH(QString, taken);
    QFETCH(int, answer);
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("report.ofd"), MirvexTest::ofdTextPages(kPages))));
    QTemporaryDir out;
    QVERIFY(MirvexTest::writeFile(out.filePath(taken), "older"));
    BoxAnswerer boxes({answer});
    Export dlg(&frame);
    exportWith(dlg, kind, QString(), out.path());
    // 是 leads to two boxes, the question and then the result. 否 leads to the question alone, since
    // no export is started.
    MX_COMPARE_TEXT_COUNT(boxes.texts, answer == MXMessageBox::Yes ? 2 : 1);
    QVERIFY(boxes.texts.first().contains(out.filePath(taken)));
    if (answer == MXMessageBox::No) {
        QCOMPARE(entries(out.path()), QStringList{taken});
        QCOMPARE(MirvexTest::readFile(out.filePath(taken)), QByteArray("older"));
        QCOMPARE(dlg.result(), 0);
    } else {
        MX_COMPARE_TEXT(boxes.texts.value(boxes.texts.size() - 1), QStringLiteral("导出成功！"));
        QVERIFY(MirvexTest::readFile(out.filePath(taken)) != "older");
        // PNG leaves one file for each of the three pages, the replaced 000002.png among them; TXT
        // leaves one file in all.
        QCOMPARE(entries(out.path()).size(), kind == 3 ? 3 : 1);
    }
}

void tst_ExportDlg::folderHoldingATargetsName_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<int>("pages");
    QTest::newRow("PNG") << 3 << "000002.png" << 3;
    QTest::newRow("JPG, the first") << 2 << "000001.jpg" << 3;
    QTest::newRow("PDF") << 0 << "report.pdf" << 3;
    // Files for the eleven pages before it: the question names ten.
    QTest::newRow("PNG, the last of 12 taken") << 3 << "000012.png" << 12;
}

// A folder holds the name of a file the export would write: the question
// names it with the files that exist, and after 是 the failure says that
// it is no regular file, whatever the kind; the folder and what it holds
// stay, and nothing is written.
void tst_ExportDlg::folderHoldingATargetsName()
{
    QFETCH(int, kind);
    QFETCH(QString, taken);
    QFETCH(int, pages);
    QList<QStringList> texts;
    for (int page = 0; page < pages; ++page)
        texts << QStringList {QStringLiteral("page %1").arg(page + 1)};
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("report.ofd"), MirvexTest::ofdTextPages(texts))));
    QTemporaryDir out;
    // The folder is given content so that the check after the export can tell whether it was
    // emptied or removed and made anew, not only whether something of that name exists.
    QVERIFY(QDir(out.path()).mkpath(taken + QStringLiteral("/inside")));
    QStringList older;
    // Runs only for the row with twelve pages, where it makes files for pages 1 to 11 and leaves
    // the last name to the folder. In the rows with three pages the list stays empty, so the
    // folder must hold no files afterwards.
    for (int page = 1; page < pages && pages > 3; ++page) {
        // Builds the name the export uses: the page number padded with zeros to six digits, so 7
        // becomes 000007.png. The padding also keeps the list in the order entries() returns,
        // which the comparison below needs.
        older << QStringLiteral("%1.png").arg(page, 6, 10, QLatin1Char('0'));
        QVERIFY(MirvexTest::writeFile(out.filePath(older.last()), "older"));
    }
    BoxAnswerer boxes({int(MXMessageBox::Yes)});
    Export dlg(&frame);
    exportWith(dlg, kind, QString(), out.path());
    const QString shown = QDir::toNativeSeparators(out.filePath(taken));
    MX_COMPARE_TEXT_COUNT(boxes.texts, 2);
    QVERIFY2(boxes.texts.first().contains(shown), qPrintable(boxes.texts.first()));
    QVERIFY2(boxes.texts.last().contains(shown + QStringLiteral(": 不是普通文件")),
        qPrintable(boxes.texts.last()));
    QCOMPARE(boxes.icons.last(), int(MXMessageBox::Error));
    QVERIFY(QFileInfo(out.filePath(taken + QStringLiteral("/inside"))).isDir());
    QCOMPARE(entries(out.path()), older);
    for (const QString &name : older)
        QCOMPARE(MirvexTest::readFile(out.filePath(name)), QByteArray("older"));
}

void tst_ExportDlg::systemRefusalIsSaidInChinese_data()
{
    // Borrows the rows for PDF, TXT and PNG. Only kind is fetched; nothing is put under the name
    // in the taken column, because this test uses a system folder.
    specialFileIsNamed_data();
}

// A folder the system will not write into (the kernel's own: read-only
// where it is mounted so, refused to everyone where it is not): the box
// shows the error icon and gives the system's reason in Chinese, never
// its English ("Permission denied", "Read-only file system").
void tst_ExportDlg::systemRefusalIsSaidInChinese()
{
    QFETCH(int, kind);
    const QString folder = QStringLiteral("/sys/kernel");
    if (!QFileInfo(folder).isDir())
        QSKIP("no /sys/kernel here");
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("refused.ofd"), MirvexTest::ofdTextPages(kPages))));
    BoxAnswerer boxes;
    Export dlg(&frame);
    exportWith(dlg, kind, QString(), folder);
    MX_COMPARE_TEXT_COUNT(boxes.texts, 1);
    const QString text = boxes.texts.first();
    QCOMPARE(boxes.icons, QList<int>{int(MXMessageBox::Error)});
    QVERIFY2(text.startsWith(QStringLiteral("导出失败")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("没有访问权限")) || text.contains(QStringLiteral("只读")), qPrintable(text));
    QString words = text;
    // The path is Latin text itself, so it is cut out, up to the next space, before the search for
    // English. Any run of three or more Latin letters left after that fails the test.
    words.remove(QRegularExpression(QStringLiteral("/sys/kernel\\S*")));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(text));
}

void tst_ExportDlg::specialFileIsNamed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("taken");
    QTest::newRow("PDF") << 0 << "report.pdf";
    QTest::newRow("TXT") << 1 << "report.txt";
    QTest::newRow("PNG") << 3 << "000002.png";
}

// A FIFO where a file would go: after 是 the export fails, and the box
// (the error icon, as every failure's) names the file and why.
void tst_ExportDlg::specialFileIsNamed()
{
    QFETCH(int, kind);
    QFETCH(QString, taken);
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("report.ofd"), MirvexTest::ofdTextPages(kPages))));
    QTemporaryDir out;
    const QString fifo = out.filePath(taken);
    // The FIFO is made before the dialog looks at the folder, so its name counts as taken and the
    // question comes first. That is why the answer 是 is prepared and two boxes are expected.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // An export that opens the FIFO would wait for a reader for good.
    MirvexTest::FifoDrain drain({fifo}, std::chrono::seconds(60));
    BoxAnswerer boxes({MXMessageBox::Yes});
    Export dlg(&frame);
    exportWith(dlg, kind, QString(), out.path());
    // Checked before the texts: an export that hung until the drain stepped in could still end
    // with the right message, and this tells the two cases apart.
    QVERIFY2(!drain.rescued(), "the export waited on the FIFO until it was given a reader");
    MX_COMPARE_TEXT_COUNT(boxes.texts, 2);
    MX_COMPARE_TEXT(boxes.texts.value(boxes.texts.size() - 1), QStringLiteral("导出失败！\n%1: 不是普通文件\n没有写入文件。").arg(fifo));
    QCOMPARE(boxes.icons.last(), int(MXMessageBox::Error));
    // The FIFO stays, and nothing was put beside it.
    QVERIFY(QFileInfo::exists(fifo) && !QFileInfo(fifo).isFile());
    // entries() leaves the FIFO out, so an empty list means that nothing else is there. For PNG
    // this includes 000001.png, which comes before the name that is taken.
    QCOMPARE(entries(out.path()), QStringList());
}

void tst_ExportDlg::hostCallKeepsExisting_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("txt") << "x.txt";
    QTest::newRow("pdf") << "x.pdf";
    QTest::newRow("picture") << "000001.png";
}

// The embedding call never replaces: false, and the bytes stay.
void tst_ExportDlg::hostCallKeepsExisting()
{
    QFETCH(QString, name);
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("host.ofd"), MirvexTest::ofdTextPages(kPages))));
    QTemporaryDir out;
    QVERIFY(MirvexTest::writeFile(out.filePath(name), "older"));
    // For pictures the target gives only the folder and the type, and the files are numbered.
    // Passing 1.png, which does not exist, shows that the call looks at the names it will really
    // write, here 000001.png.
    const QString target = name.endsWith(QLatin1String(".png")) ? out.filePath(QStringLiteral("1.png"))
                                                                 : out.filePath(name);
    QVERIFY(!frame.exportFile(target, 1, 0, QStringLiteral("all"), 255));
    QCOMPARE(entries(out.path()), QStringList{name});
    QCOMPARE(MirvexTest::readFile(out.filePath(name)), QByteArray("older"));
}

void tst_ExportDlg::wholeOrNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how"); // "done", "stop", "unwritable", "broken page"
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("written");
    const QStringList names = {"x.pdf", "x.txt", "x.png"};
    for (const QString &name : names) {
        QTest::addRow("%s done", qPrintable(name)) << name << "done" << false << true;
        QTest::addRow("%s done over an older file", qPrintable(name)) << name << "done" << true << true;
        QTest::addRow("%s stop at page 2", qPrintable(name)) << name << "stop" << false << false;
        QTest::addRow("%s stop, older file", qPrintable(name)) << name << "stop" << true << false;
        QTest::addRow("%s folder missing", qPrintable(name)) << name << "unwritable" << false << false;
        // The text of a page that cannot be read is left out, as that of
        // a page without text; the other kinds need every page.
        const bool text = name.endsWith(QLatin1String(".txt"));
        // Each of these rows starts with an older file. The TXT run succeeds and replaces it,
        // while PDF and PNG fail and must leave it as it was.
        QTest::addRow("%s broken page", qPrintable(name)) << name << "broken page" << true << text;
    }
}

// Replacing pictures one of which cannot be put in place (a folder holds
// its name): the pictures put in place before it are taken back and every
// older file is there again, byte for byte; nothing else is left.
void tst_ExportDlg::replacedFilesComeBackWhenOneCannotBePlaced()
{
    // The job is run without the dialog, so no question is asked and nothing stops the run early
    // because of the folder. ReplaceExisting stands for the answer 是.
    MXDocument *doc = MXDocManager::instance()->open(
        write(QStringLiteral("replaced-pictures.ofd"), MirvexTest::ofdTextPages(kPages)));
    QVERIFY(doc);
    QTemporaryDir out;
    const QDir folder(out.path());
    QVERIFY(MirvexTest::writeFile(folder.filePath(QStringLiteral("000001.png")), "older one"));
    // The obstacle sits at the second of three names, so there is one older file before it and one
    // after it. Both must survive, whichever of them had been touched when the failure came.
    QVERIFY(folder.mkpath(QStringLiteral("000002.png/inside")));
    QVERIFY(MirvexTest::writeFile(folder.filePath(QStringLiteral("000003.png")), "older three"));
    MXExportJob job(doc, folder.filePath(QStringLiteral("pictures.png")), QStringLiteral("all"),
        MXExportJob::ReplaceExisting);
    QVERIFY(!job.run());
    QCOMPARE(MirvexTest::readFile(folder.filePath(QStringLiteral("000001.png"))), QByteArray("older one"));
    QCOMPARE(MirvexTest::readFile(folder.filePath(QStringLiteral("000003.png"))), QByteArray("older three"));
    // The list includes hidden files, so a saved copy of an older picture or an unfinished new one
    // would show up here as an extra entry.
    QCOMPARE(entries(folder.path()), (QStringList{"000001.png", "000003.png"}));
    QVERIFY2(job.reason().contains(QStringLiteral("000002.png")), qPrintable(job.reason()));
    MXDocManager::instance()->close(doc->fileName());
}

// Every kind × ending: the target is there only after a whole run, an
// older file keeps its bytes otherwise, and no temporary file is left.
void tst_ExportDlg::wholeOrNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(bool, older);
    QFETCH(bool, written);
    QList<QStringList> pages = kPages;
    // A fourth page gives both endings something to come after them: the stop falls at page 2 and
    // the broken page is the third, so neither is at the end of the document.
    pages << QStringList{"fourth"};
    // Pages count from 1, so 0 means that no page is broken.
    const int broken = how == QLatin1String("broken page") ? 3 : 0;
    MXDocument *doc = MXDocManager::instance()->open(
        write(QStringLiteral("whole-%1-%2.ofd").arg(name, how).remove(QLatin1Char(' ')),
            MirvexTest::ofdTextPages(pages, broken)));
    QVERIFY(doc);
    QTemporaryDir out;
    const QString folder = how == QLatin1String("unwritable") ? out.filePath(QStringLiteral("missing")) : out.path();
    const QString target = QDir(folder).filePath(name);
    // The file a run writes first. For x.png that is 000001.png, because pictures are numbered and
    // x.png itself is never made. The older file is put at this path and the checks below read it.
    const QString first = name.endsWith(QLatin1String(".png")) ? QDir(folder).filePath(QStringLiteral("000001.png"))
                                                                : target;
    if (older)
        QVERIFY(MirvexTest::writeFile(first, "older"));
    // KeepExisting is used only when nothing is in the way, so these rows do not test a refusal
    // over older files; hostCallKeepsExisting() does that.
    MXExportJob job(doc, target, QStringLiteral("all"),
        older ? MXExportJob::ReplaceExisting : MXExportJob::KeepExisting);
    QList<int> told;
    // The direct connection runs the lambda inside the signal, while run() is still at work, so
    // stop() takes effect before the next page. A queued call would arrive only after run() had
    // returned.
    connect(&job, &MXExportJob::progressed, &job,
        [&](int done, int) {
            told << done;
            if (how == QLatin1String("stop") && done == 2)
                job.stop();
        },
        Qt::DirectConnection);
    QCOMPARE(job.run(), written);
    if (how == QLatin1String("stop"))
        QCOMPARE(told, (QList<int>{1, 2}));
    if (written) {
        // The TXT run with a broken page reports all four pages too: the page that cannot be read
        // still counts as done, and only its text is missing from the file.
        QCOMPARE(told, (QList<int>{1, 2, 3, 4}));
        if (broken)
            QVERIFY(!QString::fromUtf8(MirvexTest::readFile(first)).contains(QStringLiteral("第三页")));
        QVERIFY(MirvexTest::readFile(first) != "older");
        const QStringList all = entries(folder);
        QCOMPARE(all.size(), name.endsWith(QLatin1String(".png")) ? 4 : 1);
    } else if (older) {
        QCOMPARE(entries(folder), QStringList{QFileInfo(first).fileName()});
        QCOMPARE(MirvexTest::readFile(first), QByteArray("older"));
    } else {
        QCOMPARE(entries(folder), QStringList());
    }
    // A failure says why in the user's words, never the system's English:
    // the file, or the page.
    if (how == QLatin1String("unwritable"))
        QCOMPARE(job.reason(), QDir::toNativeSeparators(first) + QStringLiteral(": 文件夹不存在"));
    // Only PDF and PNG get here, since TXT counts the run as written. The reason must begin with
    // the number of the page that stopped it.
    if (how == QLatin1String("broken page") && !written)
        QVERIFY2(job.reason().startsWith(QStringLiteral("第3页")), qPrintable(job.reason()));
    MXDocManager::instance()->close(doc->fileName());
}

void tst_ExportDlg::damagedPageIsSaidInChinese_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("older");
    QTest::addColumn<QString>("message"); // %1: the folder
    // The text names the file for a PDF and the folder for pictures, and the verb differs too: 读取
    // for the PDF, 显示 for a picture. An older file does not change the wording, because the
    // question about it is a box of its own.
    const QString pdf = QStringLiteral("导出失败！\n第3页无法读取：页面内容缺失或已损坏\n目标文件：%1/damaged.pdf\n没有写入文件。");
    QTest::newRow("PDF") << 0 << false << pdf;
    QTest::newRow("PDF over an older file") << 0 << true << pdf;
    QTest::newRow("PNG") << 3 << false
                         << QStringLiteral("导出失败！\n第3页无法显示：页面内容缺失或已损坏\n目标文件夹：%1\n没有写入文件。");
}

// A page whose content is not XML at all stops the export there: the box
// (the error picture) says so in Chinese, never in the engine's English,
// names the file or folder being written, and that nothing was written;
// an older file keeps its bytes.
void tst_ExportDlg::damagedPageIsSaidInChinese()
{
    QFETCH(int, kind);
    QFETCH(bool, older);
    QFETCH(QString, message);
    QList<QStringList> pages = kPages;
    pages << QStringList{"fourth"};
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(QStringLiteral("damaged.ofd"),
        MirvexTest::ofdTextPages(pages, 3, "this page was overwritten by text that is not XML"))));
    QTemporaryDir out;
    const QString first = out.filePath(kind == 0 ? QStringLiteral("damaged.pdf") : QStringLiteral("000001.png"));
    if (older)
        QVERIFY(MirvexTest::writeFile(first, "older"));
    // 是 is prepared only for the row with an older file, the one case where a question comes
    // before the failure. The box of interest is then the second, so its index below is 1 instead
    // of 0.
    BoxAnswerer boxes(older ? QList<int>{MXMessageBox::Yes} : QList<int>());
    boxes.grabAs(older ? 1 : 0, QStringLiteral("export-damaged-page-%1%2").arg(kind == 0 ? "pdf" : "png", older ? "-older" : ""));
    Export dlg(&frame);
    exportWith(dlg, kind, QString(), out.path());
    MX_COMPARE_TEXT_COUNT(boxes.texts, older ? 2 : 1);
    MX_COMPARE_TEXT(boxes.texts.value(boxes.texts.size() - 1), message.arg(QDir::toNativeSeparators(out.path())));
    QCOMPARE(boxes.icons.last(), int(MXMessageBox::Error));
    // For PNG the pages before the damaged one can be drawn, yet 000001.png and 000002.png must
    // not be there. A failure at page 3 takes the whole export with it.
    QCOMPARE(entries(out.path()), older ? QStringList{QFileInfo(first).fileName()} : QStringList());
    if (older)
        QCOMPARE(MirvexTest::readFile(first), QByteArray("older"));
}

void tst_ExportDlg::failureText_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("text");
    const QStringList pdf{"/out/a.pdf"};
    const QStringList pictures{"/out/000001.png", "/out/000002.png"};
    QTest::newRow("no reason known") << "" << pdf << "导出失败！";
    // Only the page number survives from such a reason. Everything after it is replaced by a
    // general Chinese sentence, and the target is added on a line of its own.
    QTest::newRow("the engine's English for a page")
        << "第3页: ofd: Doc_0/Pages/Page_2/Content.xml: Could not determine tag type" << pdf
        << "导出失败！\n第3页无法读取：页面内容缺失或已损坏\n目标文件：/out/a.pdf\n没有写入文件。";
    // Here the end of the English text is a known system error, so it is translated instead of
    // being replaced by the general sentence. The page number has two digits, so more than one
    // must be read.
    QTest::newRow("a system error on a page")
        << "第12页: cannot open Doc_0/Res/a.png: Permission denied" << pdf
        << "导出失败！\n第12页无法读取：没有访问权限\n目标文件：/out/a.pdf\n没有写入文件。";
    QTest::newRow("the page in Chinese already") << "第2页：内容超出大小限制" << pdf
        << "导出失败！\n第2页无法读取：内容超出大小限制\n目标文件：/out/a.pdf\n没有写入文件。";
    // With several targets their folder is named, not the first file: /out/000001.png and
    // /out/000002.png give /out.
    QTest::newRow("a picture's page") << "第3页无法显示：页面内容缺失或已损坏" << pictures
        << "导出失败！\n第3页无法显示：页面内容缺失或已损坏\n目标文件夹：/out\n没有写入文件。";
    // The reason already holds the target's path, so the line 目标文件 is left out and the path does
    // not appear twice.
    QTest::newRow("the reason names the file") << "/out/a.pdf: 无法写入（磁盘空间不足）" << pdf
        << "导出失败！\n/out/a.pdf: 无法写入（磁盘空间不足）\n没有写入文件。";
    QTest::newRow("the engine's English, no page") << "the document cannot be saved" << pdf
        << "导出失败！\n处理文档时出错\n目标文件：/out/a.pdf\n没有写入文件。";
}

void tst_ExportDlg::failureText()
{
    QFETCH(QString, reason);
    QFETCH(QStringList, targets);
    QFETCH(QString, text);
    QCOMPARE(Export::failureText(reason, targets), text);
}

// The samples the manual runs use: every page of a long PDF as PNG equals
// its thumbnail, and a stop near page 50 leaves nothing.
void tst_ExportDlg::manualPictures()
{
    const QString file = QDir(MirvexTest::samplesDir()).filePath(QStringLiteral("valgrind_manual.pdf"));
    if (!QFileInfo::exists(file))
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    MXDocument *doc = MXDocManager::instance()->open(file);
    QVERIFY(doc);
    QTemporaryDir out;
    MXExportJob stopped(doc, out.filePath(QStringLiteral("1.png")), QStringLiteral("all"));
    connect(&stopped, &MXExportJob::progressed, &stopped,
        [&stopped](int done, int) {
            // The stop comes after fifty pages have been handled, so the empty folder checked
            // below shows that a long run is undone as fully as a short one.
            if (done == 50)
                stopped.stop();
        },
        Qt::DirectConnection);
    QVERIFY(!stopped.run());
    QCOMPARE(entries(out.path()), QStringList());
    // Writes to the folder of the stopped job under the same numbered names, which works only
    // because that job left nothing behind.
    MXExportJob job(doc, out.filePath(QStringLiteral("1.png")), QStringLiteral("1-12"));
    QVERIFY(job.runWithProgress(nullptr));
    const QStringList written = entries(out.path());
    QCOMPARE(written.size(), 12);
    QCOMPARE(written.last(), QStringLiteral("000012.png"));
    // The two ends of the range. Names padded with zeros sort in page order, so page 12 is at
    // index 11, which is 000012.png.
    for (int page : {1, 12}) {
        const std::unique_ptr<QImage> expected(doc->getThumbnail(page, 1.0f));
        const QImage saved(out.filePath(written.at(page - 1)));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), expected->convertToFormat(QImage::Format_RGB32));
    }
    MXDocManager::instance()->close(file);
}

// In a program using Qt Widgets this macro creates the QApplication that the frames and dialogs
// need. The moc file is included below because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(tst_ExportDlg)
#include "tst_exportdlg.moc"
