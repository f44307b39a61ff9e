// The installed fonts chosen for font names are remembered between runs
// in the user's cache folder.  A remembered choice must never outlive the
// fonts and configuration it was made from: each case runs the engine in a
// child process (this program with --choose) under a fontconfig
// configuration of its own, with one font folder the test fills.
// A FIFO or a device where a file is expected must not stop or flood the
// engine, and a page naming many fonts writes the file once.  The
// program's own file, made by ovfontmatches, serves a new user in each
// language it was made under, and only in those; a copy of the program in
// another folder makes and uses its own.
#include "ofdtestpackage.h"
#include "zeltestpdf.h"
#include "zel.h"

#include <QtTest>

#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kFontFolder = "/usr/share/fonts/truetype/liberation";

// Child mode: prints the file chosen for NAME (regular or bold), or "builtin".
int chooseAndPrint(const char *name, bool bold)
{
    zel_library_init(1, 0);
    char *path = nullptr;
    int index = 0;
    const zel_result rc = zel_font_find_substitute(name, bold, 0, &path, &index);
    printf("%s\n", rc == 0 ? path : "builtin");
    zel_free(path);
    zel_library_release();
    return 0;
}

// Child mode: draws page 1 of FILE and prints "drawn" (what its text used
// does not matter here, only that it ends).
int drawAndPrint(const char *file)
{
    zel_library_init(1, 0);
    zel_document_s *doc = nullptr;
    if (zel_open_document(file, &doc, 0) != 0)
        return 2;
    zel_set_show_params(doc, 1.0f, 0.0f);
    const QImage image = zeltestRenderPage(doc, 1, 0.5f, 0.0f);
    zel_close_document(doc);
    zel_library_release();
    printf("%s\n", image.isNull() ? "not drawn" : "drawn");
    return 0;
}

// A page of one line of text in each of `count` fonts, none embedded, the
// first named `first`.
QByteArray pageNamingFonts(int count, const QString &first = "Liberation Sans")
{
    QString fonts, units;
    for (int i = 0; i < count; i++) {
        const QString name = i == 0 ? first : QString("Unknown Face %1").arg(i);
        fonts += QString("<ofd:Font ID=\"%1\" FontName=\"%2\" FamilyName=\"%2\"/>").arg(10 + i).arg(name);
        units += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 %2 100 5\" Font=\"%3\" Size=\"3\">"
                         "<ofd:TextCode X=\"1\" Y=\"3\">Ab</ofd:TextCode></ofd:TextObject>")
                     .arg(20000 + i).arg((i % 19) * 5).arg(10 + i);
    }
    return OfdTest::onePage(units, "<ofd:Fonts>" + fonts + "</ofd:Fonts>").bytes();
}

} // namespace

class TestOfdFontChoices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void choicesFollowTheInstalledFonts();
    void rememberedFileIsTrustedOnlyWhileItHolds_data();
    void rememberedFileIsTrustedOnlyWhileItHolds();
    void programsFileServesOnlyAUserWithoutPlaces_data();
    void programsFileServesOnlyAUserWithoutPlaces();
    void hostileFilesAreNotWaitedOn_data();
    void hostileFilesAreNotWaitedOn();
    void pageOfManyNamesWritesTheFileOnce();
    void programsFileServesEachLanguageItWasMadeUnder_data();
    void programsFileServesEachLanguageItWasMadeUnder();
    void installedCopyMakesAndUsesItsOwnFile_data();
    void installedCopyMakesAndUsesItsOwnFile();
    void answersForOneProgramAreNotKept_data();
    void answersForOneProgramAreNotKept();

private:
    QString draw(const QProcessEnvironment &env, const QString &file) const;
    QString choose(bool bold = false) const { return choose(m_env, bold); }
    QString choose(const QProcessEnvironment &env, bool bold = false) const;
    bool writeLanguageConfiguration() const;
    QString makeProgramsFile(const QString &out) const;
    QString fontPath(const char *name) const { return m_dir->filePath(QString("fonts/") + name); }
    QString choicesFile() const { return m_dir->filePath("cache/mirvex/font-matches"); }

    QScopedPointer<QTemporaryDir> m_dir;
    QProcessEnvironment m_env;
};

void TestOfdFontChoices::init()
{
    if (!QFile::exists(QString(kFontFolder) + "/LiberationSans-Regular.ttf"))
        QSKIP("fonts-liberation is not installed");
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Every folder is made now: a new entry in the folder of the
    // configuration file is a change the remembered choices must notice.
    for (const char *folder : {"fonts", "home", "other", "cache", "fccache"})
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    QVERIFY(QFile::copy(QString(kFontFolder) + "/LiberationSans-Regular.ttf", fontPath("regular.ttf")));
    QFile conf(m_dir->filePath("fonts.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QString("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>")
                   .arg(m_dir->filePath("fonts"), m_dir->filePath("fccache"))
                   .toUtf8());
    conf.close();
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("FONTCONFIG_FILE", conf.fileName());
    m_env.insert("XDG_CACHE_HOME", m_dir->filePath("cache"));
    m_env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    m_env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    m_env.insert("HOME", m_dir->filePath("home"));
}

QString TestOfdFontChoices::choose(const QProcessEnvironment &env, bool bold) const
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--choose", "Liberation Sans", bold ? "bold" : "regular"});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return "child failed: " + QString::fromUtf8(child.readAllStandardError());
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

QString TestOfdFontChoices::draw(const QProcessEnvironment &env, const QString &file) const
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--draw", file});
    // A generous bound: a run that waits on a FIFO never ends by itself.
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return "child failed: " + QString::fromUtf8(child.readAllStandardError().right(2000));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// Installing and removing a face changes the next run's choice, although
// the earlier choice is remembered.
void TestOfdFontChoices::choicesFollowTheInstalledFonts()
{
    QCOMPARE(choose(true), fontPath("regular.ttf")); /* the only face: bold is drawn */
    QVERIFY(QFile::exists(choicesFile()));
    QCOMPARE(choose(true), fontPath("regular.ttf"));

    QVERIFY(QFile::copy(QString(kFontFolder) + "/LiberationSans-Bold.ttf", fontPath("bold.ttf")));
    QCOMPARE(choose(true), fontPath("bold.ttf"));
    QCOMPARE(choose(true), fontPath("bold.ttf"));

    QVERIFY(QFile::remove(fontPath("bold.ttf")));
    QCOMPARE(choose(true), fontPath("regular.ttf"));
    QCOMPARE(choose(false), fontPath("regular.ttf"));
}

// The remembered file is edited after a first run so that its choice names
// a font outside the folder: a run that answers with that font read the
// file, one that answers with the installed face asked fontconfig.
void TestOfdFontChoices::rememberedFileIsTrustedOnlyWhileItHolds_data()
{
    QTest::addColumn<QString>("pattern");     // regular expression to replace in the file
    QTest::addColumn<QString>("replacement"); // "%1": the temporary folder
    QTest::addColumn<bool>("trusted");

    QTest::newRow("unchanged") << QString() << QString() << true;
    QTest::newRow("written in another environment") << "\nenv\t[0-9a-f]+\n" << "\nenv\t0123456789abcdef\n" << false;
    QTest::newRow("a configuration file changed since") << "(\nstamp\t[^\t]*fonts.conf\t)[^\n]*" << "\\1changed" << false;
    QTest::newRow("the user's configuration appeared since") << "(\nstamp\t[^\t]*/config/fontconfig\t)-" << "\\1changed" << false;
    QTest::newRow("no stamps") << "\nstamp\t[^\n]*" << QString() << false;
    QTest::newRow("other format") << "^mirvex-font-matches 2" << "mirvex-font-matches 3" << false;
    QTest::newRow("relative font path") << "%1/other/elsewhere.ttf" << "other/elsewhere.ttf" << false;
    QTest::newRow("font file gone") << "%1/other/elsewhere.ttf" << "%1/other/gone.ttf" << false;
    QTest::newRow("bad face index") << "(elsewhere.ttf\t)0" << "\\1-7" << false;
}

void TestOfdFontChoices::rememberedFileIsTrustedOnlyWhileItHolds()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(bool, trusted);
    QCOMPARE(choose(), fontPath("regular.ttf"));
    const QString elsewhere = m_dir->filePath("other/elsewhere.ttf");
    QVERIFY(QFile::copy(QString(kFontFolder) + "/LiberationSans-Regular.ttf", elsewhere));

    QFile file(choicesFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY(text.contains(fontPath("regular.ttf")));
    text.replace(fontPath("regular.ttf"), elsewhere);
    if (!pattern.isEmpty()) {
        const QRegularExpression re(QString(pattern).replace("%1", m_dir->path()));
        QVERIFY2(text.contains(re), qPrintable(pattern));
        text.replace(re, QString(replacement).replace("%1", m_dir->path()));
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    QCOMPARE(choose(), trusted ? elsewhere : fontPath("regular.ttf"));
}

// The program's own file is made as the build makes it (no home folder,
// a cache folder of its own), then edited so that its choice names a font
// outside the folder: a run answering with that font read it.
void TestOfdFontChoices::programsFileServesOnlyAUserWithoutPlaces_data()
{
    QTest::addColumn<QString>("userFolder"); // made in the temporary folder before the run
    QTest::addColumn<QString>("stampPattern"); // a stamp of the file to change
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("userFileFirst"); // the user's own file answered earlier
    QTest::addColumn<bool>("trusted");

    QTest::newRow("a new user") << QString() << QString() << QString() << false << true;
    QTest::newRow("the user has a fontconfig folder") << "config/fontconfig" << QString() << QString() << false
                                                      << false;
    QTest::newRow("the user has fonts of their own") << "home/.fonts" << QString() << QString() << false << false;
    QTest::newRow("the user has a font data folder") << "data/fonts" << QString() << QString() << false << false;
    QTest::newRow("a configuration file changed since") << QString() << "(\nstamp\t[^\t]*fonts.conf\t)[^\n]*"
                                                        << QString() << false << false;
    QTest::newRow("another language") << QString() << QString() << "zz_ZZ.UTF-8" << false << false;
    QTest::newRow("the user's own file comes first") << QString() << QString() << QString() << true << false;
}

void TestOfdFontChoices::programsFileServesOnlyAUserWithoutPlaces()
{
    QFETCH(QString, userFolder);
    QFETCH(QString, stampPattern);
    QFETCH(QString, language);
    QFETCH(bool, userFileFirst);
    QFETCH(bool, trusted);

    // Folders beside the configuration file are made before it is
    // stamped: a new entry there is a change of configuration.
    for (const char *folder : {"build-cache", "config", "data"})
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    QProcessEnvironment build = m_env;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        build.remove(name);
    build.insert("XDG_CACHE_HOME", m_dir->filePath("build-cache"));
    build.insert("MIRVEX_INSTALLED_FONT_MATCHES", QString());
    QCOMPARE(choose(build), fontPath("regular.ttf"));
    const QString elsewhere = m_dir->filePath("other/elsewhere.ttf");
    QVERIFY(QFile::copy(QString(kFontFolder) + "/LiberationSans-Regular.ttf", elsewhere));
    QFile made(m_dir->filePath("build-cache/mirvex/font-matches"));
    QVERIFY(made.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(made.readAll());
    made.close();
    QVERIFY(text.contains(fontPath("regular.ttf")));
    text.replace(fontPath("regular.ttf"), elsewhere);
    if (!stampPattern.isEmpty()) {
        const QRegularExpression re(stampPattern);
        QVERIFY2(text.contains(re), qPrintable(stampPattern));
        text.replace(re, "\\1changed");
    }
    QFile installed(m_dir->filePath("other/installed-font-matches"));
    QVERIFY(installed.open(QIODevice::WriteOnly));
    installed.write(text.toUtf8());
    installed.close();

    if (userFileFirst)
        QCOMPARE(choose(), fontPath("regular.ttf"));
    if (!userFolder.isEmpty())
        QVERIFY(QDir(m_dir->path()).mkpath(userFolder));
    QProcessEnvironment user = m_env;
    user.insert("MIRVEX_INSTALLED_FONT_MATCHES", installed.fileName());
    if (!language.isEmpty()) {
        for (const char *name : {"FC_LANG", "LC_ALL", "LC_CTYPE"})
            user.remove(name); /* they would decide before LANG */
        user.insert("LANG", language);
    }
    QCOMPARE(choose(user), trusted ? elsewhere : fontPath("regular.ttf"));
}

// The remembered files, and the font files their choices name, may be
// anything: a FIFO (whose open waits for a writer, with the font lock held),
// a device (read without end) or a regular file over the size bound.  None
// is waited on or read: fontconfig answers, and pages draw.
void TestOfdFontChoices::hostileFilesAreNotWaitedOn_data()
{
    QTest::addColumn<QString>("hostile"); // "user file", "program's file", "font file"
    QTest::addColumn<QString>("kind");    // "fifo", "link to a device", "sparse file of 1 GiB"
    for (const char *hostile : {"user file", "program's file", "font file"})
        for (const char *kind : {"fifo", "link to a device", "sparse file of 1 GiB"})
            QTest::addRow("%s is a %s", hostile, kind) << hostile << kind;
}

void TestOfdFontChoices::hostileFilesAreNotWaitedOn()
{
    QFETCH(QString, hostile);
    QFETCH(QString, kind);
    const QString special = m_dir->filePath("other/special");
    // A regular file far larger than any file of choices or any font:
    // it takes no room, and reading it would take long.
    const auto make = [&](const QString &path) {
        if (kind == "fifo")
            return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (kind == "link to a device")
            return QFile::link("/dev/zero", path);
        QFile sparse(path);
        return sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(1) << 30);
    };
    QProcessEnvironment env = m_env;
    if (hostile == "user file") {
        QVERIFY(QDir(m_dir->path()).mkpath("cache/mirvex"));
        QVERIFY(make(choicesFile()));
    } else if (hostile == "program's file") {
        QVERIFY(make(special));
        env.insert("MIRVEX_INSTALLED_FONT_MATCHES", special);
    } else {
        // A first run remembers the installed face; the file is then made
        // to name the special file instead.
        QCOMPARE(choose(), fontPath("regular.ttf"));
        QVERIFY(make(special));
        QFile file(choicesFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(text.contains(fontPath("regular.ttf")));
        text.replace(fontPath("regular.ttf"), special);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
    }
    const QString page = m_dir->filePath("other/page.ofd");
    QVERIFY(OfdTest::writeFile(page, pageNamingFonts(1)));
    QCOMPARE(draw(env, page), QString("drawn"));
    QCOMPARE(choose(env), fontPath("regular.ttf"));
}

// Every new name is remembered, but the file is written when the document
// is done with: a page naming 1,200 fonts wrote it 1,025 times.
void TestOfdFontChoices::pageOfManyNamesWritesTheFileOnce()
{
    const QString page = m_dir->filePath("other/many.ofd");
    QVERIFY(OfdTest::writeFile(page, pageNamingFonts(1200)));
    QVERIFY(QDir(m_dir->path()).mkpath("cache/mirvex"));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(m_dir->filePath("cache/mirvex")).constData(),
                              IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);
    QCOMPARE(draw(m_env, page), QString("drawn"));
    int written = 0;
    char events[64 * 1024] __attribute__((aligned(__alignof__(struct inotify_event))));
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (char *p = events; p < events + n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(p);
            if ((e->mask & IN_MOVED_TO) && e->len && !strcmp(e->name, "font-matches"))
                written++;
            p += sizeof(struct inotify_event) + e->len;
        }
    }
    close(watch);
    QCOMPARE(written, 1);
    QVERIFY(QFile(choicesFile()).size() > 0);
}

// A configuration whose answer depends on the language, as the Chinese
// faces' does: under zh-cn a regular face is asked for bold.  Both faces of
// Liberation Sans are installed.
bool TestOfdFontChoices::writeLanguageConfiguration() const
{
    if (!QFile::copy(QString(kFontFolder) + "/LiberationSans-Bold.ttf", fontPath("bold.ttf")))
        return false;
    QFile conf(m_env.value("FONTCONFIG_FILE"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    conf.write(QString("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir><cachedir>%2</cachedir>"
                       "<match target=\"pattern\"><test name=\"lang\" compare=\"eq\"><string>zh-cn</string>"
                       "</test><edit name=\"weight\" mode=\"assign\" binding=\"strong\"><const>bold</const>"
                       "</edit></match></fontconfig>")
                   .arg(m_dir->filePath("fonts"), m_dir->filePath("fccache"))
                   .toUtf8());
    return conf.flush();
}

// Runs ovfontmatches as the build and an installation do; its error
// output, empty when it made out.
QString TestOfdFontChoices::makeProgramsFile(const QString &out) const
{
    const QString program = QString(MIRVEX_BIN_DIR) + "/ovfontmatches";
    if (!QFile::exists(program))
        return program + " is not built (target font-matches)";
    QProcess child;
    QProcessEnvironment env = m_env;
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("TMPDIR", m_dir->filePath("other"));
    child.setProcessEnvironment(env);
    child.start(program, {out});
    if (!child.waitForFinished(120000) || child.exitCode() != 0 || !QFile::exists(out))
        return "ovfontmatches failed: " + QString::fromUtf8(child.readAllStandardError());
    return QString();
}

// The program's file holds the choices of every usual language: a new
// user in any of them is answered from it without starting fontconfig, and
// gets the answer fontconfig gives in that language.  What decides is the
// setting fontconfig takes its language from (FC_LANG, LC_ALL, LC_CTYPE,
// LANG, the first set); a language the file was not made under asks
// fontconfig.
void TestOfdFontChoices::programsFileServesEachLanguageItWasMadeUnder_data()
{
    QTest::addColumn<QStringList>("settings"); // NAME=VALUE
    QTest::addColumn<bool>("bold");            // the zh-cn answer
    QTest::addColumn<bool>("fromFile");

    QTest::newRow("zh_CN.UTF-8") << QStringList{"LANG=zh_CN.UTF-8"} << true << true;
    QTest::newRow("en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << false << true;
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false << true;
    QTest::newRow("no language") << QStringList() << false << true;
    QTest::newRow("zh_TW.UTF-8") << QStringList{"LANG=zh_TW.UTF-8"} << false << true;
    QTest::newRow("LC_ALL before LANG") << QStringList{"LC_ALL=zh_CN.UTF-8", "LANG=en_US.UTF-8"} << true << true;
    QTest::newRow("LC_CTYPE before LANG") << QStringList{"LC_CTYPE=zh_CN.UTF-8", "LANG=C.UTF-8"} << true << true;
    QTest::newRow("LC_MESSAGES decides nothing") << QStringList{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"}
                                                 << true << true;
    QTest::newRow("LC_ALL of a language not prepared") << QStringList{"LC_ALL=zz_ZZ.UTF-8", "LANG=zh_CN.UTF-8"}
                                                       << false << false;
    QTest::newRow("FC_LANG not prepared") << QStringList{"FC_LANG=zh-cn", "LANG=en_US.UTF-8"} << true << false;
    QTest::newRow("a language not prepared") << QStringList{"LANG=zz_ZZ.UTF-8"} << false << false;
}

void TestOfdFontChoices::programsFileServesEachLanguageItWasMadeUnder()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, bold);
    QFETCH(bool, fromFile);
    QVERIFY(writeLanguageConfiguration());
    const QString made = m_dir->filePath("other/installed-font-matches");
    const QString failure = makeProgramsFile(made);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QProcessEnvironment user = m_env;
    for (const char *name : {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG", "LC_MESSAGES"})
        user.remove(name);
    for (const QString &setting : settings)
        user.insert(setting.section('=', 0, 0), setting.section('=', 1));
    user.insert("MIRVEX_INSTALLED_FONT_MATCHES", made);
    // fontconfig then prints every match it makes before the answer (this
    // program links it, so its being loaded tells nothing).
    user.insert("FC_DEBUG", "1");
    QProcess child;
    child.setProcessEnvironment(user);
    child.start(QCoreApplication::applicationFilePath(), {"--choose", "Arial", "regular"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n');
    QCOMPARE(lines.last(), fontPath(bold ? "bold.ttf" : "regular.ttf"));
    QCOMPARE(lines.size() > 1 ? "fontconfig" : "file", fromFile ? "file" : "fontconfig");
}

// A copy of the program in another folder (ovdraw beside the engine, as
// "cmake --install" lays it out) makes its own file when it is installed,
// and its first page for a new user starts no fontconfig; a file carried
// from the machine it was built on (stamps of other files) is not used.
void TestOfdFontChoices::installedCopyMakesAndUsesItsOwnFile_data()
{
    QTest::addColumn<bool>("carried");
    QTest::newRow("made at installation") << false;
    QTest::newRow("carried from the build machine") << true;
}

void TestOfdFontChoices::installedCopyMakesAndUsesItsOwnFile()
{
    QFETCH(bool, carried);
    const QString folder = m_dir->filePath("installed");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::exists(QString(MIRVEX_BIN_DIR) + "/ovdraw"));
    // ovdraw is copied, so that the engine is looked for beside the copy;
    // the engine itself may stay where it is, found through a link.
    QVERIFY(QFile::copy(QString(MIRVEX_BIN_DIR) + "/ovdraw", folder + "/ovdraw"));
    QVERIFY(QFile::link(QString(MIRVEX_BIN_DIR) + "/OVDocFix.so", folder + "/OVDocFix.so"));
    const QString matches = folder + "/font-matches";
    const QString failure = makeProgramsFile(matches);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (carried) {
        // The build machine's stamps of the same paths differ.
        QFile file(matches);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        const QRegularExpressionMatch stamp = QRegularExpression("\nstamp\t[^\t]*/fonts\t([^\n]*)").match(text);
        QVERIFY(stamp.hasMatch());
        text.replace(stamp.capturedStart(1), stamp.capturedLength(1), "1700000000.000000000:4096:12345");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
    }
    const QString page = m_dir->filePath("other/page.ofd");
    QVERIFY(OfdTest::writeFile(page, pageNamingFonts(1, "Arial")));
    QProcessEnvironment user = m_env;
    user.remove("MIRVEX_INSTALLED_FONT_MATCHES");
    user.insert("LD_DEBUG", "libs,files");
    QProcess child;
    child.setProcessEnvironment(user);
    child.start(folder + "/ovdraw", {"-z", "1", "-p", "1", "-o", m_dir->filePath("other/page.png"), page});
    QVERIFY(child.waitForFinished(60000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(QFile::exists(m_dir->filePath("other/page.png")));
    QVERIFY2(errors.contains("file=" + folder + "/OVDocFix.so"), "the copy's engine was not the one loaded");
    QCOMPARE(errors.contains("libfontconfig"), carried);
}

// fontconfig adds the program's name and the desktop to every pattern; a
// configuration testing them answers this program alone, on this desktop,
// which the file does not record: nothing is kept, for the user or for
// the program's folder.
void TestOfdFontChoices::answersForOneProgramAreNotKept_data()
{
    QTest::addColumn<QString>("rule"); // added to the configuration
    QTest::addColumn<bool>("kept");
    QTest::newRow("neither") << QString() << true;
    QTest::newRow("the program's name") << "<match><test name=\"prgname\"><string>another</string></test>"
                                           "<edit name=\"family\"><string>Other</string></edit></match>"
                                        << false;
    QTest::newRow("the desktop") << "<match><test name='desktop'><string>another</string></test>"
                                    "<edit name='family'><string>Other</string></edit></match>"
                                 << false;
}

void TestOfdFontChoices::answersForOneProgramAreNotKept()
{
    QFETCH(QString, rule);
    QFETCH(bool, kept);
    QFile conf(m_env.value("FONTCONFIG_FILE"));
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(QString("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir><cachedir>%2</cachedir>%3</fontconfig>")
                   .arg(m_dir->filePath("fonts"), m_dir->filePath("fccache"), rule)
                   .toUtf8());
    conf.close();
    QCOMPARE(choose(), fontPath("regular.ttf"));
    QCOMPARE(QFile::exists(choicesFile()), kept);
    const QString made = m_dir->filePath("other/installed-font-matches");
    const QString failure = makeProgramsFile(made);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QFile file(made);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().contains("\nmatch\t"), kept);
}

int main(int argc, char **argv)
{
    if (argc == 4 && !strcmp(argv[1], "--choose"))
        return chooseAndPrint(argv[2], !strcmp(argv[3], "bold"));
    if (argc == 3 && !strcmp(argv[1], "--draw"))
        return drawAndPrint(argv[2]);
    QCoreApplication app(argc, argv);
    TestOfdFontChoices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdfontchoices.moc"
