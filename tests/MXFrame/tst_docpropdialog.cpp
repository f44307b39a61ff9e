// The document properties dialog over a real OFD window: the path and its
// shortening, type names, the date test, what the pages show, permission
// questions and their answers, the editing permission, the metadata editor,
// the official fields, the log's discretion and the manager.
#include "boxanswer.h"
#include "mainframetest.h"

#include "Log.h"
#include "MXDocPropDialog.h"
#include "MXDocPropManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXListModel.h"
#include "MXListView.h"
#include "MXScale.h"
#include "MXTinyTabWidget.h"
#include "OfdChildFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace MainFrameTest;

namespace {

// Namespace declaration that propsDoc() puts on the root element of each XML part it writes. The
// ofd: prefix is unbound without it, and a namespace-aware parser would reject the part.
const QByteArray kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A one-page OFD with the given DocInfo extras (custom data), Document.xml
// extras (permissions) and one font called `font`.
QByteArray propsDoc(const QByteArray &info, const QByteArray &extras, const QString &font)
{
    // The callers' info lands at the end of DocInfo and extras after Pages, both as raw XML, so
    // they must be well formed and already escaped. Only the font name is escaped here.
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + kNs
                + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>id-42</ofd:DocID>"
                  "<ofd:Title>Book</ofd:Title><ofd:DocUsage>EBook</ofd:DocUsage>"
                  "<ofd:CreationDate>2024-03-05</ofd:CreationDate>"
                + info + "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + kNs
                + "><ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                  "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>"
                  "<ofd:Pages><ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                + extras + "</ofd:Document>");
    // The font name goes into an attribute, so it is escaped first: a<&"b is written as
    // a&lt;&amp;&quot;b and the parser gives the original back. Unescaped, the quote would end the
    // attribute and the < would break the part.
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + kNs
                + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"" + font.toHtmlEscaped().toUtf8()
                + "\" FamilyName=\"宋体\"/></ofd:Fonts></ofd:Res>");
    // The text object refers to font 1 of PublicRes.xml, so the font is used on the page as well
    // as declared.
    zip.add(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page " + kNs
                + "><ofd:Content><ofd:Layer ID=\"11\" Type=\"Body\"><ofd:TextObject ID=\"12\" "
                  "Boundary=\"0 0 100 100\" Font=\"1\" Size=\"5\"><ofd:TextCode X=\"10\" Y=\"20\">hello"
                  "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>");
    return zip.bytes();
}

// Three entries in an order that is not sorted, so a table that sorts them would be noticed. Tests
// rely on 签发人 being row 1 and on there being three entries. The value of alpha has the form of a
// date, which decides the type shown for it.
const QByteArray kEntries = "<ofd:CustomDatas><ofd:CustomData Name=\"zeta\">1</ofd:CustomData>"
                            "<ofd:CustomData Name=\"签发人\">李四</ofd:CustomData>"
                            "<ofd:CustomData Name=\"alpha\">2024/01/02</ofd:CustomData></ofd:CustomDatas>";

// Finds a descendant by object name and class. The result is null when either does not match, and
// the callers mostly use it unchecked, so renaming a widget in the dialog makes these tests crash
// rather than fail with a message.
template <class Widget>
Widget *child(QWidget *dialog, const QString &name)
{
    return dialog->findChild<Widget *>(name);
}

// Reads one column from top to bottom. A cell without an item gives an empty string, so the list
// has one text per row and positions in it match row numbers.
QStringList tableColumn(QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// Types text as an input method would hand it over (QTest's key clicks
// know ASCII only).
void typeText(QWidget *widget, const QString &text)
{
    // The key code is 0 and the characters travel in the event's text, which is what a line edit
    // inserts. sendEvent() delivers before it returns, so events on the stack are enough here;
    // posted events would have to live on the heap.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Types into a line edit and finishes the edit with Return.
void retype(QLineEdit *field, const QString &text)
{
    // Deleting the selection first means that an empty text really clears the field instead of
    // leaving the old value. The closing Return ends the edit, which is what makes the dialog take
    // the value over.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    if (!text.isEmpty())
        typeText(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Shows tab `index` (0-based) of the dialog, laid out.
bool showPage(QWidget *dialog, int index, QWidget *onIt)
{
    // Waits until onIt is visible and has a width, for 30 seconds at most, and returns false after
    // that. The dialog must have been shown before, since a widget inside a hidden window does not
    // count as visible.
    dialog->findChild<MXTinyTabWidget *>()->setCurrentIndex(index);
    return QTest::qWaitFor([onIt]() { return onIt->isVisible() && onIt->width() > 0; }, 30000);
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name without the ending. Each test that needs a document
// builds its own frame and file; the tests share just the temporary folder.
class TestDocPropDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void displayPath_data();
    void displayPath();
    void fitWidthPath_data();
    void fitWidthPath();
    void docUsageNames();
    void dateTest_data();
    void dateTest();
    void showsTheDocument();
    void fileNameKeepsPercentAndHash();
    void permissions_data();
    void permissions();
    void printPermissionKeepsTheCopyLimit();
    void withoutEditPermission();
    void addingEntries();
    void removingEntries();
    void officialFields_data();
    void officialFields();
    void longValuesStayWhole_data();
    void longValuesStayWhole();
    void entryValuesStayOutOfTheLog();
    void sampleRoundTrip();
    void managerNeedsAFrame();

private:
    // `bytes` written as `name` and open in a shown frame.
    OfdChildFrame *open(FrameWindow &shown, const QString &name, const QByteArray &bytes);

    // Holds the files written by the tests and is deleted with the test object. Data-driven tests
    // use the same file name for each row, which is why open() removes the old file first.
    QTemporaryDir m_dir;
};

void TestDocPropDialog::initTestCase()
{
    // Code that looks up the home directory through the environment from here on gets the
    // temporary folder, so the user's own settings are neither read nor changed.
    qputenv("HOME", m_dir.path().toLocal8Bit());
}

void TestDocPropDialog::cleanup()
{
    // Runs after each test and each data row. Objects given to deleteLater() are destroyed now;
    // otherwise they could outlive their test and react during the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OfdChildFrame *TestDocPropDialog::open(FrameWindow &shown, const QString &name, const QByteArray &bytes)
{
    // Gives null when the file cannot be written or when the window that opens is not an OFD
    // frame. Callers check the result before they build a dialog on it.
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (!MirvexTest::writeFile(path, bytes))
        return nullptr;
    return qobject_cast<OfdChildFrame *>(openShown(shown, path));
}

void TestDocPropDialog::displayPath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("isUrl");
    QTest::addColumn<QString>("path");
    // For a local file the whole query goes, whether it holds one item or two.
    QTest::newRow("docIndex") << "/d/a.ofd?docIndex=1" << false << "/d/a.ofd";
    QTest::newRow("docIndex and docVersion") << "/d/a.ofd?docIndex=1&docVersion=2" << false << "/d/a.ofd";
    // Percent and hash signs are ordinary characters in a local file name. Treating the name as a
    // URL would decode the one and cut the name at the other.
    QTest::newRow("percent stays") << "/d/100%.ofd" << false << "/d/100%.ofd";
    QTest::newRow("hash stays") << "/d/a#b.ofd" << false << "/d/a#b.ofd";
    // For a web address just docIndex and docVersion are taken out. The item t=2 stays, and the
    // question mark goes when no item is left, as the next row shows.
    QTest::newRow("web keeps its other items") << "https://h/x.ofd?docIndex=1&t=2" << true << "https://h/x.ofd?t=2";
    QTest::newRow("web without other items") << "https://h/x.ofd?docVersion=3" << true << "https://h/x.ofd";
}

void TestDocPropDialog::displayPath()
{
    QFETCH(QString, fileName);
    QFETCH(bool, isUrl);
    QFETCH(QString, path);
    QCOMPARE(MXDocPropDialog::displayPath(fileName, isUrl), path);
}

void TestDocPropDialog::fitWidthPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    // Lengths are counted in UTF-8 bytes. This head has 1 + 63 = 64 bytes, and "/a.ofd" adds 6 to
    // make 70. The shortened form keeps the file name whole: ".../a.ofd" takes 9 bytes, which
    // leaves 61 - 9 = 52 for the head.
    const QString head70 = QStringLiteral("/") + QString(63, QLatin1Char('p'));
    const QString path70 = head70 + QStringLiteral("/a.ofd");
    QTest::newRow("70 bytes, short name") << path70 << "a.ofd" << 61 << path70.left(52) + ".../a.ofd";
    // 1 + 54 + 6 = 61 bytes, exactly the width. A path that just fits is left alone, and so is the
    // one a byte shorter.
    const QString path61 = QStringLiteral("/") + QString(54, QLatin1Char('p')) + QStringLiteral("/a.ofd");
    QTest::newRow("61 bytes stays") << path61 << "a.ofd" << 61 << path61;
    QTest::newRow("60 bytes stays") << path61.mid(1) << "a.ofd" << 61 << path61.mid(1);
    // The name has 40 bytes and the path 1 + 38 + 1 + 40 = 80. Here the name itself is cut: 51
    // bytes of the path, three dots and the last 7 bytes of the name make 61.
    const QString name40 = QString(36, QLatin1Char('n')) + QStringLiteral(".ofd");
    const QString path80 = QStringLiteral("/") + QString(38, QLatin1Char('p')) + QLatin1Char('/') + name40;
    QTest::newRow("80 bytes, long name") << path80 << name40 << 61 << path80.left(51) + "..." + name40.right(7);
    // With a width of 11 the path comes back unshortened, although its 80 bytes do not fit.
    QTest::newRow("width 11") << path80 << name40 << 11 << path80;
    // Cuts that would fall inside a three-byte character move before it.
    const QString chineseShort = QStringLiteral("/d/") + QString(20, QChar(0x6587)) + QStringLiteral("/a.ofd");
    // The path has 3 + 20 * 3 + 6 = 69 bytes. A cut at 52 would leave 49 bytes for characters of
    // three bytes each, so 16 of them stay (48 bytes) and the result has 51 + 9 = 60 bytes, one
    // less than the width.
    QTest::newRow("Chinese head, short name")
        << chineseShort << "a.ofd" << 61 << QStringLiteral("/d/") + QString(16, QChar(0x6587)) + ".../a.ofd";
    const QString chineseName = QString(12, QChar(0x6587)) + QStringLiteral("x.ofd");
    const QString chineseLong = QStringLiteral("/dd/") + QString(10, QChar(0x76EE)) + QLatin1Char('/') + chineseName;
    // Both cuts meet a character here. Of the 51 head bytes 35 go to the folder part, and the
    // other 16 hold 5 characters. The last 7 bytes of the name are "x.ofd" and two bytes of a
    // character, which are dropped. The result has 50 + 3 + 5 = 58 bytes.
    QTest::newRow("Chinese head and name")
        << chineseLong << chineseName << 61
        << QStringLiteral("/dd/") + QString(10, QChar(0x76EE)) + QLatin1Char('/') + QString(5, QChar(0x6587))
               + "...x.ofd";
}

void TestDocPropDialog::fitWidthPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QString, shown);
    const QString result = MXDocPropDialog::GetFitWidthPath(path, name, width);
    QCOMPARE(result, shown);
    // U+FFFD is what decoding puts in place of a broken UTF-8 sequence, so finding it would mean
    // that a cut went through a character.
    QVERIFY(!result.contains(QChar(0xFFFD)));
    // A shortened path must fit the width in bytes. A path returned unchanged may be longer, as in
    // the row with width 11.
    QVERIFY(result == path || result.toUtf8().size() <= width);
}

void TestDocPropDialog::docUsageNames()
{
    QCOMPARE(MXDocPropDialog::docUsageName(QStringLiteral("EBook")), QStringLiteral("电子书"));
    QCOMPARE(MXDocPropDialog::docUsageName(QStringLiteral("ENewsPaper")), QStringLiteral("电子报刊"));
    QCOMPARE(MXDocPropDialog::docUsageName(QStringLiteral("EMagzine")), QStringLiteral("电子期刊杂志"));
    // The keys are matched with their case: "ebook" is not "EBook" and gets the general name, just
    // as an empty usage does.
    QCOMPARE(MXDocPropDialog::docUsageName(QStringLiteral("ebook")), QStringLiteral("普通文档"));
    QCOMPARE(MXDocPropDialog::docUsageName(QString()), QStringLiteral("普通文档"));
}

void TestDocPropDialog::dateTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("date");
    QTest::newRow("slashes") << "2024/01/02" << true;
    QTest::newRow("dashes") << "2024-01-02" << true;
    // Each separator may be a slash or a dash, independently of the other. The digits must come as
    // four, two and two.
    QTest::newRow("mixed") << "2024-01/02" << true;
    QTest::newRow("short parts") << "2024-1-2" << false;
    QTest::newRow("two-digit year") << "24-01-02" << false;
    QTest::newRow("dots") << "2024.01.02" << false;
    QTest::newRow("leading blank") << " 2024-01-02" << false;
    // A pattern that ends in $ would let this through, because $ also matches before a final line
    // feed. The test wants the very end of the text.
    QTest::newRow("final line feed") << "2024-01-02\n" << false;
    // Full-width digits are digits to Unicode but not to this check, which takes the ASCII ones.
    QTest::newRow("full-width digits") << QStringLiteral("２０２４-０１-０２") << false;
}

void TestDocPropDialog::dateTest()
{
    QFETCH(QString, text);
    QFETCH(bool, date);
    QCOMPARE(MXDocPropDialog::checkDateRight(text), date);
}

void TestDocPropDialog::showsTheDocument()
{
    FrameWindow shown;
    // The characters < & and " test two things at once: that the name survives the XML and that
    // the font list does not read it as markup.
    const QString font = QStringLiteral("a<&\"b");
    OfdChildFrame *window = open(shown, QStringLiteral("shown.ofd"), propsDoc(kEntries, QByteArray(), font));
    QVERIFY(window);
    // The dialog is not shown in this test, so the values checked below have to be in place once
    // the constructor returns. It is declared after the frame window and therefore destroyed
    // before it.
    MXDocPropDialog dialog(shown.frame);
    // Five tabs, each with its picture.
    // (The fields' own buttons, their hidden 清除, are no tabs.)
    QList<QToolButton *> tabs = dialog.findChild<MXTinyTabWidget *>()->findChildren<QToolButton *>();
    tabs.erase(std::remove_if(tabs.begin(), tabs.end(),
                              [](QToolButton *button) { return qobject_cast<QLineEdit *>(button->parentWidget()); }),
               tabs.end());
    QCOMPARE(tabs.size(), 5);
    for (QToolButton *tab : tabs)
        QVERIFY2(!tab->icon().isNull() && !tab->icon().availableSizes().isEmpty(), qPrintable(tab->text()));
    QCOMPARE(child<QLabel>(&dialog, "docFileName")->text(), QStringLiteral("shown.ofd"));
    QCOMPARE(child<QLabel>(&dialog, "docId")->text(), QStringLiteral("id-42"));
    QCOMPARE(child<QLineEdit>(&dialog, "docTitle")->text(), QStringLiteral("Book"));
    QCOMPARE(child<QLabel>(&dialog, "docUsage")->text(), QStringLiteral("电子书"));
    QCOMPARE(child<QLabel>(&dialog, "docCreated")->text(), QStringLiteral("2024-03-05"));
    // Index 1 means allowed. The document has no Permissions element, and a permission that is not
    // stated counts as given.
    QCOMPARE(child<QComboBox>(&dialog, "permPrint")->currentIndex(), 1);

    auto *table = child<QTableWidget>(&dialog, "metaTable");
    // The table keeps the order of the file. The type in column 2 is worked out from the value:
    // 2024/01/02 passes the date test, so alpha is shown as a date.
    QCOMPARE(tableColumn(table, 0), (QStringList{"zeta", "签发人", "alpha"}));
    QCOMPARE(tableColumn(table, 2).last(), QStringLiteral("日期(例:YYYY/MM/DD或YYYY-MM-DD)"));
    // official_8 is the field for the entry 签发人. official_1 has no entry in this file and stays
    // empty.
    QCOMPARE(child<QLineEdit>(&dialog, "official_8")->text(), QStringLiteral("李四"));
    QCOMPARE(child<QLineEdit>(&dialog, "official_1")->text(), QString());

    // The font's name is a text, not markup.
    MXListModel *fonts = child<MXListView>(&dialog, "docFonts")->listModel();
    // One font fills at least three rows: its name, then its encoding, then its type.
    QVERIFY(fonts->rowCount() >= 3);
    QCOMPARE(fonts->index(0, 0).data(Qt::DisplayRole).toString(), font);
    QVERIFY(fonts->index(1, 0).data(Qt::DisplayRole).toString().startsWith(QStringLiteral("编码:")));
    QVERIFY(fonts->index(2, 0).data(Qt::DisplayRole).toString().startsWith(QStringLiteral("类型:")));
    // Filling wrote nothing back.
    QVERIFY(!window->getDoc()->isDocModifyed());
}

void TestDocPropDialog::fileNameKeepsPercentAndHash()
{
    FrameWindow shown;
    const QString name = QStringLiteral("100% a#b.ofd");
    QVERIFY(open(shown, name, propsDoc(QByteArray(), QByteArray(), QStringLiteral("宋体"))));
    MXDocPropDialog dialog(shown.frame);
    QCOMPARE(child<QLabel>(&dialog, "docFileName")->text(), name);
    const QString path = m_dir.filePath(name);
    // The label shows the path shortened to 61 bytes, so the tooltip is where the whole path can
    // be read.
    QCOMPARE(child<QLabel>(&dialog, "docPath")->text(), MXDocPropDialog::GetFitWidthPath(path, name, 61));
    QCOMPARE(child<QLabel>(&dialog, "docPath")->toolTip(), path);
}

void TestDocPropDialog::permissions_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("answer"); // 0: the box is closed without a button
    QTest::addColumn<bool>("stored"); // the permission in the file afterwards
    QTest::addColumn<bool>("open"); // the dialog afterwards
    QTest::addColumn<int>("index"); // the combo afterwards
    // The combo starts at 1 (allowed) and is moved to 0 (denied). 保存 stores the denial and keeps
    // the dialog open. 不保存 leaves the file as it was and closes the dialog. Closing the box
    // without a button puts the combo back to 1 and keeps the dialog open.
    QTest::newRow("print, 保存") << "permPrint" << "PermsPrint" << int(MXMessageBox::Yes) << false << true << 0;
    QTest::newRow("print, 不保存") << "permPrint" << "PermsPrint" << int(MXMessageBox::No) << true << false << 0;
    QTest::newRow("print, closed") << "permPrint" << "PermsPrint" << 0 << true << true << 1;
    QTest::newRow("export, 保存") << "permExport" << "PermsExport" << int(MXMessageBox::Yes) << false << true << 0;
    QTest::newRow("annot, closed") << "permAnnot" << "PermsAnnot" << 0 << true << true << 1;
}

void TestDocPropDialog::permissions()
{
    QFETCH(QString, combo);
    QFETCH(QString, property);
    QFETCH(int, answer);
    QFETCH(bool, stored);
    QFETCH(bool, open);
    QFETCH(int, index);
    FrameWindow shown;
    // The fetched bool named open hides the member function, hence the call through this.
    OfdChildFrame *window = this->open(shown, QStringLiteral("perms.ofd"), propsDoc({}, {}, QStringLiteral("宋体")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *box = child<QComboBox>(&dialog, combo);
    QVERIFY(showPage(&dialog, 1, box));
    QCOMPARE(box->currentIndex(), 1);

    // The answerer has to exist before the key press, because the question comes up as a result of
    // it.
    BoxAnswerer answers({answer});
    box->setFocus();
    // Up moves the combo from 1 to 0 the way a user would, with a key rather than by setting the
    // index in code.
    QTest::keyClick(box, Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.isVisible(), open, 30000);
    QCOMPARE(box->currentIndex(), index);
    // This holds for each answer: 保存 writes the file at once, so no unsaved change is left behind,
    // and the other two change nothing.
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(doc->getDocProperty(property, -1).toBool(), stored);
    // A second document reads the file from disk, so the permission is checked where it was saved
    // and not just in the open window's memory.
    MXDocument reread;
    QVERIFY(reread.open(m_dir.filePath(QStringLiteral("perms.ofd"))));
    QCOMPARE(reread.getDocProperty(property, -1).toBool(), stored);
    // One question per change, nothing more.
    QCOMPARE(answers.texts.size(), 1);
}

void TestDocPropDialog::printPermissionKeepsTheCopyLimit()
{
    // A document that may be printed three times.
    const QString scratch = m_dir.filePath(QStringLiteral("limited-scratch.ofd"));
    QVERIFY(MirvexTest::writeFile(scratch, propsDoc({}, {}, QStringLiteral("宋体"))));
    {
        // The limit is set through the document's own property and saved. The inner scope destroys
        // this document before the test reads the scratch file into the one it opens.
        MXDocument limited;
        QVERIFY(limited.open(scratch));
        limited.setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("1,3"), -1);
        QVERIFY(limited.save());
    }
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("limited.ofd"), MirvexTest::readFile(scratch));
    QVERIFY(window);
    // Makes sure the limit arrived in the opened copy. Without this, the last check could fail for
    // a reason that has nothing to do with the dialog.
    QCOMPARE(window->getDoc()->getDocProperty(QStringLiteral("PermsPrintCount"), -1).toInt(), 3);
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *box = child<QComboBox>(&dialog, "permPrint");
    QVERIFY(showPage(&dialog, 1, box));

    BoxAnswerer answers({int(MXMessageBox::Yes)});
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 1, 30000);
    MXDocument reread;
    QVERIFY(reread.open(m_dir.filePath(QStringLiteral("limited.ofd"))));
    QCOMPARE(reread.getDocProperty(QStringLiteral("PermsPrint"), -1).toBool(), false);
    // Only the permission was changed: the limit stays.
    QCOMPARE(reread.getDocProperty(QStringLiteral("PermsPrintCount"), -1).toInt(), 3);
}

void TestDocPropDialog::withoutEditPermission()
{
    FrameWindow shown;
    const QByteArray locked = "<ofd:Permissions><ofd:Edit>false</ofd:Edit></ofd:Permissions>";
    QVERIFY(open(shown, QStringLiteral("locked.ofd"), propsDoc(kEntries, locked, QStringLiteral("宋体"))));
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The controls that change the document are disabled, one sample from each page that has some.
    // The font list just shows data and stays usable.
    for (const char *name : {"docTitle", "permPrint", "metaAdd", "metaTable", "official_8"})
        QVERIFY2(!child<QWidget>(&dialog, name)->isEnabled(), name);
    QVERIFY(child<QWidget>(&dialog, "docFonts")->isEnabled());
    QVERIFY(child<MXListView>(&dialog, "docFonts")->listModel()->rowCount() > 0);
    // The OK button still works in a locked document and closes the dialog as accepted.
    auto *save = child<QPushButton>(&dialog, "dlgOK");
    QVERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestDocPropDialog::addingEntries()
{
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("add.ofd"), propsDoc(kEntries, {}, QStringLiteral("宋体")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    auto *name = child<QComboBox>(&dialog, "metaName");
    auto *type = child<QComboBox>(&dialog, "metaType");
    auto *value = child<QLineEdit>(&dialog, "metaValue");
    auto *add = child<QPushButton>(&dialog, "metaAdd");
    auto *table = child<QTableWidget>(&dialog, "metaTable");
    QVERIFY(showPage(&dialog, 3, add));
    BoxAnswerer answers;
    // Fills the three inputs and clicks the add button. Type index 0 is plain text and 1 is date.
    auto addEntry = [&](const QString &entry, const QString &text, int typeIndex) {
        name->setEditText(entry);
        type->setCurrentIndex(typeIndex);
        value->setText(text);
        QTest::mouseClick(add, Qt::LeftButton);
    };

    // Refusals write nothing.
    addEntry(QStringLiteral("空"), QString(), 0);
    addEntry(QStringLiteral("  "), QStringLiteral("v"), 0);
    addEntry(QStringLiteral("日期"), QStringLiteral("2024.01.02"), 1);
    // Each box ran and was answered inside its click.
    QCOMPARE(answers.take(), (QStringList{"数据值不能为空", "数据名称不能为空", "日期格式错误"}));
    QCOMPARE(doc->getDocumentMetaDataCount(), 3);
    QVERIFY(!doc->isDocModifyed());

    // A new entry: appended with the chosen type, on the official page too.
    addEntry(QStringLiteral("份号"), QStringLiteral("2024-01-02"), 0);
    QCOMPARE(doc->getDocumentMetaData(QStringLiteral("份号")), QStringLiteral("2024-01-02"));
    QCOMPARE(tableColumn(table, 0).last(), QStringLiteral("份号"));
    QCOMPARE(tableColumn(table, 2).last(), QStringLiteral("纯文本"));
    QCOMPARE(child<QLineEdit>(&dialog, "official_3")->text(), QStringLiteral("2024-01-02"));
    QVERIFY(doc->isDocModifyed());

    // An existing one: 取消 keeps, 覆盖 replaces and refills the table.
    answers.setAnswers({int(MXMessageBox::No), int(MXMessageBox::Yes)});
    addEntry(QStringLiteral("签发人"), QStringLiteral("王五"), 0);
    QCOMPARE(answers.take(), QStringList{QStringLiteral("是否覆盖现有公文数据?")});
    QCOMPARE(doc->getDocumentMetaData(QStringLiteral("签发人")), QStringLiteral("李四"));
    addEntry(QStringLiteral("签发人"), QStringLiteral("王五"), 0);
    QCOMPARE(answers.take().size(), 1);
    QCOMPARE(doc->getDocumentMetaData(QStringLiteral("签发人")), QStringLiteral("王五"));
    // The replaced value stays in its row and the order of the entries does not change.
    QCOMPARE(tableColumn(table, 1), (QStringList{"1", "王五", "2024/01/02", "2024-01-02"}));
    // The refill works the types out from the values again, so 份号, added as plain text a moment
    // ago, is now shown as a date. The chosen type does not outlast the refill.
    QCOMPARE(tableColumn(table, 2).last(), QStringLiteral("日期(例:YYYY/MM/DD或YYYY-MM-DD)"));
    QCOMPARE(child<QLineEdit>(&dialog, "official_8")->text(), QStringLiteral("王五"));
}

void TestDocPropDialog::removingEntries()
{
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("rm.ofd"), propsDoc(kEntries, {}, QStringLiteral("宋体")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    auto *table = child<QTableWidget>(&dialog, "metaTable");
    auto *remove = child<QPushButton>(&dialog, "metaRemove");
    QVERIFY(showPage(&dialog, 3, remove));
    // Cell (-1, -1) means no current cell. Removing must then do nothing, neither to the entries
    // nor to the modified mark.
    table->setCurrentCell(-1, -1);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(doc->getDocumentMetaDataCount(), 3);
    QVERIFY(!doc->isDocModifyed());

    // Row 1 is 签发人 in kEntries. Its removal also has to empty the official field that shows the
    // same entry.
    table->setCurrentCell(1, 0);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(doc->getDocumentMetaData(QStringLiteral("签发人")), QString());
    QCOMPARE(tableColumn(table, 0), (QStringList{"zeta", "alpha"}));
    QCOMPARE(child<QLineEdit>(&dialog, "official_8")->text(), QString());
    QVERIFY(doc->isDocModifyed());
}

void TestDocPropDialog::officialFields_data()
{
    QTest::addColumn<QString>("typed"); // "=": the field left as it is
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("entries");
    QTest::newRow("unchanged") << "=" << "李四" << false << 3;
    QTest::newRow("changed") << "张三" << "张三" << true << 3;
    // Clearing a field stores an empty value but keeps the entry, so the count stays at 3.
    QTest::newRow("cleared") << "" << "" << true << 3;
}

void TestDocPropDialog::officialFields()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, modified);
    QFETCH(int, entries);
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("fields.ofd"), propsDoc(kEntries, {}, QStringLiteral("宋体")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    // The spy starts after the dialog is built, so it records just the signals caused by the edits
    // below.
    QSignalSpy marks(doc, &MXDocument::docModifyed);
    auto *signer = child<QLineEdit>(&dialog, "official_8");
    QVERIFY(showPage(&dialog, 4, signer));
    // Every name reads whole, with a clear gap before its field.
    auto *grid = qobject_cast<QGridLayout *>(signer->parentWidget()->layout());
    QVERIFY(grid);
    // Each grid row must hold a name in column 0 and a field in column 1. itemAtPosition() returns
    // null for an empty cell, and this loop would crash on it.
    for (int row = 0; row < grid->rowCount(); ++row) {
        auto *name = qobject_cast<QLabel *>(grid->itemAtPosition(row, 0)->widget());
        QWidget *field = grid->itemAtPosition(row, 1)->widget();
        QVERIFY(name && field);
        QVERIFY2(name->width() >= name->fontMetrics().horizontalAdvance(name->text()), qPrintable(name->text()));
        // Both positions are relative to the same parent widget, so they can be compared directly.
        // The gap is scaled like the dialog's own measures.
        QVERIFY2(name->geometry().right() + MXUtil_scalePixel(10) < field->x(), qPrintable(name->text()));
    }
    // An empty field that is left empty makes no entry either.
    auto *empty = child<QLineEdit>(&dialog, "official_1");
    empty->setFocus();
    QTest::keyClick(empty, Qt::Key_Return);
    if (typed == QLatin1String("=")) {
        signer->setFocus();
        QTest::keyClick(signer, Qt::Key_Return);
    } else {
        retype(signer, typed);
    }
    QCOMPARE(doc->getDocumentMetaData(QStringLiteral("签发人")), stored);
    QCOMPARE(doc->isDocModifyed(), modified);
    QCOMPARE(marks.isEmpty(), !modified);
    QCOMPARE(doc->getDocumentMetaDataCount(), entries);
    // The metadata table shows the same entry in row 1, so an edit on the official page has to
    // reach it as well.
    QCOMPARE(tableColumn(child<QTableWidget>(&dialog, "metaTable"), 1).at(1), stored);
}

void TestDocPropDialog::longValuesStayWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("byReturn");
    const struct
    {
        const char *field;
        int page;
    } fields[] = {{"docAuthor", 0}, {"docAbstract", 0}, {"official_8", 4}};
    // Three fields, two sizes and two ways to leave the field give twelve rows. 32768 is one
    // character more than a QLineEdit holds by default; 100000 is far beyond it.
    for (const auto &f : fields)
        for (int size : {32768, 100000})
            for (bool byReturn : {true, false})
                QTest::addRow("%s, %d, %s", f.field, size, byReturn ? "Return" : "focus leaves")
                    << QString::fromLatin1(f.field) << f.page << size << byReturn;
}

// A stored value longer than 32,767 characters was cut to 32,767 when its
// field was entered and left (the toolkit's line kept no more and the
// dialog wrote its text back), and the document was marked changed.
void TestDocPropDialog::longValuesStayWhole()
{
    QFETCH(QString, field);
    QFETCH(int, page);
    QFETCH(int, size);
    QFETCH(bool, byReturn);
    // The pattern has 19 characters. For 32768 it is repeated 32768 / 19 + 1 = 1725 times, which
    // gives 32775, and then cut. That cut ends in a blank, so trimming the value would be noticed
    // too.
    const QString words = QStringLiteral("合同编号 No. 12 甲方乙方签章 ");
    const QString value = words.repeated(size / words.size() + 1).left(size);
    const QByteArray text = value.toUtf8();
    // The same text goes into the author, the abstract and the entry 签发人, so one document serves
    // each row. It has no markup characters and needs no escaping.
    const QByteArray info = "<ofd:Author>" + text + "</ofd:Author><ofd:Abstract>" + text
        + "</ofd:Abstract><ofd:CustomDatas><ofd:CustomData Name=\"签发人\">" + text
        + "</ofd:CustomData></ofd:CustomDatas>";
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("long.ofd"), propsDoc(info, {}, QStringLiteral("宋体")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    // Reads the value from the document and not from the field, because the loss to be caught is
    // in what gets stored.
    const auto stored = [&]() {
        return field == QLatin1String("official_8")
            ? doc->getDocumentMetaData(QStringLiteral("签发人"))
            : doc->getDocProperty(field == QLatin1String("docAuthor") ? QStringLiteral("Author")
                                                                     : QStringLiteral("Abstract"),
                                  -1)
                  .toString();
    };
    // Shows that loading kept the full length. A shorter value later can then be blamed on the
    // dialog.
    QCOMPARE(stored().size(), size);
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    // The window has to be active before a line edit can really have the focus. Without it,
    // clearFocus() would send no focus-out event and the rows for that case would test nothing.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30000));
    auto *line = child<QLineEdit>(&dialog, field);
    QVERIFY(line);
    QVERIFY(showPage(&dialog, page, line));
    line->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(line->hasFocus(), 30000);
    if (byReturn)
        QTest::keyClick(line, Qt::Key_Return);
    else
        line->clearFocus();
    const QString kept = stored();
    // The message gives the two lengths, since printing two texts of up to 100,000 characters
    // would help nobody.
    QVERIFY2(kept == value, qPrintable(QStringLiteral("%1 characters kept of %2").arg(kept.size()).arg(size)));
    QVERIFY2(!doc->isDocModifyed(), "the document is marked changed");
}

void TestDocPropDialog::entryValuesStayOutOfTheLog()
{
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("log.ofd"), propsDoc(kEntries, {}, QStringLiteral("宋体")));
    QVERIFY(window);
    const QString logPath = m_dir.filePath(QStringLiteral("props.log"));
    Log *log = Log::instance();
    log->init(logPath);
    log->enable(true);
    {
        // The dialog is created and destroyed while the log is on, so what it logs on closing is
        // checked as well.
        MXDocPropDialog dialog(shown.frame);
        dialog.show();
        retype(child<QLineEdit>(&dialog, "official_8"), QStringLiteral("秘密签发者"));
    }
    // The log is closed before its file is read, so that the lines are in it.
    log->enable(false);
    log->uninit();
    QCOMPARE(window->getDoc()->getDocumentMetaData(QStringLiteral("签发人")), QStringLiteral("秘密签发者"));
    const QByteArray written = MirvexTest::readFile(logPath);
    // The name and the length of the value may appear: 秘密签发者 has 5 characters. Finding this line
    // also proves that the log was running, without which the next check would pass on an empty
    // file.
    QVERIFY(written.contains("setDocumentMetaData(签发人, 5 characters)"));
    QVERIFY(!written.contains("秘密签发者"));
}

void TestDocPropDialog::sampleRoundTrip()
{
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__999.ofd");
    if (!QFile::exists(sample))
        QSKIP("the samples folder with ofdrw__999.ofd is absent");
    FrameWindow shown;
    // The test saves its document, so it works on a copy and leaves the sample itself untouched.
    OfdChildFrame *window = open(shown, QStringLiteral("copy999.ofd"), MirvexTest::readFile(sample));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocPropDialog dialog(shown.frame);
    dialog.show();
    auto *table = child<QTableWidget>(&dialog, "metaTable");
    QVERIFY(table->rowCount() >= 3);
    QCOMPARE(tableColumn(table, 0).mid(0, 2), (QStringList{"native-producer", "producer-version"}));
    QVERIFY(tableColumn(table, 0).contains(QStringLiteral("价税合计")));

    retype(child<QLineEdit>(&dialog, "docTitle"), QStringLiteral("中文标题"));
    QVERIFY(showPage(&dialog, 4, child<QLineEdit>(&dialog, "official_8")));
    retype(child<QLineEdit>(&dialog, "official_8"), QStringLiteral("张三"));
    // The sample gains a new entry, which is appended at the end of the table.
    QCOMPARE(tableColumn(table, 0).last(), QStringLiteral("签发人"));
    // A permission: its question, written and saved at once; the sample is
    // signed, so the save first asks, once, whether to break its signatures.
    BoxAnswerer answers({int(MXMessageBox::Yes), int(MXMessageBox::Yes)});
    auto *print = child<QComboBox>(&dialog, "permPrint");
    QVERIFY(showPage(&dialog, 1, print));
    print->setFocus();
    QTest::keyClick(print, Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, 30000);
    QVERIFY2(answers.texts.at(1).contains(QStringLiteral("签章")), qPrintable(answers.texts.join(" | ")));
    QTest::mouseClick(child<QPushButton>(&dialog, "dlgOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
    QVERIFY(!doc->isDocModifyed());

    // The title, the entry and the permission are read back from disk. They were made on three
    // different pages and must all have reached the file.
    MXDocument reread;
    QVERIFY(reread.open(m_dir.filePath(QStringLiteral("copy999.ofd"))));
    QCOMPARE(reread.getDocProperty(QStringLiteral("Title"), -1).toString(), QStringLiteral("中文标题"));
    QCOMPARE(reread.getDocumentMetaData(QStringLiteral("签发人")), QStringLiteral("张三"));
    QCOMPARE(reread.getDocProperty(QStringLiteral("PermsPrint"), -1).toBool(), false);
    // The save on 确定 asked nothing more.
    QCOMPARE(answers.texts.size(), 2);
}

void TestDocPropDialog::managerNeedsAFrame()
{
    MXDocPropManager alone(nullptr);
    alone.showDocumentSet(); // returns at once: no frame, no dialog

    FrameWindow shown;
    QVERIFY(open(shown, QStringLiteral("manager.ofd"), propsDoc({}, {}, QStringLiteral("宋体"))));
    // A plain QObject stands between the manager and the frame, so the manager is not handed the
    // frame itself. Both objects are on the stack and are destroyed before the frame; otherwise
    // the frame would try to delete its child holder.
    QObject holder(shown.frame);
    MXDocPropManager manager(&holder);
    QString title;
    // Has to be set up before showDocumentSet(), which does not return while the modal dialog is
    // open. The callback notes the title and rejects the dialog, and that lets the call below come
    // back.
    whenShown<MXDocPropDialog>(&QApplication::activeModalWidget, [&title](MXDocPropDialog *dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    manager.showDocumentSet();
    QCOMPARE(title, QStringLiteral("文档属性"));
}

// Creates the QApplication that the widgets need and runs the test object. The moc include after
// it is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDocPropDialog)
#include "tst_docpropdialog.moc"
