// The OFD window's seals on real documents with our own seal component as
// a listed provider: every seal verified just after opening (or at once
// when the user acts on the seals) and its state listed in the signatures
// view, and a seal placed by a web page's call, saved, and
// found centred where it was asked for and valid when the maker is trusted;
// a wrong PIN told in the failure box; the seal menu's verification and revocation of the seal under the
// pointer, and the signatures panel widened to read its lines.
#include "annotviewtest.h"
#include "boxanswer.h"
#include "helddrawing.h"
#include "mainframetest.h"
#include "naviviewtest.h"
#include "ofdbook.h"
#include "ribboncommandtest.h"
#include "showntexts.h"
#include "signtest.h"

#include "MXAnnotView.h"
#include "MXAttachedView.h"
#include "MXBatchVeriftyDlg.h"
#include "MXDocAnnotManager.h"
#include "MXDocBookmarkManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXDocSignatureManager.h"
#include "MXDocTextManager.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXNaviPanel.h"
#include "MXOpeningSealCheck.h"
#include "MXPrintSet.h"
#include "MXSetting.h"
#include "MXRibbonBar.h"
#include "MXScale.h"
#include "MXSealChoice.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"
#include "MXSignatureView.h"
#include "MXSignPropertyDlg.h"
#include "MXVerifyEntry.h"
#include "MXVerifyPanel.h"
#include "MXTreeWidget.h"
#include "OfdChildFrame.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QShortcut>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <memory>
#include <thread>

using namespace MainFrameTest;
using namespace SignTest;

namespace {

const QString kPin = QStringLiteral("seal-pin-2026");

QString sample(const QString &name)
{
    return MirvexTest::samplesDir() + QLatin1Char('/') + name;
}

// Each signature's pages and its state, as the window left them.
QMap<QString, int> statesByPages(MXDocSignatureManager *seals)
{
    QMap<QString, int> states;
    seals->loadAllSign();
    for (int i = 0; i < seals->signCount(); ++i)
        states.insert(seals->getSignInfo(i).pages, seals->getSignInfo(i).verifyState);
    return states;
}

void saveShot(QWidget &widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Right-clicks page 1 at `pagePoint` and chooses `item` from the menu that
// opens there, with the mouse, as a user would.  False when no menu with
// that item enabled opened.
bool chooseFromPageMenu(OfdChildFrame *window, QPoint pagePoint, const QString &item)
{
    MXDocViewScene &view = *window->getView();
    bool chosen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&chosen, &item]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || chosen)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == item && action->isVisible() && action->isEnabled()) {
                chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close();
    });
    poll.start();
    const QPoint at = AnnotViewTest::viewportPos(view, 1, pagePoint);
    AnnotViewTest::send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    AnnotViewTest::send(view, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    AnnotViewTest::send(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    return chosen;
}

// What the signature property dialog showed when it opened; closed with
// 确定 from within its own loop.
class PropertyDialogReader : public QObject
{
public:
    PropertyDialogReader()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this]() { read(); });
        m_poll.start();
    }

    int shown = 0;
    int state = -1;
    QString result, provider;

private:
    void read()
    {
        auto *dialog = qobject_cast<MXSignPropertyDlg *>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_last || !dialog->isVisible())
            return;
        m_last = dialog;
        ++shown;
        state = dialog->entry() ? int(dialog->entry()->result.state) : -1;
        const auto text = [dialog](const char *name) {
            const auto *label = dialog->panel()->findChild<QLabel *>(QLatin1String(name));
            return label ? label->text() : QString();
        };
        result = text("result");
        provider = text("provider");
        QTest::mouseClick(dialog->panel()->okButton(), Qt::LeftButton);
    }

    QTimer m_poll;
    QPointer<QWidget> m_last;
};

// The signatures of the file at path, -1 when it does not open.
int signCountOf(const QString &path)
{
    MXDocument reopened;
    return reopened.open(path) ? int(reopened.getSignatureManager()->getSignCount()) : -1;
}

} // namespace

class TestOfdSealingReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verifiedOnOpening_data();
    void verifiedOnOpening();
    void checkedBeforeActing_data();
    void checkedBeforeActing();
    void scriptedSealIsCentredAndValid();
    void annotationsOfAPage();
    void sealButtonPlacesAValidSeal();
    void wrongPinIsAFailureBox();
    void sealOnAFileThatCannotBeWritten_data();
    void sealOnAFileThatCannotBeWritten();
    void changingASignedDocument_data();
    void changingASignedDocument();
    void savingASignedDocumentAsksOnce();
    void noToTheQuestionOpensNoDialog();
    void sealMenuVerifiesTheSealUnderThePointer_data();
    void sealMenuVerifiesTheSealUnderThePointer();
    void sealMenuRevokesTheSealUnderThePointer_data();
    void sealMenuRevokesTheSealUnderThePointer();
    void signaturesPanelWidensToItsLines_data();
    void signaturesPanelWidensToItsLines();
    void signaturesPanelFollowsSealsAndSaves_data();
    void signaturesPanelFollowsSealsAndSaves();
    void ignoredTrustFolderIsNamed_data();
    void ignoredTrustFolderIsNamed();
    void answersWhileAPageRasterizes_data();
    void answersWhileAPageRasterizes();
    void answersWhileAPageIsRead_data();
    void answersWhileAPageIsRead();

private:
    QString copyOf(const QString &name);
    // The file in a window of the shown frame.
    OfdChildFrame *open(FrameWindow &shown, const QString &path);
    void placeSealByButton(OfdChildFrame *window);
    // Its two halves: the seal chosen (签章 and the dialog with the PIN),
    // then placed by the click on the page.
    void chooseSealByButton(OfdChildFrame *window);
    void placeChosenSeal(OfdChildFrame *window);
    // A two-page book made here (with `documentExtras` in its Document.xml,
    // see makeOfdBook), sealed by placeSealByButton (and so saved) in a
    // window of the shown frame; its path in *path.
    OfdChildFrame *openSealedBook(FrameWindow &shown, QString *path, const QByteArray &documentExtras = {});
    // The window's navigation panel opened on its signatures view.
    static MXSignatureView *showSignatures(OfdChildFrame *frame);
    QString sealedBookFile(const QByteArray &documentExtras = {});
    QList<int> fileStates(const QString &path);

    QTemporaryDir m_dir;
    std::unique_ptr<Components> m_components;
    std::unique_ptr<SealStore> m_store;
    int m_copies = 0;
};

void TestOfdSealingReal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("HOME", m_dir.path().toLocal8Bit());
    m_components.reset(new Components);
    QVERIFY(installLibrary(QStringLiteral(OES_LIBRARY), m_components->folder("mirvex")));
    m_store.reset(new SealStore);
    QVERIFY2(m_store->make(m_dir.path(), QStringLiteral("测试章"), kPin), qPrintable(m_store->error));
}

void TestOfdSealingReal::cleanupTestCase()
{
    m_store.reset();
    m_components.reset();
}

QString TestOfdSealingReal::copyOf(const QString &name)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(name));
    if (!QFile::copy(sample(name), path))
        return QString();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

OfdChildFrame *TestOfdSealingReal::open(FrameWindow &shown, const QString &path)
{
    shown.top->resize(1100, 760);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()) || !shown.frame->openFile(path))
        return nullptr;
    return qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
}

void TestOfdSealingReal::verifiedOnOpening_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QList<int>>("states");
    QTest::newRow("changed and untrusted") << "ofdrw__h.ofd" << QStringList{"1,2,3,4,5", "1"}
                                           << QList<int>{VERIFY_STATE_INVALID, VERIFY_STATE_UNTRUSTED};
    QTest::newRow("untrusted") << "ofdrw__1.ofd" << QStringList() << QList<int>{VERIFY_STATE_UNTRUSTED};
    QTest::newRow("old form, unknown method") << "ofdrw__n.ofd" << QStringList()
                                              << QList<int>{VERIFY_STATE_CANNOT_CHECK};
    QTest::newRow("digital signature") << "ofdrw__DigitalSign.ofd" << QStringList()
                                       << QList<int>{VERIFY_STATE_CANNOT_CHECK};
}

void TestOfdSealingReal::verifiedOnOpening()
{
    QFETCH(QString, name);
    QFETCH(QStringList, pages);
    QFETCH(QList<int>, states);
    if (!QFile::exists(sample(name)))
        QSKIP("sample documents are not available");
    FrameWindow shown;
    Boxes boxes;
    OfdChildFrame *window = open(shown, copyOf(name));
    QVERIFY(window);
    // The check waits for the first page on screen, then runs by itself.
    QVERIFY(window->openingSealCheck()->isPending());
    QSignalSpy checked(window->openingSealCheck(), &MXOpeningSealCheck::finished);
    int renderedBefore = -1;
    connect(window->openingSealCheck(), &MXOpeningSealCheck::finished, this,
        [&]() { renderedBefore = int(window->getView()->renderStats().blocksRendered); });
    QVERIFY(checked.wait(30000));
    QVERIFY(!window->openingSealCheck()->isPending());
    // The pages do not show the states: the page just painted is not drawn
    // again.
    QVERIFY(ViewTest::waitIdle(*window->getView(), 60000));
    QCOMPARE(int(window->getView()->renderStats().blocksRendered), renderedBefore);
    MXDocSignatureManager *seals = window->getDoc()->getSignatureManager();
    const QMap<QString, int> found = statesByPages(seals);
    QVERIFY(!found.isEmpty());
    if (pages.isEmpty()) {
        for (int state : found)
            QCOMPARE(state, states.first());
    } else {
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY2(found.value(pages.at(i), -2) == states.at(i), qPrintable(pages.at(i)));
    }
    // The panel's signatures view lists the same, the changed entry named
    // for an invalid seal.
    window->naviPanel()->setDefaultNavi(6);
    window->showNaviPanel(true);
    auto *view = qobject_cast<MXSignatureView *>(window->naviPanel()->view(6));
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->tree()->topLevelItemCount(), seals->signCount(), 30000);
    for (int i = 0; i < view->tree()->topLevelItemCount(); ++i) {
        const MXSignatureInfo info = seals->getSignInfo(i);
        const QString line = view->tree()->topLevelItem(i)->child(2)->text(0);
        QCOMPARE(line, MXSignatureView::verifyLine(info));
        if (info.verifyState == VERIFY_STATE_INVALID)
            QVERIFY2(line.contains(QStringLiteral(".xml")), qPrintable(line));
    }
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->tree()->width() > 100, 30000);
    QVERIFY(ViewTest::waitIdle(*window->getView(), 60000));
    saveShot(*shown.top, QStringLiteral("sealing-") + QFileInfo(name).baseName());
}

// Whoever acts on the seals before the opening check has run (the
// signatures view, printing, saving over the file) has it run first.
void TestOfdSealingReal::checkedBeforeActing_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("checkOnPrint");
    QTest::newRow("signatures view") << 0 << false;
    QTest::newRow("print, CheckSignOnPrint off") << 1 << false;
    QTest::newRow("print, CheckSignOnPrint on") << 1 << true;
    QTest::newRow("save") << 2 << false;
}

void TestOfdSealingReal::checkedBeforeActing()
{
    QFETCH(int, action);
    QFETCH(bool, checkOnPrint);
    if (!QFile::exists(sample(QStringLiteral("ofdrw__1.ofd"))))
        QSKIP("sample documents are not available");
    FrameWindow shown;
    Boxes boxes;
    const QString path = copyOf(QStringLiteral("ofdrw__1.ofd"));
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    MXOpeningSealCheck *check = window->openingSealCheck();
    QVERIFY(check->isPending());
    QSignalSpy checked(check, &MXOpeningSealCheck::finished);
    MXDocSignatureManager *seals = window->getDoc()->getSignatureManager();
    QVERIFY(seals->getSignCount() > 0);
    if (action == 0) {
        window->naviPanel()->setDefaultNavi(6);
        window->showNaviPanel(true);
        auto *view = qobject_cast<MXSignatureView *>(window->naviPanel()->builtView(6));
        QVERIFY(view);
        QCOMPARE(checked.count(), 1);
        QCOMPARE(view->tree()->topLevelItemCount(), int(seals->getSignCount()));
        QCOMPARE(view->tree()->topLevelItem(0)->child(2)->text(0),
            MXSignatureView::verifyLine(seals->getSignInfo(0)));
    } else if (action == 1) {
        shown.frame->getSetting()->CheckSignOnPrint = checkOnPrint;
        RibbonTest::ModalCatcher catcher;
        auto *job = new MXPrintSet(shown.frame);
        job->showPrintDialog(window);
        job->deleteLater();
        shown.frame->getSetting()->CheckSignOnPrint = true;
        QVERIFY(catcher.seen.contains(QStringLiteral("MXPrintDialog")));
        // Once: the opening check stands for the one before printing.
        QCOMPARE(checked.count(), 1);
    } else {
        QVERIFY(window->saveFile(path));
        QCOMPARE(checked.count(), 1);
    }
    QVERIFY(!check->isPending());
    for (int state : statesByPages(seals))
        QCOMPARE(state, int(VERIFY_STATE_UNTRUSTED));
}

// Annotations grouped by page; a box hides its annotation on the page.
void TestOfdSealingReal::annotationsOfAPage()
{
    if (!QFile::exists(sample(QStringLiteral("ofdrw__signout.ofd"))))
        QSKIP("sample documents are not available");
    FrameWindow shown;
    Boxes boxes;
    OfdChildFrame *window = open(shown, copyOf(QStringLiteral("ofdrw__signout.ofd")));
    QVERIFY(window);
    window->naviPanel()->setDefaultNavi(4);
    window->showNaviPanel(true);
    auto *view = qobject_cast<MXAnnotView *>(window->naviPanel()->view(4));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->tree()->topLevelItemCount() > 0, 30000);
    QTreeWidgetItem *first = view->tree()->topLevelItem(0);
    QCOMPARE(first->text(0), QStringLiteral("第 1 页"));
    QCOMPARE(first->childCount(), 4);
    QCOMPARE(first->child(3)->text(0), QStringLiteral("yuanfang"));
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->tree()->width() > 100, 30000);
    QVERIFY(ViewTest::waitIdle(*window->getView(), 60000));
    saveShot(*shown.top, QStringLiteral("annotations-signout"));

    MXDocument *doc = window->getDoc();
    MXDocAnnotManager *annots = doc->getAnnotManager();
    QTreeWidgetItem *row = first->child(3);
    const stAnnotMark mark = annots->getAnnotInfo(row->data(0, Qt::UserRole).toInt());
    const QSize size = doc->getPageSize(1);
    std::unique_ptr<QImage> before(doc->renderPageArea(1, QRectF(QPointF(0, 0), QSizeF(size)), 1.0f, 0));
    QVERIFY(before && !before->isNull());
    row->setCheckState(0, Qt::Unchecked);
    emit view->tree()->itemClicked(row, 0);
    std::unique_ptr<QImage> after(doc->renderPageArea(1, QRectF(QPointF(0, 0), QSizeF(size)), 1.0f, 0));
    QVERIFY(after && !after->isNull());
    const QRect where = mark.rect.toAlignedRect().intersected(before->rect());
    QVERIFY(!where.isEmpty());
    QVERIFY2(before->copy(where) != after->copy(where), "the hidden annotation still shows");
    annots->loadAllAnnot();
    QVERIFY(!annots->getAnnotInfo(row->data(0, Qt::UserRole).toInt()).visible);
}

// The web page's call: seal 0 with its PIN on page 1 centred at (100, 200);
// the document is saved and the seal verifies as valid after reopening.
void TestOfdSealingReal::scriptedSealIsCentredAndValid()
{
    if (!QFile::exists(sample(QStringLiteral("ofdrw__999.ofd"))))
        QSKIP("sample documents are not available");
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    FrameWindow shown;
    Boxes boxes;
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    window->setSignService(new MXSign(shown.frame, m_components->manager()));
    QSignalSpy added(shown.frame, &MXFrame::OnAddSignature);
    QCOMPARE(window->CreateSignature(0, kPin, 1, 1, QStringLiteral("100*200"), QString()), 0);
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().first().toInt(), 0);

    MXDocument reopened;
    QVERIFY(reopened.open(path));
    MXDocSignatureManager *seals = reopened.getSignatureManager();
    seals->loadAllSign();
    QVERIFY(seals->signCount() >= 1);
    const MXSignatureInfo seal = seals->getSignInfo(seals->signCount() - 1);
    QCOMPARE(seal.pages, QStringLiteral("1"));
    const QPointF centre = QRectF(seal.rect).center();
    QVERIFY2(qAbs(centre.x() - 100) <= 1 && qAbs(centre.y() - 200) <= 1,
        qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    MXSign sign(nullptr, m_components->manager());
    QVERIFY(sign.VerifySign(QString(), 0));
    QVector<stOESinterface *> components;
    sign.getallOESList(components);
    QVector<stVerifySignData *> rows;
    seals->batchVerifySign(QStringLiteral("mirvex"), components, rows);
    qDeleteAll(components);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.last()->state(), VERIFY_STATE_VALID);
    qDeleteAll(rows);
}

// "签章", the dialog with the PIN, a click on page 1: the document is saved
// with the seal, which verifies as valid with the maker's root trusted and
// as untrusted without.
// "签章", the dialog with the PIN, a click on page 1 at (300, 200).
void TestOfdSealingReal::placeSealByButton(OfdChildFrame *window)
{
    chooseSealByButton(window);
    if (!QTest::currentTestFailed())
        placeChosenSeal(window);
}

void TestOfdSealingReal::chooseSealByButton(OfdChildFrame *window)
{
    auto *sign = new MXSign(window->parentWidget(), m_components->manager());
    window->setSignService(sign);
    QTimer::singleShot(0, sign, [sign] {
        MXSignatureDlg *dialog = sign->signatureDlg();
        QVERIFY(dialog);
        dialog->sealChoice()->passwordEdit()->setText(kPin);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    QVERIFY(RibbonTest::clickRibbonButton(window, "stamp_button_sign"));
    QCOMPARE(window->currentTool(), 5);
    QVERIFY(RibbonTest::checked(window, "stamp_button_sign"));
}

void TestOfdSealingReal::placeChosenSeal(OfdChildFrame *window)
{
    MXDocViewScene &view = *window->getView();
    QTRY_VERIFY_WITH_TIMEOUT(view.getPageArea(1).isValid(), 30000);
    view.verticalScrollBar()->setValue(view.getPageArea(1).top());
    const QPoint at = AnnotViewTest::viewportPos(view, 1, QPoint(300, 200));
    AnnotViewTest::send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    AnnotViewTest::send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    AnnotViewTest::send(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentTool(), 0, 30000);
}

// The states the engine gives the signatures of a file, in their order.
QList<int> TestOfdSealingReal::fileStates(const QString &path)
{
    QList<int> states;
    MXDocument reopened;
    if (!reopened.open(path))
        return states;
    MXSign checker(nullptr, m_components->manager());
    if (!checker.VerifySign(QString(), 0))
        return states;
    QVector<stOESinterface *> components;
    checker.getallOESList(components);
    QVector<stVerifySignData *> rows;
    reopened.getSignatureManager()->batchVerifySign(QStringLiteral("mirvex"), components, rows);
    qDeleteAll(components);
    for (const stVerifySignData *row : qAsConst(rows))
        states << row->state();
    qDeleteAll(rows);
    return states;
}

void TestOfdSealingReal::sealButtonPlacesAValidSeal()
{
    if (!QFile::exists(sample(QStringLiteral("ofdrw__999.ofd"))))
        QSKIP("sample documents are not available");
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    FrameWindow shown;
    Boxes boxes;
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    placeSealByButton(window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
    QVERIFY(boxes.questions.isEmpty());
    // Saved at once: nothing left to ask about on closing.
    QVERIFY(!window->getDoc()->isDocModifyed());
    QVERIFY(!window->getDoc()->isDocModifyed());
    MXDocViewScene &view = *window->getView();
    QVERIFY(ViewTest::waitIdle(view, 60000));
    // The seal tab: "签章", "骑缝章", "批量验证" (the fourth tab).
    window->ribbonBar()->selectTab(3);
    QCoreApplication::processEvents();
    saveShot(*shown.top, QStringLiteral("sealing-button"));

    for (bool trusted : {true, false}) {
        const QByteArray trust = qgetenv("MIRVEX_SEAL_TRUST");
        if (!trusted)
            qputenv("MIRVEX_SEAL_TRUST", QFile::encodeName(m_dir.filePath(QStringLiteral("nobody"))));
        const QList<int> states = fileStates(path);
        qputenv("MIRVEX_SEAL_TRUST", trust);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.last(), trusted ? int(VERIFY_STATE_VALID) : int(VERIFY_STATE_UNTRUSTED));
    }
}

// A wrong PIN in the window's seal dialog: our component's words in the
// failure box ("错误", the error picture), not the blue "提示"; the dialog
// stays for another try, and closed, seals nothing.
void TestOfdSealingReal::wrongPinIsAFailureBox()
{
    const QString path = m_dir.filePath(QStringLiteral("%1-wrong-pin.ofd").arg(++m_copies));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(2)));
    FrameWindow shown;
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    auto *sign = new MXSign(window->parentWidget(), m_components->manager());
    window->setSignService(sign);
    BoxAnswerer boxes;
    boxes.grabAs(0, QStringLiteral("seal-wrong-pin-box"));
    bool dialogStayed = false;
    QTimer::singleShot(0, sign, [sign, &dialogStayed] {
        MXSignatureDlg *dialog = sign->signatureDlg();
        QVERIFY(dialog);
        dialog->sealChoice()->passwordEdit()->setText(QStringLiteral("not-") + kPin);
        // The box opens and is answered within the click.
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        dialogStayed = dialog->isVisible();
        dialog->reject();
    });
    QVERIFY(RibbonTest::clickRibbonButton(window, "stamp_button_sign"));
    // The dialog closed after that says so in a notice.
    MX_COMPARE_TEXTS(boxes.take(), (QStringList{QStringLiteral("印章口令错误"), QStringLiteral("操作已取消")}));
    MX_COMPARE_TEXTS(boxes.titles, (QStringList{QStringLiteral("错误"), QStringLiteral("提示")}));
    QCOMPARE(boxes.icons, (QList<int>{int(MXMessageBox::Error), int(MXMessageBox::Information)}));
    QVERIFY2(dialogStayed, "the seal dialog closed on a wrong PIN");
    QCOMPARE(signCountOf(path), 0);
}

void TestOfdSealingReal::sealOnAFileThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("saved under another name") << true;
    QTest::newRow("another name declined") << false;
}

// The file cannot take the seal: the user hears why and may save the
// sealed document elsewhere; declined, the document stays changed and
// closing asks, and the file keeps what it had.
void TestOfdSealingReal::sealOnAFileThatCannotBeWritten()
{
    QFETCH(bool, saveAs);
    const QString path = m_dir.filePath(QStringLiteral("%1-read-only-book.ofd").arg(++m_copies));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(2)));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = MirvexTest::readFile(path);
    const QString elsewhere = m_dir.filePath(QStringLiteral("sealed-elsewhere-%1.ofd").arg(m_copies));
    FrameWindow shown;
    // The close question itself, not the offer to write over the read-only
    // file that saving on close makes.
    shown.frame->getSetting()->IsSaveDocBeforeClose = false;
    Boxes boxes(saveAs);
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    bool chosen = false;
    MainFrameTest::onFileDialog([&](QFileDialog *dialog) {
        chosen = true;
        dialog->selectFile(elsewhere);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    placeSealByButton(window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(boxes.questions.size(), 1);
    QVERIFY2(boxes.questions.first().contains(QStringLiteral("保存失败"))
            && boxes.questions.first().contains(QStringLiteral("另存为")),
        qPrintable(boxes.questions.first()));
    QCOMPARE(MirvexTest::readFile(path), before);
    QCOMPARE(chosen, saveAs);
    if (saveAs) {
        QVERIFY(!window->getDoc()->isDocModifyed());
        const QList<int> states = fileStates(elsewhere);
        QCOMPARE(states.size(), fileStates(path).size() + 1);
        QCOMPARE(states.last(), int(VERIFY_STATE_VALID));
        return;
    }
    // Changed, tab and all: closing asks.
    QVERIFY(window->getDoc()->isDocModifyed());
    MXTitleBarTabItem *tab = shown.frame->titleBar()->naviBar()->findItem(window);
    QVERIFY(tab && tab->getChanged());
    saveShot(*shown.top, QStringLiteral("sealing-read-only"));
    BoxAnswerer answers({MXMessageBox::No});
    QVERIFY(!shown.frame->closeFile());
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 0, 30000);
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().contains(QStringLiteral("是否保存对文件")), qPrintable(answers.texts.first()));
    QCOMPARE(MirvexTest::readFile(path), before);
}

void TestOfdSealingReal::changingASignedDocument_data()
{
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<int>("answer");   // to the question that names the signatures
    QTest::addColumn<bool>("written");
    QTest::newRow("save on close, 不保存") << true << int(MXMessageBox::No) << false;
    QTest::newRow("save on close, 保存") << true << int(MXMessageBox::Yes) << true;
    QTest::newRow("asked on close, 保存") << false << int(MXMessageBox::Yes) << true;
}

// One bookmark added to a copy of a sealed file: closing never writes it
// unasked, even with "关闭前自动保存", and the question says the
// signatures will no longer verify.
void TestOfdSealingReal::changingASignedDocument()
{
    QFETCH(bool, autoSave);
    QFETCH(int, answer);
    QFETCH(bool, written);
    const QString path = sealedBookFile();
    QVERIFY(!path.isEmpty());
    const QByteArray before = MirvexTest::readFile(path);
    const QList<int> statesBefore = fileStates(path);
    QVERIFY(!statesBefore.isEmpty() && !statesBefore.contains(int(VERIFY_STATE_INVALID)));
    FrameWindow shown;
    shown.frame->getSetting()->IsSaveDocBeforeClose = autoSave;
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    QVERIFY(window->getDoc()->getBookMarkManager()->addBookmark(-1, 1, QStringLiteral("书签"), QPoint(10, 10)));
    QVERIFY(window->getDoc()->isDocModifyed());

    // The timer's save does not write it, nor ask.
    {
        BoxAnswerer none({MXMessageBox::No});
        shown.frame->getSetting()->slotDocSaveTime();
        QCoreApplication::processEvents();
        QVERIFY(none.texts.isEmpty());
        QCOMPARE(MirvexTest::readFile(path), before);
        QVERIFY(window->getDoc()->isDocModifyed());
    }
    BoxAnswerer answers({answer});
    QVERIFY(!shown.frame->closeFile());
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 1, 30000);
    QVERIFY2(answers.texts.first().contains(QStringLiteral("签章将不能再通过验证")), qPrintable(answers.texts.first()));
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 0, 30000);
    QCOMPARE(answers.texts.size(), 1);
    QCOMPARE(MirvexTest::readFile(path) != before, written);
    if (written)
        QVERIFY(fileStates(path).contains(int(VERIFY_STATE_INVALID)));
}

void TestOfdSealingReal::savingASignedDocumentAsksOnce()
{
    const QString path = sealedBookFile();
    QVERIFY(!path.isEmpty());
    const QByteArray before = MirvexTest::readFile(path);
    FrameWindow shown;
    OfdChildFrame *window = open(shown, path);
    QVERIFY(window);
    QVERIFY(window->getDoc()->getBookMarkManager()->addBookmark(-1, 1, QStringLiteral("一"), QPoint(10, 10)));
    {
        // 否: nothing written, nothing reported as failed, still changed.
        BoxAnswerer answers({MXMessageBox::No});
        QVERIFY(!window->save());
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.first().contains(QStringLiteral("签章将不能再通过验证")),
            qPrintable(answers.texts.first()));
        QCOMPARE(MirvexTest::readFile(path), before);
        QVERIFY(window->getDoc()->isDocModifyed());
    }
    {
        BoxAnswerer answers({MXMessageBox::Yes});
        QVERIFY(window->save());
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(MirvexTest::readFile(path) != before);
    }
    // Asked once: the next change is saved without a word.
    QVERIFY(window->getDoc()->getBookMarkManager()->addBookmark(-1, 1, QStringLiteral("二"), QPoint(20, 20)));
    BoxAnswerer none;
    QVERIFY(window->save());
    QVERIFY(none.texts.isEmpty());
}

// A seal that protects the signature list would break: "否" ends the
// command before the seal dialog.
void TestOfdSealingReal::noToTheQuestionOpensNoDialog()
{
    if (!QFile::exists(sample(QStringLiteral("ofdrw__draw_param_ref.ofd"))))
        QSKIP("sample documents are not available");
    FrameWindow shown;
    Boxes boxes(false);
    OfdChildFrame *window = open(shown, copyOf(QStringLiteral("ofdrw__draw_param_ref.ofd")));
    QVERIFY(window);
    auto *sign = new MXSign(shown.frame, m_components->manager());
    window->setSignService(sign);
    RibbonTest::send(window, QStringLiteral("stamp_button_sign"), QStringLiteral("clicked()"));
    QCOMPARE(boxes.questions.size(), 1);
    QVERIFY(!sign->signatureDlg());
    QCOMPARE(window->currentTool(), 0);
}

MXSignatureView *TestOfdSealingReal::showSignatures(OfdChildFrame *frame)
{
    MXNaviPanel *panel = frame->naviPanel();
    panel->setDefaultNavi(6);
    frame->showNaviPanel(true);
    return qobject_cast<MXSignatureView *>(panel->view(6));
}

OfdChildFrame *TestOfdSealingReal::openSealedBook(FrameWindow &shown, QString *path, const QByteArray &documentExtras)
{
    *path = m_dir.filePath(QStringLiteral("%1-book.ofd").arg(++m_copies));
    if (!MirvexTest::writeFile(*path, MirvexTest::makeOfdBook(2, false, documentExtras)))
        return nullptr;
    OfdChildFrame *window = open(shown, *path);
    if (!window)
        return nullptr;
    placeSealByButton(window);
    if (QTest::currentTestFailed() || signCountOf(*path) != 1)
        return nullptr;
    return window;
}

// A generated book with one seal of ours, saved and closed: a signed
// document that needs no sample.
QString TestOfdSealingReal::sealedBookFile(const QByteArray &documentExtras)
{
    FrameWindow shown;
    Boxes boxes;
    QString path;
    if (!openSealedBook(shown, &path, documentExtras))
        return QString();
    return path;
}

// --- The seal menu -----------------------------------------------------------------------

void TestOfdSealingReal::sealMenuVerifiesTheSealUnderThePointer_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("result");
    QTest::newRow("maker trusted") << true << int(VERIFY_STATE_VALID) << "验证结果：文档完好无损！";
    QTest::newRow("maker not trusted") << false << int(VERIFY_STATE_UNTRUSTED)
                                       << "验证结果：文档完好无损，签名者不受信任！";
}

// 签章验证 on the seal: the property dialog shows the seal's own result;
// the document is left as it was.
void TestOfdSealingReal::sealMenuVerifiesTheSealUnderThePointer()
{
    QFETCH(bool, trusted);
    QFETCH(int, state);
    QFETCH(QString, result);
    FrameWindow shown;
    Boxes boxes;
    QString path;
    OfdChildFrame *window = openSealedBook(shown, &path);
    QVERIFY(window);
    const QByteArray sealed = MirvexTest::readFile(path);
    const QByteArray trust = qgetenv("MIRVEX_SEAL_TRUST");
    if (!trusted)
        qputenv("MIRVEX_SEAL_TRUST", QFile::encodeName(m_dir.filePath(QStringLiteral("nobody"))));
    PropertyDialogReader dialog;
    const bool chosen = chooseFromPageMenu(window, QPoint(300, 200), QStringLiteral("签章验证"));
    qputenv("MIRVEX_SEAL_TRUST", trust);
    QVERIFY(chosen);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.shown, 1, 30000);
    QCOMPARE(dialog.state, state);
    QCOMPARE(dialog.result, result);
    QCOMPARE(dialog.provider, QStringLiteral("mirvex"));
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
    QVERIFY(!window->getDoc()->isDocModifyed());
    QCOMPARE(window->getDoc()->getSignatureManager()->getSignCount(), 1);
    QCOMPARE(MirvexTest::readFile(path), sealed);

    // Beside the seal the page has no seal menu.
    PropertyDialogReader none;
    QVERIFY(!chooseFromPageMenu(window, QPoint(500, 600), QStringLiteral("签章验证")));
    QCoreApplication::processEvents();
    QCOMPARE(none.shown, 0);
}

void TestOfdSealingReal::sealMenuRevokesTheSealUnderThePointer_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

// 撤销签章 asks first; confirmed, the seal leaves the document, which is
// then changed, and the file loses it when the user saves.
void TestOfdSealingReal::sealMenuRevokesTheSealUnderThePointer()
{
    QFETCH(bool, confirmed);
    FrameWindow shown;
    Boxes boxes(confirmed);
    QString path;
    OfdChildFrame *window = openSealedBook(shown, &path);
    QVERIFY(window);
    boxes.questions.clear();
    const QByteArray sealed = MirvexTest::readFile(path);
    QVERIFY(chooseFromPageMenu(window, QPoint(300, 200), QStringLiteral("撤销签章")));
    QCOMPARE(boxes.questions,
        QStringList{QStringLiteral("您选择了“撤销签章”，该操作将使文档不再受数字签名保护且无法回退，是否进行该操作？")});
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
    MXDocument *doc = window->getDoc();
    MXDocSignatureManager *seals = doc->getSignatureManager();
    QCOMPARE(MirvexTest::readFile(path), sealed);
    if (!confirmed) {
        QCOMPARE(seals->getSignCount(), 1);
        QVERIFY(seals->hasSign(1, QPoint(300, 200)));
        QVERIFY(!doc->isDocModifyed());
        return;
    }
    QCOMPARE(seals->getSignCount(), 0);
    QVERIFY(!seals->hasSign(1, QPoint(300, 200)));
    QVERIFY(doc->isDocModifyed());
    MXTitleBarTabItem *tab = shown.frame->titleBar()->naviBar()->findItem(window);
    QVERIFY(tab && tab->getChanged());
    // Saved by the user: the file keeps no seal, and no further question.
    BoxAnswerer answers;
    bool saved = false;
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(Qt::CTRL + Qt::Key_S)) {
            emit shortcut->activated();
            saved = true;
        }
    }
    QVERIFY(saved);
    QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('\n')));
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(signCountOf(path), 0);
    QCOMPARE(boxes.questions.size(), 1);
}

// --- The signatures panel ------------------------------------------------------------------

void TestOfdSealingReal::signaturesPanelWidensToItsLines_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
}

// Dragged wide, the panel widens to its greatest width; a line that
// still does not fit carries its whole text as its tip. Dragged narrow, it
// keeps its minimum.
void TestOfdSealingReal::signaturesPanelWidensToItsLines()
{
    QFETCH(QSize, window);
    FrameWindow shown;
    Boxes boxes;
    QString path;
    OfdChildFrame *frame = openSealedBook(shown, &path);
    QVERIFY(frame);
    shown.top->resize(window);
    MXNaviPanel *panel = frame->naviPanel();
    MXSignatureView *view = showSignatures(frame);
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->tree()->topLevelItemCount(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(frame->width(), window.width(), 30000);

    QCOMPARE(panel->maximumWidth(), MXUtil_scalePixel(600));
    frame->resizeDocks({panel}, {frame->width()}, Qt::Horizontal);
    QTRY_COMPARE_WITH_TIMEOUT(panel->width(), panel->maximumWidth(), 30000);
    QTreeWidget *tree = view->tree();
    QTRY_VERIFY_WITH_TIMEOUT(tree->viewport()->width() > panel->width() / 2, 30000);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect line = tree->visualItemRect(*it);
        QVERIFY2(tree->viewport()->rect().contains(line.left(), line.center().y()), qPrintable((*it)->text(0)));
        const bool fits = line.left() + tree->fontMetrics().horizontalAdvance((*it)->text(0))
            <= tree->viewport()->width();
        QVERIFY2(fits || (*it)->toolTip(0) == (*it)->text(0), qPrintable((*it)->text(0)));
    }
    QVERIFY(ViewTest::waitIdle(*frame->getView(), 60000));
    saveShot(*shown.top, QStringLiteral("signatures-panel-wide-%1").arg(window.width()));

    frame->resizeDocks({panel}, {50}, Qt::Horizontal);
    QTRY_COMPARE_WITH_TIMEOUT(panel->width(), panel->minimumWidth(), 30000);
    QVERIFY(panel->minimumWidth() >= MXUtil_scalePixel(230));
}

void TestOfdSealingReal::signaturesPanelFollowsSealsAndSaves_data()
{
    signaturesPanelWidensToItsLines_data();
}

// The panel shows a seal just placed with its verdict, not "未验证"; a
// save that writes a change into the sealed document shows the seal
// broken at once, not the "有效" of before until the next check.
void TestOfdSealingReal::signaturesPanelFollowsSealsAndSaves()
{
    QFETCH(QSize, window);
    FrameWindow shown;
    Boxes boxes;
    shown.top->resize(window);
    QString path;
    OfdChildFrame *frame = openSealedBook(shown, &path);
    QVERIFY(frame);
    shown.top->resize(window);
    MXSignatureView *view = showSignatures(frame);
    QVERIFY(view);
    const auto verdict = [view]() {
        return view->tree()->topLevelItemCount() == 1 ? view->tree()->topLevelItem(0)->child(2)->text(0)
                                                      : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(verdict(), QStringLiteral("验证：有效"), 30000);
    QVERIFY(ViewTest::waitIdle(*frame->getView(), 60000));
    saveShot(*shown.top, QStringLiteral("signatures-panel-new-seal-%1").arg(window.width()));

    QVERIFY(frame->getDoc()->getBookMarkManager()->addBookmark(-1, 1, QStringLiteral("书签"), QPoint(10, 10)));
    BoxAnswerer answers({MXMessageBox::Yes});
    QVERIFY(frame->save());
    QCOMPARE(answers.texts.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(verdict().startsWith(QStringLiteral("验证：无效")), 30000);
    QVERIFY2(verdict().contains(QStringLiteral("已改动")), qPrintable(verdict()));
    QVERIFY(ViewTest::waitIdle(*frame->getView(), 60000));
    saveShot(*shown.top, QStringLiteral("signatures-panel-after-save-%1").arg(window.width()));
}

void TestOfdSealingReal::ignoredTrustFolderIsNamed_data()
{
    signaturesPanelWidensToItsLines_data();
}

// A trust folder that others can write is ignored whole: the seal reads
// "valid, signer not trusted", and the panel's line, its tip and 批量验证
// say why, in the engine's words, so that the user knows what to mend.
void TestOfdSealingReal::ignoredTrustFolderIsNamed()
{
    QFETCH(QSize, window);
    FrameWindow shown;
    Boxes boxes;
    QString path;
    OfdChildFrame *frame = openSealedBook(shown, &path);
    QVERIFY(frame);
    shown.top->resize(window);
    MXSignatureView *view = showSignatures(frame);
    QVERIFY(view);
    const auto verdict = [view]() {
        return view->tree()->topLevelItemCount() == 1 ? view->tree()->topLevelItem(0)->child(2) : nullptr;
    };
    // The verdict's line as the panel shows it.
    const auto verdictLine = [&verdict, view]() {
        return verdict() ? verdict()->text(0)
                         : QStringLiteral("(%1 rows, no verdict)").arg(view->tree()->topLevelItemCount());
    };
    QTRY_COMPARE_WITH_TIMEOUT(verdictLine(), QStringLiteral("验证：有效"), 30000);

    const QFileDevice::Permissions kept = QFile::permissions(m_store->trust);
    const auto restore = qScopeGuard([this, kept] { QFile::setPermissions(m_store->trust, kept); });
    QVERIFY(QFile::setPermissions(m_store->trust, QFileDevice::Permissions(0x7777)));
    const QString why = QStringLiteral("受信任根证书目录已被忽略（%1）：它同组或其他用户可以修改").arg(m_store->trust);

    // 批量验证 checks again, and its dialog says why under its verdict.
    QString result, detail;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto *dialog = qobject_cast<MXBatchVeriftyDlg *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !result.isEmpty())
            return;
        const auto text = [dialog](const char *name) {
            const auto *label = dialog->panel()->findChild<QLabel *>(QLatin1String(name));
            return label ? label->text() : QString();
        };
        result = text("result");
        detail = text("resultDetail");
        saveShot(*dialog, QStringLiteral("batch-verify-ignored-trust-%1").arg(window.width()));
        QTest::mouseClick(dialog->panel()->okButton(), Qt::LeftButton);
    });
    poll.start();
    QVERIFY(RibbonTest::clickRibbonButton(frame, "stamp_button_batch_verify"));
    QTRY_VERIFY2_WITH_TIMEOUT(!result.isEmpty(), "批量验证 showed no verdict", 30000);
    poll.stop();
    QCOMPARE(result, QStringLiteral("验证结果：文档完好无损，签名者不受信任！"));
    QVERIFY2(detail.startsWith(why), qPrintable(detail));

    const QString line = QStringLiteral("验证：有效（签名者不受信任），") + why;
    QTRY_COMPARE_WITH_TIMEOUT(verdictLine(), line, 30000);
    QCOMPARE(verdict()->toolTip(0), line);
    // The whole line shows in the panel, its reason too: it wraps at the
    // panel's width instead of running out of sight.
    QTreeWidget *tree = view->tree();
    QTRY_VERIFY_WITH_TIMEOUT(tree->visualItemRect(verdict()).right() < tree->viewport()->width(), 30000);
    const QRect shownLine = tree->visualItemRect(verdict());
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    const QRect needs = tree->fontMetrics().boundingRect(
        QRect(0, 0, shownLine.width() - margin, 100000), Qt::TextWordWrap, line);
    QTRY_VERIFY2_WITH_TIMEOUT(tree->visualItemRect(verdict()).height() >= needs.height(),
        qPrintable(QStringLiteral("%1 px high, %2 needed").arg(tree->visualItemRect(verdict()).height()).arg(needs.height())),
        30000);
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
    QVERIFY(ViewTest::waitIdle(*frame->getView(), 60000));
    saveShot(*shown.top, QStringLiteral("signatures-panel-ignored-trust-%1").arg(window.width()));
}

// --- A page that takes long to rasterise ------------------------------------------------

void TestOfdSealingReal::answersWhileAPageRasterizes_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("printed"); // the pixels held are a printed page's, not the view's
    for (const char *road : {"pointer over the seal", "ribbon click", "Ctrl+S", "签章", "签章验证", "find",
             "second document"})
        QTest::newRow(road) << QString::fromUtf8(road) << false;
    for (const char *road : {"pointer over the seal", "ribbon click", "Ctrl+S", "签章", "find"})
        QTest::newRow(qPrintable(QString::fromUtf8(road) + QStringLiteral(", a page printing")))
            << QString::fromUtf8(road) << true;
}

// While a worker turns a page into pixels (the engine's test hook holds
// every rasterisation of a worker, which runs without the document's
// lock), the window answers each road a user takes, and each road goes
// as far as the document: none of them waits for the pixels.  A road
// that waited would come back only when the hold gives up.
void TestOfdSealingReal::answersWhileAPageRasterizes()
{
    QFETCH(QString, road);
    QFETCH(bool, printed);
    FrameWindow shown;
    Boxes boxes;
    QString path;
    OfdChildFrame *window = openSealedBook(shown, &path);
    QVERIFY(window);
    MXDocViewScene &view = *window->getView();
    QVERIFY(ViewTest::waitIdle(view, 60000));
    MXDocument *doc = window->getDoc();
    // A second document that opens on its attachments: the window reads
    // their list from the document as it opens.
    const QString second = m_dir.filePath(QStringLiteral("%1-second.ofd").arg(++m_copies));
    QVERIFY(MirvexTest::writeFile(second, MirvexTest::makeOfdBookWithTagsAndAttachment("UseAttatchs")));

    MirvexTest::HeldDrawing hold(20000, zel_set_rasterizing_hook_for_test);
    // A page printed as the print worker prints it, on a thread of its
    // own; let go (and waited for) before the window goes.
    std::thread printer;
    const auto printerDone = qScopeGuard([&]() {
        hold.release();
        if (printer.joinable())
            printer.join();
    });
    if (printed) {
        stPrintParam param;
        param.options = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS | ZEL_PRINT_JOB;
        param.zoom = 300.0f / 96;
        param.dpiX = param.dpiY = 300;
        param.area = QRectF(QPointF(0, 0), QSizeF(doc->getPageSize(1)));
        printer = std::thread([doc, param]() { std::unique_ptr<QImage> page(doc->printPage(1, param)); });
    } else {
        // The page drawn anew at another size: its pixels are held.
        QVERIFY(RibbonTest::clickRibbonButton(window, "ribbon_button_bilijia"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), 60000);
    if (road == QStringLiteral("second document")) {
        // Opened as the program opens the file it is started with: its
        // first page is drawn on a thread of its own while the window is
        // made, and that drawing is held too.
        MXDocManager::instance()->openAhead(second);
        QTRY_COMPARE_WITH_TIMEOUT(hold.heldCount(), 2, 60000);
    }

    // The road's time held to the bar: to its end, or for an opening to
    // the return of the open, which reads what the window shows from the
    // document (what follows only looks at what was shown).
    QElapsedTimer answer;
    answer.start();
    qint64 timedFrom = 0;
    qint64 timedTo = -1;
    if (road == QStringLiteral("pointer over the seal")) {
        view.verticalScrollBar()->setValue(view.getPageArea(1).top());
        const QPoint at = AnnotViewTest::viewportPos(view, 1, QPoint(300, 200));
        AnnotViewTest::send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.tool(), 1, 30000);
    } else if (road == QStringLiteral("ribbon click")) {
        // 批量验证 checks every seal of the document, and says so.
        QString result;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&result]() {
            auto *dialog = qobject_cast<MXBatchVeriftyDlg *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || !result.isEmpty())
                return;
            const auto *label = dialog->panel()->findChild<QLabel *>(QStringLiteral("result"));
            result = label ? label->text() : QStringLiteral("?");
            QTest::mouseClick(dialog->panel()->okButton(), Qt::LeftButton);
        });
        poll.start();
        QVERIFY(RibbonTest::clickRibbonButton(window, "stamp_button_batch_verify"));
        QTRY_VERIFY2_WITH_TIMEOUT(!result.isEmpty(), "批量验证 showed no verdict", 30000);
        QVERIFY2(result.startsWith(QStringLiteral("验证结果：文档完好无损")), qPrintable(result));
    } else if (road == QStringLiteral("Ctrl+S")) {
        QVERIFY(doc->getBookMarkManager()->addBookmark(-1, 1, QStringLiteral("一"), QPoint(10, 10)));
        const QByteArray before = MirvexTest::readFile(path);
        BoxAnswerer answers({MXMessageBox::Yes});
        QVERIFY(QTest::qWaitForWindowActive(shown.top.get()));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!doc->isDocModifyed());
        QVERIFY(MirvexTest::readFile(path) != before);
    } else if (road == QStringLiteral("签章")) {
        // The choice logs in to the seal component with the PIN, which
        // opens the seal's key (100,000 rounds of PBKDF2): work that a
        // loaded machine draws out past the bar with no drawing involved.
        // It is made with the pixels held, where a wait for them fails it
        // (the hold gives up); the bar times the placement, which reaches
        // the document.
        chooseSealByButton(window);
        timedFrom = answer.elapsed();
        placeChosenSeal(window);
        QCOMPARE(doc->getSignatureManager()->getSignCount(), 2);
    } else if (road == QStringLiteral("签章验证")) {
        PropertyDialogReader dialog;
        QVERIFY(chooseFromPageMenu(window, QPoint(300, 200), QStringLiteral("签章验证")));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.shown, 1, 30000);
        QCOMPARE(dialog.provider, QStringLiteral("mirvex"));
    } else if (road == QStringLiteral("find")) {
        MXTextInfo *hit = doc->getTextManager()->searchStart(QStringLiteral("Page 2"), 1, false, false, false);
        QVERIFY(hit);
        QCOMPARE(int(hit->pageNo), 2);
        MXTextInfo::freeChain(hit);
    } else {
        QVERIFY(shown.frame->openFile(second));
        timedTo = answer.elapsed();
        QCOMPARE(shown.tabCount(), 2);
        auto *opened = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
        QVERIFY(opened && opened->naviPanel());
        QCOMPARE(opened->getDoc(), MXDocManager::instance()->getDoc(second));
        QTRY_COMPARE_WITH_TIMEOUT(opened->naviPanel()->currentIndex(), 9, 30000);
        auto *attached = qobject_cast<MXAttachedView *>(opened->naviPanel()->view(9));
        QVERIFY(attached);
        QTRY_COMPARE_WITH_TIMEOUT(NaviViewTest::rowTexts(attached->tree()), QStringList{QStringLiteral("说明.txt")}, 30000);
    }
    const qint64 whole = answer.elapsed();
    const qint64 ms = (timedTo < 0 ? whole : timedTo) - timedFrom;
    qInfo("%s: answered in %lld ms (the whole road %lld ms) with a page's pixels held", qPrintable(road), ms, whole);
    QVERIFY2(hold.holding() && !hold.gaveUp(),
        qPrintable(QStringLiteral("%1 waited for the page's pixels (%2 ms)").arg(road).arg(whole)));
    QVERIFY2(ms <= MirvexTest::kHeldAnswerMs,
        qPrintable(QStringLiteral("%1 took %2 ms with a page's pixels held").arg(road).arg(ms)));

    hold.release();
    QVERIFY(ViewTest::waitIdle(view, 60000));
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
}

void TestOfdSealingReal::answersWhileAPageIsRead_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("pointer over the seal") << "pointer";
    QTest::newRow("opened: its title and its seal") << "title";
    QTest::newRow("opened after its validity period") << "validity";
}

// While a worker reads a page under the document's lock (the engine's
// test hook holds every drawing of a worker where it begins, before the
// page is recorded), what the window asks of the document is answered
// without the lock: the pointer's hit test is made once the document is
// free, and a window opened on the document (as the program opens the file
// it is started with, whose first page is read ahead) takes its title,
// validity period and seal count from what was kept at the open.  A road
// that took the lock would come back only when the hold gives up.
void TestOfdSealingReal::answersWhileAPageIsRead()
{
    QFETCH(QString, road);
    FrameWindow shown;
    Boxes boxes;
    shown.top->resize(1100, 760);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    QString path;
    MXDocViewScene *view = nullptr;
    if (road == QLatin1String("pointer")) {
        OfdChildFrame *window = openSealedBook(shown, &path);
        QVERIFY(window);
        view = window->getView();
        QVERIFY(ViewTest::waitIdle(*view, 60000));
    } else if (road == QLatin1String("title")) {
        // The tab shows the document's title, and the period holds today.
        path = sealedBookFile("<ofd:Permissions><ofd:ValidPeriod StartDate=\"" + yesterday.toLatin1()
            + "T00:00:00\"/></ofd:Permissions><ofd:VPreferences><ofd:TabDisplay>DocTitle</ofd:TabDisplay>"
              "</ofd:VPreferences>");
        QVERIFY(!path.isEmpty());
    } else {
        path = m_dir.filePath(QStringLiteral("%1-dated.ofd").arg(++m_copies));
        QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(2, false,
            "<ofd:Permissions><ofd:ValidPeriod StartDate=\"2001-02-03T00:00:00\" EndDate=\"" + yesterday.toLatin1()
                + "T12:00:00\"/></ofd:Permissions>")));
    }

    MirvexTest::HeldDrawing hold;
    if (view) {
        // The page drawn anew at another size: its reading is held.
        QVERIFY(RibbonTest::clickRibbonButton(qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild()),
            "ribbon_button_bilijia"));
    } else {
        MXDocManager::instance()->openAhead(path);
    }
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), 60000);

    // The road's time, for an opening to the return of the open (see
    // answersWhileAPageRasterizes).
    QElapsedTimer answer;
    answer.start();
    qint64 timedTo = -1;
    OfdChildFrame *window = nullptr;
    int hoverTests = 0;
    if (view) {
        view->verticalScrollBar()->setValue(view->getPageArea(1).top());
        hoverTests = view->hoverTestCount();
        const QPoint at = AnnotViewTest::viewportPos(*view, 1, QPoint(300, 200));
        AnnotViewTest::send(*view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        // A few turns of the event loop after the one the move's hit test
        // is made in: a zero timer started after the view's own fires
        // after it.
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&turns]() { ++turns; });
        turn.start();
        QTRY_VERIFY_WITH_TIMEOUT(turns >= 3, 30000);
    } else {
        QVERIFY(shown.frame->openFile(path));
        timedTo = answer.elapsed();
        window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
        QVERIFY(window);
        QCOMPARE(window->getDoc(), MXDocManager::instance()->getDoc(path));
    }
    const QString period = QStringLiteral("请在有效期内(2001-02-03~%1)阅读此文件！").arg(yesterday);
    if (road == QLatin1String("title")) {
        MX_COMPARE_TEXT(shown.tabs()->getItem(0)->text(), QStringLiteral("Book"));
        // Sealed: the seals are checked once the first page is on screen.
        QVERIFY(window->openingSealCheck()->isPending());
    } else if (road == QLatin1String("validity")) {
        // The refusal comes up over the window once it is on screen.
        const auto shownRefusal = [window, &period]() -> MXMessageBox * {
            for (MXMessageBox *box : window->findChildren<MXMessageBox *>()) {
                for (QLabel *label : box->findChildren<QLabel *>()) {
                    if (box->isVisible() && label->text() == period)
                        return box;
                }
            }
            return nullptr;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(shownRefusal(), qPrintable(period + QStringLiteral(" not shown")), 30000);
    }
    const qint64 whole = answer.elapsed();
    const qint64 ms = timedTo < 0 ? whole : timedTo;
    qInfo("%s: answered in %lld ms (the whole road %lld ms) with a page's reading held", QTest::currentDataTag(), ms,
          whole);
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    QVERIFY2(hold.holding() && !hold.gaveUp(),
        qPrintable(QStringLiteral("%1: waited for the page being read (%2 ms)").arg(tag).arg(whole)));
    QVERIFY2(ms <= MirvexTest::kHeldAnswerMs,
        qPrintable(QStringLiteral("%1: took %2 ms with a page's reading held").arg(tag).arg(ms)));
    if (view) {
        // Not made while the document is held; made once it is free.
        QCOMPARE(view->hoverTestCount(), hoverTests);
        QCOMPARE(view->tool(), 0);
    }

    hold.release();
    if (view)
        QTRY_COMPARE_WITH_TIMEOUT(view->tool(), 1, 30000);
    else if (road == QLatin1String("title"))
        QVERIFY(ViewTest::waitIdle(*window->getView(), 60000));
    QCOMPARE(hold.onGuiThread(), 0);
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));
}

QTEST_MAIN(TestOfdSealingReal)
#include "tst_ofdsealingreal.moc"
