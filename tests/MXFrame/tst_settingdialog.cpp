// The settings dialog: filling it writes nothing, its controls write into
// the settings at once (the auto-save ones move the timer), and what the
// frame's settings do when it is accepted (the document and the per-user
// config.xml follow) or cancelled (the snapshot and the timer come back).

#include "mainframetest.h"
#include "settingstest.h"

#include "MXConfigManager.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXGlobalManager.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXSettingDialog.h"
#include "MXTinyTabWidget.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace MainFrameTest;
using namespace SettingsTest;

namespace {

// Searches the whole tree below the dialog by object name. The result is null unless both name and
// type match, so the names used in these tests must stay equal to the dialog's object names.
template <typename T>
T *control(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// Runs work on the settings dialog once it is the modal window, then
// ends it through OK (accepted) or Escape.
void whenDialogShows(const std::function<void(MXSettingDialog *)> &work, bool accept)
{
    // showAppSet does not return while the dialog is open, so the work has to be set up
    // beforehand. This timer fires inside the dialog's own event loop, after this function has
    // returned, which is why the lambda holds copies.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, work, accept]() {
        // Null both when nothing is modal yet and when the modal window is of another type. In
        // either case the next tick tries again.
        auto *dialog = qobject_cast<MXSettingDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the work starts: the work may let events run, and another tick would then
        // do it a second time. The timer is deleted later because this code runs inside its own
        // signal.
        poll->stop();
        poll->deleteLater();
        work(dialog);
        if (accept)
            QTest::mouseClick(control<QPushButton>(dialog, "dlgOK"), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll->start();
}

// A missing element gives a null element rather than an error, and its text is empty. A wrong name
// therefore shows up as a failed comparison.
QDomElement groupOf(const QDomDocument &doc, const char *name)
{
    return doc.documentElement().firstChildElement(QStringLiteral("AppSet")).firstChildElement(QLatin1String(name));
}

} // namespace

class TestSettingDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test, also after one that failed.
    void cleanup();
    void fillingWritesNothing();
    void controlsWriteAtOnce();
    void plainHttpServerIsWarnedOf();
    void autoSaveControlsMoveTheTimer();
    void colourIsStoredInUpperCase();
    void acceptAppliesAndStores();
    void cancelRestoresSnapshotAndTimer();
    void viewTakesBackgroundAndTipFromSettings();
    void listsOpenOnTheirCombos();

private:
    // The frame shown with the generated book open; its window.
    MXFixedChildFrame *openBook(FrameWindow &shown);
    // Lies below the temporary directory because initTestCase makes that directory HOME.
    QString userConfig() const { return m_dir.filePath(".config/Mirvex/config/config.xml"); }

    // Holds the generated book and the user configuration, and is removed together with the test
    // object.
    QTemporaryDir m_dir;
};

void TestSettingDialog::initTestCase()
{
    // Comes first, so that whatever looks up the home directory afterwards gets the temporary one
    // and the real user's settings stay out of the test.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("book.ofd"), MirvexTest::makeOfdBook(4)));
}

void TestSettingDialog::cleanup()
{
    // Objects given to deleteLater, such as the polling timer, would otherwise wait for an event
    // loop and live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The accept test writes this file, and the cancel test checks that it does not exist.
    // Removing it keeps the tests independent of their order.
    QFile::remove(userConfig());
}

// Null when the window is not exposed in time or the file does not open. QVERIFY returns without a
// value and cannot be used in a function like this one, so callers check the result themselves.
MXFixedChildFrame *TestSettingDialog::openBook(FrameWindow &shown)
{
    shown.top->resize(1000, 700);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()) || !shown.frame->openFile(m_dir.filePath("book.ofd")))
        return nullptr;
    return shown.frame->activeMdiChild();
}

void TestSettingDialog::fillingWritesNothing()
{
    MXSetting setting(nullptr);
    setting.PageLayout = 2;
    setting.DefaultZoomMode = 3;
    // 90 percent here and 7 minutes below are not among the dialog's choices. They show that a
    // value without an entry is left alone and not rounded to a neighbour.
    setting.DefaultZoomPercent = 90;
    setting.DefaultpPageBG = QStringLiteral("#123456");
    setting.SaveDocIntervalEnable = true;
    setting.SaveDocIntervalMin = 7;
    setting.IsSaveDocBeforeClose = false;
    setting.IsShowMousePos = 1;
    setting.CheckSignOnPrint = false;
    setting.AuthAddress = QStringLiteral("https://auth.test");
    setting.defaultSealProvider = QStringLiteral("absent");
    // Taken before the dialog exists. Filling a control can send the same change signal as a
    // user's edit, and a write from that would alter this text.
    const QString before = summary(setting);

    MXSettingDialog dialog({QStringLiteral("mirvex"), QStringLiteral("other")}, &setting, nullptr);
    QCOMPARE(summary(setting), before);
    // Auto-save is enabled in the settings, yet filling its check box must not start the timer.
    QVERIFY(!setting.autoSaveTimer->isActive());
    // Values the dialog does not offer open blank and stay.
    QCOMPARE(control<QComboBox>(&dialog, "zoomPercent")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(&dialog, "interval")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(&dialog, "pageLayout")->currentText(), QStringLiteral("双页连续"));
    QCOMPARE(control<QComboBox>(&dialog, "zoomMode")->currentText(), QStringLiteral("页面适应"));
    QVERIFY(control<QCheckBox>(&dialog, "autoSave")->isChecked());
    QVERIFY(!control<QCheckBox>(&dialog, "closeSave")->isChecked());
    QVERIFY(control<QCheckBox>(&dialog, "showPos")->isChecked());
    QVERIFY(!control<QCheckBox>(&dialog, "printVerify")->isChecked());
    QCOMPARE(control<QLineEdit>(&dialog, "authAddress")->text(), QStringLiteral("https://auth.test"));
    QVERIFY(control<QPushButton>(&dialog, "pageColor")->styleSheet().contains(QLatin1String("#123456")));
    // A provider that is not loaded: the first shows, the setting stays.
    QCOMPARE(control<QComboBox>(&dialog, "provider")->currentText(), QStringLiteral("mirvex"));
    // Checked on its own because the summary text does not include the provider.
    QCOMPARE(setting.defaultSealProvider, QStringLiteral("absent"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设置"));
    QCOMPARE(dialog.size(), QSize(MXUtil_scalePixel(560), MXUtil_scalePixel(394)));

    // With no providers there is no first entry to show, and the combo stays empty.
    MXSettingDialog empty({}, &setting, nullptr);
    QCOMPARE(control<QComboBox>(&empty, "provider")->count(), 0);
    QCOMPARE(summary(setting), before);
}

// An http account server is kept as typed, with a warning that logins go
// to https addresses only; the warning goes with the last http address.
void TestSettingDialog::plainHttpServerIsWarnedOf()
{
    MXSetting setting(nullptr);
    setting.AuthAddress = QStringLiteral("https://auth.test");
    setting.ResAddress = QStringLiteral("https://res.test");
    // An empty address counts as no http address, so the dialog opens without the warning.
    setting.gzAddress = QString();
    MXSettingDialog dialog({}, &setting, nullptr);
    dialog.show();
    auto *warning = control<QLabel>(&dialog, "serverWarning");
    QVERIFY(warning);
    // isHidden() looks at the label's own state. isVisible() would also depend on the widgets
    // around it being shown.
    QVERIFY(warning->isHidden());
    control<QLineEdit>(&dialog, "gzAddress")->setText(QStringLiteral("http://login.test"));
    QCOMPARE(setting.gzAddress, QStringLiteral("http://login.test"));
    QVERIFY(!warning->isHidden());
    QVERIFY(warning->text().contains(QLatin1String("https")));
    // The scheme is matched without regard to case. Two addresses are http now, so changing the
    // login address back to https must leave the warning up.
    control<QLineEdit>(&dialog, "authAddress")->setText(QStringLiteral("HTTP://auth.test"));
    control<QLineEdit>(&dialog, "gzAddress")->setText(QStringLiteral("https://login.test"));
    QVERIFY(!warning->isHidden());
    control<QLineEdit>(&dialog, "authAddress")->setText(QStringLiteral("https://auth.test"));
    QVERIFY(warning->isHidden());
}

void TestSettingDialog::controlsWriteAtOnce()
{
    MXSetting setting(nullptr);
    MXSettingDialog dialog({QStringLiteral("mirvex"), QStringLiteral("other")}, &setting, nullptr);
    // The combos store different things: layout and zoom mode keep the index, 3 and 1, while zoom
    // entry 6 is stored as its percentage, 150.
    control<QComboBox>(&dialog, "pageLayout")->setCurrentIndex(3);
    control<QComboBox>(&dialog, "zoomMode")->setCurrentIndex(1);
    control<QComboBox>(&dialog, "zoomPercent")->setCurrentIndex(6);
    // A click toggles, so the text expected below shows the opposite of where each box began:
    // close=0 came from a checked box and full=1 from an unchecked one.
    control<QCheckBox>(&dialog, "closeSave")->click();
    control<QCheckBox>(&dialog, "showPos")->click();
    control<QCheckBox>(&dialog, "fullScreen")->click();
    control<QCheckBox>(&dialog, "openVerify")->click();
    control<QCheckBox>(&dialog, "printVerify")->click();
    control<QCheckBox>(&dialog, "deleteSeal")->click();
    control<QComboBox>(&dialog, "provider")->setCurrentIndex(1);
    QLineEdit *login = control<QLineEdit>(&dialog, "gzAddress");
    // Typed key by key and looked at before the field loses focus: the setting follows every edit,
    // including the deletion that comes next.
    QTest::keyClicks(login, QStringLiteral("https://l"));
    QCOMPARE(setting.gzAddress, QStringLiteral("https://l"));
    QTest::keyClick(login, Qt::Key_Backspace);
    QCOMPARE(setting.gzAddress, QStringLiteral("https://"));
    QTest::keyClicks(control<QLineEdit>(&dialog, "resAddress"), QStringLiteral("r"));
    QCOMPARE(summary(setting),
        QStringLiteral("layout=3 mode=1 zoom=150 bg=#a0a0a0 autosave=0 min=5 close=0 mouse=1 "
                       "reader=0/20 full=1 sign=0/0/0 auth=default res=r gz=https://"));
    QCOMPARE(setting.defaultSealProvider, QStringLiteral("other"));
}

void TestSettingDialog::autoSaveControlsMoveTheTimer()
{
    MXSetting setting(nullptr);
    MXSettingDialog dialog({}, &setting, nullptr);
    QCheckBox *autoSave = control<QCheckBox>(&dialog, "autoSave");
    QComboBox *interval = control<QComboBox>(&dialog, "interval");

    // Stopped, the timer only takes the new interval.
    interval->setCurrentIndex(interval->findText(QStringLiteral("10")));
    QCOMPARE(setting.SaveDocIntervalMin, 10);
    QVERIFY(!setting.autoSaveTimer->isActive());

    autoSave->click();
    QVERIFY(setting.SaveDocIntervalEnable);
    QVERIFY(setting.autoSaveTimer->isActive());
    // Minutes become milliseconds: 10 * 60 * 1000 = 600000. The interval chosen while the timer
    // stood still is the one it starts with.
    QCOMPARE(setting.autoSaveTimer->interval(), 600000);
    // Changed while running: the timer must take 15 minutes, 900000 ms, and keep going without the
    // box being clicked again.
    interval->setCurrentIndex(interval->findText(QStringLiteral("15")));
    QVERIFY(setting.autoSaveTimer->isActive());
    QCOMPARE(setting.autoSaveTimer->interval(), 900000);

    autoSave->click();
    QVERIFY(!setting.SaveDocIntervalEnable);
    QVERIFY(!setting.autoSaveTimer->isActive());
}

void TestSettingDialog::colourIsStoredInUpperCase()
{
    MXSetting setting(nullptr);
    MXSettingDialog dialog({}, &setting, nullptr);
    QColor shownFirst;
    QColor answer(QStringLiteral("#a0b0c0"));
    // The replaced chooser returns this in place of opening a colour dialog. It is held by
    // reference, so assigning a new value later changes the next answer.
    dialog.setColorChooser([&](const QColor &initial, QWidget *) {
        shownFirst = initial;
        return answer;
    });
    QPushButton *button = control<QPushButton>(&dialog, "pageColor");
    QTest::mouseClick(button, Qt::LeftButton);
    // The chooser is offered the colour now in the settings, here the default.
    QCOMPARE(shownFirst, QColor(QStringLiteral("#a0a0a0")));
    QCOMPARE(setting.DefaultpPageBG, QStringLiteral("#A0B0C0"));
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color :#A0B0C0;max-width :180px;"));

    // Cancelled: nothing changes.
    answer = QColor();
    // An invalid colour is how the chooser reports a cancel.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(setting.DefaultpPageBG, QStringLiteral("#A0B0C0"));
}

void TestSettingDialog::acceptAppliesAndStores()
{
    // The configuration that comes with the program. Accepting must leave it alone and write the
    // user's own file instead, so its bytes are kept for comparing.
    const QString shippedPath = MXGlobalManager::instance()->config(QStringLiteral("config.xml"));
    const QByteArray shipped = MirvexTest::readFile(shippedPath);
    // An empty read would make the later comparison pass without proving anything.
    QVERIFY(!shipped.isEmpty());

    FrameWindow shown;
    MXFixedChildFrame *window = openBook(shown);
    QVERIFY(window);
    MXSetting *setting = shown.frame->getSetting();

    whenDialogShows(
        [](MXSettingDialog *dialog) {
            control<QComboBox>(dialog, "pageLayout")->setCurrentIndex(3);
            control<QComboBox>(dialog, "zoomMode")->setCurrentIndex(1);
            control<QComboBox>(dialog, "zoomPercent")->setCurrentIndex(6);
            // 10, 171 and 205 are 0A, AB and CD in hex, which must be stored as #0AABCD with the
            // leading zero kept.
            dialog->setColorChooser([](const QColor &, QWidget *) { return QColor(10, 171, 205); });
            QTest::mouseClick(control<QPushButton>(dialog, "pageColor"), Qt::LeftButton);
        },
        true);
    setting->showAppSet(window, {QStringLiteral("mirvex")});

    // The open document takes the new layout and zoom mode at once, without being opened again.
    QCOMPARE(window->getView()->readMode(), 3);
    QCOMPARE(window->getView()->zoomMode(), 1);
    QCOMPARE(MirvexTest::readFile(shippedPath), shipped);

    QDomDocument stored;
    QVERIFY(stored.setContent(MirvexTest::readFile(userConfig())));
    QDomDocument original;
    QVERIFY(original.setContent(shipped));
    const QDomElement view = groupOf(stored, "ViewSet");
    QCOMPARE(view.firstChildElement(QStringLiteral("PageLayout")).text(), QStringLiteral("3"));
    QCOMPARE(view.firstChildElement(QStringLiteral("DefaultZoomMode")).text(), QStringLiteral("1"));
    QCOMPARE(view.firstChildElement(QStringLiteral("DefaultZoomPercent")).text(), QStringLiteral("150"));
    QCOMPARE(view.firstChildElement(QStringLiteral("DefaultpPageBG")).text(), QStringLiteral("#0AABCD"));
    // Only values under ViewSet were changed, so the other groups must reach the user's file just
    // as they were. An indent of -1 writes no extra white space, which leaves content as the one
    // possible difference.
    for (const char *name : {"CommonSet", "SignSet", "ServerSet", "LogSet", "Network"}) {
        QString a, b;
        QTextStream sa(&a), sb(&b);
        groupOf(stored, name).save(sa, -1);
        groupOf(original, name).save(sb, -1);
        QVERIFY2(a == b, name);
    }
}

void TestSettingDialog::cancelRestoresSnapshotAndTimer()
{
    FrameWindow shown;
    MXFixedChildFrame *window = openBook(shown);
    QVERIFY(window);
    MXSetting *setting = shown.frame->getSetting();
    // Remembered from the open view, since cancelling is checked against what it showed and not
    // against an assumed default.
    const int readMode = window->getView()->readMode();
    QVERIFY(!setting->autoSaveTimer->isActive());

    whenDialogShows(
        [](MXSettingDialog *dialog) {
            // Three of these settings are in the snapshot (layout, zoom and auto-save) and two are
            // not (mouse position and server address). The checks after the cancel treat the two
            // groups differently.
            control<QComboBox>(dialog, "pageLayout")->setCurrentIndex(2);
            control<QComboBox>(dialog, "zoomPercent")->setCurrentIndex(0);
            control<QCheckBox>(dialog, "showPos")->click();
            control<QCheckBox>(dialog, "autoSave")->click();
            QTest::keyClicks(control<QLineEdit>(dialog, "authAddress"), QStringLiteral("https://x"));
        },
        false);
    setting->showAppSet(window, {QStringLiteral("mirvex")});

    QCOMPARE(setting->PageLayout, 0);
    QCOMPARE(setting->DefaultZoomPercent, 100);
    QVERIFY(!setting->SaveDocIntervalEnable);
    // The click on auto-save had started the timer, so putting back the flag alone would leave it
    // running.
    QVERIFY(!setting->autoSaveTimer->isActive());
    // Not in the snapshot: kept in memory as the dialog set them.
    QCOMPARE(setting->IsShowMousePos, 1);
    QCOMPARE(setting->AuthAddress, QStringLiteral("https://x"));
    // Nothing applied, nothing written.
    QCOMPARE(window->getView()->readMode(), readMode);
    QVERIFY(!QFile::exists(userConfig()));
}

// The generated main() needs just the class declaration above, so the remaining tests can be
// defined after it.
QTEST_MAIN(TestSettingDialog)
void TestSettingDialog::viewTakesBackgroundAndTipFromSettings()
{
    FrameWindow shown;
    MXSetting *setting = shown.frame->getSetting();
    QVERIFY(setting);
    // Set before the view is built, because the first check is that the constructor itself takes
    // the colour from the settings.
    setting->DefaultpPageBG = QStringLiteral("#0AABCD");
    setting->IsShowMousePos = 1;
    MXFixedDocViewScene built(shown.frame);
    QCOMPARE(built.pageBackground(), QColor(10, 171, 205));

    // A stored text that is no colour leaves the page background as it was.
    setting->DefaultpPageBG = QStringLiteral("abc");
    // Applied to a view that already has a valid colour, to show that the old one survives.
    built.applySetting(setting);
    QCOMPARE(built.pageBackground(), QColor(10, 171, 205));
}

// Each drop-down list opens on its combo, wherever the dialog stands: a
// list placed from the dialog's own corner instead of the screen's lands
// hundreds of pixels off.
void TestSettingDialog::listsOpenOnTheirCombos()
{
    MXSetting setting(nullptr);
    MXSettingDialog dialog({QStringLiteral("mirvex"), QStringLiteral("other")}, &setting, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect screen = dialog.screen()->geometry();
    // Centred to keep the dialog away from the screen's corner. At the corner, dialog and screen
    // coordinates would nearly agree and a list placed with the wrong ones could still pass.
    dialog.move(screen.x() + (screen.width() - dialog.width()) / 2,
                screen.y() + (screen.height() - dialog.height()) / 2);
    auto *tabs = dialog.findChild<MXTinyTabWidget *>();
    QVERIFY(tabs);
    int opened = 0;
    // Ends at the first index without a page. A tab must be the current one before its combos
    // become visible and can open their lists.
    for (int page = 0; tabs->widget(page); ++page) {
      tabs->setCurrentIndex(page);
      for (QComboBox *combo : tabs->widget(page)->findChildren<QComboBox *>()) {
        if (combo->count() == 0)
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(combo->isVisible(), 30000);
        combo->showPopup();
        // The list sits in a top-level window of its own, so its geometry is in screen
        // coordinates. The combo's corner is mapped to the screen to match.
        QWidget *list = combo->view()->window();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 30000);
        const QRect at(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        const QRect shown = list->geometry();
        // Both rectangles go into the failure message, since a bare false would not tell where the
        // list landed.
        const QString where = QString("%1 at %2,%3 %4x%5, its list at %6,%7 %8x%9")
                                  .arg(combo->objectName()).arg(at.x()).arg(at.y()).arg(at.width())
                                  .arg(at.height()).arg(shown.x()).arg(shown.y()).arg(shown.width())
                                  .arg(shown.height());
        // Beside the combo across, and over, under or on it.
        QVERIFY2(qAbs(shown.x() - at.x()) <= at.width() / 2, qPrintable(where));
        // The list must touch or overlap the combo from top to bottom, give or take two pixels.
        // For a combo at y 100 with height 24, bottom() is 123, so a list below may start at 125
        // at the latest.
        QVERIFY2(shown.bottom() >= at.top() - 2 && shown.top() <= at.bottom() + 2, qPrintable(where));
        // Closed, and waited for, so that an open list cannot get in the way of the next combo.
        combo->hidePopup();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 30000);
        ++opened;
      }
    }
    // The layout, zoom mode, zoom percentage, interval and provider combos. The count keeps the
    // test from passing when the loops find nothing, and it has to change when a filled combo is
    // added or removed.
    QCOMPARE(opened, 5);
}

#include "tst_settingdialog.moc"
