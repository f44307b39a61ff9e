// The texts made from web addresses: what is downloaded, what the log and
// the lists may show, which request headers an address may ask for and
// which file names a server may give.
#include "MXWebAddress.h"

#include <QtTest>

using HeaderList = QList<QPair<QString, QString>>;
// Lets a HeaderList travel in a QVariant, which the data table and QFETCH need. The alias is
// required: the comma in QPair<QString, QString> would split the macro's argument in two.
Q_DECLARE_METATYPE(HeaderList)

class tst_WebAddress : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: it calls a slot ending in _data first, then runs the slot
    // without that ending once per row. Renaming one of a pair means renaming the other.
    void cleanAddress_data();
    void cleanAddress();
    void addressForLog_data();
    void addressForLog();
    void addressWithoutHeader();
    void downloadAddress_data();
    void downloadAddress();
    void headerItem_data();
    void headerItem();
    void safeRequestHeader_data();
    void safeRequestHeader();
    void safeFileName_data();
    void safeFileName();
    void webAddresses_data();
    void webAddresses();
};

void tst_WebAddress::cleanAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("cleaned");
    // When the only item goes, the question mark goes with it.
    QTest::newRow("only docIndex") << "http://h/a.ofd?docIndex=1"
                                   << "http://h/a.ofd";
    // docIndex and docVersion are cut out, and the rest stays character for character. %2B and +
    // must survive as they are, since decoding and encoding again could turn one into the other
    // and change y.
    QTest::newRow("both, others kept in place")
        << "http://h/a.ofd?x=1&docIndex=1&docVersion=2&y=%2B+z"
        << "http://h/a.ofd?x=1&y=%2B+z";
    QTest::newRow("trailing ampersand") << "http://h/a.ofd?x=1&docVersion=3"
                                        << "http://h/a.ofd?x=1";
    // The fragment stands behind the query, so the cut has to stop at the # instead of running to
    // the end of the text.
    QTest::newRow("fragment kept") << "http://h/a.ofd?docIndex=0#p2"
                                   << "http://h/a.ofd#p2";
    QTest::newRow("no query") << "http://h/a.ofd"
                              << "http://h/a.ofd";
    // Item names are compared whole; a prefix match would drop docIndexes here.
    QTest::newRow("a name that only starts like one") << "http://h/a.ofd?docIndexes=1"
                                                      << "http://h/a.ofd?docIndexes=1";
}

void tst_WebAddress::cleanAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, cleaned);
    QCOMPARE(MXDoc_cleanAddress(address), cleaned);
}

void tst_WebAddress::downloadAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("requested");
    // header and fileName are meant for the client and are not sent on, while id still reaches the
    // server.
    QTest::newRow("cloud document")
        << "https://h/api/doc/download?id=7&header=token,AT1&fileName=%E5%8F%91.ofd"
        << "https://h/api/doc/download?id=7";
    QTest::newRow("with the sub-document items")
        << "https://h/a.ofd?header=k,v&docIndex=1&x=2"
        << "https://h/a.ofd?x=2";
    // Neither item may be taken for header or fileName, although the names are close.
    QTest::newRow("nothing of ours") << "https://h/a.ofd?headers=1&file=2"
                                     << "https://h/a.ofd?headers=1&file=2";
}

void tst_WebAddress::downloadAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, requested);
    QCOMPARE(MXDoc_downloadAddress(address), requested);
}

void tst_WebAddress::addressForLog_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    // The item names stay readable and only the values are masked. The header value goes as a
    // whole, with its comma and %20, so not even the name of the requested header shows.
    QTest::newRow("header and token")
        << "https://h/a.pdf?header=Authorization,Bearer%20abc&token=xyz&page=2"
        << "https://h/a.pdf?header=***&token=***&page=2";
    QTest::newRow("credential-like names, any case")
        << "http://h/a?AccessKey=1&SID=2&user_password=3&signature=4"
        << "http://h/a?AccessKey=***&SID=***&user_password=***&signature=***";
    // User and password become a single mask, so the user name is hidden too; host and port
    // remain.
    QTest::newRow("user and password") << "http://bob:secret@h:8080/a.pdf"
                                       << "http://***@h:8080/a.pdf";
    QTest::newRow("plain address unchanged") << "http://h/docs/a.ofd?id=7"
                                             << "http://h/docs/a.ofd?id=7";
    // Without a scheme the text counts as a path and comes back as given, even where parts of it
    // look like a query.
    QTest::newRow("local path unchanged") << "/tmp/token=1/a.ofd?token=2"
                                          << "/tmp/token=1/a.ofd?token=2";
}

void tst_WebAddress::addressForLog()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(MXDoc_addressForLog(address), shown);
}

void tst_WebAddress::addressWithoutHeader()
{
    // The semicolon belongs to the header value and does not end the item: "A,1;B,2" goes in one
    // piece. docIndex stays, unlike in MXDoc_downloadAddress.
    QCOMPARE(MXDoc_addressWithoutHeader("http://h/a.pdf?header=A,1;B,2&docIndex=1"),
        QString("http://h/a.pdf?docIndex=1"));
    QCOMPARE(MXDoc_addressWithoutHeader("http://h/a.pdf?header=A,1"), QString("http://h/a.pdf"));
    QCOMPARE(MXDoc_addressWithoutHeader("http://h/a.pdf?x=1"), QString("http://h/a.pdf?x=1"));
}

void tst_WebAddress::headerItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<HeaderList>("pairs");
    // Pieces are split at semicolons, then at commas, and need exactly two parts. "C,2,3" is
    // dropped whole instead of giving C the value "2,3", so a value containing a comma cannot be
    // passed this way. The order of the remaining pairs is kept.
    QTest::newRow("pieces of one or three parts skipped")
        << "A,1;B;C,2,3;D,4" << HeaderList {{"A", "1"}, {"D", "4"}};
    QTest::newRow("empty pieces") << ";;A,1;" << HeaderList {{"A", "1"}};
    QTest::newRow("empty") << "" << HeaderList();
}

void tst_WebAddress::headerItem()
{
    QFETCH(QString, item);
    QFETCH(HeaderList, pairs);
    QCOMPARE(MXDoc_parseHeaderItem(item), pairs);
}

void tst_WebAddress::safeRequestHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("safe");
    QTest::newRow("token name") << "X-Api-Version"
                                << "2" << true;
    QTest::newRow("authorization") << "Authorization"
                                   << "Bearer a.b.c" << true;
    // A line break in a value would end the header and start a second one, X-Injected. The pair is
    // refused as a whole, not trimmed.
    QTest::newRow("CR LF in value") << "X-A"
                                    << "1\r\nX-Injected: 1" << false;
    QTest::newRow("LF in value") << "X-A"
                                 << "1\nX" << false;
    // Built from a QChar because a plain literal would be read only up to its NUL, leaving an
    // empty value to test.
    QTest::newRow("NUL in value") << "X-A" << QString(QChar(0)) << false;
    QTest::newRow("space in name") << "X A"
                                   << "1" << false;
    QTest::newRow("colon in name") << "X:A"
                                   << "1" << false;
    QTest::newRow("non-ASCII name") << QString::fromUtf8("X-名") << "1" << false;
    QTest::newRow("empty name") << ""
                                << "1" << false;
    // Written in lower case to pin that refused names match in any case. Host, like the connection
    // and length headers below, is for the HTTP layer to set.
    QTest::newRow("Host") << "host"
                          << "evil.example" << false;
    QTest::newRow("Content-Length") << "Content-Length"
                                    << "0" << false;
    QTest::newRow("Transfer-Encoding") << "Transfer-Encoding"
                                       << "chunked" << false;
    QTest::newRow("Connection") << "Connection"
                                << "close" << false;
    QTest::newRow("Upgrade") << "Upgrade"
                             << "h2c" << false;
    QTest::newRow("TE") << "TE"
                        << "trailers" << false;
    QTest::newRow("Trailer") << "Trailer"
                             << "X" << false;
    QTest::newRow("Proxy-Authorization") << "Proxy-Authorization"
                                         << "x" << false;
}

void tst_WebAddress::safeRequestHeader()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, safe);
    QCOMPARE(MXDoc_isSafeRequestHeader(name, value), safe);
}

void tst_WebAddress::safeFileName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "report.ofd"
                           << "report.ofd";
    // Only the part behind the last separator is kept, so a server cannot choose the folder.
    QTest::newRow("parent folder") << "../x.ofd"
                                   << "x.ofd";
    QTest::newRow("folder") << "a/b.ofd"
                            << "b.ofd";
    // Backslashes separate folders on every platform, including those where a file name may
    // contain them.
    QTest::newRow("backslashes") << "..\\..\\c.pdf"
                                 << "c.pdf";
    // An empty result stands for "no usable name"; callers have to expect it.
    QTest::newRow("dot dot") << ".."
                             << "";
    QTest::newRow("dot") << "a/."
                         << "";
    // The last part is empty, and the folder name before it is not used in its place.
    QTest::newRow("ends in a slash") << "a/"
                                     << "";
    QTest::newRow("control character") << "a\nb.ofd"
                                       << "";
    QTest::newRow("Chinese") << QString::fromUtf8("报告.ofd") << QString::fromUtf8("报告.ofd");
    // 251 letters and the 4 characters of ".ofd" make 255, the longest name accepted; one more
    // letter gives an empty result, not a shortened name. All characters are ASCII, so bytes and
    // characters count the same here.
    QTest::newRow("255 bytes") << QString(251, 'a') + ".ofd" << QString(251, 'a') + ".ofd";
    QTest::newRow("256 bytes") << QString(252, 'a') + ".ofd"
                               << "";
}

void tst_WebAddress::safeFileName()
{
    QFETCH(QString, given);
    QFETCH(QString, name);
    QCOMPARE(MXDoc_safeFileName(given), name);
}

void tst_WebAddress::webAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    QTest::newRow("http") << "http://127.0.0.1:8080/a.ofd" << true;
    // The scheme is matched without regard to case.
    QTest::newRow("HTTPS") << "HTTPS://h/a.ofd" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://h/a.ofd" << false;
    // The scheme alone is not enough: three slashes leave the host empty.
    QTest::newRow("no host") << "http:///a.ofd" << false;
    QTest::newRow("relative") << "a.ofd" << false;
    QTest::newRow("data") << "data:application/pdf;base64,JVBERi0=" << false;
}

void tst_WebAddress::webAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, web);
    QCOMPARE(MXDoc_isWebAddress(address), web);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included after the class
// because Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(tst_WebAddress)
#include "tst_webaddress.moc"
