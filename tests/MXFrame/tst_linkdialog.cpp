// The link dialog driven as a user drives it: its state per kind, what
// getLinkAnnot hands back and what OK refuses, attachments by their index
// in the document, and the window's link step on real documents down to
// the saved link targets.
#include "inserttest.h"
#include "ofdbook.h"

#include "MXAnnotPanel.h"
#include "MXDocAnnotManager.h"
#include "MXDocAttachedManager.h"
#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXLinkAnnotDialog.h"
#include "OfdChildFrame.h"
#include "zel.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

using InsertTest::FakeWindow;

namespace {

// Attachments as a test lists them (an empty name: a record without one).
class FakeAttachments : public MXDocAttachedManager
{
public:
    // The position of a name in the list is the index of that attachment in the document. With
    // {"", "a.pdf", "b.txt"} the record at 0 has no name and b.txt is at 2, which is the index the
    // dialog has to hand back.
    FakeAttachments(MXDocument *doc, const QStringList &names)
        : MXDocAttachedManager(doc), m_names(names)
    {
    }
    int getAttachedCount() override { return m_names.size(); }
    MXAttachedInfo getAttachInfo(int index) override
    {
        // Only the name is filled in. value() gives an empty string for an index outside the list,
        // where at() would stop the test program.
        MXAttachedInfo info;
        info.name = m_names.value(index);
        return info;
    }
    // Opening, adding, deleting and exporting do nothing and report failure, so this fake can list
    // attachments but never change the document or write a file.
    QString openAttached(int) override { return QString(); }
    bool addAttached(const QString &) override { return false; }
    bool deleteAttached(int) override { return false; }
    bool exportAttached(int, const QString &) override { return false; }

private:
    QStringList m_names;
};

// The texts come in the order of the rows, so comparing the result checks the order of the list as
// well as what is in it.
QStringList entries(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The actions a click on page `page` of a saved file starts, in words.
QStringList savedLinks(const QString &path, int page)
{
    // The file is opened anew through zel and not through the window's MXDocument, so the result
    // tells what was written to disk and not what the window still holds in memory. A file that
    // does not open gives one readable entry, which then shows up in the failed comparison.
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return {QStringLiteral("cannot open")};
    zel_set_show_params(doc, 1.0f, 0.0f);
    fz_page_s *handle = zel_load_page(doc, page);
    QStringList out;
    // The head of the list is kept in its own variable: the loop moves on with `a`, and the
    // release after it needs the first action again.
    _zel_action_s *first = zel_page_get_click_actions(handle);
    for (_zel_action_s *a = first; a; a = zel_action_next(a)) {
        // Kind 1 is read as a jump within the document and kind 2 as an attachment. Another kind
        // is listed by its number, so that an unexpected action makes the comparison fail instead
        // of being passed over.
        const int kind = zel_action_get_type(a);
        if (kind == 1) {
            const char *type = nullptr;
            const char *bookmark = nullptr;
            // The target is printed as zel gives it, without adding one: a link made by typing 3
            // is expected back as "page 3".
            int target = 0;
            int32_t rect[4];
            float zoom = 0;
            zel_action_get_dest(a, &type, &target, rect, &zoom, &bookmark);
            out << QStringLiteral("page %1").arg(target);
        } else if (kind == 2) {
            uint32_t id = 0;
            uint32_t window = 0;
            zel_action_get_attachment_info(a, &id, &window);
            // The action carries an id and no name, so the name is looked up in the document. An
            // id that leads to no attachment, or an attachment without a name, is listed as
            // "attachment ?".
            zel_attachment_s *attachment = zel_get_attachment_by_id(doc, id);
            char *name = attachment ? zel_attachment_get_name(doc, attachment) : nullptr;
            out << QStringLiteral("attachment %1").arg(QString::fromUtf8(name ? name : "?"));
            zel_free(name);
            zel_drop_attachment(doc, attachment);
        } else {
            out << QStringLiteral("kind %1").arg(kind);
        }
    }
    // Things are let go in the reverse order of their making: the actions came from the page, and
    // the page from the document.
    zel_release_actions(first);
    zel_drop_page(handle);
    zel_close_document(doc);
    return out;
}

// The annotations are loaded before they are counted, so that the number does not depend on what
// the window happened to load so far. Counts taken before and after a step can then be compared.
int annotationCount(MXDocument *doc)
{
    MXDocAnnotManager *annots = doc->getAnnotManager();
    annots->loadAllAnnot();
    return annots->annotCount();
}

} // namespace

class TestLinkDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void stateFollowsKind();
    void getLinkAnnot_data();
    void getLinkAnnot();
    void windowStep();
    void sampleLinksSaved();

private:
    // Shared by the tests and removed with the test object. Each test that writes a document uses
    // a file name of its own, links.ofd or sealed.ofd.
    QTemporaryDir m_dir;
};

// Documents the registry let go are deleted later: now, so that each
// test ends with its documents closed.
void TestLinkDialog::cleanup()
{
    // A null receiver means all objects of this thread, and the event type limits the call to
    // pending deletions; other posted events stay in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLinkDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
}

void TestLinkDialog::stateFollowsKind()
{
    // The 12 is the page count of the fake document. It comes back in the hint as the upper end of
    // the range 1-12.
    FakeWindow w(12);
    MXLinkAnnotDialog dialog(w.frame());
    // The dialog is shown first because its layout gives the controls their final places then, and
    // the check at the end of the test measures them.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("链接"));
    QCOMPARE(dialog.kindCombo()->currentText(), QStringLiteral("本文档内跳转"));
    QCOMPARE(dialog.hintLabel()->text(), QStringLiteral("（请输入1-12范围内文档页码）"));
    QVERIFY(dialog.textField()->isEnabled() && dialog.textField()->text().isEmpty());
    QVERIFY(!dialog.fileCombo()->isEnabled());
    QCOMPARE(dialog.fileCombo()->count(), 0);
    // The validator keeps what cannot become a page out.
    QTest::keyClicks(dialog.textField(), QStringLiteral("-x7"));
    // The '-' and the 'x' are turned away key by key and the 7 stays. The text has to be typed for
    // this: setText puts a text into the field without asking the validator.
    QCOMPARE(dialog.textField()->text(), QStringLiteral("7"));

    // The 7 typed for a page must not be left standing as an address, so a change of kind empties
    // the field.
    dialog.kindCombo()->setCurrentIndex(1);
    QVERIFY(dialog.textField()->text().isEmpty());
    QCOMPARE(dialog.hintLabel()->text(), QStringLiteral("（请输入网址）"));
    dialog.kindCombo()->setCurrentIndex(2);
    // Sound and movie take their source from the list, so the field is switched off and the list
    // on. With nothing to offer, the list holds one line that says so. That line is no choice: the
    // "sound" and "movie" rows of getLinkAnnot get index -1 and an unusable link.
    QVERIFY(!dialog.textField()->isEnabled() && dialog.fileCombo()->isEnabled());
    QCOMPARE(entries(dialog.fileCombo()), QStringList{QStringLiteral("文档内没有音频文件")});
    dialog.kindCombo()->setCurrentIndex(3);
    QCOMPARE(entries(dialog.fileCombo()), QStringList{QStringLiteral("文档内没有视频文件")});
    QVERIFY(dialog.hintLabel()->text().isEmpty());

    // Every control lies inside the dialog's fixed size.
    const QRect inside = dialog.rect();
    for (QWidget *control : std::initializer_list<QWidget *>{dialog.kindCombo(), dialog.textField(),
             dialog.hintLabel(), dialog.fileCombo(), dialog.okButton()}) {
        // The position is mapped to the dialog because a control's own geometry is relative to its
        // direct parent, which may be a container inside the dialog.
        const QRect at(control->mapTo(&dialog, QPoint(0, 0)), control->size());
        QVERIFY2(inside.contains(at), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y())
                                                      .arg(at.width()).arg(at.height())));
    }
}

// `typed` goes in by key presses and `set` by setText after it. `box` is the message OK is
// expected to show; where it is empty, OK accepts, and `text`, `index` and `usable` are what
// getLinkAnnot must give. In rows with a box those three are not looked at.
void TestLinkDialog::getLinkAnnot_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("usable");
    const QStringList none;
    const QString pageBox = QStringLiteral("（请输入1-12范围内文档页码）");
    const QString addressBox = QStringLiteral("网址不能含有控制字符，长度不能超过8KB");
    QTest::newRow("page 7") << 0 << "7" << "" << none << "" << "" << "7" << "-1" << true;
    QTest::newRow("page 12") << 0 << "12" << "" << none << "" << "" << "12" << "-1" << true;
    // 0 and 13 lie just outside 1-12, and the validator lets both be typed, so OK has to refuse
    // them. If it stopped them earlier, the field would be left empty or at 1, and the range
    // message would not appear.
    QTest::newRow("page 0") << 0 << "0" << "" << none << "" << pageBox << "" << "" << false;
    QTest::newRow("page 13") << 0 << "13" << "" << none << "" << pageBox << "" << "" << false;
    QTest::newRow("no page") << 0 << "" << "" << none << "" << "URI或者跳转页码不能为空！" << "" << "" << false;
    QTest::newRow("address") << 1 << "abc" << "" << none << "" << "" << "abc" << "-1" << true;
    // The line feed goes in through setText, since pressing Enter in a line edit does not insert
    // one.
    QTest::newRow("address with a line feed")
        << 1 << "" << "https://a.example/\nb" << none << "" << addressBox << "" << "" << false;
    QTest::newRow("address of 9 KB")
        << 1 << "" << QString(9 * 1024, QLatin1Char('a')) << none << "" << addressBox << "" << "" << false;
    // The limit itself is allowed: 8192 characters pass, while the 9216 of the row before are
    // refused. The text is plain ASCII, so its length in bytes and in characters is the same.
    QTest::newRow("address of 8 KB")
        << 1 << "" << QString(8192, QLatin1Char('a')) << none << "" << "" << QString(8192, QLatin1Char('a'))
        << "-1" << true;
    // OK closes the dialog without a message here, yet getLinkAnnot returns false. Telling the
    // user is left to the step that follows the dialog, which windowStep checks.
    QTest::newRow("sound") << 2 << "" << "" << none << "" << "" << "" << "-1" << false;
    QTest::newRow("movie") << 3 << "" << "" << none << "" << "" << "" << "-1" << false;
    // A record without a name is left out of the list; the others keep
    // their index in the document.
    QTest::newRow("attachment b.txt")
        << 4 << "" << "" << QStringList{"", "a.pdf", "b.txt"} << "b.txt" << "" << "" << "2" << true;
    // A manager with an empty list and no manager at all take different ways through the dialog's
    // input, but have to end alike: one line saying that there are none, and index -1.
    QTest::newRow("no attachments") << 4 << "" << "" << QStringList{"-"} << "" << "" << "" << "-1" << false;
    QTest::newRow("no attachment manager") << 4 << "" << "" << none << "" << "" << "" << "-1" << false;
}

void TestLinkDialog::getLinkAnnot()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QString, set);
    QFETCH(QStringList, attachments);
    QFETCH(QString, choice);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, index);
    QFETCH(bool, usable);
    FakeWindow w(12);
    if (!attachments.isEmpty()) {
        // "-": a manager without attachments.
        if (attachments == QStringList{"-"})
            attachments.clear();
        w.fake->m_attachedManager = new FakeAttachments(&w.doc, attachments);
    }
    MXLinkAnnotDialog dialog(w.frame());
    dialog.show();
    // The kind comes before the text, because changing the kind empties the field.
    dialog.kindCombo()->setCurrentIndex(kind);
    QTest::keyClicks(dialog.textField(), typed);
    if (!set.isEmpty())
        dialog.textField()->setText(set);
    if (kind == 4) {
        // The expected rows are the names without the empty ones. From {"", "a.pdf", "b.txt"} that
        // leaves a.pdf in row 0 and b.txt in row 1, although b.txt has index 2 in the document. A
        // dialog that handed back the row would give "1" and fail.
        QStringList listed;
        for (const QString &name : qAsConst(attachments))
            if (!name.isEmpty())
                listed << name;
        QCOMPARE(entries(dialog.fileCombo()),
            listed.isEmpty() ? QStringList{QStringLiteral("文档内没有附件")} : listed);
    }
    if (!choice.isEmpty())
        dialog.fileCombo()->setCurrentIndex(dialog.fileCombo()->findText(choice));

    // This has to exist before the click: a refusal opens its message box inside the click, which
    // does not return until the box is answered.
    BoxAnswerer answers;
    // A new dialog's result is 0, the same as Rejected. -1 is neither outcome, so Accepted can
    // come only from the click below.
    dialog.setResult(-1);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(answers.take(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(dialog.result() == QDialog::Accepted, box.isEmpty());
    if (!box.isEmpty())
        return;
    // These start values differ from what any row expects, so the comparisons also prove that
    // getLinkAnnot writes all three, even when it returns false.
    int gotKind = -2;
    QString gotText = QStringLiteral("unset");
    QString gotIndex = QStringLiteral("unset");
    QCOMPARE(dialog.getLinkAnnot(gotKind, gotText, gotIndex), usable);
    QCOMPARE(gotKind, kind);
    QCOMPARE(gotText, text);
    QCOMPARE(gotIndex, index);
}

// The window's link step on a real OFD document: the view's link signal
// opens the dialog, and what the user does decides the link.
void TestLinkDialog::windowStep()
{
    const QString path = m_dir.filePath(QStringLiteral("links.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)));
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(path));
    auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    // Later counts are compared with this one and not with zero, so annotations the book already
    // has do not matter.
    const int before = annotationCount(doc);

    // The ribbon's link tool makes the view draw link areas.
    QObject control;
    // A bare object with the right name is enough: the window is told which control was used by
    // the object name and what happened by the "clicked()" text.
    control.setObjectName(QStringLiteral("annot_button_link"));
    window->onRibbonControlEvent(&control, QStringLiteral("clicked()"), {});
    QCOMPARE(window->getView()->tool(), 5);
    QCOMPARE(window->annotPanel()->getAnnotSetting()->type, ANNOT_LINK);

    MainFrameTest::BoxCatcher boxes;
    // Two opposite corners, here an area of 100 by 50. Giving the same point twice, as further
    // down, makes an area of no size.
    const QVector<QPoint> area{QPoint(20, 30), QPoint(120, 80)};
    // Closed with Escape: nothing, and nothing said.
    InsertTest::onDialog<MXLinkAnnotDialog>([](MXLinkAnnotDialog *dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    emit window->getView()->addLinkAnnot(area, 1);
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(annotationCount(doc), before);

    // A sound: accepted, but there is nothing to play.
    InsertTest::onDialog<MXLinkAnnotDialog>([](MXLinkAnnotDialog *dialog) {
        dialog->kindCombo()->setCurrentIndex(2);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    // The message comes from the step after the dialog, once getLinkAnnot has found nothing to
    // link. The document must stay unmodified, not just without a new annotation.
    emit window->getView()->addLinkAnnot(area, 1);
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("没有关联可用资源,创建链接失败！")});
    QCOMPARE(annotationCount(doc), before);
    QVERIFY(!doc->isDocModifyed());

    auto toPage3 = [](MXLinkAnnotDialog *dialog) {
        QTest::keyClicks(dialog->textField(), QStringLiteral("3"));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    };
    // An area of no size the document refuses: said, not made.
    InsertTest::onDialog<MXLinkAnnotDialog>(toPage3);
    // run() is called directly here because the view's signal gives no result back. The same input
    // works with a proper area right after this, so the area alone makes the difference.
    QVERIFY(!MXLinkAnnotDialog::run(shown.frame, {QPoint(40, 40), QPoint(40, 40)}, 1));
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("创建链接失败！")});
    QCOMPARE(annotationCount(doc), before);

    InsertTest::onDialog<MXLinkAnnotDialog>(toPage3);
    emit window->getView()->addLinkAnnot(area, 1);
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(annotationCount(doc), before + 1);
    QVERIFY(doc->isDocModifyed());
    // The link is checked in the saved file. The 1 given with the signal and the 1 given to
    // savedLinks name the same page, the one that carries the link; 3 is where it leads.
    QVERIFY(doc->save());
    QCOMPARE(savedLinks(path, 1), QStringList{QStringLiteral("page 3")});
}

// A copy of the sealed sample: a link to page 3 and one to an attachment
// chosen by name, saved and read again.
void TestLinkDialog::sampleLinksSaved()
{
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__999.ofd");
    if (!QFile::exists(sample))
        QSKIP("the sample ofdrw__999.ofd is absent");
    const QString copy = m_dir.filePath(QStringLiteral("sealed.ofd"));
    QVERIFY(QFile::copy(sample, copy));
    // QFile::copy takes over the permissions of the source. A copy of a read-only sample could not
    // be saved, so the owner's right to write is set.
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    MainFrameTest::FrameWindow shown;
    QVERIFY(shown.frame->openFile(copy));
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    // Page 3 has to exist, or OK would refuse it with a message box that nothing in this test
    // answers.
    QVERIFY(doc->getPageCount() >= 3);

    InsertTest::onDialog<MXLinkAnnotDialog>([](MXLinkAnnotDialog *dialog) {
        QTest::keyClicks(dialog->textField(), QStringLiteral("3"));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    QVERIFY(MXLinkAnnotDialog::run(shown.frame, {QPoint(20, 20), QPoint(90, 60)}, 1));
    // The rows are taken out of the handler because the dialog is finished when run() returns.
    // They are checked afterwards, since a failing QVERIFY inside the handler would leave only the
    // handler.
    QString listed;
    InsertTest::onDialog<MXLinkAnnotDialog>([&listed](MXLinkAnnotDialog *dialog) {
        dialog->kindCombo()->setCurrentIndex(4);
        listed = entries(dialog->fileCombo()).join(QLatin1Char(','));
        dialog->fileCombo()->setCurrentIndex(dialog->fileCombo()->findText(QStringLiteral("original_invoice.xml")));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    // The second area lies below the first on the same page, and savedLinks is expected to list
    // the links in the order they were made.
    QVERIFY(MXLinkAnnotDialog::run(shown.frame, {QPoint(20, 80), QPoint(90, 120)}, 1));
    QVERIFY2(listed.contains(QStringLiteral("original_invoice.xml")), qPrintable(listed));
    QVERIFY(doc->save());
    // The list shows the record's Name with its Format.
    QCOMPARE(savedLinks(copy, 1),
        (QStringList{QStringLiteral("page 3"), QStringLiteral("attachment original_invoice")}));
}

QTEST_MAIN(TestLinkDialog)
#include "tst_linkdialog.moc"
