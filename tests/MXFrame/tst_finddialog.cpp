// The frame's find dialog over a real OFD window: what a press finds and
// says, the quoted text, the options and the direction, blanks, windows
// that are no OFD window, a search while hidden, and the OFD window's
// commands that open the find and the properties dialogs.
#include "boxanswer.h"
#include "mainframetest.h"
#include "textdocs.h"

#include "MXDocPropDialog.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFindCtrl.h"
#include "MXFindDialog.h"
#include "OfdChildFrame.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace MainFrameTest;

// Drives the frame's find dialog as a user would, with keys and clicks, and judges it by its
// message label and by the glyphs the view highlights. The test documents are written once to a
// temporary directory, while init() builds a new frame for each test or data row and cleanup()
// tears it down. Most tests then call openText(), which must come before type() and press() where
// a search is expected, and read the outcome through messageShown() and message(). The dialog
// pointer belongs to the frame and is valid only between init() and cleanup().
class TestFindDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsEmptyDownwardUnchecked();
    void messages_data();
    void messages();
    void matchCase();
    void secondPressOnASingleHit();
    void hitStandsClearOfTheEdgeAndTheDialog_data();
    void hitStandsClearOfTheEdgeAndTheDialog();
    void optionChangeRestartsDirectionContinues_data();
    void optionChangeRestartsDirectionContinues();
    void returnActsAsTheButtonOnce();
    void nothingWithoutAnOfdWindow();
    void findNextWhileHidden();
    void windowCommandsOpenTheDialogs();

private:
    // Returns null when the opened window is no OFD window or the dialog never gets exposed, so
    // callers must check the result before going on.
    OfdChildFrame *openText();
    void type(const QString &text);
    void press();
    QString message() const;
    bool messageShown() const;

    QTemporaryDir m_dir;
    // Owns the frame, and m_dialog is borrowed from it: resetting this leaves that pointer
    // dangling until it is set again.
    std::unique_ptr<FrameWindow> m_shown;
    MXFindDialog *m_dialog = nullptr;
};

void TestFindDialog::initTestCase()
{
    // Done before the first FrameWindow is built, so that whatever looks up HOME finds the
    // temporary directory instead of the real one.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    // The tests lean on these words. "Reader" and "guide" share the first line of page 1, "unique"
    // occurs once and on page 3, and "<b>y" holds no "<b>x", so a search for the latter must fail.
    const QList<QStringList> pages = {{QStringLiteral("Reader guide"), QStringLiteral("first page")},
                                      {QStringLiteral("plain text"), QStringLiteral("<b>y")},
                                      {QStringLiteral("unique word"), QStringLiteral("last page")}};
    QVERIFY(MirvexTest::writeFile(m_dir.filePath(QStringLiteral("text.ofd")), MirvexTest::ofdTextPages(pages)));
    QVERIFY(MirvexTest::writeFile(m_dir.filePath(QStringLiteral("book.pdf")), makePdf(2)));
}

void TestFindDialog::init()
{
    m_shown.reset(new FrameWindow);
    m_dialog = m_shown->frame->getFindDlg();
    QVERIFY(m_dialog);
}

void TestFindDialog::cleanup()
{
    m_shown.reset();
    m_dialog = nullptr;
    // Objects released with deleteLater() are destroyed here, before the next test builds its
    // frame; a plain sendPostedEvents() with no event type would leave them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OfdChildFrame *TestFindDialog::openText()
{
    // The cast yields null for a window of another type as well as for a failed open, so both end
    // in the same null return.
    auto *window = qobject_cast<OfdChildFrame *>(openShown(*m_shown, m_dir.filePath(QStringLiteral("text.ofd"))));
    if (!window)
        return nullptr;
    m_dialog->show();
    return QTest::qWaitForWindowExposed(m_dialog) ? window : nullptr;
}

void TestFindDialog::type(const QString &text)
{
    auto *field = m_dialog->findChild<QLineEdit *>(QStringLiteral("findText"));
    // Typing inserts at the cursor, so the old text has to go first; a test that types twice would
    // otherwise search for both words joined.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // Handed over whole, as an input method does (QTest's key clicks know
    // ASCII only).
    if (!text.isEmpty()) {
        // Key code 0 means no particular key: the line edit inserts the event's text as a whole,
        // which also lets characters outside ASCII and surrogate pairs through.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QApplication::sendEvent(field, &release);
    }
}

void TestFindDialog::press()
{
    QTest::mouseClick(m_dialog->findChild<QPushButton *>(QStringLiteral("findNext")), Qt::LeftButton);
}

QString TestFindDialog::message() const
{
    return m_dialog->findChild<QLabel *>(QStringLiteral("findMessage"))->text();
}

bool TestFindDialog::messageShown() const
{
    // isHidden() looks at the label's own state, whereas isVisible() would also be false whenever
    // the dialog itself is not shown, as in startsEmptyDownwardUnchecked().
    return !m_dialog->findChild<QLabel *>(QStringLiteral("findMessage"))->isHidden();
}

void TestFindDialog::startsEmptyDownwardUnchecked()
{
    QVERIFY(m_dialog->findChild<QRadioButton *>(QStringLiteral("findDown"))->isChecked());
    QVERIFY(!m_dialog->findChild<QCheckBox *>(QStringLiteral("findWholeWord"))->isChecked());
    QVERIFY(!m_dialog->findChild<QCheckBox *>(QStringLiteral("findMatchCase"))->isChecked());
    QVERIFY(m_dialog->findChild<QLineEdit *>(QStringLiteral("findText"))->text().isEmpty());
    QVERIFY(!messageShown());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("查找"));
}

void TestFindDialog::messages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // empty: found, no message
    const QString none = QStringLiteral("查找:无法找到文本");
    QTest::newRow("found") << "guide" << QString();
    QTest::newRow("ten characters whole") << "abcdefghij" << none + "\"abcdefghij\"";
    QTest::newRow("eleven cut to ten") << "abcdefghijk" << none + "\"abcdefghij...\"";
    // Nine x and one character beyond U+FFFF make ten characters but eleven UTF-16 units, since
    // that last one is a surrogate pair. Hence left(11) below is the first ten characters;
    // left(10) would cut the pair in half.
    const QString wide = QString::fromUcs4(U"xxxxxxxxx\U00020000yz");
    QTest::newRow("tenth beyond U+FFFF stays whole") << wide << none + "\"" + wide.left(11) + "...\"";
    QTest::newRow("markup is text") << "<b>x" << none + "\"<b>x\"";
    QTest::newRow("blanks only") << " \t " << QStringLiteral("输入内容不能为空");
    QTest::newRow("empty") << "" << QStringLiteral("输入内容不能为空");
}

void TestFindDialog::messages()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QVERIFY(openText());
    type(text);
    press();
    // An empty expected text stands for a hit, so the label must then be hidden; its text is
    // compared only when a message is due.
    QCOMPARE(messageShown(), !shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(message(), shown);
    // With the label's format fixed to plain text, a searched "<b>x" is displayed as typed and not
    // rendered as bold.
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("findMessage"))->textFormat(), Qt::PlainText);
}

void TestFindDialog::matchCase()
{
    QVERIFY(openText());
    // Lower case finds "Reader" while the box is unchecked. Checking it starts the search anew, so
    // the next press reports that the text was not found, rather than that no more was found.
    type(QStringLiteral("reader"));
    press();
    QVERIFY(!messageShown());
    QTest::mouseClick(m_dialog->findChild<QCheckBox *>(QStringLiteral("findMatchCase")), Qt::LeftButton);
    press();
    QVERIFY(messageShown());
    QCOMPARE(message(), QStringLiteral("查找:无法找到文本\"reader\""));
    type(QStringLiteral("Reader"));
    press();
    QVERIFY(!messageShown());
}

void TestFindDialog::secondPressOnASingleHit()
{
    QVERIFY(openText());
    type(QStringLiteral("unique"));
    press();
    QVERIFY(!messageShown());
    // The first press already stands on the only hit, so this one gets the message for no further
    // text, which differs from the one for text never found.
    press();
    QVERIFY(messageShown());
    QCOMPARE(message(), QStringLiteral("查找:无法找到更多文本\"unique\""));
}

void TestFindDialog::hitStandsClearOfTheEdgeAndTheDialog_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("cover"); // where the dialog stands before the press
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("page");
    // Two window sizes times three dialog positions give six rows. The page number is the one
    // shownHit() must find on the highlighted glyphs.
    for (const QSize &size : {QSize(1600, 1000), QSize(1280, 800)}) {
        const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        QTest::newRow(name + ", dialog aside") << size << "aside" << "unique" << 3;
        QTest::newRow(name + ", dialog over the top of the view") << size << "view" << "unique" << 3;
        // No scrolling brings the first page's first line lower: the
        // dialog has to give way.
        QTest::newRow(name + ", dialog over the first line") << size << "line" << "guide" << 1;
    }
}

// A hit is scrolled into view whole, with room above it, and never under
// the find dialog.
void TestFindDialog::hitStandsClearOfTheEdgeAndTheDialog()
{
    QFETCH(QSize, size);
    QFETCH(QString, cover);
    QFETCH(QString, word);
    QFETCH(int, page);
    OfdChildFrame *window = openText();
    QVERIFY(window);
    m_shown->top->resize(size);
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(4);
    window->getDoc()->setScale(4.0f);
    // The resize reaches the viewport only as events are processed, so wait until it is wider than
    // half the window, for example more than 800 for a width of 1600, before using its geometry.
    QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->width() > size.width() / 2, 30000);
    QWidget *viewport = view->viewport();
    // Gives the highlighted text's rectangle in viewport coordinates, or a null one if it is not
    // on the expected page. The rectangles of all linked glyphs are united; with no highlight
    // hitPage stays 0, which matches neither page 1 nor page 3.
    const auto shownHit = [&]() {
        QRectF glyphs;
        int hitPage = 0;
        for (const MXTextInfo *glyph = view->getHighLightText(); glyph; glyph = glyph->next) {
            hitPage = int(glyph->pageNo);
            glyphs |= glyph->rect;
        }
        if (hitPage != page)
            return QRect();
        const QPointF a = view->physicalPagePosToviewPagePos(page, glyphs.topLeft());
        const QPointF b = view->physicalPagePosToviewPagePos(page, glyphs.bottomRight());
        const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        // Adds the page's place in the scrolled content and takes off the scroll offset: a hit 150
        // down a page starting at 3000, scrolled to 2800, shows at 350. toAlignedRect() rounds
        // outwards, so no part of a glyph is lost.
        return QRectF(a, b).normalized().toAlignedRect().translated(view->getPageArea(page).topLeft() - scroll);
    };
    if (cover == QLatin1String("view")) {
        // Over the viewport's top left, where the old road put the hit.
        m_dialog->move(viewport->mapToGlobal(QPoint(0, 0)));
    } else if (cover == QLatin1String("line")) {
        // Where the first line shows: found once with the dialog aside.
        m_dialog->move(viewport->mapToGlobal(QPoint(viewport->width() + 50, 0)));
        // "Reader" stands on the same line as "guide", so its hit tells where that line shows, and
        // typing "guide" later is still a new search.
        type(QStringLiteral("Reader"));
        press();
        const QRect line = shownHit();
        QVERIFY2(!line.isNull(), "the first line was not found");
        // Starting 20 pixels above and to the left of the hit puts the dialog over it.
        m_dialog->move(viewport->mapToGlobal(line.topLeft() - QPoint(20, 20)));
    } else {
        m_dialog->move(viewport->mapToGlobal(QPoint(viewport->width() + 50, 0)));
    }
    type(word);
    press();
    QVERIFY(!messageShown());
    const QRect shown = shownHit();
    QVERIFY2(!shown.isNull(), "the hit is not on the page expected");
    // Whole, with at least its own height of room above it.
    QVERIFY2(viewport->rect().contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    // A hit 60 pixels high, for example, must start at 60 or lower in the viewport.
    QVERIFY2(shown.top() >= shown.height(), qPrintable(QString::number(shown.top())));
    // Read after the press, since the search may have moved the dialog. The frame geometry
    // includes the title bar and borders and is global, so it is mapped into the viewport before
    // the two rectangles are compared.
    const QRect frame = m_dialog->frameGeometry();
    const QRect dialog(viewport->mapFromGlobal(frame.topLeft()), frame.size());
    QVERIFY2(!dialog.intersects(shown), qPrintable(QStringLiteral("hit at %1,%2 under the dialog %3,%4 %5x%6")
                                                    .arg(shown.x()).arg(shown.y())
                                                    .arg(dialog.x()).arg(dialog.y()).arg(dialog.width()).arg(dialog.height())));
    // A dialog that gave way stays over the window.
    if (cover == QLatin1String("line"))
        QVERIFY(m_shown->top->frameGeometry().contains(frame));
}

void TestFindDialog::optionChangeRestartsDirectionContinues_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("shown");
    // The first column is the object name of the button to click between two presses. A fresh
    // search finds the single hit again, while one continued upward from that hit has nothing
    // left.
    QTest::newRow("whole words: anew") << "findWholeWord" << QString();
    QTest::newRow("upward: continued") << "findUp" << QStringLiteral("查找:无法找到更多文本\"unique\"");
}

void TestFindDialog::optionChangeRestartsDirectionContinues()
{
    QFETCH(QString, change);
    QFETCH(QString, shown);
    QVERIFY(openText());
    type(QStringLiteral("unique"));
    press();
    QVERIFY(!messageShown());
    auto *button = m_dialog->findChild<QAbstractButton *>(change);
    // Clicks near the left edge, on the indicator: a check box or radio button ignores clicks
    // beyond its label, where the middle of a wide one may lie.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, button->height() / 2));
    QVERIFY(button->isChecked());
    press();
    QCOMPARE(messageShown(), !shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(message(), shown);
}

void TestFindDialog::returnActsAsTheButtonOnce()
{
    QVERIFY(openText());
    type(QStringLiteral("unique"));
    auto *field = m_dialog->findChild<QLineEdit *>(QStringLiteral("findText"));
    QTest::keyClick(field, Qt::Key_Return);
    // One search per Return: the single hit is found, not passed by.
    QVERIFY(!messageShown());
    // Return must search without closing the dialog, as accepting it would.
    QVERIFY(m_dialog->isVisible());
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(message(), QStringLiteral("查找:无法找到更多文本\"unique\""));
}

void TestFindDialog::nothingWithoutAnOfdWindow()
{
    // The home page: nothing is searched and nothing is said.
    m_dialog->show();
    // Over an OFD window a blank brings the message about empty input, so silence here shows that
    // the missing window counts first.
    type(QStringLiteral(" "));
    press();
    QVERIFY(!messageShown());

    // A PDF window keeps the message line as it was.
    QVERIFY(openText());
    type(QStringLiteral("abcdefghij"));
    press();
    const QString before = message();
    QVERIFY(messageShown());
    QVERIFY(m_shown->frame->openFile(m_dir.filePath(QStringLiteral("book.pdf"))));
    // Checked apart from the cast below, which gives null for no window at all and would then pass
    // without a PDF window being active.
    QVERIFY(m_shown->frame->activeMdiChild());
    QVERIFY(!qobject_cast<OfdChildFrame *>(m_shown->frame->activeMdiChild()));
    type(QStringLiteral(" "));
    press();
    // The blank would have replaced the earlier "abcdefghij" message had it been examined.
    QCOMPARE(message(), before);
}

void TestFindDialog::findNextWhileHidden()
{
    QVERIFY(openText());
    type(QStringLiteral("nowhere"));
    m_dialog->hide();
    // Called directly, because a hidden dialog offers no button to click. The search must not
    // bring the dialog up, yet its message has to be there once it is shown again.
    m_dialog->findNext();
    QVERIFY(!m_dialog->isVisible());
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QVERIFY(m_dialog->findChild<QLabel *>(QStringLiteral("findMessage"))->isVisible());
    QCOMPARE(message(), QStringLiteral("查找:无法找到文本\"nowhere\""));
}

void TestFindDialog::windowCommandsOpenTheDialogs()
{
    OfdChildFrame *window = openText();
    QVERIFY(window);
    m_dialog->hide();

    // A bare object is enough as the sender: the command is picked by its object name together
    // with the signal text.
    QObject find;
    find.setObjectName(QStringLiteral("ribbon_button_textfind"));
    window->onRibbonControlEvent(&find, QStringLiteral("clicked()"), {});
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isVisible(), 30000);
    m_dialog->hide();
    // The window's shortcuts work in the active top-level window.
    m_shown->top->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), m_shown->top.get(), 30000);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isVisible(), 30000);
    m_dialog->hide();

    QString title;
    // Set up before the command is sent, because the title is compared as soon as
    // onRibbonControlEvent() returns. The handler has to read it and reject the modal dialog while
    // that call is still running; if no dialog appears, the title stays empty and the comparison
    // fails.
    whenShown<MXDocPropDialog>(&QApplication::activeModalWidget, [&title](MXDocPropDialog *dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    QObject property;
    property.setObjectName(QStringLiteral("ribbon_start_action_property"));
    window->onRibbonControlEvent(&property, QStringLiteral("clicked()"), {});
    QCOMPARE(title, QStringLiteral("文档属性"));
}

// Supplies main() with an application object for the widgets. The moc output is included after it
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestFindDialog)
#include "tst_finddialog.moc"
