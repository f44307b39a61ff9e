// The plug-in as a browser meets it, in this process: the library is
// loaded with dlopen from a program folder of the test's own (links to the
// build's, with a Config.ini of the test's), and everything goes through
// its NP_* entry points and the browser table of npbrowser.c.

#include "npbrowser.h"

#include "mirvextest.h"
#include "ofdbook.h"

#include <malloc.h>
#include <unistd.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char kOrigin[] = "http://127.0.0.1:8000";

// A script result as a QVariant; the browser's copy is released.
QVariant take(NPVariant &value)
{
    QVariant out;
    switch (value.type) {
    case NPVariantType_Bool:
        out = bool(value.value.boolValue);
        break;
    case NPVariantType_Int32:
        out = int(value.value.intValue);
        break;
    case NPVariantType_Double:
        out = value.value.doubleValue;
        break;
    case NPVariantType_String:
        out = QString::fromUtf8(value.value.stringValue.UTF8Characters, int(value.value.stringValue.UTF8Length));
        break;
    default:
        break;
    }
    npb_table()->releasevariantvalue(&value);
    return out;
}

// The peak set back to what is resident now, then read.
qint64 peakResidentKiBAfterReset()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        return -1;
    refs.close();
    return MirvexTest::peakResidentKiB();
}

// What the process holds.  Under AddressSanitizer, the bytes allocated and
// not freed (its quarantine of freed blocks would swell any resident
// figure).  Otherwise the resident memory once the allocator has given
// back what it can of every arena: glibc's own tally (mallinfo2) counts the
// main arena only, and misses what other threads allocate and the blocks
// that get mappings of their own.
qint64 heldBytes()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRVEX_HEAP_FROM_ASAN 1
#endif
#endif
#ifdef MIRVEX_HEAP_FROM_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
#endif
}

NPVariant text(const QByteArray &bytes)
{
    return npb_string(bytes.constData(), uint32_t(bytes.size()));
}

} // namespace

class TestNpGlue : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_program;
    QString m_allowed;
    NpbPlugin m_plugin;
    int m_baseObjects = 0;

    NPError newInstance(NPP_t *npp, const char *type = "application/mirvex")
    {
        return m_plugin.funcs.newp(const_cast<char *>(type), npp, NP_EMBED, 0, nullptr, nullptr, nullptr);
    }

    NPObject *scriptObject(NPP_t *npp)
    {
        NPObject *object = nullptr;
        if (m_plugin.funcs.getvalue(npp, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR)
            return nullptr;
        return object;
    }

    QVariant call(NPP_t *npp, NPObject *object, const char *method, const QVector<NPVariant> &args = {})
    {
        NPVariant result;
        if (!npb_invoke(npp, object, method, args.constData(), uint32_t(args.size()), &result))
            return QVariant(QStringLiteral("<refused>"));
        return take(result);
    }

    // An instance and its script object for one test, given back (and
    // checked given back) however the test ends.
    struct Instance
    {
        TestNpGlue *test;
        NPP_t npp{};
        NPObject *object = nullptr;
        explicit Instance(TestNpGlue *owner)
            : test(owner)
        {
            npb_clear_exceptions();
            if (test->newInstance(&npp) == NPERR_NO_ERROR)
                object = test->scriptObject(&npp);
        }
        ~Instance()
        {
            npb_clear_exceptions();
            if (object)
                npb_table()->releaseobject(object);
            test->m_plugin.funcs.destroy(&npp, nullptr);
            if (npb_live_objects() != test->m_baseObjects || npb_live_blocks() != 0)
                QTest::qFail("objects or blocks of the instance were not given back", __FILE__, __LINE__);
        }
    };

    void writeConfig(const QString &origins)
    {
        QVERIFY(npb_write_config(QFile::encodeName(m_program).constData(), origins.toUtf8().constData(),
                    QFile::encodeName(m_allowed).constData())
            == 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("HOME", QFile::encodeName(m_tmp.path() + "/home"));
        QDir().mkpath(m_tmp.path() + "/home");
        m_program = m_tmp.path() + "/program";
        m_allowed = m_tmp.path() + "/allowed";
        QDir().mkpath(m_allowed);
        QDir().mkpath(m_tmp.path() + "/outside");
        QVERIFY(QFile::link(m_tmp.path() + "/outside", m_allowed + "/link-out"));
        QVERIFY(npb_make_program_folder(QFile::encodeName(m_program).constData(), MIRVEX_BIN_DIR, nullptr,
                    kOrigin, QFile::encodeName(m_allowed).constData())
            == 0);
        QVERIFY(npb_load(&m_plugin, QFile::encodeName(m_program).constData()) == 0);
        npb_window_object();
        npb_element_object();
        m_baseObjects = npb_live_objects();
    }

    void cleanupTestCase()
    {
        npb_unload(&m_plugin);
        npb_release_browser_objects();
        QCOMPARE(npb_live_objects(), 0);
        QCOMPARE(npb_live_blocks(), 0);
    }

    void registration()
    {
        QCOMPARE(QByteArray(m_plugin.mimeDescription()), QByteArray("application/mirvex:xxx:Mirvex plugin"));
        const char *name = nullptr;
        const char *description = nullptr;
        QCOMPARE(m_plugin.getValue(nullptr, NPPVpluginNameString, &name), NPError(NPERR_NO_ERROR));
        QCOMPARE(m_plugin.getValue(nullptr, NPPVpluginDescriptionString, &description), NPError(NPERR_NO_ERROR));
        QCOMPARE(QByteArray(name), QByteArray("MirvexPlugin Qt-based Plugin"));
        QCOMPARE(QByteArray(description), QByteArray("A Qt-based LiveConnected plug-in that does nothing"));
        NPBool xembed = false;
        NPP_t npp{};
        QCOMPARE(m_plugin.funcs.getvalue(&npp, NPPVpluginNeedsXEmbed, &xembed), NPError(NPERR_NO_ERROR));
        QVERIFY(xembed);
    }

    // Which pages get an instance: the type must be ours, the browser must
    // embed by XEmbed in a GTK 2 (GLib) loop, and the page's origin must be
    // listed exactly.
    void newInstance_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("origins");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("toolkit");
        QTest::addColumn<bool>("accepted");

        const QString page = QStringLiteral("http://127.0.0.1:8000/app/index.html?x=1");
        QTest::newRow("listed origin") << QByteArray("application/mirvex") << QString(kOrigin) << page
                                       << int(NPNVGtk2) << true;
        QTest::newRow("one of several") << QByteArray("application/mirvex")
                                        << QStringLiteral("https://docs.example, http://127.0.0.1:8000")
                                        << page << int(NPNVGtk2) << true;
        QTest::newRow("other type") << QByteArray("application/x-other") << QString(kOrigin) << page
                                    << int(NPNVGtk2) << false;
        QTest::newRow("other port") << QByteArray("application/mirvex") << QString(kOrigin)
                                    << QStringLiteral("http://127.0.0.1:8001/app/index.html") << int(NPNVGtk2)
                                    << false;
        QTest::newRow("other scheme") << QByteArray("application/mirvex") << QString(kOrigin)
                                      << QStringLiteral("https://127.0.0.1:8000/app/index.html") << int(NPNVGtk2)
                                      << false;
        QTest::newRow("host as prefix") << QByteArray("application/mirvex") << QString(kOrigin)
                                        << QStringLiteral("http://127.0.0.1:8000.evil.example/") << int(NPNVGtk2)
                                        << false;
        QTest::newRow("empty list") << QByteArray("application/mirvex") << QString() << page << int(NPNVGtk2)
                                    << false;
        QTest::newRow("entry with a path is not an origin")
            << QByteArray("application/mirvex") << QStringLiteral("http://127.0.0.1:8000/app") << page
            << int(NPNVGtk2) << false;
        QTest::newRow("browser without GLib loop") << QByteArray("application/mirvex") << QString(kOrigin) << page
                                                   << int(NPNVGtk12) << false;
    }

    void newInstance()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, origins);
        QFETCH(QString, page);
        QFETCH(int, toolkit);
        QFETCH(bool, accepted);

        writeConfig(origins);
        npb_set_page_address(page.toUtf8().constData());
        npb_set_host_answers(1, toolkit);
        NPP_t npp{};
        const NPError error = newInstance(&npp, type.constData());
        npb_set_host_answers(1, NPNVGtk2);
        npb_set_page_address("http://127.0.0.1:8000/page.html");
        writeConfig(kOrigin);

        QCOMPARE(error == NPERR_NO_ERROR, accepted);
        QCOMPARE(npp.pdata != nullptr, accepted);
        if (accepted)
            QCOMPARE(m_plugin.funcs.destroy(&npp, nullptr), NPError(NPERR_NO_ERROR));
        // Nothing of the page's stays referenced, nothing allocated stays.
        QCOMPARE(npb_live_objects(), m_baseObjects);
        QCOMPARE(npb_live_blocks(), 0);
    }

    // Script calls and properties through the runtime's object: counted
    // texts, conversions, refusals as exceptions, events on the element,
    // and every reference and block given back after NPP_Destroy.
    void scripting()
    {
        const int loaded = npb_event_count("OnPluginLoadFinished");
        NPP_t npp{};
        QCOMPARE(newInstance(&npp), NPError(NPERR_NO_ERROR));
        NPObject *object = scriptObject(&npp);
        QVERIFY(object);
        QTRY_VERIFY_WITH_TIMEOUT(npb_event_count("OnPluginLoadFinished") == loaded + 1, 30000);

        // Texts are counted, never terminated: what follows the length is
        // not part of them.
        const QByteArray chinese = QString::fromUtf8("电子公文").toUtf8();
        const struct {
            QByteArray bytes;
            int length;
            QString expected;
        } texts[] = {
            {QByteArray("abcdef"), 3, QStringLiteral("abc")},
            {QByteArray("xyz"), 0, QString()},
            {chinese + "tail", chinese.size(), QString::fromUtf8("电子公文")},
        };
        for (const auto &t : texts) {
            QVERIFY(npb_set(&npp, object, "text", npb_string(t.bytes.constData(), uint32_t(t.length))));
            NPVariant value;
            QVERIFY(npb_get(&npp, object, "text", &value));
            QCOMPARE(take(value).toString(), t.expected);
        }
        QCOMPARE(call(&npp, object, "setText", {text("abc")}), QVariant());
        NPVariant value;
        QVERIFY(npb_get(&npp, object, "text", &value));
        QCOMPARE(take(value).toString(), QStringLiteral("abc"));
        char *form = nullptr;
        QCOMPARE(m_plugin.funcs.getvalue(&npp, NPPVformValue, &form), NPError(NPERR_NO_ERROR));
        QCOMPARE(QByteArray(form), QByteArray("abc"));
        npb_table()->memfree(form);

        QCOMPARE(call(&npp, object, "getPluginVersion"), QVariant(QStringLiteral("3.0.0.120_20210511")));
        QCOMPARE(call(&npp, object, "initPlugin"), QVariant(0));

        // Refusals: the script gets an exception and false, nothing more.
        const struct {
            const char *method;
            QVector<NPVariant> args;
        } refused[] = {
            {"setPluginVisible", {}},
            {"setPluginVisible", {text("yes")}},
            {"convertDocument", {text("a")}},
            {"close", {}},
            {"deleteLater", {}},
            {"noSuchMethod", {}},
        };
        for (const auto &r : refused) {
            npb_clear_exceptions();
            QCOMPARE(call(&npp, object, r.method, r.args), QVariant(QStringLiteral("<refused>")));
            QVERIFY2(npb_exception_count() == 1, r.method);
        }
        npb_clear_exceptions();
        QVERIFY(!npb_table()->hasmethod(&npp, object, npb_table()->getstringidentifier("close")));
        QVERIFY(!npb_table()->hasmethod(&npp, object, npb_table()->getstringidentifier("setParent")));
        QVERIFY(npb_table()->hasmethod(&npp, object, npb_table()->getstringidentifier("getPluginVersion")));
        NPVariant ignored;
        QVERIFY(!npb_table()->invokeDefault(&npp, object, nullptr, 0, &ignored));

        NPIdentifier *names = nullptr;
        uint32_t count = 0;
        QVERIFY(npb_table()->enumerate(&npp, object, &names, &count));
        QStringList listed;
        for (uint32_t i = 0; i < count; ++i) {
            NPUTF8 *name = npb_table()->utf8fromidentifier(names[i]);
            listed << QString::fromUtf8(name);
            npb_table()->memfree(name);
        }
        npb_table()->memfree(names);
        QVERIFY(listed.contains("getPluginVersion"));
        QVERIFY(listed.contains("text"));
        QVERIFY(!listed.contains("close"));
        QVERIFY(!listed.contains("deleteLater"));

        QCOMPARE(m_plugin.funcs.destroy(&npp, nullptr), NPError(NPERR_NO_ERROR));
        // The page may still hold the object: it answers, but nothing.
        QCOMPARE(call(&npp, object, "getPluginVersion"), QVariant(QStringLiteral("<refused>")));
        npb_table()->releaseobject(object);
        QCOMPARE(npb_live_objects(), m_baseObjects);
        QCOMPARE(npb_live_blocks(), 0);
    }

    // The page names where to save; only below the configured folder (or
    // a file the user picked) is it done, after links and "..".
    void saveFilePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("saved");
        QTest::newRow("below the folder") << QStringLiteral("allowed/saved.ofd") << true;
        QTest::newRow("dot-dot out of the folder") << QStringLiteral("allowed/../out1.ofd") << false;
        QTest::newRow("through a link out") << QStringLiteral("allowed/link-out/out2.ofd") << false;
        QTest::newRow("elsewhere") << QStringLiteral("outside/out3.ofd") << false;
    }

    void saveFilePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, saved);
        const QString book = m_allowed + "/book.ofd";
        QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)));
        NPP_t npp{};
        QCOMPARE(newInstance(&npp), NPError(NPERR_NO_ERROR));
        NPObject *object = scriptObject(&npp);
        QVERIFY(object);
        const QByteArray bookBytes = book.toUtf8();
        QCOMPARE(call(&npp, object, "openFile", {text(bookBytes), npb_bool(true)}), QVariant(true));

        const QString target = m_tmp.path() + "/" + path;
        QCOMPARE(call(&npp, object, "saveFile", {text(target.toUtf8())}), QVariant(saved));
        QCOMPARE(QFileInfo::exists(target), saved);

        npb_table()->releaseobject(object);
        QCOMPARE(m_plugin.funcs.destroy(&npp, nullptr), NPError(NPERR_NO_ERROR));
        QCOMPARE(npb_live_objects(), m_baseObjects);
        QCOMPARE(npb_live_blocks(), 0);
    }

    // A text argument holds what its kind can use: at the bound the call is
    // made, a byte more (counted in UTF-8, as the page hands it over) is
    // refused as a wrong argument is: an exception and false.
    void textArgumentsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        const QByteArray sign = QString::fromUtf8("签").toUtf8();
        const auto path = [](int size) { return "/" + QByteArray(size - 1, 'p'); };
        QTest::newRow("name at its bound") << QByteArray("SetDisplaySignName") << QByteArray(16384, 'n') << false;
        QTest::newRow("name a byte over") << QByteArray("SetDisplaySignName") << QByteArray(16385, 'n') << true;
        QTest::newRow("name over in bytes, not in characters")
            << QByteArray("SetDisplaySignName") << sign.repeated(5462) << true;
        QTest::newRow("path at its bound") << QByteArray("WebOpenLocalFile") << path(4096) << false;
        QTest::newRow("path a byte over") << QByteArray("WebOpenLocalFile") << path(4097) << true;
        QTest::newRow("address at its bound") << QByteArray("openFile") << path(32768) << false;
        QTest::newRow("address a byte over") << QByteArray("openFile") << path(32769) << true;
        QTest::newRow("property at its bound") << QByteArray("text") << QByteArray(16384, 't') << false;
        QTest::newRow("property a byte over") << QByteArray("text") << QByteArray(16385, 't') << true;
    }

    void textArgumentsAreBounded()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        Instance page(this);
        QVERIFY(page.object);
        if (method == "text") {
            QCOMPARE(npb_set(&page.npp, page.object, "text", text(bytes)), !refused);
            NPVariant value;
            QVERIFY(npb_get(&page.npp, page.object, "text", &value));
            QCOMPARE(take(value).toString().size(), refused ? 0 : bytes.size());
        } else {
            QVector<NPVariant> args{text(bytes)};
            if (method == "openFile")
                args << npb_bool(true);
            const QVariant answer = call(&page.npp, page.object, method.constData(), args);
            QCOMPARE(answer == QVariant(QStringLiteral("<refused>")), refused);
        }
        QCOMPARE(npb_exception_count(), refused ? 1 : 0);
    }

    // A page handing over 16 MiB of text is refused before the plug-in
    // copies it: the process's peak memory hardly moves.
    void hugeTextIsNotTakenIn()
    {
        Instance page(this);
        QVERIFY(page.object);
        const QByteArray huge(16 << 20, 'x');
        const qint64 before = peakResidentKiBAfterReset();
        if (before < 0)
            QSKIP("this kernel does not let a process reset its peak memory figure");
        const QVariant answer = call(&page.npp, page.object, "SetDisplaySignName", {text(huge)});
        const qint64 grown = MirvexTest::peakResidentKiB() - before;
        QVERIFY2(grown < 8 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grown)));
        QCOMPARE(answer, QVariant(QStringLiteral("<refused>")));
        QCOMPARE(npb_exception_count(), 1);
    }

    // A page switching tools by new names, call after call: what the
    // plug-in keeps of them stays bounded (the frame keeps the state of
    // every name it is given).  Names of the longest text a page may hand
    // over are over the length a tool id may have; short new names are
    // taken up to the number of names kept, and refused past it; tool ids
    // already named still switch.
    void toolSwitchesKeepLittle()
    {
        Instance page(this);
        QVERIFY(page.object);
        QCOMPARE(call(&page.npp, page.object, "EnableTools", {text("f_print;f_save"), npb_int(0)}), QVariant(true));
        const int calls = 3000;
        const qint64 before = heldBytes();
        for (int n = 0; n < calls; ++n) {
            const QByteArray unique = QByteArray::number(n) + "-";
            const QByteArray name = unique + QByteArray(int(16384 - unique.size()), 't');
            npb_clear_exceptions();
            call(&page.npp, page.object, "EnableTools", {text(name), npb_int(1)});
        }
        const qint64 grown = heldBytes() - before;
        // Kept whole, the names would take about 96 MiB.
        QVERIFY2(grown < 8 << 20, qPrintable(QStringLiteral("%1 KiB more in use after %2 calls")
                                                  .arg(grown >> 10)
                                                  .arg(calls)));
        QCOMPARE(call(&page.npp, page.object, "EnableTools", {text("f_print"), npb_int(1)}), QVariant(true));
        QCOMPARE(call(&page.npp, page.object, "EnableTools", {text(QByteArray(200, 'x')), npb_int(1)}),
            QVariant(false));

        // The two names above and 1,022 more make the 1,024 names kept;
        // every name after them is refused, one at a time or in a list,
        // while the names kept still switch.
        const int kept = 1024;
        int taken = 2;
        for (int n = 0; n < kept + 100; ++n) {
            npb_clear_exceptions();
            const QByteArray name = "t" + QByteArray::number(n);
            const bool wanted = taken < kept;
            const QVariant answer = call(&page.npp, page.object, "EnableTools", {text(name), npb_int(1)});
            QVERIFY2(answer == QVariant(wanted), qPrintable(QStringLiteral("name %1 of %2: %3")
                                                             .arg(taken + 1)
                                                             .arg(kept)
                                                             .arg(answer.toString())));
            taken += wanted;
        }
        npb_clear_exceptions();
        QCOMPARE(call(&page.npp, page.object, "EnableTools", {text("f_save;t0;t1021;t1022"), npb_int(0)}),
            QVariant(false));
        QCOMPARE(call(&page.npp, page.object, "EnableTools", {text("f_save;t0;t1021"), npb_int(0)}), QVariant(true));
    }

    // A page calling, again and again, the methods that add to the
    // document, each time with a new text of the longest a call may hand
    // over (16 KiB): the process grew by hundreds of megabytes per twenty
    // thousand calls.  What stays is bounded now, whatever the number.
    void addingCallsKeepLittle_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("calls");
        QTest::newRow("setMetaData") << QByteArray("setMetaData") << 4000;
        QTest::newRow("addTrackInfo") << QByteArray("addTrackInfo") << 4000;
        QTest::newRow("addTextAnnot, 16 KiB texts") << QByteArray("addTextAnnot") << 300;
        QTest::newRow("addTextAnnot, short texts") << QByteArray("short notes") << 300;
        QTest::newRow("SetDisplaySignName") << QByteArray("SetDisplaySignName") << 4000;
    }

    void addingCallsKeepLittle()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, calls);
        const QString book = m_allowed + "/adding.ofd";
        QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)));
        Instance page(this);
        QVERIFY(page.object);
        QCOMPARE(call(&page.npp, page.object, "openFile", {text(book.toUtf8()), npb_bool(true)}), QVariant(true));
        const qint64 before = heldBytes();
        for (int n = 0; n < calls; ++n) {
            const QByteArray unique = QByteArray::number(n) + "-";
            const QByteArray bulk = unique + QByteArray(int(16384 - unique.size()), 'm');
            npb_clear_exceptions();
            if (method == "setMetaData")
                call(&page.npp, page.object, "setMetaData", {text(bulk), text("v")});
            else if (method == "addTrackInfo")
                call(&page.npp, page.object, "addTrackInfo",
                    {text("<p><parameter name=\"text\" value=\"" + bulk.left(16000) + "\"/></p>")});
            else if (method == "short notes")
                call(&page.npp, page.object, "addTextAnnot",
                    {npb_int(1), text(unique), text("宋体"), text("12"), npb_int(20), npb_int(20), text("red")});
            else if (method == "addTextAnnot")
                call(&page.npp, page.object, "addTextAnnot",
                    {npb_int(1), text(bulk), text("宋体"), text("12"), npb_int(20), npb_int(20), text("red")});
            else
                call(&page.npp, page.object, method.constData(), {text(bulk)});
        }
        // Measured before the page view gets its turn: the drawing each
        // call asks for is held until then.  Taken whole, 4,000 metadata
        // entries held some 75 MiB more, 300 notes of 16 KiB some 57 MiB;
        // bounded, less than 14 MiB.
        const qint64 grown = heldBytes() - before;
        QVERIFY2(grown < 32 << 20, qPrintable(QStringLiteral("%1 KiB more in use after %2 calls")
                                                   .arg(grown >> 10)
                                                   .arg(calls)));
    }

    // A second instance after the first one's frame has shut the
    // libraries down finds them fresh, and works.
    void secondInstanceAfterShutdown()
    {
        for (int round = 0; round < 2; ++round) {
            NPP_t npp{};
            QCOMPARE(newInstance(&npp), NPError(NPERR_NO_ERROR));
            NPObject *object = scriptObject(&npp);
            QVERIFY(object);
            QCOMPARE(call(&npp, object, "getPluginVersion"), QVariant(QStringLiteral("3.0.0.120_20210511")));
            npb_table()->releaseobject(object);
            QCOMPARE(m_plugin.funcs.destroy(&npp, nullptr), NPError(NPERR_NO_ERROR));
        }
        QCOMPARE(npb_live_objects(), m_baseObjects);
        QCOMPARE(npb_live_blocks(), 0);
    }
};

QTEST_MAIN(TestNpGlue)
#include "tst_npglue.moc"
