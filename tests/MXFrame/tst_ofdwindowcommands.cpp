// The OFD window's commands end to end: every row of its dispatch table
// by its effect, every control of the shipped ribbon backed by a row, the
// control states (tools, permissions, zoom limits, page ends, zoom modes,
// the document vote), typed zoom, the annotation tools and their style
// pop-up, the page view's context menu, rotation and the user manual.

#include "mainframetest.h"
#include "navipaneltest.h"
#include "ribboncommandtest.h"

#include "MXAnnotPanel.h"
#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXGlobalManager.h"
#include "MXNaviPanel.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXTitleBarTabItem.h"
#include "MXViewCommands.h"
#include "MXWaterMarkDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidgetAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QValidator>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace MainFrameTest;
using namespace RibbonTest;

namespace {

// What a command is checked by.
enum Effect {
    // Read through currentTool(), whose numbering is the window's own: the rectangle tool is 3
    // here while the view reports 5 for it.
    Tool,        // the window's tool code
    ZoomMode,    // the view's zoom mode
    // Whole thousandths let a float scale be compared exactly after qRound: 1.1f becomes 1100.
    Permille,    // the document's scale in thousandths
    Page,        // the view's current page
    ReadMode,    // the view's reading mode
    Rotation,    // the document's rotation
    // The expected value is matched against the names the ModalCatcher collected in seen.
    Shown,       // the dialog, box or pop-up shown (its class)
    Toggled,     // the control's checked state turned over
    Tabs,        // document tabs afterwards
    Hidden,      // the top-level window closed
    FullScreen,  // full-screen reading on
    // Counted by annotationsIn from the file itself, so a change that is only in the open window
    // does not pass.
    Saved,       // annotations in the file on disk
};

// Opens the file in a document of its own, apart from the window under test, so the count is what
// was really written. A file that cannot be opened gives -1, which no expected count equals; a
// polling check then just tries again.
int annotationsIn(const QString &path)
{
    MXDocument doc;
    if (!doc.open(path))
        return -1;
    MXDocAnnotManager *annots = doc.getAnnotManager();
    // The count is taken only after loading, as wherever these tests count annotations.
    annots->loadAllAnnot();
    return annots->annotCount();
}

// The user manual at its place below the program folder while it lives:
// a small book when the build has not made the real one (removed again),
// the real one otherwise.
class ManualFile
{
public:
    // m_made stays false when a manual is already there, and the destructor goes by it. An
    // existing manual is therefore neither overwritten nor deleted.
    ManualFile()
        : m_path(MXFrame::userManualPath())
    {
        if (QFileInfo::exists(m_path))
            return;
        // QFileInfo::path() is the folder part; it has to exist before the book can be written
        // into it. The folder stays behind when the object goes.
        QDir().mkpath(QFileInfo(m_path).path());
        // A failed write leaves m_made false, so nothing is removed later. Callers check ready()
        // before they rely on the manual.
        m_made = MirvexTest::writeFile(m_path, MirvexTest::makeOfdBook(2));
    }
    ~ManualFile()
    {
        if (m_made)
            QFile::remove(m_path);
    }
    // Asks the disk and not m_made, because m_made is false for a manual that was there before.
    bool ready() const { return QFileInfo::exists(m_path); }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_made = false;
};

// One line of the dispatch table: the control, the signal it sends as text, and how the result is
// measured. The effect decides how expected is read: a number for Tool, Page or Permille, a name
// for Shown.
struct CommandRow
{
    QString id;
    QString signature;
    Effect effect;
    // For Toggled the value is not read: that check compares with the state noted before the
    // command was sent.
    QVariant expected;
};

// For a look by eye under an X server: MIRVEX_GRAB_DIR=folder keeps a
// picture of the whole screen, and the windows take the screen's size.
QString grabDir()
{
    // Empty when the variable is not set, which turns the pictures off and leaves the windows at
    // their fixed size.
    return qEnvironmentVariable("MIRVEX_GRAB_DIR");
}

// Takes the whole screen and not just the widget, so that separate top-level windows such as a
// tool tip are in the picture. Without a folder or a screen it returns at once, so tests may call
// it in any run.
void grabForEye(const QString &name, QWidget *shown)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (grabDir().isEmpty() || !screen)
        return;
    // Over the other top-level windows.
    shown->window()->raise();
    QTest::qWaitForWindowExposed(shown->window());
    QString file = name;
    // Data tags hold spaces and commas. Each run of such characters becomes one dash:
    // "typed-page-99 of 5" is saved as typed-page-99-of-5.png.
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("-"));
    screen->grabWindow(0).save(grabDir() + QLatin1Char('/') + file + QStringLiteral(".png"));
}

// Looks up the title bar tab of the active document window and reads its changed mark. Without
// such a tab the answer is false, so a test can poll this from the start.
bool tabChanged(FrameWindow &shown)
{
    MXTitleBarTabItem *item = shown.tabs()->findItem(shown.frame->activeMdiChild());
    return item && item->getChanged();
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it. It must come before the addColumn and
// QFETCH calls that use Effect.
Q_DECLARE_METATYPE(Effect)

namespace {
// Declared ahead of the class and defined further down. Both the row-by-row test and the check
// against the ribbon description read this one table, so a row added there reaches both.
QList<CommandRow> ofdRows();
}

// Qt Test runs the private slots: initTestCase once, cleanup after each test function's row, and a
// slot ending in _data as the source of rows for the slot it is named after. The tests build their
// own FrameWindow and mostly work on fresh copies, so they do not build on one another's
// documents; the temporary folder and the copy counter are shared.
class TestOfdWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dispatchRowsTakeEffect_data();
    void dispatchRowsTakeEffect();
    void recentFileWithoutAPathDoesNothing();
    void everyShippedControlHasARow();
    void permissionVotes_data();
    void permissionVotes();
    void documentVoteBeforeAndAfterSetUp();
    void zoomLimitsGreyTheStepButtons();
    void typedZoom_data();
    void typedZoom();
    void zoomBoxesRefuseACommaAndKeepOneValidator();
    void zoomModeButtons_data();
    void zoomModeButtons();
    void pageEndsByReadingMode_data();
    void pageEndsByReadingMode();
    void pageEndButtonsInTheWindow();
    void askedPageOfAFullLastRow_data();
    void askedPageOfAFullLastRow();
    void typedPage_data();
    void typedPage();
    void wheelAfterATypedPage_data();
    void wheelAfterATypedPage();
    void pageFieldFollowsThePageCount();
    void annotationTools_data();
    void annotationTools();
    void stylePopupOpensUnderItsButtonAndRecolours();
    void stylePopupBuiltOnFirstUse();
    void drawnRectangleReturnsToMove();
    void noteBoxToolAfterOneBox();
    void watermarkFromTheRibbonTakesTheUserName();
    void contextMenuCodes_data();
    void contextMenuCodes();
    void clearingAnnotationsAsksFirst_data();
    void clearingAnnotationsAsksFirst();
    void changeColorKeepsFaintPixels();
    void leftTurnsKeepTheirSignAndDrawAsRightTurns();
    void embeddingPageMovesAnswerTrue();
    void manualOpensInANewTabOrIsRefused();

private:
    // Gives nullptr when the window does not appear or the file is not opened, so callers check
    // the result first. The window belongs to the frame in shown and must not be used after it.
    MXFixedChildFrame *open(FrameWindow &shown, const QString &path);
    // extras is XML put into the generated book, such as a permissions element.
    QString copyOf(const QString &name, int pages = 6, const QByteArray &extras = QByteArray());

    // Holds the documents of the tests and serves as HOME; the folder is deleted together with
    // this object.
    QTemporaryDir m_dir;
    // Only ever counts up, which keeps file names apart when several rows ask for the same name.
    int m_copies = 0;
};

void TestOfdWindowCommands::initTestCase()
{
    // Set before the first window is made, so that whatever is looked up below HOME lands in the
    // temporary folder and not in the home of the person running the tests.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    // A six-page PDF used as the recent file and as the PDF window's document. Despite its name it
    // is not the user manual that ManualFile provides.
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("manual.pdf"), makePdf(6)));
    // Covers each view index below ViewCount, so the navigation panel has a factory for all of its
    // views. Windows opened later get CountingView objects from it.
    for (int i = 0; i < MXNaviPanel::ViewCount; ++i)
        MXNaviPanel::registerView(i, [](MXDocViewScene *scene) { return new CountingView(scene); });
}

void TestOfdWindowCommands::cleanup()
{
    // Objects given to deleteLater() are normally deleted when an event loop takes over again.
    // Delivering those events here ends them before the next row starts, so that nothing of a
    // closed window lives on into it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Writes a new book on each call: "rows" gives rows-1.ofd, then rows-2.ofd. Tests that save or
// annotate therefore never meet the changes of an earlier row. A failed write gives an empty path.
QString TestOfdWindowCommands::copyOf(const QString &name, int pages, const QByteArray &extras)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.ofd").arg(name).arg(++m_copies));
    return MirvexTest::writeFile(path, MirvexTest::makeOfdBook(pages, false, extras)) ? path : QString();
}

// Shows the frame first and opens the document only once the frame is on the screen, so that the
// page view is laid out at its real size.
MXFixedChildFrame *TestOfdWindowCommands::open(FrameWindow &shown, const QString &path)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // A fixed size keeps page layout and scroll positions independent of the machine's screen.
    // When pictures are wanted, the window fills the available screen.
    shown.top->resize(grabDir().isEmpty() || !screen ? QSize(1100, 760) : screen->availableSize());
    shown.top->show();
    shown.top->raise();
    // The || stops at the first failure: no file is opened in a window that never appeared.
    if (!QTest::qWaitForWindowExposed(shown.top.get()) || !shown.frame->openFile(path))
        return nullptr;
    return shown.frame->activeMdiChild();
}

// --- The dispatch table -----------------------------------------------------------------

namespace {
// Builds the whole table. The expected values are absolute results and hold only for the start
// state that dispatchRowsTakeEffect sets up; changing that state means working these numbers out
// again.
QList<CommandRow> ofdRows()
{
    QList<CommandRow> rows;
    // Most controls send clicked(), so only the edit boxes, which send other signals, name theirs.
    const auto row = [&](const char *id, Effect effect, const QVariant &expected,
                         const QString &signature = QStringLiteral("clicked()")) {
        rows << CommandRow{QString::fromLatin1(id), signature, effect, expected};
    };
    // Before each: page 3 of 6, scale 1.0 in the custom zoom mode, one page
    // at a time (the buttons still showing the mode of the set-up), the
    // select tool, no rotation.
    row("ribbon_button_yidong", Tool, 0);
    row("ribbon_button_xuanze", Tool, 1);
    // The test puts "250" into both zoom boxes before it sends anything: 250 per cent is scale
    // 2.5, or 2500 thousandths. Either box must act on either signal, which makes four rows.
    row("ribbon_button_bili", Permille, 2500, QStringLiteral("editingFinished()"));
    row("ribbon_button_bili", Permille, 2500, QStringLiteral("currentIndexChanged(int)"));
    row("page_button_bili", Permille, 2500, QStringLiteral("editingFinished()"));
    row("page_button_bili", Permille, 2500, QStringLiteral("currentIndexChanged(int)"));
    // One step from scale 1.0 is a tenth: down to 0.9 and up to 1.1.
    for (const char *id : {"ribbon_button_bilijian", "page_button_bilijian"})
        row(id, Permille, 900);
    for (const char *id : {"ribbon_button_bilijia", "page_button_bilijia"})
        row(id, Permille, 1100);
    // The position in the array is the zoom mode the button stands for, with the ribbon button
    // first and its page_button counterpart second. Mode 4, the custom zoom, has no button and so
    // no entry.
    const char *const modes[4][2] = {{"ribbon_button_sjdx", "page_button_sjdx"},
        {"ribbon_button_shiying", "page_button_shiying"}, {"ribbon_button_yegao", "page_button_yegao"},
        {"ribbon_button_shiyingye", "page_button_shiyingye"}};
    for (int mode = 0; mode < 4; ++mode) {
        row(modes[mode][0], ZoomMode, mode);
        row(modes[mode][1], ZoomMode, mode);
    }
    // Counted from the start page 3 of 6: first is 1, previous 2, next 4 and last 6.
    row("ribbon_button_diyiye", Page, 1);
    row("ribbon_button_shangyiye", Page, 2);
    row("ribbon_button_xiayiye", Page, 4);
    row("ribbon_button_zuihouyiye", Page, 6);
    // The page field was filled with "5" beforehand; the signal only makes the window act on it.
    row("ribbon_button_goto", Page, 5, QStringLiteral("editingFinished()"));
    // The numbers follow the order of kModeButtons, against which the test also checks which
    // button is lit.
    row("page_button_dylx", ReadMode, 0);
    row("page_button_dy", ReadMode, 1);
    row("page_button_sylx", ReadMode, 2);
    row("page_button_sy", ReadMode, 3);
    // A turn to the left is kept as -90 and not as 270, so the sign matters in the comparison.
    row("page_button_ssz", Rotation, 90);
    row("page_button_ni", Rotation, -90);
    row("page_button_watermark", Shown, QStringLiteral("MXWaterMarkDialog"));
    row("page_button_watermark_mng", Shown, QStringLiteral("MXMessageBox"));
    row("handle_button_antifake", Shown, QStringLiteral("MXAntiFakeDialog"));
    // The window's tool codes by control. They are neither in order nor without gaps, so each is
    // written out beside its button.
    const struct {
        const char *id;
        int tool;
    } annots[] = {{"annot_button_line", 2}, {"annot_button_range", 3}, {"annot_button_pen", 4},
        {"annot_button_free_text", 8}, {"annot_button_high_light", 7}, {"annot_button_under_line", 9},
        {"annot_button_squiggly_line", 10}, {"annot_button_strikeout_line", 11},
        {"annot_button_circle", 12}, {"annot_button_note_box", 13}, {"annot_button_arrow", 14},
        {"annot_button_polygon", 15}, {"annot_button_polyline", 16}, {"annot_button_handwriting", 17},
        {"annot_button_print_mask", 18}, {"annot_button_display_mask", 19}, {"annot_button_cloud", 20}};
    for (const auto &annot : annots)
        row(annot.id, Tool, annot.tool);
    row("annot_button_setting_line", Shown, QStringLiteral("QMenu"));
    row("annot_button_setting_color", Shown, QStringLiteral("QMenu"));
    row("ribbon_button_fullscreen", FullScreen, true);
    row("quick_access_open", Shown, QStringLiteral("QFileDialog"));
    // One rectangle is added before the command, so the saved file must hold exactly one
    // annotation.
    row("quick_access_save", Saved, 1);
    row("quick_access_saveas", Shown, QStringLiteral("QFileDialog"));
    row("ribbon_start_popup_open_openlocal", Shown, QStringLiteral("QFileDialog"));
    row("ribbon_start_action_save", Saved, 1);
    row("ribbon_start_action_saveAs", Shown, QStringLiteral("QFileDialog"));
    row("ribbon_start_action_export", Shown, QStringLiteral("Export"));
    row("ribbon_start_popup_help_about", Shown, QStringLiteral("MXAboutDialog"));
    // The document opened at the start plus the manual.
    row("ribbon_start_popup_help_manual", Tabs, 2);
    row("ribbon_start_popup_help_thanks", Shown, QStringLiteral("MXThanksDialog"));
    row("ribbon_start_action_exit", Hidden, true);
    // Closing the only document leaves the frame without tabs.
    row("ribbon_start_action_close", Tabs, 0);
    // The path travels as an argument of the signal, and the file opens beside the document
    // already there.
    row("ribbon_start_action_recentFile", Tabs, 2);
    row("modify_button_OFD2PDF", Shown, QStringLiteral("MXConvertDlg"));
    row("annot_button_link", Tool, 21);
    row("ribbon_start_popup_open_openremote", Shown, QStringLiteral("MXCloudDocDialog"));
    row("ribbon_start_action_property", Shown, QStringLiteral("MXDocPropDialog"));
    row("ribbon_button_dhck", Toggled, true);
    // Seals: without a seal component the tool stays (sealing with one is
    // in tst_ofdsealingreal); batch verification says why it cannot; the
    // settings dialog.
    row("stamp_button_sign", Tool, 1);
    row("stamp_button_cross_page_sign", Tool, 1);
    row("stamp_button_batch_verify", Shown, QStringLiteral("MXMessageBox"));
    row("ribbon_start_action_setting", Shown, QStringLiteral("MXSettingDialog"));
    row("ribbon_start_popup_help_update", Shown, QStringLiteral("MXMessageBox"));
    return rows;
}
} // namespace

void TestOfdWindowCommands::dispatchRowsTakeEffect_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<Effect>("effect");
    QTest::addColumn<QVariant>("expected");
    // The tag is made of id and signature because an id can occur twice: ribbon_button_bili is
    // there once for editingFinished() and once for currentIndexChanged(int).
    for (const CommandRow &row : ofdRows())
        QTest::addRow("%s %s", qPrintable(row.id), qPrintable(row.signature))
            << row.id << row.signature << row.effect << row.expected;
}

// Brings a fresh window into one known state, sends the row's signal to the control, and measures
// the one thing its effect names. Results that arrive through the event loop are polled for up to
// 30 seconds; the others are compared at once.
void TestOfdWindowCommands::dispatchRowsTakeEffect()
{
    QFETCH(QString, id);
    QFETCH(QString, signature);
    QFETCH(Effect, effect);
    QFETCH(QVariant, expected);
    const QString path = copyOf(QStringLiteral("rows"));
    // Declared before the FrameWindow so that it is destroyed after it: a manual made for the test
    // is removed only when the window showing it has gone.
    std::unique_ptr<ManualFile> manual;
    if (id == QLatin1String("ribbon_start_popup_help_manual")) {
        manual.reset(new ManualFile);
        QVERIFY(manual->ready());
    }
    FrameWindow shown;
    // The cast gives null for any other kind of window; the test needs currentTool() and
    // annotPanel() of the OFD window.
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, path));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocViewScene *view = window->getView();
    // The custom mode comes before the scale, because in a fitting mode the scale follows the
    // window's size. Scale 1.0 is what the step rows count from.
    view->changeZoomMode(4);
    doc->setScale(1.0f);
    view->changeReadMode(1);
    view->gotoPage(3);
    // The view reaches the page through the event loop. Sending the command earlier could let the
    // page rows count from some other page than 3.
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 3, 30000);
    window->SetSelectState(1);
    // A save needs something to save, so one rectangle is put on page 1 through the annotation
    // manager.
    if (effect == Saved) {
        stAnnotation style;
        style.type = ANNOT_RECT;
        doc->getAnnotManager()->setAnnotationArg(&style);
        QVERIFY(doc->getAnnotManager()->addAnnotation({QPoint(100, 100), QPoint(300, 250)}, 1));
        // The manager keeps the pointer it is given. It must point at the pop-up's record again
        // before the local style ends with this block.
        doc->getAnnotManager()->setAnnotationArg(window->annotPanel()->getAnnotSetting());
        // Waits until the tab is marked as changed, so the save command meets a document known to
        // be modified.
        QTRY_VERIFY_WITH_TIMEOUT(tabChanged(shown), 30000);
    }
    // The text is filled in for all rows, not only for those that read it. The step rows still
    // expect 900 and 1100, so filling a box must not change the scale by itself.
    for (const char *box : {"ribbon_button_bili", "page_button_bili"})
        contentOf<QComboBox>(window, box)->setEditText(QStringLiteral("250"));
    contentOf<QLineEdit>(window, "ribbon_button_goto")->setText(QStringLiteral("5"));

    // Has to exist before the signal is sent: a modal dialog runs its own event loop inside
    // send(), and without someone to close it the call would not return.
    ModalCatcher catcher;
    QString recent = m_dir.filePath(QStringLiteral("manual.pdf"));
    // Signal arguments are passed as untyped pointers. The QString pointed at has to stay alive
    // until send() has returned.
    QList<void *> values;
    if (id == QLatin1String("ribbon_start_action_recentFile"))
        values << &recent;
    // Taken before the command, since the Toggled rows are judged by the change and not by a fixed
    // value.
    const bool checkedBefore = checked(window, qPrintable(id));
    send(window, id, signature, values);

    switch (effect) {
    case Tool:
        QCOMPARE(window->currentTool(), expected.toInt());
        break;
    case ZoomMode:
        QCOMPARE(view->zoomMode(), expected.toInt());
        break;
    case Permille:
        QCOMPARE(qRound(doc->getScale() * 1000), expected.toInt());
        break;
    case Page:
        QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), expected.toInt(), 30000);
        break;
    case ReadMode:
        QCOMPARE(view->readMode(), expected.toInt());
        // Looks at all four buttons: the one of the new mode must be lit and the other three must
        // not, which also catches a button left lit from before.
        for (int mode = 0; mode < 4; ++mode)
            QVERIFY(checked(window, kModeButtons[mode]) == (mode == expected.toInt()));
        break;
    case Rotation:
        QCOMPARE(doc->getRotate(), expected.toInt());
        break;
    case Shown:
        // Polled, because a dialog may be noted only after send() has come back.
        QTRY_VERIFY_WITH_TIMEOUT(catcher.seen.contains(expected.toString()), 30000);
        break;
    case Toggled:
        QCOMPARE(checked(window, qPrintable(id)), !checkedBefore);
        break;
    case Tabs:
        // Tabs are opened and closed partly through later events, so the count is given time to
        // settle.
        QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), expected.toInt(), 30000);
        break;
    case Hidden:
        QVERIFY(!shown.top->isVisible());
        break;
    case FullScreen:
        QVERIFY(view->isFullScreenRead());
        // Leaves full screen again, which checks the way back and lets the window close from its
        // normal state.
        window->SmallSize();
        QVERIFY(!view->isFullScreenRead());
        break;
    case Saved:
        // Opens the file afresh on each try; a half-written one that cannot be opened counts as -1
        // and is tried again.
        QTRY_COMPARE_WITH_TIMEOUT(annotationsIn(path), expected.toInt(), 30000);
        break;
    }
}

// The handler must cope with an empty argument list, and with a path that comes under another
// signature.
void TestOfdWindowCommands::recentFileWithoutAPathDoesNothing()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("recent")));
    QVERIFY(window);
    send(window, QStringLiteral("ribbon_start_action_recentFile"), QStringLiteral("clicked()"));
    QString manual = m_dir.filePath(QStringLiteral("manual.pdf"));
    // The path only counts with the exact signature.
    send(window, QStringLiteral("ribbon_start_action_recentFile"), QStringLiteral("clicked(bool)"), {&manual});
    // Still only the document from the start: a path taken from either signal would have added a
    // second tab.
    QCOMPARE(shown.tabCount(), 1);
}

// Compares the table with the ribbon description both ways. A control added to the description
// without a row fails here, and so does a row whose control has been taken out or renamed.
void TestOfdWindowCommands::everyShippedControlHasARow()
{
    QStringList rowIds;
    for (const CommandRow &row : ofdRows())
        rowIds << row.id;
    const QStringList ids
        = firableIds(MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_ofd.xml")));
    // An empty list would let the first loop pass without checking anything.
    QVERIFY(!ids.isEmpty());
    for (const QString &id : ids) {
        // This control is the label with the page count and sends no command.
        if (id == QLatin1String("ribbon_button_zongyeshu"))
            continue;
        // Printing runs over a recording printer in tst_printroads, and the
        // find dialog, which is not modal, in tst_finddialog.
        if (id == QLatin1String("ribbon_start_action_print") || id == QLatin1String("quick_access_print")
            || id == QLatin1String("ribbon_button_textfind"))
            continue;
        QVERIFY2(rowIds.contains(id), qPrintable(id + " fires nothing"));
    }
    // qAsConst keeps the range loop from detaching, and so copying, the non-const list.
    for (const QString &id : qAsConst(rowIds))
        QVERIFY2(ids.contains(id), qPrintable(id + " is not in the description"));
}

// --- Control states ---------------------------------------------------------------------

namespace {

// The buttons that go grey together when a document does not allow annotating. The two style
// buttons are left out on purpose and are checked separately.
const char *const kAnnotButtons[] = {"annot_button_line", "annot_button_range", "annot_button_pen",
    "annot_button_circle", "annot_button_arrow", "annot_button_polygon", "annot_button_polyline",
    "annot_button_high_light", "annot_button_free_text", "annot_button_note_box",
    "annot_button_under_line", "annot_button_squiggly_line", "annot_button_strikeout_line",
    "annot_button_handwriting", "annot_button_cloud", "annot_button_print_mask",
    "annot_button_display_mask"};

// Wraps the given entries in the element that copyOf writes into the book. An entry that is not
// named counts as allowed, as the rows below show.
QByteArray permissions(const QByteArray &inside)
{
    return "<ofd:Permissions>" + inside + "</ofd:Permissions>";
}

} // namespace

void TestOfdWindowCommands::permissionVotes_data()
{
    QTest::addColumn<QByteArray>("perms");
    QTest::addColumn<bool>("annotate");
    QTest::addColumn<bool>("watermark");
    // An empty array adds no permissions element, and everything is allowed.
    QTest::newRow("everything allowed") << QByteArray() << true << true;
    QTest::newRow("no annotations") << permissions("<ofd:Annot>false</ofd:Annot>") << false << true;
    // Forbidding edits takes the annotation tools away as well, while forbidding annotations
    // leaves the watermark buttons usable. The two permissions are therefore not independent.
    QTest::newRow("no editing") << permissions("<ofd:Edit>false</ofd:Edit>") << false << false;
}

void TestOfdWindowCommands::permissionVotes()
{
    QFETCH(QByteArray, perms);
    QFETCH(bool, annotate);
    QFETCH(bool, watermark);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("perms"), 6, perms));
    QVERIFY(window);
    for (const char *id : kAnnotButtons) {
        // The control is looked for first, so that a missing button is reported as missing and not
        // mistaken for a greyed one.
        QVERIFY2(control(window, id), id);
        QVERIFY2(enabled(window, id) == annotate, id);
    }
    for (const char *id : {"page_button_watermark", "page_button_watermark_mng"})
        QVERIFY2(enabled(window, id) == watermark, id);
    // The style buttons are no annotation tools.
    for (const char *id : {"annot_button_setting_line", "annot_button_setting_color"})
        QVERIFY2(enabled(window, id), id);
}

// The same three controls are looked at in a window that has only its ribbon, and in one with a
// document. They must be grey in the first and usable in the second.
void TestOfdWindowCommands::documentVoteBeforeAndAfterSetUp()
{
    FrameWindow shown;
    {
        // Built directly, without opening a file, and given only its ribbon. The inner block ends
        // this window before the real one is opened in the same frame.
        OfdChildFrame early(shown.frame, false);
        early.loadRibbonBar();
        QVERIFY(early.ribbonBar());
        for (const char *id : {"ribbon_button_bilijia", "annot_button_line", "page_button_ssz"})
            QVERIFY2(!enabled(&early, id), id);
    }
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("vote")));
    QVERIFY(window);
    for (const char *id : {"ribbon_button_bilijia", "annot_button_line", "page_button_ssz"})
        QVERIFY2(enabled(window, id), id);
}

// Drives the scale to both ends. The button that would go further turns grey in both places, while
// the opposite one stays usable so the user can get back.
void TestOfdWindowCommands::zoomLimitsGreyTheStepButtons()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("limits")));
    QVERIFY(window);
    // Just below the largest scale: one step up must end at 64.0, shown as 6400 per cent, and not
    // beyond it.
    window->getDoc()->setScale(63.9f);
    send(window, QStringLiteral("ribbon_button_bilijia"), QStringLiteral("clicked()"));
    QCOMPARE(window->getDoc()->getScale(), 64.0f);
    // Only the ribbon button was pressed, yet its counterpart must be greyed too, as both show one
    // state.
    for (const char *id : {"ribbon_button_bilijia", "page_button_bilijia"})
        QVERIFY2(!enabled(window, id), id);
    QVERIFY(enabled(window, "ribbon_button_bilijian"));
    // Half a tenth above the smallest scale of 0.1, at which the step down must stop. The result
    // is compared with a small tolerance because 0.1 has no exact float value.
    window->getDoc()->setScale(0.15f);
    send(window, QStringLiteral("page_button_bilijian"), QStringLiteral("clicked()"));
    QVERIFY(qAbs(window->getDoc()->getScale() - 0.1f) < 1e-4f);
    for (const char *id : {"ribbon_button_bilijian", "page_button_bilijian"})
        QVERIFY2(!enabled(window, id), id);
    QVERIFY(enabled(window, "ribbon_button_bilijia"));
}

// The typed text is a percentage and the second column the scale in thousandths, so "12.5" means
// 0.125 and 125. The box afterwards shows the accepted value with one decimal and a percent sign.
void TestOfdWindowCommands::typedZoom_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("permille");
    QTest::addColumn<QString>("shown");
    QTest::newRow("250") << "250" << 2500 << "250.0%";
    QTest::newRow("250%") << "250%" << 2500 << "250.0%";
    QTest::newRow("12.5") << "12.5" << 125 << "12.5%";
    // 7 per cent would be scale 0.07, below the least of 0.1, so 10.0% is taken.
    QTest::newRow("7 is below the least") << "7" << 100 << "10.0%";
    // Scale 99.99 is cut to the largest, 64.
    QTest::newRow("9999 is above the most") << "9999" << 64000 << "6400.0%";
    // Text that is no number ends at the least scale and does not leave the old one standing.
    QTest::newRow("abc is no number") << "abc" << 100 << "10.0%";
    QTest::newRow("the current value") << "100" << 1000 << "100.0%";
}

void TestOfdWindowCommands::typedZoom()
{
    QFETCH(QString, typed);
    QFETCH(int, permille);
    QFETCH(QString, shown);
    FrameWindow frame;
    MXFixedChildFrame *window = open(frame, copyOf(QStringLiteral("typed")));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    // Starting from mode 0 makes the switch visible: a new value must move the view to the custom
    // mode 4, while typing the 100 per cent already in force must leave mode 0.
    view->changeZoomMode(0);
    window->getDoc()->setScale(1.0f);
    auto *box = contentOf<QComboBox>(window, "ribbon_button_bili");
    box->setEditText(typed);
    send(window, QStringLiteral("ribbon_button_bili"), QStringLiteral("editingFinished()"));
    QCOMPARE(qRound(window->getDoc()->getScale() * 1000), permille);
    // The box is rewritten with the value in force, so "9999" does not stay there beside a scale
    // of 64.
    QCOMPARE(box->currentText(), shown);
    // The current value changes nothing but the text.
    QCOMPARE(view->zoomMode(), permille == 1000 ? 0 : 4);
}

void TestOfdWindowCommands::zoomBoxesRefuseACommaAndKeepOneValidator()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("validator")));
    QVERIFY(window);
    // Updating the ribbon runs again and again while a document is open. Twenty rounds would show
    // a validator being added each time, since each one would stay on as a child of its box.
    for (int i = 0; i < 20; ++i)
        window->updateRibbons(MXFixedChildFrame::RibbonAll);
    for (const char *id : {"ribbon_button_bili", "page_button_bili"}) {
        auto *box = contentOf<QComboBox>(window, id);
        QVERIFY(box && box->validator());
        QCOMPARE(box->findChildren<QValidator *>().size(), 1);
        // A comma is refused outright, whatever the system's decimal sign, and so is a plain 0.
        // The percent sign may be typed along.
        const struct {
            const char *text;
            QValidator::State state;
        } cases[] = {{"12,5", QValidator::Invalid}, {"12.5", QValidator::Acceptable},
            {"250%", QValidator::Acceptable}, {"0", QValidator::Invalid}, {"1x5", QValidator::Invalid}};
        for (const auto &entry : cases) {
            // validate() takes the text and the cursor position by reference and may change them,
            // so it needs variables and not constants.
            QString text = QLatin1String(entry.text);
            int at = 0;
            QVERIFY2(box->validator()->validate(text, at) == entry.state, entry.text);
        }
    }
    auto *go = contentOf<QLineEdit>(window, "ribbon_button_goto");
    QVERIFY(go);
    QCOMPARE(go->findChildren<QValidator *>().size(), 1);
    // For six pages, 7 and 0 are Intermediate and not Invalid. They can thus be typed in full, and
    // the refusal with its message comes when the entry is finished.
    for (const auto &entry : {qMakePair(QString("6"), QValidator::Acceptable),
             qMakePair(QString("7"), QValidator::Intermediate), qMakePair(QString("0"), QValidator::Intermediate)}) {
        QString text = entry.first;
        int at = 0;
        QVERIFY2(go->validator()->validate(text, at) == entry.second, qPrintable(entry.first));
    }
    // The label reads "6 pages in all", the same count the field's validator goes by.
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
        QStringLiteral("共6页"));
}

void TestOfdWindowCommands::zoomModeButtons_data()
{
    QTest::addColumn<int>("mode");
    // Mode 4 is included although it has no button: it is the case where none may be lit.
    for (int mode = 0; mode <= 4; ++mode)
        QTest::addRow("zoom mode %d", mode) << mode;
}

void TestOfdWindowCommands::zoomModeButtons()
{
    QFETCH(int, mode);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("modes")));
    QVERIFY(window);
    window->getView()->changeZoomMode(mode);
    // The mode was set on the view directly, so the window is told to refresh the zoom part of its
    // ribbon.
    window->updateRibbons(MXFixedChildFrame::RibbonZoom);
    const char *const buttons[4][2] = {{"ribbon_button_sjdx", "page_button_sjdx"},
        {"ribbon_button_shiying", "page_button_shiying"}, {"ribbon_button_yegao", "page_button_yegao"},
        {"ribbon_button_shiyingye", "page_button_shiyingye"}};
    for (int i = 0; i < 4; ++i) {
        // With mode 4 the comparison is false for each button, so all eight must be off.
        for (const char *id : buttons[i])
            QVERIFY2(checked(window, id) == (i == mode), id);
    }
    // The zoom box has no checked state of its own; it carries one as a property, set only in mode
    // 3.
    auto *bili = control(window, "page_button_bili")->contentWidget();
    QCOMPARE(bili->property("checked").toBool(), mode == 3);
}

// The last page counts as reached when the current row contains it. Modes 0 and 1 have one page a
// row, 2 and 3 have pairs from page 1, 4 and 5 have page 1 alone and then pairs.
void TestOfdWindowCommands::pageEndsByReadingMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("one page, 6, on 5") << 0 << 6 << 5 << false;
    QTest::newRow("one page, 6, on 6") << 1 << 6 << 6 << true;
    QTest::newRow("pairs, 6, on 4") << 3 << 6 << 4 << false;
    // Six pages lie as 1-2, 3-4, 5-6. Page 5 is already in the last row, page 4 is not.
    QTest::newRow("pairs, 6, on 5") << 3 << 6 << 5 << true;
    QTest::newRow("pairs, 5, on 4") << 2 << 5 << 4 << false;
    QTest::newRow("pairs, 5, on 5") << 3 << 5 << 5 << true;
    QTest::newRow("page 1 alone, 5, on 3") << 5 << 5 << 3 << false;
    // Five pages lie as 1, 2-3, 4-5, so page 4 is in the last row although page 5 follows it.
    QTest::newRow("page 1 alone, 5, on 4") << 5 << 5 << 4 << true;
    QTest::newRow("page 1 alone, 4, on 3") << 4 << 4 << 3 << false;
    // Four pages lie as 1, 2-3, 4: the last page has a row to itself.
    QTest::newRow("page 1 alone, 4, on 4") << 5 << 4 << 4 << true;
}

void TestOfdWindowCommands::pageEndsByReadingMode()
{
    QFETCH(int, mode);
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(bool, atEnd);
    // A plain calculation from three numbers, checked without opening a window.
    QCOMPARE(MXViewCommands::atLastPage(mode, count, current), atEnd);
}

// The same rule seen in a real window: five pages in mode 5 lie as 1, 2-3, 4-5, so the forward
// buttons must already be grey on page 4.
void TestOfdWindowCommands::pageEndButtonsInTheWindow()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("ends"), 5));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(3);
    view->changeReadMode(5);
    // Waits until the window has taken in that the first page is current; only then do the other
    // buttons mean anything.
    QTRY_VERIFY_WITH_TIMEOUT(!enabled(window, "ribbon_button_diyiye"), 30000);
    QVERIFY(enabled(window, "ribbon_button_xiayiye"));
    view->gotoPage(4);
    QTRY_VERIFY_WITH_TIMEOUT(!enabled(window, "ribbon_button_xiayiye"), 30000);
    QVERIFY(!enabled(window, "ribbon_button_zuihouyiye"));
    QVERIFY(enabled(window, "ribbon_button_shangyiye"));
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString(),
        QString::number(view->curPageNo()));
}

// Two pages a row, the whole page on the screen: the last page asked for,
// by the button or typed, brings its row whole on the screen; that row is
// current under its first (left-hand) page, which the page field shows,
// the steps forward are greyed, and the steps go by rows from it.
void TestOfdWindowCommands::askedPageOfAFullLastRow_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("back"); // the page the previous-page step gives
    // Ten pages in pairs end with the row 9-10. Page 9 becomes current, and a step back by rows
    // gives 7, not 8.
    QTest::newRow("pairs, 10 pages, last page button") << 2 << 10 << "button" << 7;
    QTest::newRow("pairs, 10 pages, 10 typed") << 2 << 10 << "typed" << 7;
    QTest::newRow("pairs by screen, 10 pages, last page button") << 3 << 10 << "button" << 7;
    // Five pages lie as 1-2, 3-4, 5. Here the page asked for leads its own row, and the step back
    // gives 3.
    QTest::newRow("pairs, 5 pages, last alone in its row") << 2 << 5 << "button" << 3;
    // Nine pages lie as 1, 2-3, 4-5, 6-7, 8-9, so asking for 9 makes 8 current and the step back
    // gives 6.
    QTest::newRow("page 1 alone, 9 pages, 9 typed") << 4 << 9 << "typed" << 6;
}

void TestOfdWindowCommands::askedPageOfAFullLastRow()
{
    QFETCH(int, mode);
    QFETCH(int, count);
    QFETCH(QString, how);
    QFETCH(int, back);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("rows"), count));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeReadMode(mode);
    view->changeZoomMode(3);
    auto *field = contentOf<QLineEdit>(window, "ribbon_button_goto");
    QVERIFY(field);
    // A greyed first-page button shows that the view has settled on page 1, so the move that
    // follows starts from a known place.
    QTRY_VERIFY_WITH_TIMEOUT(!enabled(window, "ribbon_button_diyiye"), 30000);
    if (how == QLatin1String("button")) {
        QVERIFY(clickRibbonButton(window, "ribbon_button_zuihouyiye"));
    } else {
        field->setFocus();
        // Selecting everything makes the typed digits replace the page number already in the field
        // and not extend it.
        field->selectAll();
        QTest::keyClicks(field, QString::number(count));
        QTest::keyClick(field, Qt::Key_Return);
    }
    // The first page of the last page's row: pairs from page 1 (modes 2
    // and 3), page 1 alone and pairs from page 2 (mode 4).
    const int lead = mode == 4 ? (count % 2 == 1 && count > 1 ? count - 1 : count)
                               : (count % 2 == 1 ? count : count - 1);
    // The formula gives 9 for ten pages in pairs, 5 for five pages in pairs, and 8 for nine pages
    // with page 1 alone.
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), lead, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString::number(lead), 30000);
    QVERIFY(!enabled(window, "ribbon_button_xiayiye"));
    QVERIFY(!enabled(window, "ribbon_button_zuihouyiye"));
    QVERIFY(enabled(window, "ribbon_button_shangyiye"));
    // The last row is on the screen, whole.
    const QRect last = view->getPageArea(count).translated(
        -view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
    // getPageArea() counts from the start of the scrolled content. Taking off the scroll positions
    // turns that into viewport coordinates, where the whole page must fit.
    QVERIFY(view->viewport()->rect().contains(last));
    // The picture is taken only when the pages have been drawn.
    QTRY_VERIFY_WITH_TIMEOUT(view->isRenderIdle(), 30000);
    grabForEye(QStringLiteral("asked-page-") + QString::fromLatin1(QTest::currentDataTag()), field);
    // Skipped when the last page stands alone in its row, since then the typed number and the
    // row's first page are the same.
    if (how != QLatin1String("button") && lead != count) {
        // The last page typed again while its row shows: the row's first
        // page stays current, and the field says so after Enter.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::number(count));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString::number(lead), 30000);
        QCOMPARE(view->curPageNo(), lead);
    }

    // The step back must be counted from the row and not from the page asked for, and the step
    // forward must lead to the same first page again.
    QVERIFY(clickRibbonButton(window, "ribbon_button_shangyiye"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), back, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString::number(back), 30000);
    QVERIFY(clickRibbonButton(window, "ribbon_button_xiayiye"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), lead, 30000);
}

// A page typed into the page field: one in the document is gone to; one
// outside it, or none, is refused: the field shows the current page again,
// says the range under it, and the view stays where it is.
void TestOfdWindowCommands::typedPage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::newRow("a page of the document") << "4" << 4;
    // The second column is the page afterwards; for the refused entries that is the start page 2.
    QTest::newRow("99 of 5") << "99" << 2;
    QTest::newRow("6 of 5") << "6" << 2;
    // The first digit alone would name page 1, so acting on half an entry would show up here.
    QTest::newRow("10 of 5, not page 1") << "10" << 2;
    QTest::newRow("0") << "0" << 2;
    QTest::newRow("nothing") << "" << 2;
}

void TestOfdWindowCommands::typedPage()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("typed"), 5));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    // Page 2 as the start tells staying put apart from falling back to the first page.
    view->gotoPage(2);
    auto *field = contentOf<QLineEdit>(window, "ribbon_button_goto");
    QVERIFY(field);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("2"), 30000);
    // Kept to show that a refusal does not even scroll within the page.
    const int scrolled = view->verticalScrollBar()->value();
    // The field near the screen's left edge: a tip kept on the screen (800
    // px wide here) would otherwise be pushed aside, off whatever it covers
    // on a wider screen.
    const QPoint fieldAt = field->mapToGlobal(QPoint(0, 0));
    shown.top->move(shown.top->pos() - QPoint(fieldAt.x() - 20, 0));
    // The window system may carry out the move later, and the place of the tip depends on it, so
    // the test waits for the field to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(field->mapToGlobal(QPoint(0, 0)).x(), 20, 30000);
    field->setFocus();
    field->selectAll();
    // Empties the field explicitly. For the row with nothing to type, keyClicks() sends no key,
    // and Enter must then meet an empty field and not the old number.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), page, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString::number(page), 30000);
    // Page 2 is expected only for refused entries, so this block is left out for the row that
    // really moves.
    if (page == 2) {
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 30000);
        // The message asks for a page number from 1 to 5, the range of this document.
        QCOMPARE(QToolTip::text(), QStringLiteral("请输入1至5之间的页码"));
        // The tip leaves the page count beside the field in sight.
        auto *count = contentOf<QLabel>(window, "ribbon_button_zongyeshu");
        QVERIFY(count);
        QWidget *tip = nullptr;
        // Qt gives no access to the tip's widget, so it is found among the top-level windows by
        // the class name Qt uses for it inside.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        }
        QVERIFY(tip);
        const QRect countRect(count->mapToGlobal(QPoint(0, 0)), count->size());
        // Both rectangles are in screen coordinates: the tip is a window of its own, and the label
        // was mapped with mapToGlobal().
        QVERIFY2(!tip->geometry().intersects(countRect),
            qPrintable(QStringLiteral("tip %1,%2 %3x%4 over the count %5,%6 %7x%8")
                           .arg(tip->x()).arg(tip->y()).arg(tip->width()).arg(tip->height())
                           .arg(countRect.x()).arg(countRect.y()).arg(countRect.width()).arg(countRect.height())));
        grabForEye(QStringLiteral("typed-page-") + QString::fromLatin1(QTest::currentDataTag()), field);
        // Ends the tip now, so that the next row cannot take this one for its own.
        QToolTip::hideText();
    }
    // A later page typed goes there: nothing of the refusal is left over.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 3, 30000);
}

// The focus can leave the field by a click inside the window or by another window coming to the
// front; the scroll position must survive both.
void TestOfdWindowCommands::wheelAfterATypedPage_data()
{
    QTest::addColumn<int>("readMode");
    QTest::addColumn<QString>("leave");   // how the focus leaves the field after the notches
    QTest::newRow("continuous, a click on the page") << 0 << "click";
    QTest::newRow("continuous, another window") << 0 << "window";
    QTest::newRow("one page at a time, a click on the page") << 1 << "click";
}

// A page typed into the page field and Enter, then the wheel over the page,
// on the real sample at 1280x800: the first notch scrolls the view, and
// where the notches took it stays when the focus leaves the field
// afterwards.  Leaving the field with nothing typed asks for no page: it
// used to go to the typed page's top again and throw the notches away.
void TestOfdWindowCommands::wheelAfterATypedPage()
{
    QFETCH(int, readMode);
    QFETCH(QString, leave);
    const QString sample = QDir(MirvexTest::samplesDir()).filePath(QStringLiteral("ofdrw__doc1File.ofd"));
    if (!QFileInfo::exists(sample))
        QSKIP("the sample documents are not there");
    // Works on a copy, so the shared sample is never written to.
    const QString path = m_dir.filePath(QStringLiteral("wheel-%1.ofd").arg(++m_copies));
    QVERIFY(QFile::copy(sample, path));
    // QFile::copy takes the permissions over too. A read-only sample would otherwise give a
    // read-only document.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    FrameWindow shown;
    shown.top->resize(1280, 800);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get(), 30000));
    QVERIFY(shown.frame->openFile(path));
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeReadMode(readMode);
    auto *field = contentOf<QLineEdit>(window, "ribbon_button_goto");
    QVERIFY(field);
    shown.top->activateWindow();
    // A widget has the keyboard focus only in the active window, and the focus is what this test
    // is about. The cast gives both sides of the comparison the same type.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(shown.top.get()), 30000);

    QTest::mouseClick(field, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 30000);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 5, 30000);
    QScrollBar *bar = view->verticalScrollBar();
    // The scroll position at which the typed page starts, and the one the view must not jump back
    // to.
    const int atPage = bar->value();
    QWidget *port = view->viewport();
    const QPoint middle = port->rect().center();
    // One notch towards the user, sent straight to the viewport: an angle delta of -120 is one
    // standard wheel step downwards. The focus stays in the page field meanwhile.
    const auto notch = [port, middle]() {
        QWheelEvent turn(QPointF(middle), QPointF(port->mapToGlobal(middle)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &turn);
    };
    notch();
    const int turned = bar->value();
    // The very first notch has to move the view; it may not be used up by the field that still has
    // the focus.
    QVERIFY2(turned > atPage, qPrintable(QStringLiteral("the view stayed at %1 px").arg(atPage)));

    // Declared outside the branches so that, once shown, it stays the active window until the end
    // of the test.
    QWidget other;
    if (leave == QLatin1String("click")) {
        QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, middle);
    } else {
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &other, 30000);
    }
    QVERIFY(!field->hasFocus());
    // QLineEdit reports editingFinished when it loses the focus too. Handling pending events first
    // gives a scroll set off by that a chance to happen before the position is compared.
    QCoreApplication::processEvents();
    QVERIFY2(bar->value() == turned,
        qPrintable(QStringLiteral("the view went from %1 px to %2 px (page %3 starts at %4 px)")
                       .arg(turned).arg(bar->value()).arg(view->curPageNo()).arg(atPage)));
    // One notch stays within page 5, so page and field must be unchanged.
    QCOMPARE(view->curPageNo(), 5);
    QCOMPARE(field->text(), QStringLiteral("5"));
    // The wheel goes on from where it was and still moves the view.
    notch();
    QVERIFY(bar->value() > turned);
}

// Pages inserted or deleted after opening: the field takes the pages the
// count beside it names, and refuses a page that went.  The window is told
// as the insertion and deletion steps tell it.
void TestOfdWindowCommands::pageFieldFollowsThePageCount()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("grown"), 5));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    MXDocument *doc = window->getDoc();
    auto *field = contentOf<QLineEdit>(window, "ribbon_button_goto");
    QVERIFY(field);
    // Deletes the old number, types the new one and finishes with Enter, as a user would.
    const auto typePage = [field](const QString &page) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, page);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // The pages are changed on the document directly, so the view has to lay them out again and
    // the window to refresh the page part of its ribbon before either is asked.
    const auto edited = [window, view]() {
        view->reset();
        view->updateView(-1);
        window->updateRibbons(MXFixedChildFrame::RibbonPages);
    };
    // Puts new pages at 6, 7, 8, 9 and 10, that is behind the five there are. The size is A4 in
    // millimetres.
    for (int i = 0; i < 5; ++i)
        QVERIFY(doc->insertPage(6 + i, QSizeF(210, 297)));
    edited();
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
        QStringLiteral("共10页"));
    // Page 7 did not exist when the file was opened, so it is taken only if the field's range has
    // grown along.
    typePage(QStringLiteral("7"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 7, 30000);
    QCOMPARE(field->text(), QStringLiteral("7"));

    // Moves away from the end first, so that the current page is not one of those deleted next.
    typePage(QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 2, 30000);
    // From the back forwards: deleting page 9 first would turn page 10 into 9 and make the second
    // number wrong.
    QVERIFY(doc->deletePage(10));
    QVERIFY(doc->deletePage(9));
    edited();
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
        QStringLiteral("共8页"));
    // Read after the refresh and not assumed to be 2 at a known position, since laying out the
    // view again may move it.
    const int current = view->curPageNo();
    const int scrolled = view->verticalScrollBar()->value();
    // Page 9 has just been deleted and must be refused without any movement, while 8, the new last
    // page, is still taken.
    typePage(QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString::number(current), 30000);
    QCOMPARE(view->curPageNo(), current);
    QCOMPARE(view->verticalScrollBar()->value(), scrolled);
    typePage(QStringLiteral("8"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 8, 30000);
}

// --- Annotation tools -------------------------------------------------------------------

void TestOfdWindowCommands::annotationTools_data()
{
    // The buttons are pressed in the order given, and three codes are read afterwards. Shape tools
    // share the view's tool 5 and are told apart by the style's kind; text markup has view tools
    // of its own.
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("kind");      // the style's kind afterwards
    QTest::addColumn<int>("viewTool");
    QTest::addColumn<int>("windowTool");
    const auto row = [](const char *name, QStringList ids, int kind, int viewTool, int windowTool) {
        QTest::newRow(name) << ids << kind << viewTool << windowTool;
    };
    row("line", {"annot_button_line"}, ANNOT_LINE, 5, 2);
    row("rectangle", {"annot_button_range"}, ANNOT_RECT, 5, 3);
    row("pen", {"annot_button_pen"}, ANNOT_PEN, 5, 4);
    row("text box", {"annot_button_free_text"}, ANNOT_TEXT, 5, 8);
    row("ellipse", {"annot_button_circle"}, ANNOT_ELLIPSE, 5, 12);
    row("note box", {"annot_button_note_box"}, ANNOT_NOTE_BOX, 5, 13);
    row("arrow", {"annot_button_arrow"}, ANNOT_ARROW, 5, 14);
    row("polygon", {"annot_button_polygon"}, ANNOT_POLYGON, 5, 15);
    row("polyline", {"annot_button_polyline"}, ANNOT_POLYLINE, 5, 16);
    row("handwriting", {"annot_button_handwriting"}, ANNOT_HANDWRITING, 5, 17);
    row("print mask", {"annot_button_print_mask"}, ANNOT_PRINT_MASK, 5, 18);
    row("display mask", {"annot_button_display_mask"}, ANNOT_DISPLAY_MASK, 5, 19);
    row("cloud", {"annot_button_cloud"}, ANNOT_CLOUD, 5, 20);
    // Text markup keeps the kind the last shape tool chose.
    row("arrow, then highlight", {"annot_button_arrow", "annot_button_high_light"}, ANNOT_ARROW, 7, 7);
    row("arrow, then underline", {"annot_button_arrow", "annot_button_under_line"}, ANNOT_ARROW, 8, 9);
    row("arrow, then squiggly", {"annot_button_arrow", "annot_button_squiggly_line"}, ANNOT_ARROW, 9, 10);
    row("arrow, then strike-out", {"annot_button_arrow", "annot_button_strikeout_line"}, ANNOT_ARROW, 10, 11);
    // The way back from markup: the view must return to tool 5, and the kind must be the new
    // shape's.
    row("highlight, then line", {"annot_button_high_light", "annot_button_line"}, ANNOT_LINE, 5, 2);
    // The style buttons keep the tool.
    row("polygon, then width", {"annot_button_polygon", "annot_button_setting_line"}, ANNOT_POLYGON, 5, 15);
    row("polygon, then colour", {"annot_button_polygon", "annot_button_setting_color"}, ANNOT_POLYGON, 5, 15);
}

void TestOfdWindowCommands::annotationTools()
{
    QFETCH(QStringList, ids);
    QFETCH(int, kind);
    QFETCH(int, viewTool);
    QFETCH(int, windowTool);
    FrameWindow shown;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, copyOf(QStringLiteral("tools"))));
    QVERIFY(window);
    // The style buttons open a pop-up that would hold up send() until someone closes it.
    ModalCatcher catcher;
    for (const QString &id : ids)
        send(window, id, QStringLiteral("clicked()"));
    // A pointer to the panel's own record and not a copy; the test below expects the annotation
    // manager to hold this same address.
    stAnnotation *style = window->annotPanel()->getAnnotSetting();
    QCOMPARE(int(style->type), kind);
    QCOMPARE(window->getView()->tool(), viewTool);
    QCOMPARE(window->currentTool(), windowTool);
    // The annotation manager draws with the pop-up's style.
    QCOMPARE(window->getDoc()->getAnnotManager()->getAnnotationArg(), style);
    // Exactly the tool's button is checked.
    const char *const own[] = {"annot_button_line", "annot_button_range", "annot_button_pen",
        "annot_button_polygon", "annot_button_high_light", "ribbon_button_yidong"};
    // A selection of buttons that includes the move tool, which must go off as soon as another
    // tool is chosen.
    for (const char *id : own) {
        // A style button is not a tool, so after polygon and then width it is still polygon, the
        // first id, that must be lit.
        const bool mine = ids.last() == QLatin1String(id)
            || (ids.last().startsWith(QLatin1String("annot_button_setting")) && ids.first() == QLatin1String(id));
        QVERIFY2(checked(window, id) == mine, id);
    }
}

void TestOfdWindowCommands::stylePopupOpensUnderItsButtonAndRecolours()
{
    FrameWindow shown;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, copyOf(QStringLiteral("popup"))));
    QVERIFY(window);
    // The button has a place on the screen only while its ribbon tab is shown, and the pop-up's
    // position is measured from it.
    window->ribbonBar()->selectTab(1);
    QWidget *button = control(window, "annot_button_setting_color")->contentWidget();
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 30000);
    auto *tool = qobject_cast<QToolButton *>(button);
    QVERIFY(tool);
    // Blue on the colour page, picked while the pop-up is open; a choice
    // closes it.
    QPoint shownAt(-1, -1);
    // send() does not return while the pop-up is open. The timer goes on firing inside the
    // pop-up's own event loop, and that is where the choice is made.
    QTimer pick;
    pick.setInterval(5);
    connect(&pick, &QTimer::timeout, window, [&]() {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        // Noted before the choice, because choosing closes the pop-up.
        shownAt = popup->pos();
        window->annotPanel()->on_selected_textcolor(3);
        // Asks again for the active pop-up, as the choice has normally closed it; one still open
        // would keep send() from returning.
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
    });
    pick.start();
    send(window, QStringLiteral("annot_button_setting_color"), QStringLiteral("clicked()"));
    pick.stop();
    // The lower left corner of the button, moved by 7 and 9 pixels that grow with the display
    // scaling.
    const QPoint expected = button->mapToGlobal(QPoint(0, button->height()))
        + QPoint(MXUtil_scalePixel(7), MXUtil_scalePixel(9));
    QCOMPARE(shownAt, expected);
    QCOMPARE(window->annotPanel()->getAnnotSetting()->strokeColor.rgb(), QColor(Qt::blue).rgb());
    // The icon is read in its On state at the size the button draws it, as an image whose pixels
    // can be counted.
    const QImage icon = tool->icon().pixmap(tool->iconSize(), QIcon::Normal, QIcon::On).toImage();
    int blue = 0;
    int red = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Wide colour limits and an alpha limit leave out the soft edges of the drawing and
            // count only clearly blue or clearly red points.
            if (c.alpha() > 100 && c.blue() > 200 && c.red() < 60)
                ++blue;
            if (c.alpha() > 100 && c.red() > 180 && c.blue() < 90)
                ++red;
        }
    }
    // Blue must have appeared and the former red must be gone entirely, so a colour mark merely
    // drawn beside the old one does not pass.
    QVERIFY2(blue > 10 && red == 0, qPrintable(QStringLiteral("%1 blue, %2 red").arg(blue).arg(red)));
}

void TestOfdWindowCommands::stylePopupBuiltOnFirstUse()
{
    FrameWindow shown;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, copyOf(QStringLiteral("first"))));
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->getView()->isRenderIdle(), 30000);
    // The page is on screen and the event loop has turned: the pop-up and
    // its controls are still to come, the style record is there.
    MXAnnotPanel *panel = window->annotPanel();
    QVERIFY(panel && panel->getAnnotSetting());
    // The pop-up holds the panel through a QWidgetAction, so none of these means the pop-up has
    // not been built yet.
    QVERIFY(window->findChildren<QWidgetAction *>().isEmpty());
    QVERIFY(panel->findChildren<QWidget *>().isEmpty());
    QCOMPARE(window->getDoc()->getAnnotManager()->getAnnotationArg(), panel->getAnnotSetting());

    // A width set by a host script before the first showing is what the
    // width page shows.
    window->SetPostilPenWidth(7);
    window->ribbonBar()->selectTab(1);
    QTRY_VERIFY_WITH_TIMEOUT(control(window, "annot_button_setting_line")->contentWidget()->isVisible(), 30000);
    QString width;
    bool inPopup = false;
    QTimer look;
    look.setInterval(5);
    // Runs inside the pop-up's event loop and closes it, which lets send() return. The same timer
    // serves both showings below.
    connect(&look, &QTimer::timeout, window, [&]() {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        auto *box = panel->findChild<QComboBox *>(QStringLiteral("widthBox"));
        // The panel becomes a child of the pop-up when it is shown in it.
        inPopup = panel->parentWidget() == popup;
        // Stays empty when the width box is not on the page being shown, which is how the colour
        // page is recognised.
        width = box && box->isVisible() ? box->currentText() : QString();
        popup->close();
    });
    look.start();
    send(window, QStringLiteral("annot_button_setting_line"), QStringLiteral("clicked()"));
    QVERIFY(inPopup);
    QCOMPARE(width, QStringLiteral("7"));
    QCOMPARE(panel->getAnnotSetting()->lineWidth, 7);
    // The colour page of the same pop-up: built once, kept.
    width = QStringLiteral("unset");
    send(window, QStringLiteral("annot_button_setting_color"), QStringLiteral("clicked()"));
    look.stop();
    QVERIFY(width.isEmpty());
    // Still a single action after two showings: the second button used the pop-up already built.
    QCOMPARE(window->findChildren<QWidgetAction *>().size(), 1);
    // The pop-up is closed by now, so isVisible() would be false anyway. isVisibleTo() asks
    // whether the button would show if the panel did.
    QVERIFY(panel->findChild<QPushButton *>(QStringLiteral("blueButton"))->isVisibleTo(panel));
}

// A note box, once its text is stored, ends the tool as every drawn
// annotation does: the window is back on the move tool, which the ribbon
// shows, and keys typed next go to a widget the user sees, not into the
// hidden editor of the box just made.
void TestOfdWindowCommands::noteBoxToolAfterOneBox()
{
    const QString path = copyOf(QStringLiteral("notes"));
    FrameWindow shown;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, path));
    QVERIFY(window);
    // Typed keys and the focus need an active window.
    shown.top->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown.top.get()));
    MXDocViewScene *view = window->getView();
    // The whole page is on the screen in this mode, so the points worked out from its area can be
    // clicked.
    view->changeZoomMode(3);
    send(window, QStringLiteral("annot_button_note_box"), QStringLiteral("clicked()"));
    QCOMPARE(view->tool(), 5);
    QWidget *port = view->viewport();
    // Taking off the scroll positions gives the page's place in the viewport, where mouse events
    // are counted.
    const QRect page = view->getPageArea(1).translated(-view->horizontalScrollBar()->value(),
        -view->verticalScrollBar()->value());
    MXDocAnnotManager *annots = window->getDoc()->getAnnotManager();
    // The tip, the box, the text, and a click on the page that stores it.
    const QPoint tip = page.topLeft() + QPoint(page.width() / 5, page.height() / 5);
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, tip);
    QTest::mouseMove(port, tip + QPoint(60, 40));
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, tip + QPoint(60, 40));
    // The text editor opens by itself after the second click. Typing may begin only once the focus
    // has gone from the page view to it.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget() != port, 30000);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("one"));
    // A point near the lower left corner of the page, well away from the box, so the click ends
    // the text and does not go into it.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, page.topLeft() + QPoint(20, page.height() - 20));
    QCoreApplication::processEvents();
    // Brings the manager's list up to date before counting; exactly one box must have been stored.
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentTool(), 0, 30000);
    QCOMPARE(view->tool(), 0);
    QVERIFY(checked(window, "ribbon_button_yidong"));
    QVERIFY(!checked(window, "annot_button_note_box"));
    // A hidden widget can keep the focus and swallow keys, so it is not enough that some widget
    // has it.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->isVisible(), 30000);
}

void TestOfdWindowCommands::drawnRectangleReturnsToMove()
{
    const QString path = copyOf(QStringLiteral("draw"));
    FrameWindow shown;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, path));
    QVERIFY(window);
    // What the user draws is theirs.
    shown.frame->setUserName(QStringLiteral("张三"));
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(3);
    send(window, QStringLiteral("annot_button_range"), QStringLiteral("clicked()"));
    QCOMPARE(view->tool(), 5);
    const QRect page = view->getPageArea(1).translated(-view->horizontalScrollBar()->value(),
        -view->verticalScrollBar()->value());
    // The drag goes from a quarter to the middle of the page, so the rectangle lies well inside
    // it.
    const QPoint from = page.topLeft() + QPoint(page.width() / 4, page.height() / 4);
    const QPoint to = page.topLeft() + QPoint(page.width() / 2, page.height() / 2);
    QWidget *port = view->viewport();
    // Builds the events by hand to control both button fields: a move names no button but reports
    // the left one as held, and the release reports none as held.
    const auto mouse = [port](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, port->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Four moves, each a quarter of the way, make it a real drag and not a jump from press to
    // release.
    for (int step = 1; step <= 4; ++step)
        mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Letting go stores the shape and hands the window back to the move tool, which is code 0 for
    // the window and the view alike.
    QTRY_COMPARE_WITH_TIMEOUT(window->currentTool(), 0, 30000);
    QCOMPARE(view->tool(), 0);
    QVERIFY(checked(window, "ribbon_button_yidong"));
    MXDocAnnotManager *annots = window->getDoc()->getAnnotManager();
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 1);
    // The user name set on the frame has to arrive in the stored annotation.
    QCOMPARE(annots->getAnnotInfo(0).creator, QStringLiteral("张三"));
    // Drawn in the style's red in the page picture, along the dragged box.
    const auto redOnEdge = [&]() {
        const QImage shot = port->grab().toImage();
        int red = 0;
        // Leaves out 5 pixels at both ends, so that the upright sides of the rectangle are not
        // counted as part of the level ones.
        for (int x = from.x() + 5; x < to.x() - 5; ++x) {
            for (int y : {from.y(), to.y()}) {
                // Looks 3 pixels up and down, since the line may lie slightly beside the mouse
                // path. The break counts each column only once per edge.
                for (int dy = -3; dy <= 3; ++dy) {
                    const QColor c = shot.pixelColor(x, y + dy);
                    if (c.red() > 150 && c.red() > c.green() + 60 && c.red() > c.blue() + 60) {
                        ++red;
                        break;
                    }
                }
            }
        }
        return red;
    };
    // For a width w the two edges give up to 2 * (w - 10) hits. One edge alone reaches at most w -
    // 10, so more than w can only come from both.
    QTRY_VERIFY_WITH_TIMEOUT(redOnEdge() > (to.x() - from.x()), 30000);
}

void TestOfdWindowCommands::watermarkFromTheRibbonTakesTheUserName()
{
    FrameWindow shown;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, copyOf(QStringLiteral("marked"))));
    QVERIFY(window);
    shown.frame->setUserName(QStringLiteral("李四"));
    // Stays in place if no dialog shows up, and then explains itself in the failure message.
    QString creator = QStringLiteral("(no dialog)");
    QTimer poll;
    poll.setInterval(5);
    // The dialog is modal and keeps send() waiting, so it is read and dismissed from a timer
    // running in its event loop.
    connect(&poll, &QTimer::timeout, &poll, [&]() {
        auto *dialog = qobject_cast<MXWaterMarkDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The record is read while the dialog is still open; reject() then closes it without
        // adding a watermark.
        creator = dialog->currentRecord().creator;
        dialog->reject();
    });
    poll.start();
    send(window, QStringLiteral("page_button_watermark"), QStringLiteral("clicked()"));
    QCOMPARE(creator, QStringLiteral("李四"));
}

// --- The page view's context menu ------------------------------------------------------

void TestOfdWindowCommands::contextMenuCodes_data()
{
    // The code is the number the view sends with its rightContextMenu signal. It has an order of
    // its own: 3 stands for reading mode 1 and 4 for mode 0.
    QTest::addColumn<int>("code");
    QTest::addColumn<Effect>("effect");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("1 zoom in") << 1 << Permille << QVariant(1100);
    QTest::newRow("2 zoom out") << 2 << Permille << QVariant(900);
    QTest::newRow("3 single page") << 3 << ReadMode << QVariant(1);
    QTest::newRow("4 single page continuous") << 4 << ReadMode << QVariant(0);
    QTest::newRow("5 actual size") << 5 << ZoomMode << QVariant(0);
    QTest::newRow("6 fit width") << 6 << ZoomMode << QVariant(1);
    QTest::newRow("7 turn right") << 7 << Rotation << QVariant(90);
    QTest::newRow("8 turn left") << 8 << Rotation << QVariant(-90);
    QTest::newRow("9 full screen") << 9 << FullScreen << QVariant(true);
    // Starts in full screen, unlike the other rows, so that there is something to leave.
    QTest::newRow("10 leaves full screen") << 10 << FullScreen << QVariant(false);
    QTest::newRow("11 asks before clearing") << 11 << Shown << QVariant(QStringLiteral("MXMessageBox"));
    // A code without a command must leave the scale at its start value of 1000 thousandths.
    QTest::newRow("0 does nothing") << 0 << Permille << QVariant(1000);
}

void TestOfdWindowCommands::contextMenuCodes()
{
    QFETCH(int, code);
    QFETCH(Effect, effect);
    QFETCH(QVariant, expected);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("context")));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(4);
    window->getDoc()->setScale(1.0f);
    // Mode 2 is the result of none of the codes, so both reading mode rows have to change it, and
    // the zoom rows can check that it stayed.
    view->changeReadMode(2);
    if (code == 10)
        window->FullSize();
    ModalCatcher catcher;
    // Sends the view's signal directly, which tests the window's answer to a code without opening
    // the menu.
    emit view->rightContextMenu(code);
    switch (effect) {
    case Permille:
        QCOMPARE(qRound(window->getDoc()->getScale() * 1000), expected.toInt());
        QCOMPARE(view->readMode(), 2);
        break;
    case ReadMode:
        QCOMPARE(view->readMode(), expected.toInt());
        // The ribbon must follow the menu: the new mode's button goes on and that of the starting
        // mode goes off.
        QVERIFY(checked(window, expected.toInt() == 1 ? "page_button_dy" : "page_button_dylx"));
        QVERIFY(!checked(window, "page_button_sylx"));
        break;
    case ZoomMode:
        QCOMPARE(view->zoomMode(), expected.toInt());
        break;
    case Rotation:
        QCOMPARE(window->getDoc()->getRotate(), expected.toInt());
        break;
    case FullScreen:
        QCOMPARE(view->isFullScreenRead(), expected.toBool());
        window->SmallSize();
        break;
    // Only code 11 comes here: it must put its question, whether all annotations are really to be
    // deleted. value(0) gives an empty text if no box was seen, so the check fails and does not
    // crash.
    default:
        QTRY_VERIFY_WITH_TIMEOUT(catcher.seen.contains(expected.toString()), 30000);
        QVERIFY(catcher.boxTexts.value(0).contains(QStringLiteral("您确定删除所有批注吗？")));
        break;
    }
}

void TestOfdWindowCommands::clearingAnnotationsAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    // Three annotations are placed on pages 1, 2 and 5. They either all stay or all go, including
    // those on pages that are not shown.
    QTest::newRow("No keeps them") << int(MXMessageBox::No) << 3;
    QTest::newRow("Yes clears every page") << int(MXMessageBox::Yes) << 0;
}

void TestOfdWindowCommands::clearingAnnotationsAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(int, left);
    const QString path = copyOf(QStringLiteral("clear"));
    {
        // Prepares the file in a document of its own and closes it at the end of the block, so the
        // window opens a finished file.
        MXDocument doc;
        QVERIFY(doc.open(path));
        stAnnotation style;
        style.type = ANNOT_RECT;
        doc.getAnnotManager()->setAnnotationArg(&style);
        for (int page : {1, 2, 5})
            QVERIFY(doc.getAnnotManager()->addAnnotation({QPoint(100, 100), QPoint(300, 250)}, page));
        // The manager holds a pointer to the local style, which ends before the document does;
        // clearing it leaves no pointer to a dead object.
        doc.getAnnotManager()->setAnnotationArg(nullptr);
        QVERIFY(doc.save());
    }
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, path);
    QVERIFY(window);
    ModalCatcher catcher(answer);
    emit window->getView()->rightContextMenu(11);
    // Exactly one box: the question alone, with no second message after the answer.
    QCOMPARE(catcher.seen, QStringList{QStringLiteral("MXMessageBox")});
    MXDocAnnotManager *annots = window->getDoc()->getAnnotManager();
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), left);
}

// --- Colours, rotation, page moves, the manual -----------------------------------------

void TestOfdWindowCommands::changeColorKeepsFaintPixels()
{
    // A channel of 255 at alpha 100 is stored premultiplied as 100 and comes back as 255, so the
    // first pixel can be compared exactly.
    QImage picture(3, 1, QImage::Format_ARGB32);
    // Values that survive the pixmap's premultiplied storage.
    picture.setPixel(0, 0, qRgba(255, 0, 255, 100));
    picture.setPixel(1, 0, qRgba(10, 20, 30, 101));
    picture.setPixel(2, 0, qRgba(250, 0, 0, 255));
    // The alpha of 200 differs from those of the pixels, which shows whether the paint's own alpha
    // is taken over.
    const QColor paint(0, 0, 255, 200);
    const QImage out = OfdChildFrame::changeColor(paint, QPixmap::fromImage(picture))
                           .toImage().convertToFormat(QImage::Format_ARGB32);
    // The limit lies between alpha 100 and 101. At 100 a pixel stays as it is; from 101 it is
    // replaced by the paint outright, alpha included, and not blended with it.
    QCOMPARE(out.pixel(0, 0), qRgba(255, 0, 255, 100));
    QCOMPARE(out.pixel(1, 0), paint.rgba());
    QCOMPARE(out.pixel(2, 0), paint.rgba());
}

void TestOfdWindowCommands::leftTurnsKeepTheirSignAndDrawAsRightTurns()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("turns")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocViewScene *view = window->getView();
    // The size before any turn; after a quarter turn width and height must have changed places.
    const QSize upright = view->getPageArea(1).size();
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
        send(window, QStringLiteral("page_button_ni"), QStringLiteral("clicked()"));
        seen << doc->getRotate();
        if (i == 0) {
            // A quarter turn left lies the page on its side as three right
            // turns do, in the view and in the page picture.
            QTRY_COMPARE_WITH_TIMEOUT(view->getPageArea(1).size(), upright.transposed(), 30000);
            const QRectF area(0, 0, 200, 120);
            // The caller owns the returned images, hence the unique_ptr. The angles are passed
            // directly, so the document's own rotation does not matter here.
            std::unique_ptr<QImage> left(doc->renderPageArea(1, area, 1.0f, -90));
            std::unique_ptr<QImage> right(doc->renderPageArea(1, area, 1.0f, 270));
            QVERIFY(left && right && !left->isNull());
            QCOMPARE(left->size(), right->size());
            // Compares the pictures point by point: -90 and 270 must give the same drawing
            // although they are different numbers.
            QVERIFY(*left == *right);
        }
    }
    // The fourth turn to the left reaches a full circle and is stored as 0, not as -360.
    QCOMPARE(seen, (QList<int>{-90, -180, -270, 0}));
    send(window, QStringLiteral("page_button_ni"), QStringLiteral("clicked()"));
    send(window, QStringLiteral("page_button_ssz"), QStringLiteral("clicked()"));
    // From 0, left gives -90 and right adds 90 again, so mixed turns cancel out across the sign.
    QCOMPARE(doc->getRotate(), 0);
}

// These calls answer whether they were carried out. Being at the end already, or being given a
// state that selects nothing new, still counts as true.
void TestOfdWindowCommands::embeddingPageMovesAnswerTrue()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("embed")));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeZoomMode(3);
    QVERIFY(window->GotoLastPage());
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 6, 30000);
    // There is no page after 6: the call answers true and the view stays.
    QVERIFY(window->GotoNextPage());
    QCOMPARE(view->curPageNo(), 6);
    QVERIFY(window->GotoPreviousPage());
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 5, 30000);
    QVERIFY(window->GotoFirstPage());
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 1, 30000);
    QVERIFY(window->SetSelectState(1));
    // The window's select state 1 is tool 3 in the view; the two numberings differ.
    QCOMPARE(view->tool(), 3);
    // State 7 is answered with true as well but leaves the select tool in place.
    QVERIFY(window->SetSelectState(7));
    QCOMPARE(view->tool(), 3);
    QVERIFY(window->SetSelectState(0));
    QCOMPARE(view->tool(), 0);
}

void TestOfdWindowCommands::manualOpensInANewTabOrIsRefused()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, copyOf(QStringLiteral("help")));
    QVERIFY(window);
    {
        // The manual exists only inside this block, so the tab showing it has to be closed before
        // the block ends.
        ManualFile manual;
        QVERIFY(manual.ready());
        QTest::keyClick(window, Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 2, 30000);
        MXFixedChildFrame *opened = shown.frame->activeMdiChild();
        QVERIFY(qobject_cast<OfdChildFrame *>(opened) && opened != window);
        // canonicalFilePath() resolves links and relative parts, so two spellings of the same file
        // compare equal.
        QCOMPARE(QFileInfo(opened->getDoc()->fileName()).canonicalFilePath(),
            QFileInfo(manual.path()).canonicalFilePath());
        // The program's own manual is no document of the user's.
        MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
        QVERIFY(recent->count() > 0);
        // The user's own document is still at the top of the list, though the manual was opened
        // after it.
        QCOMPARE(recent->at(0).pathname, window->getDoc()->fileName());
        QCOMPARE(recent->findFileIndex(manual.path()), -1);
        // The PDF window's F1 shows the tab that has it already.
        QVERIFY(shown.frame->openFile(m_dir.filePath(QStringLiteral("manual.pdf"))));
        MXFixedChildFrame *pdf = shown.frame->activeMdiChild();
        QVERIFY(qobject_cast<PdfChildFrame *>(pdf));
        QTest::keyClick(pdf, Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(shown.frame->activeMdiChild(), opened, 30000);
        // The document, the manual and the PDF. A second copy of the manual would make it four.
        QCOMPARE(shown.tabCount(), 3);
        // The manual is the active window here, so this closes its tab and not the user's
        // document; the document is then brought to the front again.
        shown.frame->closeFile();
        shown.frame->setActiveSubWindow(window);
    }
    // Without the manual the frame refuses it as any missing file.
    const QString path = MXFrame::userManualPath();
    // A manual the build has made is renamed for a moment and not deleted, so that the case
    // without one can be tried in any build.
    const QString aside = path + QStringLiteral(".aside");
    const bool present = QFileInfo::exists(path);
    if (present)
        QVERIFY(QFile::rename(path, aside));
    BoxCatcher boxes;
    // The answer is only stored here. QVERIFY leaves the function when it fails, so it may not
    // come before the manual is back under its own name.
    const bool opened = shown.frame->openUserManual();
    if (present)
        QVERIFY(QFile::rename(aside, path));
    QVERIFY(!opened);
    // Exactly one message, saying that the file does not exist and giving its path on the next
    // line.
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("该文件不存在。\n") + path});
}

// Makes the application object and runs the class's slots. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestOfdWindowCommands)
#include "tst_ofdwindowcommands.moc"
