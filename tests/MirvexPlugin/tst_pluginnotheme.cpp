// The plug-in in a program folder whose theme cannot be loaded: the widget
// says so in a box (closed here by a timer), builds no frame, sends no
// event, and every script method answers without doing anything.  A
// process of its own, as the program folder is fixed for the life of the
// utility library's state.

#include "npbrowser.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

class TestPluginNoTheme : public QObject
{
    Q_OBJECT

private slots:
    void themeFailureLeavesAnEmptyWidget()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        qputenv("HOME", QFile::encodeName(tmp.path()));
        const QByteArray program = QFile::encodeName(tmp.path() + "/program");
        const char *const skip[] = {"resources", nullptr};
        QVERIFY(npb_make_program_folder(program.constData(), MIRVEX_BIN_DIR, skip, "http://127.0.0.1:8000", "") == 0);
        NpbPlugin plugin;
        QVERIFY(npb_load(&plugin, program.constData()) == 0);

        // The box is modal inside NPP_New; whoever shows it, it is closed.
        int boxes = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&boxes]() {
            if (QWidget *box = QApplication::activeModalWidget()) {
                ++boxes;
                box->close();
            }
        });
        closer.start(50);

        NPP_t npp{};
        QCOMPARE(plugin.funcs.newp(const_cast<char *>("application/mirvex"), &npp, NP_EMBED, 0, nullptr, nullptr,
                     nullptr),
            NPError(NPERR_NO_ERROR));
        closer.stop();
        QCOMPARE(boxes, 1);

        NPObject *object = nullptr;
        QCOMPARE(plugin.funcs.getvalue(&npp, NPPVpluginScriptableNPObject, &object), NPError(NPERR_NO_ERROR));
        NPVariant result;
        QVERIFY(npb_invoke(&npp, object, "getPluginVersion", nullptr, 0, &result));
        QCOMPARE(result.type, NPVariantType_String);
        QCOMPARE(result.value.stringValue.UTF8Length, 0u);
        npb_table()->releasevariantvalue(&result);
        const char abc[] = "abc";
        QVERIFY(npb_set(&npp, object, "text", npb_string(abc, 3)));
        QVERIFY(npb_get(&npp, object, "text", &result));
        QCOMPARE(result.value.stringValue.UTF8Length, 0u);
        npb_table()->releasevariantvalue(&result);
        const QByteArray target = QFile::encodeName(tmp.path() + "/x.ofd");
        const NPVariant path = npb_string(target.constData(), uint32_t(target.size()));
        QVERIFY(npb_invoke(&npp, object, "saveFile", &path, 1, &result));
        QCOMPARE(result.type, NPVariantType_Bool);
        QVERIFY(!result.value.boolValue);

        // An absence: a wrongly sent event would come 100 ms after
        // construction; a late one on a slow machine can only hide the
        // fault, never fail a sound build.
        QTest::qWait(1000);
        QCOMPARE(npb_event_count("OnPluginLoadFinished"), 0);

        npb_table()->releaseobject(object);
        QCOMPARE(plugin.funcs.destroy(&npp, nullptr), NPError(NPERR_NO_ERROR));
        npb_unload(&plugin);
        npb_release_browser_objects();
        QCOMPARE(npb_live_objects(), 0);
        QCOMPARE(npb_live_blocks(), 0);
    }
};

QTEST_MAIN(TestPluginNoTheme)
#include "tst_pluginnotheme.moc"
