// System libraries opened on their first call: the library is mapped only
// then, calls come typed from the library's header, and a missing library
// or call gives a null call with the reason instead of stopping the program.

#include "MXSystemLibrary.h"

#include <QFile>
#include <QtTest>

#include <cups/cups.h>

namespace {

bool mapped(const char *fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileName);
}

} // namespace

class TestSystemLibrary : public QObject
{
    Q_OBJECT

private slots:
    void opensOnFirstCall();
    void missingLibraryOrCall_data();
    void missingLibraryOrCall();
};

void TestSystemLibrary::opensOnFirstCall()
{
    // Nothing this test links names CUPS: it is mapped by the first call.
    QVERIFY(!mapped("libcups.so.2"));
    MXSystemLibrary cups(QStringLiteral("cups"), 2);
    const auto lastError = MX_SYSTEM_CALL(cups, cupsLastError);
    if (!lastError && !QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/libcups.so.2")))
        QSKIP("the CUPS library (libcups2) is not installed");
    QVERIFY2(lastError, qPrintable(cups.errorString()));
    QCOMPARE(lastError(), IPP_STATUS_OK);
    QVERIFY(cups.errorString().isEmpty());
    QVERIFY(mapped("libcups.so.2"));
}

void TestSystemLibrary::missingLibraryOrCall_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("call");
    QTest::newRow("no such library") << QStringLiteral("mirvex-no-such-library") << QByteArray("anything");
    QTest::newRow("no such call") << QStringLiteral("z") << QByteArray("mirvexNoSuchCall");
}

void TestSystemLibrary::missingLibraryOrCall()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, call);
    MXSystemLibrary system(library, 1);
    QVERIFY(!system.resolve(call.constData()));
    QVERIFY(!system.errorString().isEmpty());
    QVERIFY2(system.errorString().contains(library) || system.errorString().contains(call),
        qPrintable(system.errorString()));
    // A call that exists still works afterwards, and clears the reason.
    if (library == QLatin1String("z")) {
        QVERIFY(system.resolve("zlibVersion"));
        QVERIFY(system.errorString().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSystemLibrary)
#include "tst_systemlibrary.moc"
