// The about box, the acknowledgements and the output panel.  With
// MIRVEX_GRAB_DIR set, the test also writes a picture of each dialog there
// (settings pages included) to be looked at; run it under
// tests/common/xserver-run.sh with QT_QPA_PLATFORM=xcb to see them as on a screen.

#include "mainframetest.h"

#include "MXAboutDialog.h"
#include "MXDevToolPanel.h"
#include "MXProductVersion.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXSettingDialog.h"
#include "MXThanksDialog.h"
#include "MXTinyTabWidget.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using namespace MainFrameTest;

namespace {

// Receives the links the desktop would open.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Does nothing unless MIRVEX_GRAB_DIR names a directory, so an ordinary run pays nothing for the
// pictures. The widget has to be shown and exposed before the grab, and it stays shown afterwards.
// A window that is never exposed, or a file that can't be written, doesn't fail the test.
void grabIfAsked(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (dir.isEmpty())
        return;
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return;
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The format of the text of the view's last paragraph.
QTextCharFormat lastLineFormat(QTextEdit *view)
{
    const QTextBlock block = view->document()->lastBlock();
    // Only the first fragment is read, so the result stands for the whole line as long as the line
    // has a single format.
    return block.begin().fragment().charFormat();
}

} // namespace

class TestAboutDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void aboutShowsNameVersionLinesAndNotice();
    void thanksListsTheLibraries();
    void thanksTextStopsAtZeroByte_data();
    void thanksTextStopsAtZeroByte();
    void thanksLinkOpensInTheBrowserWithoutDrag();
    void outputPanelColoursByKind_data();
    void outputPanelColoursByKind();
    void settingsPagesDownTheLeft();

private:
    // Serves as HOME for the whole run and holds the text files that the zero byte rows write.
    // QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_dir;
};

void TestAboutDialogs::initTestCase()
{
    // HOME is changed before MXUtil_Initialize(), so that a path taken from it during start-up
    // points into the temporary directory and not at the developer's own files.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
    // The weekday's short name follows the default locale.
    QLocale::setDefault(QLocale::c());
}

void TestAboutDialogs::cleanup()
{
    // Objects released with deleteLater() wait for an event loop to return, which doesn't happen
    // between test functions. Naming the event type delivers those deletions now, so no dialog
    // survives into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAboutDialogs::aboutShowsNameVersionLinesAndNotice()
{
    // The dialog deletes itself, so a plain pointer would dangle after the close. QPointer turns
    // null instead, which the last check relies on.
    QPointer<MXAboutDialog> about = new MXAboutDialog(nullptr);
    QStringList shown;
    // findChildren() returns the labels in child order, so the comparison with textLines() also
    // fixes the order of the lines.
    for (QLabel *label : about->findChildren<QLabel *>(QStringLiteral("aboutLine")))
        shown << label->text();
    QCOMPARE(shown, MXAboutDialog::textLines());
    QCOMPARE(shown.size(), 7);
    QCOMPARE(shown.at(0), QStringLiteral("Mirvex"));
    // The home page shows the same version.
    QVERIFY(shown.at(1).endsWith(QLatin1String("3.0.0.120_20210511")));
    QVERIFY(shown.at(6).contains(QStringLiteral("致谢")));
    QVERIFY(!about->findChild<QLabel *>(QStringLiteral("icon"))->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(about->windowTitle(), QStringLiteral("关于"));
    QCOMPARE(about->size(), QSize(MXUtil_scalePixel(596), MXUtil_scalePixel(395)));
    grabIfAsked(about, QStringLiteral("about"));

    // OK accepts; the dialog goes when it closes.
    about->show();
    QTest::mouseClick(about->findChild<QPushButton *>(QStringLiteral("dlgOK")), Qt::LeftButton);
    // The result must be read here: the click only queues the deletion, and the next statement
    // carries it out.
    QCOMPARE(about->result(), int(QDialog::Accepted));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(about.isNull());
}

void TestAboutDialogs::thanksListsTheLibraries()
{
    QPointer<MXThanksDialog> thanks = new MXThanksDialog(nullptr);
    const QString text = thanks->textLabel()->text();
    for (const char *library : {"Qt 5", "MuPDF", "pugixml", "OpenSSL", "FreeType", "HarfBuzz",
             "Fontconfig", "zlib", "OpenJPEG", "jbig2dec", "libjpeg-turbo", "libpng"}) {
        QVERIFY2(text.contains(QLatin1String(library)), library);
    }
    // Every link is a web address over https.
    const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    // The loop body takes the match with it.next() while the loop header counts it. The count
    // matters because the https check would pass on a text without links; twelve is the number of
    // libraries looked for above.
    int links = 0;
    for (auto it = link.globalMatch(text); it.hasNext(); ++links)
        QVERIFY(it.next().captured(1).startsWith(QLatin1String("https://")));
    QVERIFY(links >= 12);
    QCOMPARE(thanks->windowTitle(), QStringLiteral("致谢"));
    grabIfAsked(thanks, QStringLiteral("thanks"));
    // This dialog was never closed, so it is deleted by hand.
    delete thanks.data();
}

void TestAboutDialogs::thanksTextStopsAtZeroByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expected");

    // The length is given because the one-argument constructor would stop at the zero byte itself.
    // In UTF-8 the visible part takes 16 bytes (3 + 6 + 1 + 2 + 4), the zero byte is the 17th, and
    // the remaining 9 are "<p>hidden", which must not reach the label.
    QTest::newRow("a zero byte ends the text")
        << QByteArray("<p>谢谢 Qt</p>\0<p>hidden</p>", 26) << true << QStringLiteral("<p>谢谢 Qt</p>");
    QTest::newRow("plain UTF-8") << QByteArray("致谢") << true << QStringLiteral("致谢");
    QTest::newRow("missing file leaves the label empty") << QByteArray() << false << QString();
}

void TestAboutDialogs::thanksTextStopsAtZeroByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QString, expected);

    // The row's tag is part of the name, so a file left by an earlier row can't stand in for the
    // missing one.
    const QString path = m_dir.filePath(QStringLiteral("thanks-%1.txt").arg(QTest::currentDataTag()));
    if (exists)
        QVERIFY(MirvexTest::writeFile(path, bytes));
    MXThanksDialog thanks(nullptr);
    // The constructor has already filled the label. Text and style are cleared so that what is
    // found afterwards comes from this loadText() call; with a missing file both must stay empty.
    thanks.textLabel()->clear();
    thanks.textLabel()->setStyleSheet(QString());
    QCOMPARE(thanks.loadText(path), exists);
    QCOMPARE(thanks.textLabel()->text(), expected);
    QCOMPARE(thanks.textLabel()->styleSheet().isEmpty(), !exists);
}

void TestAboutDialogs::thanksLinkOpensInTheBrowserWithoutDrag()
{
    LinkCatcher browser;
    // The handler takes over https for the whole process and calls the slot by its name. It has to
    // be unset before the local catcher goes away.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    MXThanksDialog thanks(nullptr);
    thanks.move(100, 100);
    thanks.show();
    QVERIFY(QTest::qWaitForWindowExposed(&thanks));
    // Read only after the window is exposed, because a window manager may place it elsewhere than
    // the requested 100, 100.
    const QPoint start = thanks.pos();

    // The press on the label's link reaches the dialog as a press of its
    // own; the link then opens.
    const QPoint inside(MXUtil_scalePixel(120), MXUtil_scalePixel(20));
    QTest::mousePress(&thanks, Qt::LeftButton, {}, inside);
    emit thanks.textLabel()->linkActivated(QStringLiteral("https://pugixml.org/"));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://pugixml.org/"))});

    // A move with the button still held must not drag the dialog.
    QMouseEvent move(QEvent::MouseMove, inside + QPoint(60, 40), thanks.mapToGlobal(inside + QPoint(60, 40)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The event is built by hand to carry the left button as held while naming no button as its
    // cause, as a real move does. sendEvent() delivers it at once, so the position can be compared
    // directly.
    QApplication::sendEvent(&thanks, &move);
    QCOMPARE(thanks.pos(), start);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestAboutDialogs::outputPanelColoursByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("serif");

    // An invalid QColor in a colour column means that the format sets no brush at all, which is
    // different from black or white.
    QTest::newRow("debug: black") << int(QtDebugMsg) << QColor(Qt::black) << QColor() << true;
    QTest::newRow("warning: black on yellow") << int(QtWarningMsg) << QColor(Qt::black) << QColor(Qt::yellow) << true;
    QTest::newRow("critical: red on pale red")
        << int(QtCriticalMsg) << QColor(213, 60, 48) << QColor(252, 236, 235) << true;
    // The type is only passed to Log() as a value. Sending it through qFatal() would end the
    // process.
    QTest::newRow("fatal: red on pale red") << int(QtFatalMsg) << QColor(213, 60, 48) << QColor(252, 236, 235) << true;
    QTest::newRow("info: plain") << int(QtInfoMsg) << QColor() << QColor() << false;
}

void TestAboutDialogs::outputPanelColoursByKind()
{
    QFETCH(int, type);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, serif);

    MXDevToolPanel panel(QStringLiteral("输出"), nullptr);
    // A debug line comes first so that the tested line follows one with its own colour and font.
    // The info row then shows that neither carries over.
    panel.Log(QtDebugMsg, QStringLiteral("first"));
    panel.Log(QtMsgType(type), QStringLiteral("保存完成"));
    QTextEdit *view = panel.textView();
    QCOMPARE(view->document()->blockCount(), 2);
    QVERIFY(view->isReadOnly());
    QVERIFY(!view->acceptDrops());
    const QString line = view->document()->lastBlock().text();
    // Two spaces follow the bracket, as in "[2024-05-01 09:30:00 Wed]  保存完成". The three word
    // characters for the weekday rely on the C locale set in initTestCase().
    const QRegularExpression shape(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\w{3}\\]  保存完成$"));
    QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));

    const QTextCharFormat format = lastLineFormat(view);
    // A brush that was never set still reports black as its colour. Without the look at its style,
    // the info row would read as black text.
    QCOMPARE(format.foreground().style() == Qt::NoBrush ? QColor() : format.foreground().color(), text);
    QCOMPARE(format.background().style() == Qt::NoBrush ? QColor() : format.background().color(), background);
    QCOMPARE(format.fontFamily() == QStringLiteral("宋体"), serif);
    if (serif)
        QCOMPARE(format.fontPointSize(), 12.0);
    QCOMPARE(view->document()->lastBlock().blockFormat().alignment(), Qt::AlignLeft);
    QCOMPARE(panel.minimumHeight(), MXUtil_scalePixel(225));
}

void TestAboutDialogs::settingsPagesDownTheLeft()
{
    MXSetting setting(nullptr);
    // The setting is declared before the dialog that holds its address, so it is destroyed after
    // it.
    MXSettingDialog dialog({QStringLiteral("mirvex")}, &setting, nullptr);
    auto *tabs = dialog.findChild<MXTinyTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->tabPosition(), MXTinyTabWidget::West);
    for (int i = 0; i < 5; ++i) {
        tabs->setCurrentIndex(i);
        QCOMPARE(tabs->currentWidget(), tabs->widget(i));
        grabIfAsked(&dialog, QStringLiteral("settings-%1").arg(i + 1));
    }
    // A null page at index 5 shows that the loop above went through all the pages.
    QVERIFY(!tabs->widget(5));
    // The plug-in page holds nothing yet.
    auto *plugins = qobject_cast<QScrollArea *>(tabs->widget(3));
    QVERIFY(plugins && plugins->widget());
    QVERIFY(plugins->widget()->findChildren<QWidget *>().isEmpty());

    // Nothing is compared from here on. The four lines put one message of each listed kind into a
    // single picture, made only when pictures are asked for.
    MXDevToolPanel panel(QStringLiteral("输出"), nullptr);
    panel.resize(600, 250);
    panel.Log(QtDebugMsg, QStringLiteral("调试信息 debug"));
    panel.Log(QtWarningMsg, QStringLiteral("警告 warning"));
    panel.Log(QtCriticalMsg, QStringLiteral("错误 critical"));
    panel.Log(QtInfoMsg, QStringLiteral("信息 info"));
    grabIfAsked(&panel, QStringLiteral("output"));
}

QTEST_MAIN(TestAboutDialogs)
#include "tst_aboutdialogs.moc"
