// The manual program mxshell, run from a program folder of its own: it
// fills the screen, titles itself after the shown tab, and shows a button
// per plug-in of its "plugins" folder while naming a broken library there.

#include "shelltest.h"

#include "mirvextest.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class TestMxShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void homePageWithPlugins();
    void documentTabWithoutPlugins();
    void documentWindows();

private:
    // Runs the copy; false when it did not end cleanly.
    bool run(const QStringList &args);

    QTemporaryDir m_root;
    QString m_program;
    QString m_out;
    QString m_err;
};

void TestMxShell::init()
{
    QVERIFY(m_root.isValid());
    m_program = m_root.path() + "/program";
    QDir(m_program).removeRecursively();
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(QDir().mkpath(m_root.path() + "/home"));
    const QString exe = m_program + "/mxshell";
    QVERIFY(QFile::copy(MIRVEX_MXSHELL, exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(MIRVEX_MXSHELL)));
    QFile frame(m_program + "/MXFrame.so");
    QVERIFY(frame.open(QIODevice::WriteOnly));
    frame.close();
    QVERIFY(QFile::link(QStringLiteral(MIRVEX_BIN_DIR "/resources"), m_program + "/resources"));
}

bool TestMxShell::run(const QStringList &args)
{
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_root.path() + "/home");
    shell.setProcessEnvironment(env);
    shell.start(m_program + "/mxshell", args);
    const bool ended = shell.waitForFinished(300000);
    m_out = QString::fromUtf8(shell.readAllStandardOutput());
    m_err = QString::fromUtf8(shell.readAllStandardError());
    if (!ended || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        qWarning().noquote() << m_out << m_err;
        return false;
    }
    return true;
}

void TestMxShell::homePageWithPlugins()
{
    const QString plugins = m_program + "/plugins";
    QVERIFY(QDir().mkpath(plugins));
    QVERIFY(ShellTest::installPlugin("page", plugins + "/designer.so"));
    QFile source(ShellTest::builtPlugin("plain"));
    QFile broken(plugins + "/broken.so");
    QVERIFY(source.open(QIODevice::ReadOnly) && broken.open(QIODevice::WriteOnly));
    broken.write(source.read(6000));
    broken.close();

    const QString grab = m_root.path() + "/home.png";
    QVERIFY(run({"--select", "-1", "--grab", grab, "a.ofd", "b.pdf", "c.png"}));
    QVERIFY2(m_out.contains("mxshell: home button 文档\nmxshell: home button 页面插件\n"),
        qPrintable(m_out));
    const QString canonical = QDir(m_program).canonicalPath();
    QVERIFY2(m_err.contains("plug-in " + canonical + "/plugins/broken.so not loaded: "),
        qPrintable(m_err));

    const QImage picture(grab);
    QCOMPARE(picture.size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    // The caption's gradient on top, the home page's white below the logo.
    const QColor caption = picture.pixelColor(picture.width() / 2, 4);
    QVERIFY(caption.blue() > 100 && caption.red() < 80);
    QCOMPARE(picture.pixelColor(picture.width() - 20, picture.height() / 2), QColor(Qt::white));
}

void TestMxShell::documentTabWithoutPlugins()
{
    const QString grab = m_root.path() + "/tab.png";
    QVERIFY(run({"--grab", grab, "a.ofd", "b.pdf"}));
    QVERIFY2(m_out.contains("mxshell: home button 文档\nmxshell: open a.ofd"), qPrintable(m_out));
    QVERIFY(!m_err.contains("plug-in "));
    QVERIFY(!QImage(grab).isNull());
}

// Real documents open in document windows: the tabs read the file names,
// the title follows the shown tab, the page shows with its trace watermark,
// and the print control goes grey when printing is taken away.
void TestMxShell::documentWindows()
{
    const QString ofd = MirvexTest::samplesDir() + "/ofdrw__1.ofd";
    const QString pdf = MirvexTest::samplesDir() + "/valgrind_manual.pdf";
    if (!QFileInfo::exists(ofd) || !QFileInfo::exists(pdf))
        QSKIP("the sample documents are not available");

    const QString plain = m_root.path() + "/documents.png";
    QVERIFY(run({"--select", "0", "--deny-print", "--grab", plain, ofd, pdf}));
    const QString marked = m_root.path() + "/documents-marked.png";
    QVERIFY(run({"--select", "0", "--watermark", "--deny-print", "--grab", marked, ofd, pdf}));
    QVERIFY2(m_out.contains("mxshell: tab ofdrw__1.ofd (" + ofd + ")\n"), qPrintable(m_out));
    QVERIFY2(m_out.contains("mxshell: tab valgrind_manual.pdf (" + pdf + ")\n"), qPrintable(m_out));
    QVERIFY2(m_out.contains("mxshell: ofdrw__1.ofd print control enabled=1\n"), qPrintable(m_out));
    QVERIFY2(m_out.contains("mxshell: ofdrw__1.ofd print control enabled=0\n"), qPrintable(m_out));
    const int pdfTitle = m_out.indexOf("mxshell: title valgrind_manual.pdf\n");
    QVERIFY2(pdfTitle >= 0, qPrintable(m_out));
    QVERIFY2(m_out.indexOf("mxshell: title ofdrw__1.ofd\n", pdfTitle) > pdfTitle, qPrintable(m_out));

    // The invoice's page below the ribbon: white paper with brown lines.
    const QImage before = QImage(plain).convertToFormat(QImage::Format_RGB32);
    const QImage after = QImage(marked).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!before.isNull() && before.size() == after.size());
    int white = 0;
    int brown = 0;
    for (int y = before.height() / 3; y < before.height() * 9 / 10; y += 2) {
        for (int x = before.width() / 10; x < before.width() * 9 / 10; x += 2) {
            const QColor c = before.pixelColor(x, y);
            if (c == Qt::white)
                ++white;
            else if (c.red() > c.blue() + 40)
                ++brown;
        }
    }
    QVERIFY2(white > 1000 && brown > 200, qPrintable(QString("white %1, brown %2").arg(white).arg(brown)));
    // The watermark changes the middle of the page and nothing above it.
    const QRect top(0, 0, before.width(), before.height() / 4);
    const QRect middle(before.width() / 3, before.height() / 2, before.width() / 3, before.height() / 3);
    QCOMPARE(after.copy(top), before.copy(top));
    QVERIFY(after.copy(middle) != before.copy(middle));
}

QTEST_MAIN(TestMxShell)
#include "tst_mxshell.moc"
