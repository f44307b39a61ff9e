// The roads into the print settings dialog from the windows of a main frame:
// the permission and print-right gate, a host's presets that lock the
// controls, the windows' print commands and the switch that withholds them.
// Printing goes into a recorder that stands in for the system's printers.
#include "mainframetest.h"
#include "printtest.h"

#include "MXFixedChildFrame.h"
#include "MXPrintDialog.h"
#include "MXPrintPagePreview.h"
#include "MXPrintSet.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXSetting.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace MainFrameTest;
using PrintTest::RecorderBackend;

namespace {

// An upper limit in milliseconds, not a delay: the waits that use it return as soon as their
// condition holds.
const int kWait = 30000;

// What the dialog showed when it came up.
struct Seen
{
    // Set when the dialog is first found; it also keeps the watch from answering a second time.
    bool shown = false;
    // Object names of the disabled controls, in the order answerDialog() looks them up. The
    // expected lists in roads_data() are compared as lists, so they must keep that order.
    QStringList locked;
    bool specifyChecked = false;
    QString pages;
    int copies = 0;
    // Starts at -2 because a combo box reports -1 for no selection: an index that was never read
    // can't pass for that.
    int printerIndex = -2;
    bool okEnabled = false;
};

// Notes the dialog's state once it is up, then prints with "打印" when it
// may, else closes it.  The watch ends with the returned timer.
std::unique_ptr<QTimer> answerDialog(Seen *seen)
{
    // Polled because roads() calls a method that returns only after the dialog is answered; the
    // timer fires in the dialog's own event loop. `seen` must outlive the timer, so callers
    // declare it first.
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    // The lambda keeps the plain pointer: returning the unique_ptr moves ownership, but the timer
    // stays at the same address.
    QTimer *timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, [seen, timer]() {
        auto *dialog = qobject_cast<MXPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || seen->shown)
            return;
        // Stopped before the dialog is answered, since answering it can run further events.
        timer->stop();
        seen->shown = true;
        for (const char *name : {"copiesSpin", "printerBox", "rangeAll", "rangeCurrent", "pageEdit", "oddEvenBox"}) {
            // A control that isn't found is passed over and does not count as locked.
            auto *control = dialog->findChild<QWidget *>(QLatin1String(name));
            if (control && !control->isEnabled())
                seen->locked << QLatin1String(name);
        }
        seen->specifyChecked = dialog->findChild<QRadioButton *>(QStringLiteral("rangeSpecify"))->isChecked();
        seen->pages = dialog->findChild<QLineEdit *>(QStringLiteral("pageEdit"))->text();
        seen->copies = dialog->findChild<QSpinBox *>(QStringLiteral("copiesSpin"))->value();
        seen->printerIndex = dialog->findChild<QComboBox *>(QStringLiteral("printerBox"))->currentIndex();
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("dlgOK"));
        seen->okEnabled = ok->isEnabled();
        // A click on a disabled button does nothing, so the dialog would stay up and block the
        // caller; reject() closes it instead.
        if (ok->isEnabled())
            ok->click();
        else
            dialog->reject();
    });
    poll->start();
    return poll;
}

QByteArray printPermission(const QByteArray &attributes)
{
    return "<ofd:Permissions><ofd:Print " + attributes + "/></ofd:Permissions>";
}

// The widget a person clicks for the element of that id: a ribbon
// control's content, a system menu entry, a quick-access button.
QWidget *itemOf(MXFixedChildFrame *window, const char *id)
{
    // The ribbon control is looked for first, because the widget that takes clicks is its content
    // and not the control itself. The result is null when neither lookup finds the id.
    if (auto *control = window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(id)))
        return control->contentWidget();
    return window->ribbonBar()->findChild<QWidget *>(QLatin1String(id));
}

// Starts the control's command as a person's click does.
bool activate(MXFixedChildFrame *window, const char *id)
{
    QWidget *item = itemOf(window, id);
    // click() on a disabled button has no effect, yet this still returns true. Callers that need
    // the command to run check itemEnabled() first.
    if (auto *button = qobject_cast<QAbstractButton *>(item)) {
        button->click();
        return true;
    }
    // A system menu entry reports its release as trigger().
    return item && QMetaObject::invokeMethod(item, "trigger");
}

bool itemEnabled(MXFixedChildFrame *window, const char *id)
{
    QWidget *item = itemOf(window, id);
    return item && item->isEnabled();
}

// Not the negation of itemEnabled(): both are false for an id that isn't found, so a missing
// control fails either check.
bool itemDisabled(MXFixedChildFrame *window, const char *id)
{
    QWidget *item = itemOf(window, id);
    return item && !item->isEnabled();
}

} // namespace

class TestPrintRoads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void roads_data();
    void roads();
    void windowCommandsPrint_data();
    void windowCommandsPrint();
    void printSwitchAndPermissionDisableCommands();

private:
    MXFixedChildFrame *open(FrameWindow &shown, const QString &path);
    QString book(const QString &name, const QByteArray &extras = QByteArray());

    QTemporaryDir m_dir;
    // Shared by all rows: `opened` carries over from row to row and is compared with a count taken
    // earlier, while `last` is cleared after each test.
    RecorderBackend m_printers;
};

void TestPrintRoads::initTestCase()
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    // Small sheets: what is printed matters here, not how sharp.
    m_printers.reportedDpi = 96;
    MXPrinterBackend::setSystemReplacement(&m_printers);
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("manual.pdf"), makePdf(6)));
}

void TestPrintRoads::cleanupTestCase()
{
    // The recorder is a member of this object, so the backend must let go of it before the object
    // is destroyed.
    MXPrinterBackend::setSystemReplacement(nullptr);
}

void TestPrintRoads::cleanup()
{
    // Delivers pending deleteLater() calls now, so objects from one row are gone before the next
    // begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Without this, the wait for `last->ended` in windowCommandsPrint() could be met by the run of
    // an earlier row.
    m_printers.last.reset();
}

QString TestPrintRoads::book(const QString &name, const QByteArray &extras)
{
    const QString path = m_dir.filePath(name);
    // Rows reuse the same file name with other permissions, so the old book goes first. A failed
    // write gives an empty path.
    QFile::remove(path);
    return MirvexTest::writeFile(path, MirvexTest::makeOfdBook(6, false, extras)) ? path : QString();
}

MXFixedChildFrame *TestPrintRoads::open(FrameWindow &shown, const QString &path)
{
    shown.top->resize(1000, 700);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()) || !shown.frame->openFile(path))
        return nullptr;
    return shown.frame->activeMdiChild();
}

void TestPrintRoads::roads_data()
{
    QTest::addColumn<QByteArray>("permissions");
    QTest::addColumn<bool>("printRight");
    QTest::addColumn<bool>("preset");
    // A count of 0, an empty printer or an empty area presets nothing, and the matching controls
    // are expected to stay unlocked.
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("locked");
    QTest::addColumn<QList<int>>("printed");
    QTest::addColumn<int>("printedCopies");

    const QStringList none;
    const QList<int> all = {1, 2, 3, 4, 5, 6};
    QTest::newRow("printing forbidden") << printPermission("Printable=\"false\"") << true << false << 0 << ""
                                        << "" << none << QList<int>() << 0;
    QTest::newRow("print right off") << QByteArray() << false << false << 0 << "" << "" << none << QList<int>() << 0;
    QTest::newRow("plain road") << QByteArray() << true << false << 0 << "" << "" << none << all << 1;
    // An area checks the page range choice, fills in "2-3" and locks all four range controls; two
    // sheets are expected.
    QTest::newRow("preset pages 2-3")
        << QByteArray() << true << true << 0 << "" << "2-3"
        << QStringList{"rangeAll", "rangeCurrent", "pageEdit", "oddEvenBox"} << QList<int>{2, 3} << 1;
    // The permission caps the preset: 5 copies are asked for, and both the locked spin box and the
    // print setup must show 3.
    QTest::newRow("5 copies, 3 allowed") << printPermission("Copies=\"3\"") << true << true << 5 << "" << ""
                                         << QStringList{"copiesSpin"} << all << 3;
    QTest::newRow("preset printer") << QByteArray() << true << true << 0 << "Recorder" << ""
                                    << QStringList{"printerBox"} << all << 1;
    // An unknown printer leaves the box unlocked with nothing selected and OK disabled, so the
    // watch rejects the dialog and nothing prints.
    QTest::newRow("printer not installed") << QByteArray() << true << true << 0 << "Nope" << "" << none
                                           << QList<int>() << 0;
}

void TestPrintRoads::roads()
{
    QFETCH(QByteArray, permissions);
    QFETCH(bool, printRight);
    QFETCH(bool, preset);
    QFETCH(int, copies);
    QFETCH(QString, printer);
    QFETCH(QString, area);
    QFETCH(QStringList, locked);
    QFETCH(QList<int>, printed);
    QFETCH(int, printedCopies);

    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, book(QStringLiteral("book.ofd"), permissions));
    QVERIFY(window);
    window->setPrintRight(printRight);
    BoxCatcher boxes;
    // Taken before the call, so that a refusal can be shown to have opened no printer.
    const int openedBefore = m_printers.opened;
    Seen seen;
    // Must be running before the dialog call, which does not return while the dialog is up.
    const std::unique_ptr<QTimer> watch = answerDialog(&seen);
    auto *job = new MXPrintSet(shown.frame);
    QSignalSpy finished(job, &MXPrintSet::printFinished);
    const bool started = preset ? job->showPrintDialogWithParam(window, copies, printer, area)
                                : job->showPrintDialog(window);
    // Only Printable="false" contains "false"; the Copies="3" row is not taken for a refusal.
    const bool refused = permissions.contains("false") || !printRight;
    if (refused) {
        QVERIFY(!started);
        QVERIFY(!seen.shown);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("打印失败")});
        QVERIFY(boxes.texts.first().contains(QStringLiteral("当前文档不允许打印")));
        QCOMPARE(m_printers.opened, openedBefore);
        return;
    }
    QVERIFY(seen.shown);
    QCOMPARE(seen.locked, locked);
    QCOMPARE(started, !printed.isEmpty());
    QCOMPARE(seen.okEnabled, !printed.isEmpty());
    if (!area.isEmpty()) {
        QVERIFY(seen.specifyChecked);
        QCOMPARE(seen.pages, area);
    }
    if (printer == QLatin1String("Nope"))
        QCOMPARE(seen.printerIndex, -1);
    if (printed.isEmpty())
        return;
    QCOMPARE(seen.copies, printedCopies);
    // The spy's wait() counts only signals that arrive during it, so the print has to finish from
    // the event loop after the dialog call has returned.
    QVERIFY(finished.wait(kWait));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(job->pageList, QVector<int>::fromList(printed));
    // Sheets are counted once per page and not per copy: the row with 3 copies still expects 6
    // sheets, with the 3 in the setup.
    QCOMPARE(m_printers.last->sheets, printed.size());
    QCOMPARE(m_printers.last->setup.copies, printedCopies);
}

void TestPrintRoads::windowCommandsPrint_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("control");

    QTest::newRow("OFD system menu") << "book.ofd" << QByteArray("ribbon_start_action_print");
    QTest::newRow("OFD quick access") << "book.ofd" << QByteArray("quick_access_print");
    QTest::newRow("OFD Ctrl+P") << "book.ofd" << QByteArray("Ctrl+P");
    QTest::newRow("PDF ribbon button") << "manual.pdf" << QByteArray("ribbon_button_print");
}

void TestPrintRoads::windowCommandsPrint()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, control);

    FrameWindow shown;
    const QString path = file.endsWith(QLatin1String(".ofd")) ? book(file) : m_dir.filePath(file);
    MXFixedChildFrame *window = open(shown, path);
    QVERIFY(window && window->ribbonBar());
    Seen seen;
    const std::unique_ptr<QTimer> watch = answerDialog(&seen);
    // A shortcut needs its window to be active, so this road activates the top window first and
    // sends the key to the document's window.
    if (control == "Ctrl+P") {
        shown.top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown.top.get()));
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    } else {
        // Checked first because activate() reports success even for a disabled button.
        QVERIFY(itemEnabled(window, control.constData()));
        QVERIFY(activate(window, control.constData()));
    }
    // Unlike in roads(), the dialog need not have come up by the time the command returns, so it
    // is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(seen.shown, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_printers.last && m_printers.last->ended, kWait);
    QCOMPARE(m_printers.last->sheets, 6);
    // The job went with its run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(shown.frame->findChildren<MXPrintSet *>().isEmpty(), kWait);
}

void TestPrintRoads::printSwitchAndPermissionDisableCommands()
{
    {
        FrameWindow shown;
        // Switched off before either document is opened, so both windows are built with printing
        // withheld.
        shown.frame->getSetting()->f_print = false;
        MXFixedChildFrame *ofd = open(shown, book(QStringLiteral("book.ofd")));
        QVERIFY(ofd);
        MXFixedChildFrame *pdf = open(shown, m_dir.filePath(QStringLiteral("manual.pdf")));
        QVERIFY(pdf);
        QVERIFY(itemDisabled(ofd, "ribbon_start_action_print"));
        QVERIFY(itemDisabled(ofd, "quick_access_print"));
        QVERIFY(itemDisabled(pdf, "ribbon_button_print"));
    }
    FrameWindow shown;
    // This book and the allowed one are open in the same frame under different names: the
    // permission must disable the commands of its own window only, and the second window's stay
    // enabled.
    MXFixedChildFrame *forbidden = open(shown, book(QStringLiteral("forbidden.ofd"), printPermission("Printable=\"false\"")));
    QVERIFY(forbidden);
    QVERIFY(itemDisabled(forbidden, "ribbon_start_action_print"));
    QVERIFY(itemDisabled(forbidden, "quick_access_print"));
    MXFixedChildFrame *allowed = open(shown, book(QStringLiteral("allowed.ofd")));
    QVERIFY(allowed);
    QVERIFY(itemEnabled(allowed, "ribbon_start_action_print"));
    QVERIFY(itemEnabled(allowed, "quick_access_print"));
}

QTEST_MAIN(TestPrintRoads)
#include "tst_printroads.moc"
