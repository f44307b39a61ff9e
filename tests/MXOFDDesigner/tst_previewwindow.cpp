// The preview command end to end in the reader's main frame: a saved
// template open in a designer tab, the ribbon's preview button, the dialog
// answered as a person would, and what the frame shows afterwards.  The
// generator is either the real library of the build or one of the
// stand-in libraries the generator tests build.
#include "../MXFrame/boxanswer.h"
#include "../libovl/ovltest.h"
#include "mainframetest.h"
#include "modalwatch.h"
#include "showntexts.h"

#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXRibbonControl.h"
#include "MXRibbonBar.h"
#include "OvlGeneratorLibrary.h"
#include "PreviewData.h"
#include "PreviewSourceSelectDialog.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

class tst_PreviewWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void previewInTheFrame_data();
    void previewInTheFrame();
    void checkBoxEditorShowsItsValue_data();
    void checkBoxEditorShowsItsValue();

private:
    QTemporaryDir m_dir;
    QString m_template;
};

namespace {

const QRectF nameRect(20, 30, 80, 12);

struct Outcome
{
    QStringList messages;
    bool dialogStayedOpen = false;
};

// Presses the designer's preview button; once the dialog is up, the name
// row gets `value` and 预览 is clicked.  A dialog still open after the
// click (a refusal) is closed so that the command returns.
Outcome runPreview(TemplateDesignChildFrame *designer, const QString &value)
{
    Outcome outcome;
    BoxAnswerer boxes;
    ModalWatch::whenModal<PreviewSourceSelectDialog>([&](PreviewSourceSelectDialog *dialog) {
        auto *table = dialog->findChild<QTableView *>(QStringLiteral("fieldDataList"));
        table->model()->setData(table->model()->index(0, 1), value, Qt::DisplayRole);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dlgOK")), Qt::LeftButton);
        outcome.dialogStayedOpen = dialog->isVisible();
        if (outcome.dialogStayedOpen)
            dialog->reject();
    });
    auto *control = designer->ribbonBar()->findChild<MXRibbonControl *>(QStringLiteral("ribbon_button_preview"));
    auto *button = control ? qobject_cast<QToolButton *>(control->contentWidget()) : nullptr;
    if (!button)
        return outcome;
    QTest::mouseClick(button, Qt::LeftButton);
    outcome.messages = boxes.take();
    return outcome;
}

bool inRecentList(const QString &path)
{
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    for (int i = 0; i < recent->count(); ++i)
        if (QFileInfo(recent->at(i).pathname) == QFileInfo(path))
            return true;
    return false;
}

} // namespace

void tst_PreviewWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath("template.ofd");
    QVERIFY(OvlTest::writeTemplate(m_template, {OvlTest::record("TextBox", 1, "name", nameRect,
                                                                "FontName=\"DejaVu Sans\" FontSize=\"12\"")}));
}

void tst_PreviewWindow::previewInTheFrame_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("filled");
    const QString stubs = STUBOVL_DIR;
    QTest::newRow("the program's generator") << QString(MIRVEX_BIN_DIR "/libovl.so") << QString() << true;
    QTest::newRow("0 with the file") << stubs + "/stubovl_copy0.so" << QString() << false;
    QTest::newRow("0 without the file") << stubs + "/stubovl_nofile0.so" << "生成预览文件失败[0]！" << false;
    QTest::newRow("3") << stubs + "/stubovl_three.so" << "生成预览文件失败[3]！" << false;
}

namespace {

// The frame shown at 1200 x 800 with a designer tab on `path`; null when
// the window or the template does not come up.
TemplateDesignChildFrame *designerOn(MainFrameTest::FrameWindow &shown, const QString &path)
{
    shown.top->resize(1200, 800);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get(), 30000))
        return nullptr;
    auto *designer = new TemplateDesignChildFrame(shown.frame);
    designer->loadRibbonBar();
    if (!shown.frame->addChildFrame(designer, true) || !designer->loadFile(path))
        return nullptr;
    return designer;
}

} // namespace

void tst_PreviewWindow::previewInTheFrame()
{
    QFETCH(QString, library);
    QFETCH(QString, message);
    QFETCH(bool, filled);
    MainFrameTest::FrameWindow shown;
    TemplateDesignChildFrame *designer = designerOn(shown, m_template);
    QVERIFY(designer);
    QTRY_COMPARE_WITH_TIMEOUT(designer->canvas()->topLevelFieldCount(), 1, 30000);
    const int tabs = shown.tabCount();
    OvlGeneratorLibrary::setPath(library);

    const Outcome outcome = runPreview(designer, QStringLiteral("张三"));
    if (!message.isEmpty()) {
        // Refused: the dialog stays for another try and the frame is as it was.
        MX_COMPARE_TEXTS(outcome.messages, QStringList{message});
        QVERIFY(outcome.dialogStayedOpen);
        QCOMPARE(shown.tabCount(), tabs);
        QCOMPARE(shown.frame->activeMdiChild(), static_cast<MXFixedChildFrame *>(designer));
        return;
    }
    MX_COMPARE_TEXTS(outcome.messages, QStringList());
    QVERIFY(!outcome.dialogStayedOpen);
    // A new reader tab in front, on a file of the private preview folder.
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), tabs + 1, 30000);
    MXFixedChildFrame *reader = shown.frame->activeMdiChild();
    QVERIFY(reader);
    QVERIFY(!qobject_cast<TemplateDesignChildFrame *>(reader));
    QTRY_VERIFY_WITH_TIMEOUT(reader->getDoc() != nullptr, 30000);
    const QString preview = reader->getDoc()->fileName();
    QCOMPARE(QFileInfo(preview).absolutePath(), PreviewData::folder());
    QVERIFY(QFileInfo(preview).fileName().startsWith(QStringLiteral("模板预览_")));
    QVERIFY(!inRecentList(preview));
    // The template is still open in its designer tab.
    QVERIFY(MXDocManager::instance()->getDoc(m_template));
    if (filled) {
        const QList<OvlTest::Glyph> glyphs = OvlTest::pageGlyphs(preview);
        QCOMPARE(OvlTest::textIn(glyphs, nameRect), QStringLiteral("张三"));
    }
}

void tst_PreviewWindow::checkBoxEditorShowsItsValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("true") << "true";
    QTest::newRow("false") << "false";
}

// The value cell of a check box opens a choice of true and false that
// shows the cell's value, readable, in the row.
void tst_PreviewWindow::checkBoxEditorShowsItsValue()
{
    QFETCH(QString, value);
    const QString templ = m_dir.filePath("boxes.ofd");
    if (!QFile::exists(templ))
        QVERIFY(OvlTest::writeTemplate(templ, {OvlTest::record("CheckBox", 1, "agreed", QRectF(20, 30, 8, 8))}));
    MainFrameTest::FrameWindow shown;
    TemplateDesignChildFrame *designer = designerOn(shown, templ);
    QVERIFY(designer);
    QTRY_COMPARE_WITH_TIMEOUT(designer->canvas()->topLevelFieldCount(), 1, 30000);
    PreviewSourceSelectDialog dialog(shown.top.get(), templ, designer->canvas()->topLevelFields());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    auto *table = dialog.findChild<QTableView *>(QStringLiteral("fieldDataList"));
    const QModelIndex cell = table->model()->index(0, 1);
    table->model()->setData(cell, value, Qt::DisplayRole);
    table->edit(cell);
    QComboBox *combo = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((combo = table->findChild<QComboBox *>()) && combo->isVisible(), 30000);
    QCOMPARE(combo->currentText(), value);
    // Its list marks the current item and still shows its text.
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 30000);
    QCOMPARE(list->currentIndex().data().toString(), value);
    const QImage shot = list->viewport()->grab().toImage();
    const QRect item = list->visualRect(list->currentIndex());
    int ink = 0;
    for (int y = item.top(); y <= item.bottom() && y < shot.height(); ++y)
        for (int x = item.left(); x <= item.right() && x < shot.width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 128;
    QVERIFY2(ink > 20, qPrintable(QStringLiteral("%1 dark pixels in the current item").arg(ink)));
    combo->hidePopup();
}

QTEST_MAIN(tst_PreviewWindow)
#include "tst_previewwindow.moc"
