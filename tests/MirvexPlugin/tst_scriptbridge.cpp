// The script bridge on a widget of the test's own, shaped like the plug-in
// widget: slot lookup by name and exact argument count, conversion of
// script values, properties, and signals turned into script events.  Only
// the widget's own members are reachable, never QWidget's or QObject's.

#include "ScriptBridge.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <cmath>
#include <limits>

// Drives a ScriptBridge over a small widget in both directions: calls and property access going
// in, signals coming out. FakePlugin supplies the overloads, argument types and properties, and
// several of its slots note in a public field what reached them, so a test can tell a call that
// ran from one that was refused. The bridge is given FakePlugin's own meta-object beside the
// widget, which marks where the base classes end. Each test function, and each data row, makes a
// new widget and bridge, so no state carries over.
class FakePlugin : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString Version READ version)
    Q_PROPERTY(int CursorState READ cursorState WRITE setCursorState)

public:
    // Null until a recording slot runs; calls() compares it with the row's expected text.
    QString received;

    QString text() const { return m_text; }
    QString version() const { return QStringLiteral("1.2.3"); }
    int cursorState() const { return m_cursor; }

public slots:
    void setText(const QString &text) { m_text = text; }
    void setCursorState(int state) { m_cursor = state; }
    // The only overload that records. The shorter ones call it with rotate 0, and the shortest
    // also with isBarCode false, so the text shows which values were filled in.
    void addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode, int rotate)
    {
        // Chained arg() calls replace the lowest marker left, so an imgFile containing "%1" would
        // swallow the next value; the rows use a plain name.
        received = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(imgFile)
                       .arg(pageNo)
                       .arg(x)
                       .arg(y)
                       .arg(width)
                       .arg(height)
                       .arg(alpha)
                       .arg(isBarCode ? "true" : "false")
                       .arg(rotate);
    }
    void addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode)
    {
        addBarCode(imgFile, pageNo, x, y, width, height, alpha, isBarCode, 0);
    }
    void addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha)
    {
        addBarCode(imgFile, pageNo, x, y, width, height, alpha, false, 0);
    }
    int jumpToPage(int page)
    {
        received = QString::number(page);
        return page;
    }
    // Returns twice the argument, so a bridge that merely handed the argument back would fail the
    // row: 2 must give 4.0.
    double setZoomRadio(double zoom)
    {
        received = QString::number(zoom);
        return zoom * 2;
    }
    bool setDocumentReadOnly(bool readOnly)
    {
        received = readOnly ? "true" : "false";
        return !readOnly;
    }

signals:
    void OnModSignature(int index, bool effect);
    void OnPageNoChange(QString status);

private slots:
    // The meta-object lists private slots too, so a lookup by name alone would find this one;
    // access has to be checked as well.
    void hidden() { received = QStringLiteral("hidden"); }

private:
    QString m_text;
    int m_cursor = 0;
};

class TestScriptBridge : public QObject
{
    Q_OBJECT

private slots:
    // A row with ok false expects an empty received text and an invalid result, the same result a
    // void slot leaves after success.
    void calls_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QVariant>("result");

        // The arguments up to alpha, shared by the addBarCode rows. Longer lists are built on a
        // parenthesised copy; without the parentheses the extra values would be streamed into the
        // test row as further columns.
        const QVariantList seven = {QStringLiteral("a.png"), 1, 2, 3, 4, 5, 6};
        QTest::newRow("addBarCode with 9") << "addBarCode" << (QVariantList(seven) << true << 90) << true
                                           << "a.png|1|2|3|4|5|6|true|90" << QVariant();
        QTest::newRow("addBarCode with 8") << "addBarCode" << (QVariantList(seven) << true) << true
                                           << "a.png|1|2|3|4|5|6|true|0" << QVariant();
        QTest::newRow("addBarCode with 7") << "addBarCode" << seven << true << "a.png|1|2|3|4|5|6|false|0"
                                           << QVariant();
        // Drops alpha, one argument short of the smallest overload; the row after it has one more
        // than the largest.
        QTest::newRow("addBarCode with 6") << "addBarCode" << seven.mid(0, 6) << false << QString() << QVariant();
        QTest::newRow("addBarCode with 10") << "addBarCode" << (QVariantList(seven) << true << 0 << 0) << false
                                            << QString() << QVariant();

        QTest::newRow("int from int") << "jumpToPage" << QVariantList{7} << true << "7" << QVariant(7);
        QTest::newRow("int from 3.9 truncates") << "jumpToPage" << QVariantList{3.9} << true << "3" << QVariant(3);
        // Truncation goes towards zero; rounding down would give -4.
        QTest::newRow("int from -3.9 truncates") << "jumpToPage" << QVariantList{-3.9} << true << "-3"
                                                 << QVariant(-3);
        // The fraction is cut before the range counts: 2147483647.5 becomes the largest int, while
        // 2147483648.0 below is the first value too large.
        QTest::newRow("int from the largest") << "jumpToPage" << QVariantList{2147483647.5} << true
                                              << "2147483647" << QVariant(2147483647);
        // NaN compares false with every number, so a check that only refuses values below the
        // minimum or above the maximum would let it through to the cast, which is undefined for
        // it.
        QTest::newRow("int from NaN") << "jumpToPage" << QVariantList{std::nan("")} << false << QString()
                                      << QVariant();
        QTest::newRow("int from infinity") << "jumpToPage"
                                           << QVariantList{std::numeric_limits<double>::infinity()} << false
                                           << QString() << QVariant();
        QTest::newRow("int from 1e20") << "jumpToPage" << QVariantList{1e20} << false << QString() << QVariant();
        QTest::newRow("int from 2^31") << "jumpToPage" << QVariantList{2147483648.0} << false << QString()
                                       << QVariant();
        // QVariant's own toInt() would turn "3" into 3 and true into 1, so the bridge has to look
        // at the type held and not just try the conversion.
        QTest::newRow("int from a text") << "jumpToPage" << QVariantList{QStringLiteral("3")} << false
                                         << QString() << QVariant();
        QTest::newRow("int from a bool") << "jumpToPage" << QVariantList{true} << false << QString() << QVariant();
        // An invalid variant would read as 0 through toInt(); it must be refused, not become page
        // 0.
        QTest::newRow("int from nothing") << "jumpToPage" << QVariantList{QVariant()} << false << QString()
                                          << QVariant();

        QTest::newRow("double from int") << "setZoomRadio" << QVariantList{2} << true << "2" << QVariant(4.0);
        QTest::newRow("bool") << "setDocumentReadOnly" << QVariantList{true} << true << "true" << QVariant(false);
        // Numbers convert among themselves, but 1 does not stand for true.
        QTest::newRow("bool from int") << "setDocumentReadOnly" << QVariantList{1} << false << QString()
                                       << QVariant();
        QTest::newRow("text from int") << "setText" << QVariantList{5} << false << QString() << QVariant();

        QTest::newRow("unknown name") << "noSuchMethod" << QVariantList{} << false << QString() << QVariant();
        // close and deleteLater are public slots of the base classes and so present in the
        // widget's meta-object; only the limit to FakePlugin's own members keeps them out.
        QTest::newRow("QWidget::close") << "close" << QVariantList{} << false << QString() << QVariant();
        QTest::newRow("QObject::deleteLater") << "deleteLater" << QVariantList{} << false << QString()
                                              << QVariant();
        QTest::newRow("QWidget::setParent") << "setParent" << QVariantList{QVariant()} << false << QString()
                                            << QVariant();
        QTest::newRow("private slot") << "hidden" << QVariantList{} << false << QString() << QVariant();
        // Signals share the method table with slots and are public, so the kind of method has to
        // be checked besides name and access.
        QTest::newRow("a signal is no method") << "OnPageNoChange" << QVariantList{QStringLiteral("1/2")} << false
                                               << QString() << QVariant();
    }

    void calls()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(bool, ok);
        QFETCH(QString, received);
        QFETCH(QVariant, result);

        FakePlugin widget;
        ScriptBridge bridge(&widget, &FakePlugin::staticMetaObject);
        QVariant value;
        QString error;
        QCOMPARE(bridge.invoke(method, args, &value, &error), ok);
        // Ties the error text to the outcome both ways: a refusal must give a reason, and a
        // success must leave the text empty.
        QCOMPARE(error.isEmpty(), ok);
        // For refused rows of the recording slots this also proves that the slot never ran.
        QCOMPARE(widget.received, received);
        QCOMPARE(value, result);
    }

    void properties()
    {
        FakePlugin widget;
        ScriptBridge bridge(&widget, &FakePlugin::staticMetaObject);
        QVariant value;
        QString error;

        QVERIFY(bridge.writeProperty("text", QStringLiteral("abc"), &error));
        QVERIFY(bridge.readProperty("text", &value, &error));
        QCOMPARE(value, QVariant(QStringLiteral("abc")));
        // Property values follow the same rule as int arguments: 2.7 is cut to 2.
        QVERIFY(bridge.writeProperty("CursorState", 2.7, &error));
        QCOMPARE(widget.cursorState(), 2);

        QVERIFY(bridge.readProperty("Version", &value, &error));
        QCOMPARE(value, QVariant(QStringLiteral("1.2.3")));
        // The error text is shared by the calls above, so it is emptied first; otherwise an old
        // message could satisfy the check below.
        error.clear();
        QVERIFY(!bridge.writeProperty("Version", QStringLiteral("9"), &error));
        QVERIFY(!error.isEmpty());
        // A text is refused for an int property, and the state must still be 2 from the write
        // above.
        QVERIFY(!bridge.writeProperty("CursorState", QStringLiteral("2"), &error));
        QCOMPARE(widget.cursorState(), 2);

        // QWidget's and QObject's properties are not the page's.
        for (const char *name : {"objectName", "visible", "geometry", "enabled"}) {
            QVERIFY2(!bridge.hasProperty(name), name);
            QVERIFY2(!bridge.readProperty(name, &value, &error), name);
            QVERIFY2(!bridge.writeProperty(name, true, &error), name);
        }
        QVERIFY(widget.isEnabled());

        // hasMethod covers public slots only: "text" in the list below is a property with a plain
        // getter, and OnModSignature a signal.
        QVERIFY(bridge.hasMethod("addBarCode"));
        for (const char *name : {"close", "deleteLater", "hidden", "OnModSignature", "text"})
            QVERIFY2(!bridge.hasMethod(name), name);

        const QStringList names = bridge.memberNames();
        for (const char *name : {"addBarCode", "jumpToPage", "text", "Version", "CursorState"})
            QVERIFY2(names.contains(name), name);
        // Three overloads share this name, yet it must be listed once.
        QCOMPARE(names.count("addBarCode"), 1);
        for (const char *name : {"close", "deleteLater", "hidden", "OnModSignature", "objectName"})
            QVERIFY2(!names.contains(name), name);
    }

    void signalsBecomeEvents()
    {
        FakePlugin widget;
        ScriptBridge bridge(&widget, &FakePlugin::staticMetaObject);
        // The spy has to be connected before the signals are emitted. All objects live in one
        // thread and the events are counted without running an event loop, so the bridge must
        // forward each signal at once.
        QSignalSpy events(&bridge, &ScriptBridge::scriptEvent);

        emit widget.OnModSignature(2, true);
        emit widget.OnPageNoChange(QString::fromUtf8("第 3 页"));
        // A base class's signal is not an event of the page.
        widget.setObjectName("renamed");

        // setObjectName emits objectNameChanged, which would make a third event if base class
        // signals were forwarded.
        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("OnModSignature"));
        // An event carries the signal's name first and then all its arguments as one list, with
        // int and bool kept as values.
        QCOMPARE(events.at(0).at(1).toList(), (QVariantList{2, true}));
        QCOMPARE(events.at(1).at(0).toString(), QStringLiteral("OnPageNoChange"));
        QCOMPARE(events.at(1).at(1).toList(), (QVariantList{QString::fromUtf8("第 3 页")}));
    }

    void targetGone()
    {
        // Made on the heap so that it can go before the bridge does. FakePlugin's meta-object is
        // static and outlives the widget, so looking up names would still succeed; each entry
        // point has to check the target itself.
        auto *widget = new FakePlugin;
        ScriptBridge bridge(widget, &FakePlugin::staticMetaObject);
        delete widget;
        QVariant value;
        QString error;
        QVERIFY(!bridge.invoke("jumpToPage", {1}, &value, &error));
        QVERIFY(!bridge.readProperty("text", &value, &error));
        QVERIFY(!bridge.hasMethod("jumpToPage"));
        QVERIFY(bridge.memberNames().isEmpty());
    }
};

// FakePlugin is a QWidget, so this test needs a full QApplication.
QTEST_MAIN(TestScriptBridge)
#include "tst_scriptbridge.moc"
