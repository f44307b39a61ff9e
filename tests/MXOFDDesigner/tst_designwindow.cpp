// The designer window in a main window, on templates the engine made: the
// plug-in object's windows and tabs, creating templates (and refusing to
// write over the source or an open document), the form store's round trip
// through a save, the close prompt's answers, and the shortcuts of two
// designer tabs.

#include "designwindowtest.h"
#include "showntexts.h"
#include "hostiletemplate.h"
#include "longvalue.h"
#include "modalwatch.h"

#include "FieldRecord.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXOFDDesignerPlugin.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "screengrab.h"
#include "xserverinput.h"

#include "MXFieldPropertyPanel.h"
#include "MXValueLine.h"
#include "QtTreePropertyBrowser.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <QDir>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature, while GCC defines __SANITIZE_ADDRESS__, which the next test
// looks at. The inner #if stays nested because a compiler without __has_feature could not parse
// the call if both tests stood in one condition.
#define MIRVEX_HAS_ASAN 1
#endif
#endif
#ifndef MIRVEX_HAS_ASAN
// Defined as 0 here so that the tests below, and the one in heapInUse(), have a value to read
// whichever compiler builds the suite.
#define MIRVEX_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || MIRVEX_HAS_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif
#include <QFileDialog>
#include <QPushButton>
#include <QDomDocument>
#include <QImage>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace DesignWindowTest;

namespace {

// The folder of the sample files for samplesConvert(). MIRVEX_SAMPLES wins when it holds
// something; unset and set to nothing both give the folder beside the source tree.
QString samplesDir()
{
    const QByteArray env = qgetenv("MIRVEX_SAMPLES");
    return env.isEmpty() ? QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples") : QString::fromLocal8Bit(env);
}

// An OFD book of `pages` pages made into a template at dir/name.
QString makeTemplate(const QString &dir, const QString &name, int pages = 2)
{
    // The plain book stays in the folder as "source-" plus the name, next to the template:
    // "form.ofd" leaves source-form.ofd and form.ofd. An empty result means that either the write
    // or the conversion failed, which callers check before they open the path.
    const QString source = dir + QStringLiteral("/source-") + name;
    const QString target = dir + QLatin1Char('/') + name;
    if (!MirvexTest::writeFile(source, MirvexTest::makeOfdBook(pages)))
        return QString();
    return MXDocManager::converToOFD(source, target) ? target : QString();
}

// The records of a file's form page, read by a document of their own.
QStringList storedRecords(const QString &path)
{
    // A document of its own reads what is on disk, not what a designer window holds in memory, so
    // a change that was never saved does not show up here. A file that cannot be opened or has no
    // form page gives the same empty list as a page without records, so a caller expecting records
    // must check the count.
    MXDocument doc;
    QStringList records;
    if (!doc.open(path) || !doc.getFormManager() || !doc.getFormManager()->loadTemplate(1))
        return records;
    for (int i = 0; i < doc.getFormManager()->getFieldCount(); ++i)
        records << doc.getFormManager()->getField(i);
    doc.close();
    return records;
}

// Appends raw record strings to the first form page and saves the file. The strings go in as they
// stand, which lets a test store broken or unknown records that the designer itself would not
// write. Call it before a window opens the file, so that the window reads them on loading.
bool addRecords(const QString &path, const QStringList &records)
{
    MXDocument doc;
    if (!doc.open(path) || !doc.getFormManager() || !doc.getFormManager()->loadTemplate(1))
        return false;
    for (const QString &record : records)
        doc.getFormManager()->addField(record);
    const bool saved = doc.save();
    doc.close();
    return saved;
}

// Finds a window by the exact text of its document's file name, so the path must be spelled as it
// was when opened. Windows without a document are passed over, and null means no designer holds
// that path.
TemplateDesignChildFrame *designerOf(MXOFDDesignerPlugin &plugin, const QString &path)
{
    for (MXChildFrame *frame : plugin.windows()) {
        auto *window = qobject_cast<TemplateDesignChildFrame *>(frame);
        if (window && window->getDoc() && window->getDoc()->fileName() == path)
            return window;
    }
    return nullptr;
}

// Brings the window to the front first, because a widget reports focus only inside the active
// window, and key presses for shortcuts need both. The waiting macros return from this helper
// alone when they time out: the failure is recorded, but the calling test runs on.
void activate(TopWindow &shown, QWidget *focus)
{
    shown.top->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(shown.top.get()), 30000);
    focus->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(focus->hasFocus(), 30000);
}

// The heap the process holds now, in bytes.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || MIRVEX_HAS_ASAN
    // Under the sanitizer malloc is replaced, so the C library's own counters would not see the
    // allocations; the sanitizer's count is read instead.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // Both fields are needed: uordblks counts blocks taken from the heap proper and hblkhd those
    // mapped on their own, which is where large buffers go. The fields of mallinfo2 are size_t, so
    // a total above 2 GB does not wrap as it would in the int fields of mallinfo.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calling a test once per row of
// the _data slot that shares its name. Each test builds its own folder, main window and plug-in
// object, so tests share just the home folder, the theme and the process-wide managers such as
// MXDocManager.
class tst_DesignWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void pluginWindows();
    void createTemplates();
    void creationDialogs_data();
    void creationDialogs();
    void previewRefusals();
    void openRefusesPlainOfd();
    void roundTripThroughTheStore();
    void longValueThroughTheSheet_data();
    void longValueThroughTheSheet();
    void closing_data();
    void closing();
    void closingWithARefusedRecord();
    void shortcutsOfTwoTabs();
    void openKeyInAFreshTab();
    void samplesConvert_data();
    void samplesConvert();
    void signedSourceLeavesItsSeals();
    void sealedTemplateSavesOnlyWhenTheUserSaysSo();
    void hostileTemplatesOpenAsDocuments_data();
    void hostileTemplatesOpenAsDocuments();
    void refusedTemplateIsReadOnlyToItsBound();

private:
    // The home folder of the whole run. It is a member so that it outlives the tests; the folder
    // is deleted with the test object.
    QTemporaryDir m_home;
};

// HOME is set before MXUtil_Initialize() so that whatever is looked up in the home folder from
// then on comes from the temporary one and not from the account running the tests. A failed check
// here makes Qt Test skip the tests that follow.
void tst_DesignWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Makes the pointer type known to the meta-object system, which QSignalSpy and queued
    // connections need to carry it as an argument.
    qRegisterMetaType<FieldItem *>();
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

// Runs after each test and each data row. Objects handed to deleteLater() wait for an event loop
// that may not come between two tests, so they are deleted here and do not live on into the next
// one. The null receiver means objects of any kind.
void tst_DesignWindow::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Follows the plug-in object's list of windows through its life: an empty window is made once and
// reused, a path gets one window, and a closed window drops out of the list. The counts go 1, 2,
// 2, 2, then 1 after the tab is removed and 2 after the last click.
void tst_DesignWindow::pluginWindows()
{
    QTemporaryDir dir;
    const QString path = makeTemplate(dir.path(), QStringLiteral("form.ofd"));
    QVERIFY(!path.isEmpty());
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    QCOMPARE(plugin.text(), QStringLiteral("模板设计"));
    QCOMPARE(plugin.icon(), QStringLiteral("home/designer.png"));
    QCOMPARE(plugin.version(), QStringLiteral("1.0"));

    plugin.funcBtnClicked();
    plugin.funcBtnClicked();
    QCOMPARE(shown.main->tabTexts(), QStringList{QStringLiteral("模板设计器")});
    QCOMPARE(plugin.windows().size(), 1);
    // A guarded pointer, since the test later closes this window and waits for the pointer to turn
    // null.
    QPointer<MXChildFrame> empty = plugin.windows().first();
    // QCOMPARE wants the same type on both sides, hence the casts up to MXFixedChildFrame.
    QCOMPARE(shown.main->activeMdiChild(), static_cast<MXFixedChildFrame *>(qobject_cast<TemplateDesignChildFrame *>(empty.data())));

    plugin.openFile(path, false);
    QCOMPARE(plugin.windows().size(), 2);
    TemplateDesignChildFrame *loaded = designerOf(plugin, path);
    QVERIFY(loaded);
    QCOMPARE(shown.main->tabTexts(),
             (QStringList{QStringLiteral("模板设计器"), QStringLiteral("模板设计器—form.ofd")}));
    QVERIFY(!shown.main->strip()->findItem(loaded)->getChanged());

    // The empty window is reused; the open path activates its window.
    plugin.funcBtnClicked();
    QCOMPARE(plugin.windows().size(), 2);
    QCOMPARE(static_cast<MXChildFrame *>(shown.main->activeMdiChild()), empty.data());
    plugin.openFile(path, false);
    QCOMPARE(plugin.windows().size(), 2);
    QCOMPARE(shown.main->activeMdiChild(), static_cast<MXFixedChildFrame *>(loaded));

    // A window that is gone no longer counts: the next click makes one.
    QVERIFY(shown.main->strip()->removeTab(shown.main->strip()->findItem(empty)));
    // Removing the tab does not destroy the window on the spot; the wait lets the event loop do
    // it. Reading the list sooner could still count the old window.
    QTRY_VERIFY_WITH_TIMEOUT(!empty, 30000);
    QCOMPARE(plugin.windows().size(), 1);
    plugin.funcBtnClicked();
    QCOMPARE(plugin.windows().size(), 2);
}

// Goes through createTemplate() by kind of source: the refusals that must leave files as they
// were, an OFD book, a second template from the same window, a picture, a PDF too costly to read
// whole, and a source that does not exist. The blocks share one window, which holds made.ofd from
// the first success on.
void tst_DesignWindow::createTemplates()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.ofd"));
    QVERIFY(MirvexTest::writeFile(source, MirvexTest::makeOfdBook(3)));
    const QByteArray sourceBytes = MirvexTest::readFile(source);
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    auto *window = qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
    QVERIFY(window);

    {
        // The source as target, by another spelling, is refused before
        // anything is written.
        BoxAnswerer boxes;
        // "/./book.ofd" is another string for the same file, so a plain comparison of the two
        // paths would let the source be overwritten. The bytes compared below prove that nothing
        // was written, and the window is still without a document.
        QVERIFY(!window->createTemplate(source, dir.path() + QStringLiteral("/./book.ofd")));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("不能覆盖源文件或已打开的文件！")}, 30000);
        QCOMPARE(MirvexTest::readFile(source), sourceBytes);
        QVERIFY(!window->getDoc());
    }

    const QString target = dir.filePath(QStringLiteral("made.ofd"));
    // The window is empty, so it takes the new template itself and its tab is renamed. The tab
    // counts as changed although the file is already on disk.
    QVERIFY(window->createTemplate(source, target));
    QVERIFY(MXDocManager::isTemplateDoc(target));
    QCOMPARE(window->getDoc()->fileName(), target);
    QCOMPARE(window->getDoc()->getPageCount(), 3);
    QCOMPARE(shown.main->tabTexts(), QStringList{QStringLiteral("模板设计器—made.ofd")});
    QVERIFY(shown.main->strip()->findItem(window)->getChanged());

    {
        // A document a window holds is not written over either, and a
        // second template from this window opens in a new one.
        const QString other = dir.filePath(QStringLiteral("other.ofd"));
        QVERIFY(MirvexTest::writeFile(other, MirvexTest::makeOfdBook(1)));
        const QByteArray targetBytes = MirvexTest::readFile(target);
        BoxAnswerer boxes;
        // The target is the document this window holds open. The other source is a valid book, so
        // the refusal can come only from the target.
        QVERIFY(!window->createTemplate(other, target));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("不能覆盖源文件或已打开的文件！")}, 30000);
        QCOMPARE(MirvexTest::readFile(target), targetBytes);
        const QString second = dir.filePath(QStringLiteral("second.ofd"));
        // The window already has a document and keeps it; the template is opened by the plug-in
        // object in another window, which designerOf() then finds by its path.
        QVERIFY(window->createTemplate(other, second));
        TemplateDesignChildFrame *made = designerOf(plugin, second);
        QVERIFY(made);
        QVERIFY(made != window);
        QVERIFY(shown.main->strip()->findItem(made)->getChanged());
    }

    {
        // A picture becomes a one-page template.
        const QString picture = dir.filePath(QStringLiteral("scan.png"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(picture));
        const QString fromPicture = dir.filePath(QStringLiteral("scan.ofd"));
        QVERIFY(window->createTemplate(picture, fromPicture));
        TemplateDesignChildFrame *made = designerOf(plugin, fromPicture);
        QVERIFY(made);
        QCOMPARE(made->getDoc()->getPageCount(), 1);
    }

    {
        // A PDF page whose forms use forms 8 deep, 8 times each (a minute of
        // reading and 2.5 GB before), is made as far as it is read in its
        // time, and the user hears which page is not whole.
        QList<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
            "/Resources << /XObject << /Fm1 5 0 R >> >> >>",
            MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f /Fm1 Do"),
        };
        // The four objects above are numbers 1 to 4, so this loop adds 5 to 12, and the form made
        // at step i calls object 6 + i. The page draws object 5 once, object 5 draws object 6
        // eight times, and so on down, which asks for object 12 to be drawn 8^7 = 2,097,152 times
        // from a file of a few kilobytes.
        for (int i = 0; i < 8; i++) {
            const QByteArray data = i < 7 ? QByteArray("/Fm1 Do ").repeated(8) : QByteArray("50 50 1 1 re f");
            objects << "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Fm1 " +
                           QByteArray::number(6 + i) + " 0 R >> >> /Length " + QByteArray::number(data.size()) +
                           " >>\nstream\n" + data + "\nendstream";
        }
        const QString nested = dir.filePath(QStringLiteral("nested.pdf"));
        QVERIFY(MirvexTest::writeFile(nested, MirvexTest::assemblePdf(objects)));
        const QString made = dir.filePath(QStringLiteral("nested.ofd"));
        BoxAnswerer boxes;
        // An incomplete page is not a failure: the call returns true, the template exists and is
        // opened, and the box names page 1 as the one that is not whole.
        QVERIFY(window->createTemplate(nested, made));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("模板已创建，但第1页不完整。")}, 30000);
        QVERIFY(designerOf(plugin, made));
    }

    {
        BoxAnswerer boxes;
        // A failed conversion must leave no target file behind, or the user would find a template
        // that was never made.
        QVERIFY(!window->createTemplate(dir.filePath(QStringLiteral("missing.png")), dir.filePath(QStringLiteral("x.ofd"))));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("文件转换失败！")}, 30000);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.ofd"))));
    }
}

// Each row names the window's slot as invokeMethod() takes it, then the texts expected in the
// dialog and in its source chooser. The last column picks the kind of source file, and with it the
// number of pages expected.
void tst_DesignWindow::creationDialogs_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("fromPicture");
    QTest::newRow("from a picture") << QByteArray("onFromImgaction") << "从图片中创建模板" << "请选择原始图片"
                                    << "打开图片" << "图片(*.jpg *.png)" << true;
    QTest::newRow("from a file") << QByteArray("onFromFileaction") << "从文件中创建模板" << "请选择原始文件"
                                 << "打开文件" << "版式文档(*.ofd *.pdf)" << false;
}

// The two commands that start a template, as a user goes through their
// dialog: the source from its chooser, 确认 with the save path missing
// refused, the save path from the save chooser (which adds ".ofd"), and
// the new template open in the window.
void tst_DesignWindow::creationDialogs()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, title);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, filter);
    QFETCH(bool, fromPicture);
    QTemporaryDir dir;
    const QString source = dir.filePath(fromPicture ? QStringLiteral("scan.png") : QStringLiteral("book.ofd"));
    if (fromPicture) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(source));
    } else {
        QVERIFY(MirvexTest::writeFile(source, MirvexTest::makeOfdBook(2)));
    }
    const QString target = dir.filePath(QStringLiteral("made.ofd"));
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    auto *window = qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
    QVERIFY(window);

    QStringList seen;
    QStringList chooser;
    bool stayedOpen = false;
    // Arms a handler for the next file chooser and returns; the click that opens the chooser comes
    // after. The path is captured by value because the handler runs when choose() has long
    // returned. The accept is queued so that the handler ends before the chooser closes.
    auto choose = [&chooser](const QString &path) {
        ModalWatch::whenModal<QFileDialog>([&chooser, path](QFileDialog *files) {
            chooser << files->windowTitle() << files->nameFilters().join(QStringLiteral(";;"));
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        });
    };
    // This handler must be armed before the command is invoked, since the command runs the dialog
    // and does not come back until the dialog is done. The steps inside it therefore happen while
    // the invokeMethod() call below is still in progress.
    ModalWatch::whenModal<MXDialog>([&](MXDialog *dialog) {
        seen << dialog->objectName() << dialog->windowTitle()
             << dialog->findChild<QLabel *>(QStringLiteral("selectFileLabel"))->text();
        choose(source);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("selectFile")), Qt::LeftButton);
        // Answers the box that refuses 确认 while the save path is missing. Without it that box
        // would wait for a user and the click on dlgOK would not return.
        BoxAnswerer boxes;
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dlgOK")), Qt::LeftButton);
        seen << boxes.texts;
        stayedOpen = dialog->isVisible();
        // The name is given without a suffix on purpose; the template is looked for at made.ofd
        // further down, so the save chooser has to add ".ofd".
        choose(dir.filePath(QStringLiteral("made")));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveFile")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dlgOK")), Qt::LeftButton);
    });
    QVERIFY(QMetaObject::invokeMethod(window, command.constData()));
    // The list holds the dialog's object name, its title, its label and then the box's text;
    // mid(1, 3) leaves out the object name.
    QCOMPARE(seen.mid(1, 3), (QStringList{title, label, QStringLiteral("请选择保存文件和源文件！")}));
    QVERIFY(stayedOpen);
    // Each chooser added two entries, its title and its filters: the source chooser first, the
    // save chooser second.
    QCOMPARE(chooser, (QStringList{caption, filter, QStringLiteral("保存文件"), QStringLiteral("版式文档(*.ofd)")}));
    QVERIFY(MXDocManager::isTemplateDoc(target));
    QVERIFY(window->getDoc());
    QCOMPARE(window->getDoc()->fileName(), target);
    QCOMPARE(window->getDoc()->getPageCount(), fromPicture ? 1 : 2);
    QVERIFY(shown.main->strip()->findItem(window)->getChanged());
}

// The preview is refused for a template with unsaved changes and for one
// without fields; neither opens the preview dialog.
void tst_DesignWindow::previewRefusals()
{
    QTemporaryDir dir;
    const QString path = makeTemplate(dir.path(), QStringLiteral("form.ofd"));
    QVERIFY(!path.isEmpty());
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.openFile(path, false);
    TemplateDesignChildFrame *window = designerOf(plugin, path);
    QVERIFY(window);
    {
        BoxAnswerer boxes;
        // The template was just opened, so nothing is unsaved and the missing fields are the
        // reason given.
        QVERIFY(QMetaObject::invokeMethod(window, "onPreviewaction"));
        MX_COMPARE_TEXTS(boxes.texts, QStringList{QStringLiteral("当前没有域，请先添加域！")});
    }
    // Tool 11 places a text box, as the record written in roundTripThroughTheStore() shows. The
    // placed field both removes the first reason for refusing and leaves the template unsaved, so
    // the next attempt must give the other message.
    window->canvas()->setTool(11);
    click(window->canvas()->viewport(), viewPos(window->canvas(), QPointF(100, 100), 1));
    QCOMPARE(window->canvas()->allFields().size(), 1);
    {
        BoxAnswerer boxes;
        QVERIFY(QMetaObject::invokeMethod(window, "onPreviewaction"));
        MX_COMPARE_TEXTS(boxes.texts, QStringList{QStringLiteral("文档已经修改，请先保存然后预览")});
    }
    QVERIFY(!QApplication::activeModalWidget());
}

// An ordinary OFD is refused with a message and leaves the window empty and usable: the same
// window then takes a real template. Once it has a document it does not swap it, and the third
// open goes to a window of its own.
void tst_DesignWindow::openRefusesPlainOfd()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.ofd"));
    QVERIFY(MirvexTest::writeFile(plain, MirvexTest::makeOfdBook(1)));
    const QString path = makeTemplate(dir.path(), QStringLiteral("form.ofd"));
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    auto *window = qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
    {
        BoxAnswerer boxes;
        window->openTemplate(plain);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("不是模板文件，请选择模板文件或重新创建模板文件！")},
                                  30000);
        QVERIFY(!window->getDoc());
    }
    window->openTemplate(path);
    QCOMPARE(window->getDoc()->fileName(), path);
    // A window keeps its document: the next one goes to a new window.
    const QString second = makeTemplate(dir.path(), QStringLiteral("second.ofd"));
    window->openTemplate(second);
    QCOMPARE(window->getDoc()->fileName(), path);
    QVERIFY(designerOf(plugin, second));
    QCOMPARE(plugin.windows().size(), 2);
}

// Carries five stored records and one placed field through load, edit, save and a second load.
// Three of the five records cannot be read as fields, and the test holds the designer to giving
// back their text byte for byte, since rewriting or dropping them would destroy what another
// program stored.
void tst_DesignWindow::roundTripThroughTheStore()
{
    QTemporaryDir dir;
    const QString path = makeTemplate(dir.path(), QStringLiteral("form.ofd"));
    QVERIFY(!path.isEmpty());
    // Records 1 to 3 are the ones the designer cannot read: a tag in the wrong case, XML that is
    // not closed and an unknown tag. They sit between two readable records, so a loss or a change
    // of order would show in the indexes compared later.
    QVERIFY(addRecords(path, {record(QStringLiteral("TextBox"), 3, QStringLiteral("name")),
                              QStringLiteral("<textbox ID=\"4\"/>"), QStringLiteral("<TextBox ID=\"5\""),
                              QStringLiteral("<Sticker ID=\"9\"/>"),
                              record(QStringLiteral("DateBox"), 7, QStringLiteral("day"), QRectF(20, 60, 40, 8))}));
    const QStringList before = storedRecords(path);
    QCOMPARE(before.size(), 5);

    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.openFile(path, false);
    TemplateDesignChildFrame *window = designerOf(plugin, path);
    QVERIFY(window);
    TemplateDesignScene *canvas = window->canvas();
    QCOMPARE(canvas->allFields().size(), 5);
    // The next ID follows the highest one among the fields that were read: 3 and 7 give 8. The 9
    // of the unreadable Sticker record is not counted.
    QCOMPARE(canvas->nextFieldId(), 8);
    QCOMPARE(window->undoStack()->count(), 0);
    QVERIFY(!window->getDoc()->isDocModifyed());
    QVERIFY(!shown.main->strip()->findItem(window)->getChanged());
    // The readable records in the designer's own form: from now on an
    // untouched field's record is not written again.
    QVERIFY(canvas->saveFields());
    QStringList normalized;
    for (int i = 0; i < 5; ++i)
        normalized << window->getDoc()->getFormManager()->getField(i);
    // Writing the fields back may put records 0 and 4 into the designer's own form, so just the
    // unreadable ones between them are compared with the file's first text.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(normalized.at(i), before.at(i));

    window->canvas()->setTool(11);
    click(canvas->viewport(), viewPos(canvas, QPointF(200, 400), 1));
    QCOMPARE(canvas->allFields().size(), 6);
    FieldItem *placed = canvas->allFields().last();
    // The new field takes ID 8, the value checked above, and its data reference is built from that
    // number.
    QCOMPARE(placed->property(QStringLiteral("DataRef")).toString(), QStringLiteral("DataRef_8"));
    // Dragged by its body, then nudged.
    const QPoint grab = viewPos(canvas, QPointF(250, 415), 1);
    QTest::mousePress(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, grab);
    // QTest::mouseMove() cannot say that a button is held, and a move without one is no drag, so
    // the event is built by hand with the left button down.
    QMouseEvent drag(QEvent::MouseMove, grab + QPoint(40, 20), canvas->viewport()->mapToGlobal(grab + QPoint(40, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &drag);
    QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(40, 20));
    QTest::keyClick(canvas, Qt::Key_Left, Qt::ControlModifier);
    const QRectF where = placed->property(QStringLiteral("Boundary")).toRectF();
    // The drag adds (40, 20) to (200, 400), which gives (240, 420), and Ctrl+Left takes one off x,
    // hence 239. The size is untouched.
    QCOMPARE(where, QRectF(239, 420, 100, 30));
    QVERIFY(shown.main->strip()->findItem(window)->getChanged());

    // Ctrl+S is a shortcut of the window and fires only when the window is active and the focus is
    // inside it, which the direct clicks above did not need.
    activate(shown, canvas);
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.main->strip()->findItem(window)->getChanged(), 30000);

    const QStringList after = storedRecords(path);
    QCOMPARE(after.size(), 6);
    // Untouched records keep their bytes, the unread ones included.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(after.at(i), normalized.at(i));
    QDomDocument written;
    QVERIFY(written.setContent(after.at(5)));
    QCOMPARE(written.documentElement().tagName(), QStringLiteral("TextBox"));
    QCOMPARE(written.documentElement().attribute(QStringLiteral("ID")), QStringLiteral("8"));

    // Opened again, the field is back at the same millimetres.
    const QRectF expected = placed->rectPxToMM(where);
    QVERIFY(shown.main->strip()->removeTab(shown.main->strip()->findItem(window)));
    // The closed window is destroyed here rather than at some later time, so that its document is
    // released. Otherwise openFile() could find the old document still registered and the test
    // would not read the file again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!MXDocManager::instance()->getDoc(path));
    plugin.openFile(path, false);
    TemplateDesignChildFrame *again = designerOf(plugin, path);
    QVERIFY(again);
    // value(5) gives null for a list that is too short, so a lost field fails the next check
    // instead of stopping the program as at(5) would.
    FieldItem *back = again->canvas()->allFields().value(5);
    QVERIFY(back);
    const QRectF mm = back->rectPxToMM(back->property(QStringLiteral("Boundary")).toRectF());
    // The position went from pixels to millimetres, into text and back, so it is compared within a
    // thousandth of a millimetre and not for equality.
    QVERIFY2(qAbs(mm.x() - expected.x()) < 0.001 && qAbs(mm.y() - expected.y()) < 0.001,
             qPrintable(QStringLiteral("%1,%2").arg(mm.x()).arg(mm.y())));
    QVERIFY(!again->getDoc()->isDocModifyed());
}

namespace {

// A click at `at` of `widget` as a person's: through the X server on an X
// display (the focus goes where the window system sends it), else as
// QTest sends it.
bool personClick(QWidget *widget, QPoint at)
{
    // On an X display the click goes to whatever lies at that point of the screen, so the widget
    // must be visible and uncovered. The result says whether the click could be sent, not whether
    // the widget took it.
    if (MirvexTest::onXDisplay())
        return MirvexTest::clickOnXScreen(widget->mapToGlobal(at));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// A key (`keysym` on an X display) on the focused widget.
bool personKey(Qt::Key key, uint32_t keysym, bool control = false)
{
    if (MirvexTest::onXDisplay())
        return MirvexTest::pressKeyOnXScreen(keysym, control);
    // Without an X display the key is sent to the widget Qt has focused. If none is, the function
    // fails rather than picking one, since a key sent to a chosen widget would hide a lost focus.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, key, control ? Qt::ControlModifier : Qt::NoModifier);
    return true;
}

// The sheet entry of a field named `name`, or null.
QtProperty *sheetEntry(FieldItem *field, const QString &name)
{
    // A depth-first search that tests an entry before the ones below it, so of two entries with
    // the same name the one met first is returned. It is a std::function because a lambda cannot
    // call itself by name otherwise.
    std::function<QtProperty *(QtProperty *)> find = [&](QtProperty *p) -> QtProperty * {
        if (p->propertyName() == name)
            return p;
        for (QtProperty *sub : p->subProperties())
            if (QtProperty *hit = find(sub))
                return hit;
        return nullptr;
    };
    for (QtProperty *top : field->propertyBrowser()->properties())
        if (QtProperty *hit = find(top))
            return hit;
    return nullptr;
}

// The Value attribute of the first record of a file's form page.
QString storedValue(const QString &path)
{
    QDomDocument record;
    const QStringList records = storedRecords(path);
    // A text of its own for the missing or unreadable record keeps that case apart from a record
    // whose Value is empty, and it shows up in the failure message.
    if (records.isEmpty() || !record.setContent(records.first()))
        return QStringLiteral("(no record)");
    return record.documentElement().attribute(QStringLiteral("Value"));
}

} // namespace

// Twelve rows, four sizes by three ways of leaving the cell. A QLineEdit accepts 32767 characters
// by default, so the first size just fits, 32768 is the first that would be cut, and the other two
// lie far beyond.
void tst_DesignWindow::longValueThroughTheSheet_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("leave");
    for (int size : {32767, 32768, 100000, 524288})
        for (const char *leave : {"click beside the page", "Return", "Esc"})
            QTest::addRow("%d, %s", size, leave) << size << QString::fromLatin1(leave);
}

// In 模板设计, a text field's value of 100,000 characters: its row clicked
// in 域列表, its Value cell in 域属性, then a click beside the page (or
// Return, or Esc), and Ctrl+S.  The sheet's line kept 32,767 characters
// and wrote them back, and the save kept the cut.  The field, the saved
// file and the file opened again hold the value whole.
void tst_DesignWindow::longValueThroughTheSheet()
{
    QFETCH(int, size);
    QFETCH(QString, leave);
    const QString value = LongValue::text(size);
    QTemporaryDir dir;
    const QString path = makeTemplate(dir.path(), QStringLiteral("long.ofd"));
    QVERIFY(!path.isEmpty());
    QString text = record(QStringLiteral("TextBox"), 3, QStringLiteral("name"), QRectF(20, 30, 80, 12));
    // The value is put into the record without escaping, so LongValue::text() must give characters
    // that XML keeps as they are. The length read back from the file right after checks that the
    // value arrived before the designer is involved.
    text.replace(QStringLiteral("/>"), QStringLiteral(" Value=\"%1\"/>").arg(value));
    QVERIFY(addRecords(path, {text}));
    QCOMPARE(storedValue(path).size(), size);

    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.openFile(path, false);
    TemplateDesignChildFrame *window = designerOf(plugin, path);
    QVERIFY(window);
    TemplateDesignScene *canvas = window->canvas();
    QTRY_COMPARE_WITH_TIMEOUT(canvas->allFields().size(), 1, 30000);
    FieldItem *field = canvas->allFields().first();
    // Compared with == inside QVERIFY, as in the checks further down, so that a mismatch does not
    // print two texts of up to half a million characters. The later checks report
    // LongValue::difference() instead.
    QVERIFY(field->property(QStringLiteral("Value")).toString() == value);
    activate(shown, canvas);

    FieldListView *list = window->fieldListPanel()->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->model()->rowCount() == 1, 30000);
    // The value is edited the way a user reaches it: a click on the list's only row makes the
    // property panel show that field, and its sheet has to be visible before a cell can be
    // clicked.
    QVERIFY(personClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center()));
    QTRY_VERIFY_WITH_TIMEOUT(window->fieldPropertyPanel()->shownField() == field, 30000);
    QtTreePropertyBrowser *sheet = field->propertyBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 30000);
    QTreeWidget *tree = sheet->treeWidget();
    QTreeWidgetItem *item = sheet->itemOf(sheetEntry(field, QStringLiteral("Value")));
    QVERIFY(item);
    // Scrolled into view first, because the rectangle of a row outside the view would put the
    // click off the viewport. The click then lands 5 pixels inside column 1, where the value is.
    tree->scrollToItem(item);
    QVERIFY(personClick(tree->viewport(),
                        tree->visualItemRect(item).topLeft() + QPoint(tree->columnViewportPosition(1) + 5, 5)));
    // The line edit belongs to the sheet and may be deleted as soon as editing ends, so it is held
    // by a guarded pointer. The wait below assigns it anew on each try until the editor exists and
    // has the focus.
    QPointer<QLineEdit> line;
    QTRY_VERIFY_WITH_TIMEOUT((line = qobject_cast<QLineEdit *>(sheet->currentEditor())) && line->hasFocus(), 30000);
    QString grabName = QStringLiteral("designer-sheet-value-") + QString::fromUtf8(QTest::currentDataTag());
    // Row names hold commas and spaces, which are turned into dashes for the picture's name:
    // "32768, Return" gives designer-sheet-value-32768-Return.
    grabName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
    MirvexTest::grabShown(shown.top.get(), grabName);

    // Beside the page: left of it, on the canvas.
    const QRect page = canvas->getPageArea(1);
    // The page area is in the canvas's scrolled coordinates, so the scroll position is taken off
    // to get a point of the viewport. With the page starting at 50 and no scrolling x is 40; when
    // there is no room to its left, x stays at 2, still inside the viewport.
    const QPoint beside(qMax(2, page.left() - 10 - canvas->horizontalScrollBar()->value()),
                        qMin(canvas->viewport()->height() - 2, 200));
    QSignalSpy finished(line.data(), &QLineEdit::editingFinished);
    if (leave == QLatin1String("Return")) {
        QVERIFY(personKey(Qt::Key_Return, 0xff0d));
    } else {
        // Esc is followed by the same click, so that this row too takes the focus from the sheet.
        // The field has to keep its whole value either way.
        if (leave == QLatin1String("Esc"))
            QVERIFY(personKey(Qt::Key_Escape, 0xff1b));
        QVERIFY(personClick(canvas->viewport(), beside));
    }
    // Return may leave the focus where it is, so there the end of editing is read from the
    // editingFinished signal. The other two ways are done when the line has lost the focus. A line
    // that is already deleted counts as finished in both.
    if (leave != QLatin1String("Return"))
        QTRY_VERIFY_WITH_TIMEOUT(!line || !line->hasFocus(), 30000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!line || !finished.isEmpty(), 30000);
    // Lets what the editor posted on ending reach the field before its value is read.
    QCoreApplication::processEvents();
    const QString kept = field->property(QStringLiteral("Value")).toString();
    QVERIFY2(kept == value, qPrintable(QStringLiteral("the field's value: ") + LongValue::difference(kept, value)));

    // Ctrl+S, as the window takes it.
    activate(shown, canvas);
    // The window is made active again first: the key goes to the focused widget, and after the
    // edit that need not be the canvas.
    QVERIFY(personKey(Qt::Key_S, 0x73, true));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.main->strip()->findItem(window)->getChanged(), 30000);
    const QString saved = storedValue(path);
    QVERIFY2(saved == value, qPrintable(QStringLiteral("the saved value: ") + LongValue::difference(saved, value)));

    // Opened again.
    QVERIFY(shown.main->strip()->removeTab(shown.main->strip()->findItem(window)));
    // As in the round trip above, the old window has to be gone before the path is opened, or the
    // value would come from memory and not from the file.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    plugin.openFile(path, false);
    TemplateDesignChildFrame *again = designerOf(plugin, path);
    QVERIFY(again);
    QTRY_COMPARE_WITH_TIMEOUT(again->canvas()->allFields().size(), 1, 30000);
    const QString read = again->canvas()->allFields().first()->property(QStringLiteral("Value")).toString();
    QVERIFY2(read == value, qPrintable(QStringLiteral("the value opened again: ") + LongValue::difference(read, value)));
}

// Each row is an answer to the close prompt with what must follow: whether the tab closes, whether
// the file is written, and the messages shown after the question. Answers are object names of the
// box's buttons, except "Escape", which is a key. A failed save must behave like 取消 and keep the
// window, with 保存失败！ shown on top.
void tst_DesignWindow::closing_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QByteArray>("answer"); // empty: no question
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("messages");
    // Pressed from outside any event loop (a program driving the window)
    // rather than from the event loop as a user does.
    QTest::addColumn<bool>("outside");
    const QStringList none;
    const QStringList failed{QStringLiteral("保存失败！")};
    QTest::newRow("unchanged") << false << QByteArray() << false << true << false << none << false;
    QTest::newRow("保存") << true << QByteArray("YesBtn") << false << true << true << none << false;
    QTest::newRow("保存 fails: kept, modified") << true << QByteArray("YesBtn") << true << false << false << failed
                                              << false;
    QTest::newRow("不保存") << true << QByteArray("NoBtn") << false << true << false << none << false;
    QTest::newRow("取消") << true << QByteArray("CancelBtn") << false << false << false << none << false;
    QTest::newRow("Escape") << true << QByteArray("Escape") << false << false << false << none << false;
    QTest::newRow("保存 outside a loop") << true << QByteArray("YesBtn") << false << true << true << none << true;
    QTest::newRow("保存 fails outside a loop") << true << QByteArray("YesBtn") << true << false << false << failed
                                             << true;
    QTest::newRow("不保存 outside a loop") << true << QByteArray("NoBtn") << false << true << false << none << true;
}

// Closes one designer tab in three settings: nothing to ask, the prompt answered by a direct call,
// and the prompt answered from the event loop. What is checked afterwards is the same for all of
// them: the window, the registered document, the modified marks and the bytes on disk have to
// agree with the row.
void tst_DesignWindow::closing()
{
    QFETCH(bool, changed);
    QFETCH(QByteArray, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    QFETCH(QStringList, messages);
    QFETCH(bool, outside);
    // A folder of its own: taking it away makes the save fail (also for
    // root, whom permissions do not stop).
    QTemporaryDir dir;
    const QString path = makeTemplate(dir.path(), QStringLiteral("form.ofd"));
    QVERIFY(!path.isEmpty());
    const QByteArray before = MirvexTest::readFile(path);
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.openFile(path, false);
    // Guarded, because in the rows that close the tab the window is destroyed during the test and
    // its pointer is then read to find that out.
    QPointer<TemplateDesignChildFrame> window = designerOf(plugin, path);
    QVERIFY(window);
    if (changed) {
        window->canvas()->setTool(12);
        click(window->canvas()->viewport(), viewPos(window->canvas(), QPointF(100, 100), 1));
        QCOMPARE(window->canvas()->allFields().size(), 1);
    }
    // Done after the template is open and changed, so loading still works and the save is the step
    // that fails.
    if (saveFails)
        QVERIFY(QDir(dir.path()).removeRecursively());

    std::unique_ptr<BoxAnswerer> boxes;
    MXTitleBarTabItem *tab = shown.main->strip()->findItem(window);
    const QString question = QStringLiteral("是否保存对文件%1的修改?").arg(path);
    if (answer.isEmpty()) {
        boxes.reset(new BoxAnswerer);
        // With no changes there is no question, and removeTab() gives its final result at once.
        QCOMPARE(shown.main->strip()->removeTab(tab), closes);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts, messages, 30000);
    } else if (outside) {
        // With a question open, removeTab() returns false without waiting for the answer, whatever
        // the answer will be. The tab is closed later, from the box's answer, so this result says
        // nothing about the outcome.
        QVERIFY(!shown.main->strip()->removeTab(tab));
        MXMessageBox *box = window->findChild<MXMessageBox *>();
        QVERIFY(box && box->isVisible());
        bool asked = false;
        for (QLabel *label : box->findChildren<QLabel *>())
            asked = asked || label->text() == question;
        QVERIFY(asked);
        // Made only after the question has been checked by hand, so that it collects the boxes
        // that follow. That is why its texts are compared with the row's messages alone, without
        // the question.
        boxes.reset(new BoxAnswerer);
        // Calls the button's handler directly, so no event loop is running beneath it when the
        // window saves or closes itself.
        box->on_btn_clicked(box->findChild<MXButton *>(QLatin1String(answer)));
        // Whatever a later loop frees must not be the box still answering.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts, messages, 30000);
    } else {
        // As a user answers: the box is up and its button is pressed from
        // the event loop; the boxes after it get 确定.
        if (answer == "Escape") {
            QStringList asked;
            // The handler is armed before the tab is closed, and it notes the box's labels before
            // the key dismisses it; afterwards there would be nothing left to read.
            ModalWatch::whenModal<MXMessageBox>([&asked](MXMessageBox *box) {
                for (QLabel *label : box->findChildren<QLabel *>())
                    asked << label->text();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            QVERIFY(!shown.main->strip()->removeTab(tab));
            QTRY_VERIFY_WITH_TIMEOUT(asked.contains(question), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<MXMessageBox *>(), 30000);
            boxes.reset(new BoxAnswerer);
        } else {
            const int button = answer == "YesBtn" ? int(MXMessageBox::Yes)
                             : answer == "NoBtn"  ? int(MXMessageBox::No)
                                                  : int(MXMessageBox::Cancel);
            // The first box, which is the question, gets the row's button.
            boxes.reset(new BoxAnswerer({button}));
            QVERIFY(!shown.main->strip()->removeTab(tab));
            // One text more than the row's messages, the question itself being the first. In the
            // failing 保存 row the list is the question and then 保存失败！.
            QTRY_COMPARE_WITH_TIMEOUT(boxes->texts.size(), messages.size() + 1, 30000);
            QVERIFY2(boxes->texts.first().contains(question), qPrintable(boxes->texts.first()));
            QCOMPARE(boxes->texts.mid(1), messages);
            // The box must be gone before the state is read. The window may have gone with it,
            // hence the test for null before it is asked for its children.
            QTRY_VERIFY_WITH_TIMEOUT(!window || !window->findChild<MXMessageBox *>(), 30000);
        }
    }
    if (closes)
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    QCOMPARE(window.isNull(), closes);
    // A window that closes takes its document out of the manager, and one that stays keeps it
    // there. A document left behind would make a later open of the same path find it instead of
    // the file.
    QCOMPARE(MXDocManager::instance()->getDoc(path) == nullptr, closes);
    if (!closes) {
        QCOMPARE(shown.main->strip()->findItem(window) != nullptr, true);
        // Refusing, cancelling and failing must all leave the changes marked as unsaved, both in
        // the document and on the tab; otherwise the next close would drop them without asking.
        QCOMPARE(window->getDoc()->isDocModifyed(), changed);
        QCOMPARE(shown.main->strip()->findItem(window)->getChanged(), changed);
    }
    // When the save was made to fail the folder is gone, so there is no file left to compare.
    if (!saveFails) {
        const QStringList records = storedRecords(path);
        QCOMPARE(records.size(), written ? 1 : 0);
        // Byte equality is stricter than counting records: it also catches a file that was written
        // again with the same contents.
        if (!written)
            QCOMPARE(MirvexTest::readFile(path), before);
    }
}

// The user answers Yes, but the store refuses a record. The close then has to stop as it does for
// a failed save: the message is shown, the document's own save is not called, and tab and document
// stay modified. A half-written store saved to the file would lose the user's field.
void tst_DesignWindow::closingWithARefusedRecord()
{
    // Declared before the main window, and so destroyed after it: the designer window keeps using
    // this document through the pointer passed to loadCloudFile().
    MXDocument doc;
    TemplateFakeDocument *fake = TemplateFakeDocument::adopt(doc, 1, {record(QStringLiteral("TextBox"), 1, QStringLiteral("a"))});
    TopWindow shown;
    auto *window = new TemplateDesignChildFrame(shown.main);
    window->loadRibbonBar();
    QVERIFY(shown.main->addChildFrame(window, true));
    QVERIFY(window->loadCloudFile(&doc));
    // Changing a property is enough to mark the tab as changed, which is what makes the close ask.
    window->canvas()->allFields().first()->setProperty(QStringLiteral("DataRef"), QStringLiteral("b"));
    QVERIFY(shown.main->strip()->findItem(window)->getChanged());
    fake->store->refuse = 0;
    BoxAnswerer boxes({int(MXMessageBox::Yes)});
    QVERIFY(!shown.main->strip()->removeTab(shown.main->strip()->findItem(window)));
    // Two boxes are expected, the question and then the failure, and the failure has to be the
    // last.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 30000);
    MX_COMPARE_TEXT(boxes.texts.value(boxes.texts.size() - 1), QStringLiteral("保存失败！"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<MXMessageBox *>(), 30000);
    QCOMPARE(fake->saveCalls, 0);
    QVERIFY(shown.main->strip()->findItem(window));
    QVERIFY(shown.main->strip()->findItem(window)->getChanged());
    QVERIFY(doc.isDocModifyed());
}

// Two designer tabs register the same keys. Qt sends activatedAmbiguously instead of activated
// when two enabled shortcuts match one key, so a tab in the background could silence the keys of
// the one in front. The test checks that copy, undo and redo reach the front tab alone.
void tst_DesignWindow::shortcutsOfTwoTabs()
{
    QTemporaryDir dir;
    const QString first = makeTemplate(dir.path(), QStringLiteral("first.ofd"));
    const QString second = makeTemplate(dir.path(), QStringLiteral("second.ofd"));
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.openFile(first, false);
    plugin.openFile(second, false);
    TemplateDesignChildFrame *a = designerOf(plugin, first);
    TemplateDesignChildFrame *b = designerOf(plugin, second);
    QVERIFY(a && b);
    QCOMPARE(shown.main->activeMdiChild(), static_cast<MXFixedChildFrame *>(b));
    // Both tabs get a field, so an undo that reached the wrong tab would be seen in its field
    // count.
    for (TemplateDesignChildFrame *window : {a, b}) {
        window->canvas()->setTool(11);
        click(window->canvas()->viewport(), viewPos(window->canvas(), QPointF(100, 100), 1));
    }
    QCOMPARE(b->canvas()->allFields().size(), 1);

    QList<QShortcut *> all = a->canvas()->shortcuts() + b->canvas()->shortcuts() + a->shortcuts() + b->shortcuts();
    QList<std::shared_ptr<QSignalSpy>> ambiguous;
    // Spies are QObjects and cannot be copied, so the list holds them through shared pointers.
    for (QShortcut *shortcut : all)
        ambiguous << std::make_shared<QSignalSpy>(shortcut, &QShortcut::activatedAmbiguously);
    // Entry 1 of the canvas's shortcuts is the copy key: Ctrl+C below has to raise this spy and
    // leave the one of the other tab at zero.
    QSignalSpy copyA(a->canvas()->shortcuts().at(1), &QShortcut::activated);
    QSignalSpy copyB(b->canvas()->shortcuts().at(1), &QShortcut::activated);

    activate(shown, b->canvas());
    QTest::keyClick(b->canvas(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(copyB.count(), 1);
    QCOMPARE(copyA.count(), 0);
    QTest::keyClick(b->canvas(), Qt::Key_Z, Qt::ControlModifier);
    // Undo takes back the placement in the front tab, and the field in the other tab stays, so the
    // two undo stacks are separate.
    QCOMPARE(b->canvas()->allFields().size(), 0);
    QCOMPARE(a->canvas()->allFields().size(), 1);
    QTest::keyClick(b->canvas(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(b->canvas()->allFields().size(), 1);
    for (const auto &spy : ambiguous)
        QCOMPARE(spy->count(), 0);
}

// A designer tab just made takes the keys at once: Ctrl+O asks for a
// template without a click in the window first.
void tst_DesignWindow::openKeyInAFreshTab()
{
    TopWindow shown;
    shown.top->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(shown.top.get()), 30000);
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    auto *window = qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
    QVERIFY(window);
    QShortcut *open = window->shortcuts().first();
    QCOMPARE(open->key(), QKeySequence(Qt::CTRL + Qt::Key_O));
    QSignalSpy opened(open, &QShortcut::activated);
    QString asked;
    // Armed before the key is sent, since the shortcut opens a modal chooser. The chooser is
    // turned down with a queued call, after its title has been noted, so no file is opened.
    ModalWatch::whenModal<QFileDialog>([&asked](QFileDialog *files) {
        asked = files->windowTitle();
        QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
    });
    // The key goes to the widget that has the focus after the tab was made, as a real key press
    // would. Focusing the canvas here would hide a new tab that does not take the focus itself.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : shown.top.get(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(asked, QStringLiteral("打开模板文件"), 30000);
}

// The streamed literals land in a QString column because Qt Test turns a const char * in a row
// into a QString.
void tst_DesignWindow::samplesConvert_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("OFD invoice") << "ofdrw__1.ofd";
    QTest::newRow("PDF") << "libtasn1.pdf";
}

// Converts real documents instead of the small books built by the other tests. It is skipped, not
// failed, where the samples are not installed.
void tst_DesignWindow::samplesConvert()
{
    QFETCH(QString, sample);
    const QString source = QDir(samplesDir()).filePath(sample);
    if (!QFile::exists(source))
        QSKIP(qPrintable(QStringLiteral("sample %1 is not there (MIRVEX_SAMPLES)").arg(source)));
    QTemporaryDir dir;
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    auto *window = qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
    // No suffix here: createTemplate() writes to the path exactly as given, and adding ".ofd" is
    // the work of the save chooser.
    const QString target = dir.filePath(QStringLiteral("made"));
    // The signed invoice's seals stay out, which a box says.
    BoxAnswerer boxes;
    QVERIFY(window->createTemplate(source, target));
    QVERIFY(MXDocManager::isTemplateDoc(target));
    QVERIFY(window->getDoc()->getPageCount() > 0);
    // The source has to stay an ordinary document; the template marks belong in the new file.
    QVERIFY(!MXDocManager::isTemplateDoc(source));
}

namespace {

// Chooses whether signedBook() adds the marks that make a package a template.
enum BookKind { AsDocument, AsTemplate };

// A one-page book with one seal (its signed value is not checked here),
// marked as a template, with its form store, as the designer writes one,
// or as an ordinary document.
QByteArray signedBook(BookKind kind)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    MirvexTest::Zip zip;
    // The entry file names the two starting points of the package: the document, and the list of
    // signatures, which in turn leads to Sign_0. signatureCount() is expected to find one
    // signature by this path in both kinds of book.
    zip.add(QStringLiteral("OFD.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + ns
            + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>sealed</ofd:DocID>"
              "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
              "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody></ofd:OFD>");
    // The IDs used in the package, 1 for the page, 2 for its layer and 5 for the stamp, are
    // distinct and stay below MaxUnitID. The stamp's PageRef has to match the page ID written
    // here.
    zip.add(QStringLiteral("Doc_0/Document.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + ns
            + "><ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
              "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
              "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
            + (kind == AsTemplate ? "<ofd:Extensions>Extensions.xml</ofd:Extensions>" : "")
            + "</ofd:Document>");
    // A template differs in three places that go together: the Extensions entry in Document.xml,
    // the extension file whose AppName marks it, and the form store that file points to. The store
    // has no records, so the designer opens it without fields.
    if (kind == AsTemplate) {
        zip.add(QStringLiteral("Doc_0/Extensions.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Extensions " + ns
                + "><ofd:Extension AppName=\"Mirvex.Template\" AppVersion=\"1.0\" Date=\"2024-05-06\">"
                  "<ofd:ExtendData>Forms/Forms.xml</ofd:ExtendData></ofd:Extension></ofd:Extensions>");
        zip.add(QStringLiteral("Doc_0/Forms/Forms.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Forms Version=\"1\"/>");
    }
    zip.add(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page " + ns
            + "><ofd:Content><ofd:Layer ID=\"2\"/></ofd:Content></ofd:Page>");
    zip.add(QStringLiteral("Doc_0/Signs/Signatures.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Signatures " + ns
            + "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>");
    zip.add(QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Signature " + ns
            + "><ofd:SignedInfo><ofd:Provider ProviderName=\"mirvex\" Company=\"mirvex\" Version=\"1\"/>"
              "<ofd:SignatureDateTime>20240506070809Z</ofd:SignatureDateTime>"
              "<ofd:StampAnnot ID=\"5\" PageRef=\"1\" Boundary=\"10 10 20 20\"/></ofd:SignedInfo>"
              "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>");
    zip.add(QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat"), QByteArray(64, '\x30'));
    return zip.bytes();
}

} // namespace

// The seals of a signed source stay out of the template made from it (each
// filled document would carry them over a signature that holds for none):
// said once, and the template's save has nothing to ask about.
void tst_DesignWindow::signedSourceLeavesItsSeals()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("signed.ofd"));
    QVERIFY(MirvexTest::writeFile(source, signedBook(AsDocument)));
    QVERIFY(!MXDocManager::isTemplateDoc(source));
    // Makes sure the source really counts as signed; the zero expected for the template would
    // prove nothing otherwise.
    QCOMPARE(MXDocManager::signatureCount(source), 1);
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    auto *window = qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
    QVERIFY(window);
    const QString target = dir.filePath(QStringLiteral("invoice.ofd"));
    {
        BoxAnswerer boxes;
        QVERIFY(window->createTemplate(source, target));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("源文档中的签章和签名不会带入模板。")}, 30000);
    }
    QVERIFY(MXDocManager::isTemplateDoc(target));
    QCOMPARE(MXDocManager::signatureCount(target), 0);
    // The open document is asked as well as the file, since the save that follows works from the
    // open one.
    QCOMPARE(window->getDoc()->getSignatureManager()->getSignCount(), 0);
    // Takes any box the save might raise, so that an unexpected question fails the next check
    // instead of blocking the test.
    BoxAnswerer none;
    QVERIFY(window->save());
    QVERIFY2(none.texts.isEmpty(), qPrintable(none.texts.join(QLatin1Char('\n'))));
    QCOMPARE(MXDocManager::signatureCount(target), 0);
}

// A template that still carries a seal (one made before seals were left
// out): its save would break the seal on every filled document, so it is
// written only after the user agrees, and asked once.
void tst_DesignWindow::sealedTemplateSavesOnlyWhenTheUserSaysSo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sealed-form.ofd"));
    QVERIFY(MirvexTest::writeFile(path, signedBook(AsTemplate)));
    QVERIFY(MXDocManager::isTemplateDoc(path));
    QCOMPARE(MXDocManager::signatureCount(path), 1);

    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.openFile(path, false);
    TemplateDesignChildFrame *window = designerOf(plugin, path);
    QVERIFY(window);
    TemplateDesignScene *canvas = window->canvas();
    // Gives each save below something new to write. The tool is chosen again before every click,
    // and the two points lie far enough apart that the second click does not land on the first
    // field.
    const auto placeField = [&](QPointF at) {
        canvas->setTool(11);
        click(canvas->viewport(), viewPos(canvas, at, 1));
    };
    const QByteArray before = MirvexTest::readFile(path);
    placeField(QPointF(200, 400));
    {
        BoxAnswerer no({int(MXMessageBox::No)});
        // save() asks and waits for the answer within the call, so the texts can be compared
        // directly, with no waiting macro. No makes it return false with the file's bytes
        // untouched.
        QVERIFY(!window->save());
        QCOMPARE(no.texts.size(), 1);
        QVERIFY2(no.texts.first().contains(QStringLiteral("本模板含有签章")), qPrintable(no.texts.first()));
        QCOMPARE(MirvexTest::readFile(path), before);
    }
    {
        BoxAnswerer yes({int(MXMessageBox::Yes)});
        QVERIFY(window->save());
        QCOMPARE(yes.texts.size(), 1);
    }
    // The bytes must differ now; otherwise the save could have reported success without writing
    // the field.
    QCOMPARE(MirvexTest::readFile(path) != before, true);
    // Agreed once: the next save says nothing.
    placeField(QPointF(200, 600));
    BoxAnswerer none;
    QVERIFY(window->save());
    QVERIFY2(none.texts.isEmpty(), qPrintable(none.texts.join(QLatin1Char('\n'))));
}

// The cases come from HostileTemplate, with the records to store, the words the message must
// contain and the fields expected. An empty "told" marks a case that is within the limits and has
// to open normally.
void tst_DesignWindow::hostileTemplatesOpenAsDocuments_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("fields");
    for (const HostileTemplate::Case &c : HostileTemplate::cases())
        QTest::newRow(c.name) << c.records << c.told << c.fields;
}

// A template that nests its records too deep, whose groups name each other
// in a loop, or that holds more fields than a template may, opens as a
// document: its pages show, its fields are refused with a message naming
// it, and no field can be added over records the window did not read.
void tst_DesignWindow::hostileTemplatesOpenAsDocuments()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, told);
    QFETCH(int, fields);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.ofd"));
    QVERIFY(HostileTemplate::write(path, records));
    HostileTemplate::Watchdog watchdog(600, "opening a hostile template in the designer");
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    BoxAnswerer boxes;
    plugin.openFile(path, false);
    TemplateDesignChildFrame *window = designerOf(plugin, path);
    QVERIFY(window);
    QCOMPARE(window->getDoc()->getPageCount(), 2);
    TemplateDesignScene *canvas = window->canvas();
    // Waits for the pages to be drawn, since a refusal of the fields must not keep the document
    // itself from being shown.
    QTRY_VERIFY_WITH_TIMEOUT(canvas->isRenderIdle(), 30000);
    if (told.isEmpty()) {
        QVERIFY(!canvas->isTemplateRefused());
        QCOMPARE(canvas->allFields().size(), fields);
        // Gives a box that was posted for later the chance to appear before the test states that
        // there was none.
        QCoreApplication::processEvents();
        MX_COMPARE_TEXTS(boxes.texts, QStringList());
        return;
    }
    QVERIFY(canvas->isTemplateRefused());
    QVERIFY(canvas->allFields().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);
    // take() hands over the texts collected so far and starts the count afresh, so the next wait
    // for one text is met only by a new message.
    const QString message = boxes.take().first();
    QVERIFY2(message.contains(QStringLiteral("hostile.ofd")) && message.contains(told), qPrintable(message));

    // Placing a field is refused with the same message; the store keeps
    // exactly its records.
    canvas->setTool(TemplateDesignScene::FirstPlacementTool);
    click(canvas->viewport(), viewPos(canvas, QPointF(200, 400), 1));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);
    QCOMPARE(boxes.take().first(), message);
    QVERIFY(canvas->allFields().isEmpty());
    QCOMPARE(canvas->tool(), int(TemplateDesignScene::MoveTool));
    QVERIFY(!window->getDoc()->isDocModifyed());
    QCOMPARE(window->getDoc()->getFormManager()->getFieldCount(), records.size());
}

// A template of a thousand records of half a megabyte (deflated, under a
// megabyte on disk) passes the records' text bound with its 33rd record.
// The window read every record into text before the bound applied (8.8 s
// and a gigabyte held for as long as the window was open); it now reads
// the records one by one and stops where the bound is passed.
void tst_DesignWindow::refusedTemplateIsReadOnlyToItsBound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thousand.ofd"));
    {
        // A record of 500 * 1024 = 512,000 characters sets the point where the bound is passed: 32
        // records make 16,384,000 characters, under 16,777,216, and the 33rd makes 16,896,000. The
        // list lives in a block of its own so that it is freed before the heap is measured.
        const QByteArray record = HostileTemplate::bulkyTextBox(1, 500 * 1024);
        QList<QByteArray> records;
        for (int i = 0; i < 1000; ++i)
            records << record; // one buffer, shared
        QVERIFY(HostileTemplate::write(path, records, true));
    }
    QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
    HostileTemplate::Watchdog watchdog(600, "opening a template of 1,000 records of 500 KB");
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    BoxAnswerer boxes;
    // Taken when the main window and plug-in already exist and the record list is gone, so the
    // difference is what opening the template costs.
    const qint64 before = heapInUse();
    plugin.openFile(path, false);
    TemplateDesignChildFrame *window = designerOf(plugin, path);
    QVERIFY(window);
    TemplateDesignScene *canvas = window->canvas();
    QVERIFY(canvas->isTemplateRefused());
    QVERIFY(canvas->allFields().isEmpty());
    // The store still reports all thousand records, so refusing the template did not drop any of
    // them; they are counted without their text being kept.
    QCOMPARE(window->getDoc()->getFormManager()->getFieldCount(), 1000);
    // What stays read is the 33 records up to the bound (33 MB as text),
    // not the thousand (a gigabyte).
    const qint64 held = heapInUse() - before;
    // The limit lies well above the 33 MB expected, which leaves room for the window and its
    // pages, and well below the gigabyte that reading every record would take. The shift by 20
    // turns bytes into megabytes for the message.
    QVERIFY2(held < 256 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB held").arg(held >> 20)));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);
    QVERIFY(boxes.take().first().contains(QStringLiteral("超过 16777216 个字符的文字")));
}

// Supplies main() with a QApplication, which the widgets need, and runs the class. The include
// after it is required because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(tst_DesignWindow)
#include "tst_designwindow.moc"
