// The loader's wrappers of the environment and the dynamic loader: the
// UTF-8 test, reading a variable into a fixed buffer, and libraries that
// stay callable after their handle was closed.
#include "oesloadertest.h"
#include "stdoutcapture.h"

#include "OESUtil.h"

#include <QTest>

#include <cstring>

using namespace OesLoaderTest;

// The util_ functions are called directly here, and what they return, print and leave in memory is
// compared with what a loader needs. The two data-driven tests take their rows from the matching
// _data slot, which Qt Test runs first. The library tests install a stub liboes.so in a temporary
// folder, load it by path, look up a symbol and free the handle. The last one looks the symbol up
// before the free and calls it afterwards, an order the test depends on.
class tst_OesUtil : public QObject
{
    Q_OBJECT

private slots:
    void isUtf8_data();
    void isUtf8();
    void envVariable_data();
    void envVariable();
    void libraryCalls();
    void closedLibraryStaysCallable();
};

void tst_OesUtil::isUtf8_data()
{
    // The rows below stream their values in the order of these columns; a new column needs a value
    // in every row.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("plain ASCII") << QByteArray("liboes.so 1.0") << true;
    QTest::newRow("empty text") << QByteArray("") << true;
    QTest::newRow("two-byte sequence") << QByteArray("\xC3\xA9") << true;
    QTest::newRow("three-byte sequence") << QByteArray("\xE5\x8D\xB0\xE7\xAB\xA0") << true;
    QTest::newRow("four-byte sequence") << QByteArray("\xF0\x9F\x98\x80") << true;
    // F8 and FE are accepted with four continuation bytes and FC with five, so these rows pin
    // counts that go beyond the four-byte limit of standard UTF-8. The later FC row with only four
    // must fail, which shows that FC is counted apart from the other two.
    QTest::newRow("F8 lead takes four") << QByteArray("\xF8\x80\x80\x80\x80") << true;
    QTest::newRow("FE lead takes four") << QByteArray("\xFE\x80\x80\x80\x80") << true;
    QTest::newRow("FC lead takes five") << QByteArray("\xFC\x80\x80\x80\x80\x80") << true;
    QTest::newRow("lead byte alone") << QByteArray("\xC3") << false;
    QTest::newRow("continuation byte alone") << QByteArray("\x80") << false;
    QTest::newRow("sequence cut short") << QByteArray("\xE5\x8D") << false;
    // The literal is split because a hex escape swallows every hex digit that follows: written in
    // one piece, the A would become part of the escape.
    QTest::newRow("ASCII where a continuation belongs") << QByteArray("\xC3" "A") << false;
    QTest::newRow("FC lead with four only") << QByteArray("\xFC\x80\x80\x80\x80") << false;
    // D3 A1 still passes as a two-byte sequence. D5 then opens another, but C2 is itself a lead
    // byte and no continuation, so the text fails at its fourth byte.
    QTest::newRow("GBK text") << QByteArray("\xD3\xA1\xD5\xC2") << false;
}

void tst_OesUtil::isUtf8()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    QCOMPARE(util_is_utf8(text.constData()), expected);
}

void tst_OesUtil::envVariable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<bool>("nullBuffer");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("argumentError");

    // Must be the name that envVariable() hands to its guard, or the rows would ask for a variable
    // nobody set.
    const QByteArray name = "MIRVEX_TEST_OES_VARIABLE";
    QTest::newRow("shorter than the buffer") << name << true << QByteArray("abc") << 8 << false
                                             << true << false;
    // The edge of what fits: seven characters and the terminator fill the 8 bytes. The next row
    // has eight characters, would need 9 bytes, and is refused rather than cut.
    QTest::newRow("one byte shorter") << name << true << QByteArray("abcdefg") << 8 << false
                                      << true << false;
    QTest::newRow("as long as the buffer") << name << true << QByteArray("abcdefgh") << 8
                                           << false << false << false;
    QTest::newRow("longer than the buffer") << name << true << QByteArray("abcdefghij") << 8
                                            << false << false << false;
    // A variable set to nothing still counts as found, and only a terminator is written. The unset
    // row below returns false, yet without the argument error.
    QTest::newRow("empty value") << name << true << QByteArray("") << 8 << false << true << false;
    QTest::newRow("unset") << name << false << QByteArray() << 8 << false << false << false;
    QTest::newRow("empty name") << QByteArray("") << true << QByteArray("abc") << 8 << false
                                << false << true;
    QTest::newRow("null name") << QByteArray() << true << QByteArray("abc") << 8 << false
                               << false << true;
    QTest::newRow("null buffer") << name << true << QByteArray("abc") << 8 << true << false
                                 << true;
    QTest::newRow("size 0") << name << true << QByteArray("abc") << 0 << false << false << true;
    QTest::newRow("negative size") << name << true << QByteArray("abc") << -4 << false << false
                                   << true;
}

void tst_OesUtil::envVariable()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(int, bufferSize);
    QFETCH(bool, nullBuffer);
    QFETCH(bool, expected);
    QFETCH(bool, argumentError);

    // The guard works on the fixed name even in the rows that pass an empty or null one, so their
    // failure comes from the argument and not from a missing variable.
    EnvGuard guard("MIRVEX_TEST_OES_VARIABLE");
    if (set)
        guard.set(value);
    else
        guard.unset();

    // A marker after the buffer's room shows a write past it; a failure
    // must leave the buffer as it was.
    QByteArray buffer(32, '#');
    StdoutCapture out;
    // A null QByteArray becomes a null pointer, while an empty one gives a pointer to a
    // terminator, so the two name rows differ. The size passed is at most 8 although 32 bytes
    // exist, so an overrun lands in the markers.
    const bool result = util_get_env_variable(name.isNull() ? nullptr : name.data(),
                                              nullBuffer ? nullptr : buffer.data(), bufferSize);
    const QByteArray printed = out.take();

    QCOMPARE(result, expected);
    // Entering the call is no news on the program's output.
    QVERIFY(!printed.contains("call in"));
    QCOMPARE(printed.contains("[util_get_env_variable] argument error.\n"), argumentError);
    if (expected) {
        // Reading the buffer as a C string stops at the first zero, so this fails too if the
        // terminator was not written. For "abcdefg" the next check then expects 32 - 7 - 1 = 24
        // untouched markers.
        QCOMPARE(QByteArray(buffer.constData()), value);
        QCOMPARE(buffer.mid(value.size() + 1), QByteArray(32 - value.size() - 1, '#'));
    } else {
        QCOMPARE(buffer, QByteArray(32, '#'));
    }
}

void tst_OesUtil::libraryCalls()
{
    StdoutCapture out;
    QVERIFY(!util_library_load_local(nullptr));
    const QByteArray missing = "/nonexistent/folder/liboes.so";
    QVERIFY(!util_library_load_local(missing.constData()));
    QVERIFY(out.take().contains("dlopen fail: [" + missing + "] err:["));

    char name[] = "OES_GetProviderInfo";
    char empty[] = "";
    QVERIFY(!util_library_get_function_ptr(nullptr, name));
    QVERIFY(!util_library_free(nullptr));

    QTemporaryDir dir;
    QVERIFY(installStub(dir.path() + QStringLiteral("/stub")));
    // The encoded path is a temporary that lives until the end of the full expression, so its
    // pointer is good for the length of the call.
    void *handle = util_library_load_local(
        QFile::encodeName(dir.path() + QStringLiteral("/stub/liboes.so")).constData());
    QVERIFY(handle);
    QVERIFY(!util_library_get_function_ptr(handle, nullptr));
    QVERIFY(!util_library_get_function_ptr(handle, empty));
    QVERIFY(util_library_get_function_ptr(handle, name));
    char absent[] = "OES_NoSuchFunction";
    QVERIFY(!util_library_get_function_ptr(handle, absent));
    QVERIFY(util_library_free(handle));

    char text[] = "印章";
    // Qt Test compares C strings by content, so these two checks pin that both conversions hand
    // UTF-8 text back unchanged.
    QCOMPARE(util_utf8_to_gbk(text), text);
    QCOMPARE(util_gbk_to_utf8(text), static_cast<const char *>(text));
}

// The page view and the engine keep function tables across reloads, which
// close every handle: the code must stay mapped.
void tst_OesUtil::closedLibraryStaysCallable()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/kept");
    QVERIFY(installStub(folder, "name=still here\n"));
    void *handle =
        util_library_load_local(QFile::encodeName(folder + QStringLiteral("/liboes.so")).constData());
    QVERIFY(handle);
    char symbol[] = "OES_GetProviderInfo";
    auto info = reinterpret_cast<OES_GetProviderInfo_t>(util_library_get_function_ptr(handle, symbol));
    QVERIFY(info);
    QVERIFY(util_library_free(handle));

    // The lengths start at 127 for arrays of 128 zeroed bytes, which leaves a terminator after the
    // longest text that fits.
    unsigned char name[128] = {}, other[3][128] = {};
    int lengths[4] = {127, 127, 127, 127};
    // This call goes through the pointer after the free; if the library had been unmapped, it
    // would jump into memory that is gone. The name it returns comes from the text given to
    // installStub().
    QCOMPARE(info(name, &lengths[0], other[0], &lengths[1], other[1], &lengths[2], other[2],
                  &lengths[3]),
             OES_OK);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(name)), QByteArray("still here"));
}

// Creates only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(tst_OesUtil)
#include "tst_oesutil.moc"
