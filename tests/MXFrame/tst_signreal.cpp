// The seal command's road with our own component as a listed provider and
// a seal that oes-tool makes at test time: the question before sealing over
// a seal that protects the signature list, the seal dialog, the hand-over to
// the page view's seal tool, the seal on the clicked spot after saving and
// reopening, several pages from one click, and a document left exactly as
// it was when the road stops early.
#include "annotviewtest.h"
#include "signtest.h"

#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXSign.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace SignTest;
using AnnotViewTest::send;
using AnnotViewTest::viewportPos;

namespace {

// The seal store is made with this PIN and accept() types it in the dialog, so both sides must use
// the one constant. kSealName likewise shows up in the combo text that
// sealedWhereClickedAndVerified() expects.
const QString kPin = QStringLiteral("seal-pin-2026");
const QString kSealName = QStringLiteral("测试章");

QString sample(const QString &name)
{
    return MirvexTest::samplesDir() + QLatin1Char('/') + name;
}

// A macro and not a function because QSKIP returns from the function it stands in; inside a helper
// it would leave only the helper and the test would run on.
#define SKIP_WITHOUT(name)                                                                         \
    do {                                                                                           \
        if (!QFile::exists(sample(name)))                                                          \
            QSKIP("sample documents are not available");                                           \
    } while (0)

// A document shown in a page view of 1000 x 800 pixels at zoom 1.
struct Shown
{
    // The document is declared before the view, so the view is destroyed first and the document
    // outlives it.
    MXDocument doc;
    MXDocViewScene view;
    // False means that the document did not open, the viewport did not take its size or the view
    // did not become idle; the object is then only half set up, so callers check the result before
    // they click.
    bool open(const QString &path)
    {
        if (!doc.open(path))
            return false;
        view.show();
        if (!ViewTest::setViewportSize(view, QSize(1000, 800)))
            return false;
        view.loadDoc(&doc);
        doc.setScale(1.0f);
        view.initFinished();
        view.gotoPage(1);
        return ViewTest::waitIdle(view, 60000);
    }
    // The view lets go of the document here, while both members still exist.
    ~Shown() { view.loadDoc(nullptr); }
    // Qt reports the button that caused an event apart from the buttons still held, so the press
    // carries the left button in both and the release has none held.
    void click(QPoint pos)
    {
        send(view, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        send(view, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    }
    // The list is loaded anew on each call and returned by value, so a list taken before a click
    // stays as it was and can be compared with one taken after it.
    QList<MXSignatureInfo> signatures()
    {
        QList<MXSignatureInfo> list;
        MXDocSignatureManager *seals = doc.getSignatureManager();
        seals->loadAllSign();
        for (int i = 0; i < seals->signCount(); ++i)
            list << seals->getSignInfo(i);
        return list;
    }
};

// The signatures of `after` whose id is not among those of `before`.
QList<MXSignatureInfo> added(const QList<MXSignatureInfo> &before,
                             const QList<MXSignatureInfo> &after)
{
    QList<MXSignatureInfo> out;
    for (const MXSignatureInfo &info : after) {
        // With ids 1 and 2 before and 1, 2 and 3 after, only 3 is kept; an empty `before` keeps
        // them all.
        if (std::none_of(before.begin(), before.end(),
                         [&](const MXSignatureInfo &old) { return old.flag == info.flag; }))
            out << info;
    }
    return out;
}

// Runs `act` on the seal dialog once its modal loop runs.
void whenShown(MXSign &sign, std::function<void(MXSignatureDlg *)> act)
{
    // The timer waits for the next event loop, which should be the dialog's own, so this must be
    // called before ready(). `sign` is the timer's context object: if it is destroyed before a
    // loop runs, the action is dropped. `act` is copied, but what it captures by reference must
    // still be alive when it runs.
    QTimer::singleShot(0, &sign, [&sign, act] { act(sign.signatureDlg()); });
}

void accept(MXSignatureDlg *dialog, const QString &password)
{
    // The click is handled before mouseClick returns, so a caller can read the messages of a
    // refused password on the next line.
    dialog->sealChoice()->passwordEdit()->setText(password);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
}

} // namespace

// The component folder and the seal store are made once for all tests, while each test works on
// its own numbered copy of a sample. No test therefore sees the seals of another.
class tst_SignReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void askedBeforeSealingOverTheSignatureList_data();
    void askedBeforeSealingOverTheSignatureList();
    void sealedWhereClickedAndVerified();
    void oddPagesFromOneClick();
    void documentUnchanged_data();
    void documentUnchanged();

private:
    QString copyOf(const QString &name);
    // The seal command as a document window runs it: the question, the
    // dialog, then the seal tool readied with the record.
    bool ready(MXSign &sign, Shown &shown);

    QTemporaryDir m_dir;
    std::unique_ptr<Components> m_components;
    std::unique_ptr<SealStore> m_store;
    int m_copies = 0;
};

void tst_SignReal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
    m_components.reset(new Components);
    QVERIFY(installLibrary(QStringLiteral(OES_LIBRARY), m_components->folder("mirvex")));
    m_store.reset(new SealStore);
    QVERIFY2(m_store->make(m_dir.path(), kSealName, kPin), qPrintable(m_store->error));
}

void tst_SignReal::cleanupTestCase()
{
    // Released in the reverse order of initTestCase(), while m_dir, where the store was made,
    // still exists.
    m_store.reset();
    m_components.reset();
}

QString tst_SignReal::copyOf(const QString &name)
{
    // The counter keeps names apart when several tests copy the same sample, as in
    // "1-ofdrw__999.ofd" and "2-ofdrw__999.ofd". QFile::copy does not overwrite, so a repeated
    // name would fail.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(name));
    if (!QFile::copy(sample(name), path))
        return QString();
    // QFile::copy takes over the permissions of the source, and a read-only sample would give a
    // copy that cannot be saved.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Both early returns come before the view is touched, so a refused question or a cancelled dialog
// leaves the page view with the tool it had. On success the view gets a pointer to the record, so
// `sign` has to live until the click is done.
bool tst_SignReal::ready(MXSign &sign, Shown &shown)
{
    if (!sign.confirmSealing(&shown.doc))
        return false;
    sign.setPageCount(shown.doc.getPageCount());
    if (!sign.ShowSign())
        return false;
    shown.view.setSimpleSign(sign.getSignData(QString()));
    shown.view.setTool(4);
    return true;
}

void tst_SignReal::askedBeforeSealingOverTheSignatureList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asked");
    QTest::newRow("its seal covers the signature list") << "ofdrw__draw_param_ref.ofd" << true;
    QTest::newRow("no seal covers it") << "ofdrw__999.ofd" << false;
}

// The question comes before the dialog; "否" ends the command there.
void tst_SignReal::askedBeforeSealingOverTheSignatureList()
{
    QFETCH(QString, name);
    QFETCH(bool, asked);
    SKIP_WITHOUT(name);
    const QString path = copyOf(name);
    const QByteArray bytes = MirvexTest::readFile(path);
    Shown shown;
    QVERIFY(shown.open(path));
    // Every question is answered with No. In the row without a question that answer is not used,
    // and reject() in the dialog ends the command instead, so ready() is false in both rows and
    // only the question count and dialogShown tell them apart.
    Boxes boxes(false);
    MXSign sign(nullptr, m_components->manager());
    bool dialogShown = false;
    whenShown(sign, [&](MXSignatureDlg *dialog) {
        dialogShown = true;
        dialog->reject();
    });
    QCOMPARE(ready(sign, shown), false);
    QCOMPARE(boxes.questions.size(), asked ? 1 : 0);
    if (asked) {
        QVERIFY(boxes.questions.first().startsWith(
            QStringLiteral("已有印章保护签章列表，继续签章将使其验证为已改动，是否继续？")));
        QVERIFY(!dialogShown);
        // The dialog was not even created; the action queued by whenShown() is dropped with
        // `sign`.
        QVERIFY(!sign.signatureDlg());
    } else {
        QVERIFY(dialogShown);
    }
    QVERIFY(!shown.doc.isDocModifyed());
    QCOMPARE(MirvexTest::readFile(path), bytes);
}

// Right PIN, OK and a click: the seal is centred on the click, and the saved
// file verifies as valid (the store's maker is trusted).
void tst_SignReal::sealedWhereClickedAndVerified()
{
    SKIP_WITHOUT("ofdrw__999.ofd");
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    Shown shown;
    QVERIFY(shown.open(path));
    Boxes boxes;
    MXSign sign(nullptr, m_components->manager());
    whenShown(sign, [](MXSignatureDlg *dialog) {
        QCOMPARE(comboTexts(dialog->sealChoice()->sealBox()),
                 QStringList{QStringLiteral("测试章（mirvex）")});
        accept(dialog, kPin);
    });
    // Taken before the command runs, so that any signatures the sample already holds are left out
    // of the result.
    const QList<MXSignatureInfo> before = shown.signatures();
    QVERIFY(ready(sign, shown));
    QVERIFY2(boxes.messages.texts.isEmpty(), qPrintable(boxes.messages.texts.join('\n')));

    const QPoint inPage(300, 200);
    const QRect area = shown.view.getPageArea(1);
    // Page 1 is scrolled to the top of the viewport, which keeps a spot 200 pixels down the page
    // inside the 800 pixel height. The scrolling comes before the spot is turned into viewport
    // coordinates for the click.
    shown.view.verticalScrollBar()->setValue(area.top());
    const QPointF clicked = shown.view.viewPagePosTophysicalPagePos(1, QPointF(inPage));
    shown.click(viewportPos(shown.view, 1, inPage));
    const QList<MXSignatureInfo> after = added(before, shown.signatures());
    QCOMPARE(after.size(), 1);
    const MXSignatureInfo seal = after.first();
    QCOMPARE(seal.pages, QStringLiteral("1"));
    // QRectF gives the centre without integer rounding, and the tolerance of one unit on each axis
    // leaves room for rounding between view pixels and page units.
    QVERIFY(std::abs(QRectF(seal.rect).center().x() - clicked.x()) <= 1.0);
    QVERIFY(std::abs(QRectF(seal.rect).center().y() - clicked.y()) <= 1.0);
    QVERIFY(shown.doc.save());

    // A second document reads the file again, so the check covers what save() wrote and not what
    // the first document still holds in memory.
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    MXDocSignatureManager *seals = reopened.getSignatureManager();
    // The verdict belongs to the caller, and the unique_ptr frees it on every way out, a failing
    // check included.
    std::unique_ptr<stVerifySignData> verdict(static_cast<stVerifySignData *>(
        seals->verifySignature(1, seal.rect.center(), sign.getSignData(QString()), false)));
    QVERIFY(verdict);
    QVERIFY2(verdict->state() == VERIFY_STATE_VALID, qPrintable(verdict->report));
}

// "奇数页": one click seals every odd page under one signature.
void tst_SignReal::oddPagesFromOneClick()
{
    SKIP_WITHOUT("ofdrw__999.ofd");
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    Shown shown;
    QVERIFY(shown.open(path));
    const int pages = shown.doc.getPageCount();
    Boxes boxes;
    MXSign sign(nullptr, m_components->manager());
    whenShown(sign, [](MXSignatureDlg *dialog) {
        // Index 2 of the mode box and index 1 of the range box must end up as the range "odd" in
        // the record, which is checked before the click.
        dialog->modeBox()->setCurrentIndex(2);
        dialog->rangeBox()->setCurrentIndex(1);
        accept(dialog, kPin);
    });
    const QList<MXSignatureInfo> before = shown.signatures();
    QVERIFY(ready(sign, shown));
    QCOMPARE(sign.getSignData(QString())->pageRange, QStringLiteral("odd"));
    shown.click(viewportPos(shown.view, 1, QPoint(200, 200)));
    const QList<MXSignatureInfo> after = added(before, shown.signatures());
    QCOMPARE(after.size(), 1);
    // The expected "1,3,5" rests on a five-page sample; if the sample had another length, this
    // check would fail first and show why.
    QCOMPARE(pages, 5);
    QCOMPARE(after.first().pages, QStringLiteral("1,3,5"));
}

// The first two rows end inside the dialog. The third gets through it and stops only at the click,
// when the seal would be made.
void tst_SignReal::documentUnchanged_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("wrong PIN, then cancel") << "wrong";
    QTest::newRow("OES_Sign fails") << "stub";
}

// When the road stops before a seal is made the file keeps its bytes, the
// document is not marked changed and says nothing.
void tst_SignReal::documentUnchanged()
{
    QFETCH(QString, how);
    SKIP_WITHOUT("ofdrw__999.ofd");
    const QString path = copyOf(QStringLiteral("ofdrw__999.ofd"));
    const QByteArray bytes = MirvexTest::readFile(path);
    Shown shown;
    QVERIFY(shown.open(path));
    // The spy also catches a change that is marked and then taken back, which isDocModifyed() at
    // the end would miss.
    QSignalSpy changed(&shown.doc, &MXDocument::docModifyed);
    const int signatures = shown.signatures().size();
    Boxes boxes;
    // Declared before `sign`, so the stub components are still there when the service is
    // destroyed.
    std::unique_ptr<Components> stubs;
    std::shared_ptr<OESPluginManager> manager = m_components->manager();
    if (how == QLatin1String("stub")) {
        stubs.reset(new Components);
        QVERIFY(stubs->add("stub", "name=stub\n"));
        manager = stubs->manager();
    }
    MXSign sign(nullptr, manager);
    QStringList shownInDialog;
    whenShown(sign, [&](MXSignatureDlg *dialog) {
        if (how == QLatin1String("wrong"))
            accept(dialog, QStringLiteral("not-the-pin"));
        // The messages are copied before reject(), because cancelling adds its own text to the
        // same list and the comparison below expects the password error alone.
        shownInDialog = boxes.messages.texts;
        if (how == QLatin1String("stub"))
            accept(dialog, QString());
        else
            dialog->reject();
    });
    const bool readied = ready(sign, shown);
    QCOMPARE(readied, how == QLatin1String("stub"));
    if (how == QLatin1String("wrong"))
        QCOMPARE(shownInDialog, QStringList{QStringLiteral("印章口令错误")});
    // The stub row has a readied tool, so its failure comes from this click. In the other rows the
    // cancel text is the last message; in the wrong PIN row the password error stands before it.
    if (readied)
        shown.click(viewportPos(shown.view, 1, QPoint(200, 200)));
    else
        QCOMPARE(boxes.messages.texts.last(), QStringLiteral("操作已取消"));
    QCOMPARE(shown.signatures().size(), signatures);
    QVERIFY(!shown.doc.isDocModifyed());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(MirvexTest::readFile(path), bytes);
}

QTEST_MAIN(tst_SignReal)
#include "tst_signreal.moc"
