// The document windows as the program makes them: ribbon tabs other than
// the first, and the file menu's content, are built after the window is
// made.  The state the windows push before that is what the late controls
// show, their commands work, and the ribbon looks as if built at once.

#include "mainframetest.h"
#include "ribboncommandtest.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonSystemButton.h"
#include "MXRibbonSystemMenu.h"
#include "MXSystemAction.h"
#include "OfdChildFrame.h"
#include "UILoad.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace MainFrameTest;

namespace {

// A control's state as a person sees it.
QString stateOf(MXRibbonControl *control)
{
    if (!control)
        return QStringLiteral("missing");
    QWidget *w = control->contentWidget();
    QString line = QStringLiteral("enabled=%1").arg(w->isEnabled());
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        line += QStringLiteral(" checkable=%1 checked=%2").arg(button->isCheckable()).arg(button->isChecked());
    if (auto *label = qobject_cast<QLabel *>(w))
        line += QStringLiteral(" text=") + label->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        line += QStringLiteral(" text=") + combo->currentText();
    if (auto *field = qobject_cast<QLineEdit *>(w))
        line += QStringLiteral(" text=") + field->text();
    return line;
}

QString ribbonPath(const char *name)
{
    return QStringLiteral(MIRVEX_SOURCE_DIR "/resources/ribbon/") + QLatin1String(name);
}

// Every firable id of the description with its control's state.
QStringList ribbonState(MXFixedChildFrame *window, const char *description)
{
    QStringList lines;
    for (const QString &id : RibbonTest::firableIds(ribbonPath(description))) {
        const QList<MXRibbonControl *> controls = window->ribbonBar()->controls(id);
        if (!controls.isEmpty())
            lines << id + QLatin1Char(' ') + stateOf(controls.first());
    }
    return lines;
}

} // namespace

class TestLateRibbon : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A document window of a frame whose top window is not shown yet, so
    // that nothing is built behind the test's back.
    MXFixedChildFrame *openHidden(FrameWindow &shown, const QString &path, bool deferred)
    {
        UILoad::setDeferredBuildDefault(deferred);
        shown.top->resize(1000, 700);
        const bool opened = shown.frame->openFile(path);
        UILoad::setDeferredBuildDefault(false);
        return opened ? shown.frame->activeMdiChild() : nullptr;
    }

    // A second copy of a document, for the second of two windows: the
    // registry would hand the first window's document over.
    QString copyOf(const QString &path)
    {
        const QString copy = m_dir.filePath(QStringLiteral("copy-") + QFileInfo(path).fileName());
        QFile::remove(copy);
        return QFile::copy(path, copy) ? copy : QString();
    }

    QString pdfSample()
    {
        const QString path = QDir(qEnvironmentVariable("MIRVEX_SAMPLES", QStringLiteral("../shared/samples")))
                                 .filePath(QStringLiteral("valgrind_manual.pdf"));
        return QFile::exists(path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toLocal8Bit());
        QVERIFY(MirvexTest::writeFile(m_dir.filePath("book.ofd"), MirvexTest::makeOfdBook(6)));
    }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The late tabs show what the window pushed while they did not exist:
    // the same states as in a window whose ribbon was built at once, zoom
    // boxes included.
    void lateTabsShowThePushedState_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("description");
        QTest::newRow("OFD window") << m_dir.filePath("book.ofd") << "ribbon_ofd.xml";
        QTest::newRow("PDF window") << QString("pdf") << "ribbon_pdf.xml";
    }
    void lateTabsShowThePushedState()
    {
        QFETCH(QString, path);
        QFETCH(QString, description);
        if (path == QLatin1String("pdf")) {
            path = pdfSample();
            if (path.isEmpty())
                QSKIP("valgrind_manual.pdf is not in the samples folder");
        }
        FrameWindow eagerFrame;
        FrameWindow lateFrame;
        MXFixedChildFrame *eager = openHidden(eagerFrame, path, false);
        MXFixedChildFrame *late = openHidden(lateFrame, copyOf(path), true);
        QVERIFY(eager && late);
        MXRibbonBar *bar = late->ribbonBar();
        QVERIFY(bar->pageCount() > 1);
        QVERIFY(!bar->isPageBuilt(1));
        QVERIFY(!bar->builtControl("page_button_bili"));
        // A state change while the tab waits: fit width, then one page.
        for (MXFixedChildFrame *window : {eager, late}) {
            RibbonTest::send(window, "ribbon_button_shiying", "clicked()");
            RibbonTest::send(window, "ribbon_button_xiayiye", "clicked()");
        }
        QVERIFY(!bar->isPageBuilt(1));
        const QByteArray name = description.toLatin1();
        const QStringList expected = ribbonState(eager, name.constData());
        QVERIFY(expected.size() > 10);
        QCOMPARE(ribbonState(late, name.constData()), expected);
        QVERIFY(bar->isPageBuilt(1));
        // The second zoom box got the window's zoom when its tab was built.
        auto *box = qobject_cast<QComboBox *>(bar->control("page_button_bili")->contentWidget());
        QVERIFY(box->validator());
        QCOMPARE(box->currentText(),
            qobject_cast<QComboBox *>(bar->control("ribbon_button_bili")->contentWidget())->currentText());
    }

    // A click on a control built late reaches its command.
    void lateControlsReachTheirCommands()
    {
        FrameWindow shown;
        MXFixedChildFrame *window = openHidden(shown, m_dir.filePath("book.ofd"), true);
        QVERIFY(window);
        MXRibbonBar *bar = window->ribbonBar();
        QVERIFY(!bar->builtControl("page_button_dy"));
        QVERIFY(RibbonTest::clickRibbonButton(window, "ribbon_button_yidong"));
        auto *single = qobject_cast<QAbstractButton *>(bar->control("page_button_dy")->contentWidget());
        single->click();
        QCOMPARE(window->getView()->readMode(), 1);
        QVERIFY(single->isChecked());
        auto *line = qobject_cast<QAbstractButton *>(bar->control("annot_button_line")->contentWidget());
        line->click();
        QVERIFY(line->isChecked());
        QVERIFY(!RibbonTest::checked(window, "ribbon_button_yidong"));
    }

    // The file menu: entries made on its first opening keep the states set
    // before, and choosing one runs its command.
    void fileMenuWorksWhenBuiltLate()
    {
        FrameWindow shown;
        MXFixedChildFrame *window = openHidden(shown, m_dir.filePath("book.ofd"), true);
        QVERIFY(window);
        MXRibbonSystemMenu *menu = window->ribbonBar()->getSystemMenu();
        QVERIFY(menu && !menu->isContentBuilt());
        shown.top->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
        QTest::mouseClick(window->ribbonBar()->systemButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
        // An unchanged document has nothing to save.
        QVERIFY(!menu->entry("ribbon_start_action_save")->isEnabled());
        QVERIFY(menu->entry("ribbon_start_action_saveAs")->isEnabled());
        QVERIFY(menu->entry("ribbon_start_action_close")->isEnabled());
        QCOMPARE(shown.tabCount(), 1);
        QTest::mouseClick(menu->entry("ribbon_start_action_close"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 0, 30000);
    }

    // Once on screen, the idle turns build every tab and the menu, and
    // each tab looks as in a window whose ribbon was built at once.
    void windowLooksTheSame()
    {
        FrameWindow eagerFrame;
        FrameWindow lateFrame;
        const QString path = m_dir.filePath("book.ofd");
        MXFixedChildFrame *windows[2]
            = {openHidden(eagerFrame, path, false), openHidden(lateFrame, copyOf(path), true)};
        QVERIFY(windows[0] && windows[1]);
        MXRibbonBar *late = windows[1]->ribbonBar();
        QVERIFY(!late->isPageBuilt(1));
        for (FrameWindow *frame : {&eagerFrame, &lateFrame}) {
            frame->top->show();
            QVERIFY(QTest::qWaitForWindowExposed(frame->top.get()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(late->getSystemMenu()->isContentBuilt(), 30000);
        for (int tab = 0; tab < late->pageCount(); ++tab)
            QVERIFY(late->isPageBuilt(tab));
        const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
        for (int tab = 0; tab < late->pageCount(); ++tab) {
            QImage images[2];
            for (int i = 0; i < 2; ++i) {
                windows[i]->ribbonBar()->selectTab(tab);
                QCoreApplication::sendPostedEvents();
                images[i] = windows[i]->ribbonBar()->grab().toImage();
            }
            if (!grabs.isEmpty())
                images[1].save(QStringLiteral("%1/window-ribbon-tab%2.png").arg(grabs).arg(tab));
            QVERIFY2(images[0] == images[1], qPrintable(QStringLiteral("tab %1 differs").arg(tab)));
        }
    }
};

QTEST_MAIN(TestLateRibbon)
#include "tst_lateribbon.moc"
