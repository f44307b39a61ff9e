// Loading stub components: their function tables, provider names and seal
// lists, what the loader does with components that fail or overstate their
// lengths, the result codes, the exact provider lookup, and tables that
// outlive the entries built around them.
#include "oesloadertest.h"
#include "showntexts.h"
#include "stdoutcapture.h"

#include "OESUtil.h"

#include <QTest>

using namespace OesLoaderTest;

// Bytes of a literal with its inner zero bytes (not its closing one).
#define BYTES(literal) QByteArray(literal, int(sizeof(literal)) - 1)

namespace {

// Components under "OESV2_HOME" in one temporary folder; the walk root and
// the program folder are folders of their own there.
class Fixture
{
public:
    Fixture()
        : m_env("OESV2_HOME")
        , m_root(m_dir.path() + "/root")
    {
        // The "home" folder is made here even if no component is added, so "nothing installed"
        // means an existing folder with nothing in it, not a bad path.
        QDir().mkpath(m_dir.path() + "/home");
        QDir().mkpath(prog());
        m_env.set(QFile::encodeName(m_dir.path() + "/home"));
    }
    QString prog() const { return m_dir.path() + "/prog"; }
    // Each component gets a folder of its own below "home". The folder name shows up again in the
    // seals of a stub with no list of its own: "a" gives "a-1|Seal of a".
    QString home(const QString &name) const { return m_dir.path() + "/home/" + name; }
    bool add(const QString &name, const QByteArray &conf = QByteArray(), Stub stub = Stub::Full)
    {
        return installStub(home(name), conf, stub);
    }
    // Goes into the program folder and not below "home", so the tests expect it from
    // getMirvexOesInfo() and not in GetVecOesInfo(). findProvider still reaches it by "mirvex" and
    // by "irve", not by the name told here.
    bool addOwn() { return installStub(prog(), "name=own stub\n"); }
    std::string programFolder() const { return toStd(prog()); }

private:
    // Declared before the guards on purpose: m_root is built from its path, and since members are
    // destroyed in reverse order, the folder is removed only after both guards are gone.
    QTemporaryDir m_dir;
    EnvGuard m_env;
    WalkRootGuard m_root;
};

// The slots of a table, by place.
void *slotAt(const stOESWrapper *table, int slot)
{
    // Reads the struct as a plain array of pointers, which holds only while each member of
    // stOESWrapper is one function pointer without padding. The slot is not checked, so callers
    // must stay between 0 and OES_WRAPPER_SLOTS - 1.
    return reinterpret_cast<void *const *>(table)[slot];
}

// The index is the slot number, so an entry put in or moved here shifts the expected place of
// those after it. Slot 4 has no name, and each row of functionTables that gets a component listed
// expects null there.
const char *const kSlotNames[OES_WRAPPER_SLOTS] = {
    "OES_GetProviderInfo", "OES_GetSealList", "OES_GetSeal",       "OES_GetSealImage",
    nullptr,               "OES_GetSignDateTime", "OES_GetSignMethod", "OES_GetDigestMethod",
    "OES_Digest",          "OES_GetSealInfo",  "OES_Sign",          "OES_Verify",
    "OES_CancelSeal",      "OES_GetErrMessage", "OES_Login",        "OES_Logout",
    "OES_GetSignType",
};

// A count of 0 gives an empty list, which is what a run without message boxes has to equal.
QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// Hex lets a seal list with zero bytes pass through a conf made of text lines: A, zero, a, zero,
// zero becomes "list=4100610000".
QByteArray hexList(const QByteArray &bytes)
{
    return "list=" + bytes.toHex() + "\n";
}

} // namespace

// Lets a Stub travel through QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Stub)

class tst_OesLoading : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order. A slot ending in _data is not a test itself;
    // it fills the rows for the slot of the same name before that one runs.
    void functionTables_data();
    void functionTables();
    void duplicateProviderNames();
    void namedProviders_data();
    void namedProviders();
    void sealLists_data();
    void sealLists();
    void sealListFailures_data();
    void sealListFailures();
    void resultCodes_data();
    void resultCodes();
    void exactProviderLookup_data();
    void exactProviderLookup();
    void tablesOutliveReloadsAndManagers();
};

void tst_OesLoading::functionTables_data()
{
    QTest::addColumn<Stub>("stub");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QList<int>>("nullSlots");
    QTest::addColumn<QStringList>("missing");

    QTest::newRow("every function") << Stub::Full << true << QList<int>{4} << QStringList();
    // Slots 14, 15 and 16 are the places of the three missing functions. Their absence is printed,
    // but the component is still listed with null in those places.
    QTest::newRow("no optional functions")
        << Stub::NoOptional << true << QList<int>{4, 14, 15, 16}
        << QStringList{"OES_Login", "OES_Logout", "OES_GetSignType"};
    // Without this function the component is not listed at all, so there is no table to look into
    // and nullSlots stays empty.
    QTest::newRow("no OES_CancelSeal") << Stub::NoCancel << false << QList<int>()
                                       << QStringList{"OES_CancelSeal"};
}

// Every slot holds the library's function of that name, whatever order the
// loader resolves them in; the engine calls them by place.
void tst_OesLoading::functionTables()
{
    QFETCH(Stub, stub);
    QFETCH(bool, listed);
    QFETCH(QList<int>, nullSlots);
    QFETCH(QStringList, missing);

    Fixture f;
    QVERIFY(f.add("component", QByteArray(), stub));
    OESPluginManager manager(f.programFolder());
    // Capturing starts just before the load and ends right after it, because the names of missing
    // functions are printed while the library is being resolved.
    StdoutCapture out;
    const long loaded = manager.LoadOESLibrary();
    const QByteArray printed = out.take();

    for (const QString &name : missing)
        QVERIFY2(printed.contains("util_library_get_function_ptr (" + name.toUtf8() + ")\n"),
                 printed.constData());
    // Together with the loop above this makes the match exact: the expected names are printed and
    // nothing else is. With every function present the count is 0, so the null in slot 4 must not
    // be reported as missing.
    QCOMPARE(printed.count("util_library_get_function_ptr ("), missing.size());
    QCOMPARE(loaded, listed ? 0L : long(OESPluginManager::NoProvider));
    // front() below is undefined on an empty vector, so a row whose component was refused has to
    // end here.
    if (!listed) {
        QVERIFY(manager.GetVecOesInfo().empty());
        return;
    }
    const stOESInfo *info = manager.GetVecOesInfo().front();
    QVERIFY(info->handle);
    for (int slot = 0; slot < OES_WRAPPER_SLOTS; ++slot) {
        if (nullSlots.contains(slot)) {
            QVERIFY2(!slotAt(info->functions, slot), qPrintable(QString::number(slot)));
            continue;
        }
        char *name = const_cast<char *>(kSlotNames[slot]);
        // Checked apart from the comparison below, since two null pointers would compare equal
        // there and hide a function that was never resolved.
        QVERIFY2(slotAt(info->functions, slot), name);
        QVERIFY2(slotAt(info->functions, slot) == util_library_get_function_ptr(info->handle, name),
                 name);
    }
}

// The second of three reports the first one's name: it is dropped, and the
// ids keep the numbers of the loading pass.
void tst_OesLoading::duplicateProviderNames()
{
    Fixture f;
    QVERIFY(f.add("a", "name=Same\n"));
    QVERIFY(f.add("b", "name=Same\n"));
    QVERIFY(f.add("c", "name=Other\n"));
    OESPluginManager manager(f.programFolder());
    QCOMPARE(manager.InitMgr(), 0L);
    QCOMPARE(providerNames(manager), (QStringList{"Same", "Other"}));
    // The dropped "b" has used up id 1, so "Other" is at position 1 of the list but has id 2.
    QCOMPARE(providerIds(manager), (QList<int>{0, 2}));

    // The argument is a position in the list, while GetCurOESFlag() answers with the id: position
    // 1 gives id 2.
    manager.SetCurOESInfoFlag(1);
    QCOMPARE(manager.GetCurOESFlag(), 2);
    QCOMPARE(manager.GetCurOES(), manager.GetVecOesInfo()[1]->functions);
    // 2 is the id of "Other" but lies one past the last position, so it must be refused like -1.
    // That shows ids are not accepted in place of positions.
    for (int outside : {2, -1}) {
        manager.SetCurOESInfoFlag(outside);
        // 0 is also the id of the first provider, so the flag alone does not tell that nothing is
        // selected; the null table does.
        QCOMPARE(manager.GetCurOESFlag(), 0);
        QVERIFY(!manager.GetCurOES());
    }
}

void tst_OesLoading::namedProviders_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("name");

    QTest::newRow("name told") << QByteArray("name=Orvanta Seal\n") << QString("Orvanta Seal");
    QTest::newRow("UTF-8 name") << QByteArray("name=印章厂商\n") << QString("印章厂商");
    // This row and the next hold the limit from both sides: 127 bytes are read whole, and 128 give
    // no name at all instead of a shortened one.
    QTest::newRow("127 bytes fill the room")
        << "name=" + QByteArray(127, 'n') + "\n" << QString(127, 'n');
    QTest::newRow("128 bytes do not fit") << "name=" + QByteArray(128, 'n') + "\n" << QString();
    QTest::newRow("name call fails") << QByteArray("name_rc=4100\n") << QString();
    // The stub tells a three-byte name but reports 300 bytes. The reported length decides, so the
    // name is dropped although "abc" itself would fit.
    QTest::newRow("length beyond the room") << QByteArray("name=abc\nname_len=300\n")
                                            << QString();
    QTest::newRow("negative length") << QByteArray("name=abc\nname_len=-2\n") << QString();
}

// A provider that cannot tell its name stays listed without one.
void tst_OesLoading::namedProviders()
{
    QFETCH(QByteArray, conf);
    QFETCH(QString, name);

    Fixture f;
    QVERIFY(f.add("p", conf));
    OESPluginManager manager(f.programFolder());
    QCOMPARE(manager.LoadOESLibrary(), 0L);
    // LoadAllCompany() is true once some provider has told its name. With a single provider that
    // is the same as its name not being empty.
    QCOMPARE(manager.LoadAllCompany(), !name.isEmpty());
    // For a failing row this is a list holding one empty string, not an empty list, so it also
    // proves that the provider is still there.
    QCOMPARE(providerNames(manager), QStringList{name});
}

void tst_OesLoading::sealLists_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("seals");

    // A list is id, zero, name, zero for each seal, then one more zero to close it; these two
    // pairs take 9 bytes. In such literals no digit from 0 to 7 may follow \0 directly, as it
    // would become part of the escape.
    const QByteArray two = BYTES("A\0a\0B\0b\0\0");
    QTest::newRow("two pairs") << two << QString() << QStringList{"A|a", "B|b"};
    QTest::newRow("filter by id") << two << QString("B") << QStringList{"B|b"};
    QTest::newRow("filter by name") << two << QString("a") << QStringList{"A|a"};
    QTest::newRow("filter matching nothing") << two << QString("c") << QStringList();
    QTest::newRow("filter is not a prefix match") << BYTES("AB\0ab\0\0") << QString("A")
                                                  << QStringList();
    QTest::newRow("UTF-8 name and filter") << BYTES("s-1\0公章\0s-2\0合同章\0\0")
                                           << QString("合同章") << QStringList{"s-2|合同章"};
    QTest::newRow("empty list") << BYTES("\0\0") << QString() << QStringList();
    // With no zero byte the four bytes are one id that never gets a name, so no seal comes out of
    // them.
    QTest::newRow("no terminators at all") << QByteArray("AaBb") << QString() << QStringList();
    QTest::newRow("end of the length ends the name") << BYTES("A\0a") << QString()
                                                     << QStringList{"A|a"};
    // "B" runs into the end of the length before a name starts. Only this last piece is dropped,
    // and the whole pair before it is kept.
    QTest::newRow("id without a name at the end") << BYTES("A\0a\0B") << QString()
                                                  << QStringList{"A|a"};
}

void tst_OesLoading::sealLists()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, filter);
    QFETCH(QStringList, seals);

    Fixture f;
    QVERIFY(f.add("p", hexList(list)));
    OESPluginManager manager(f.programFolder());
    QCOMPARE(manager.InitMgr(), 0L);
    // The call is true only if at least one seal was kept, so an empty list and a filter that
    // matches nothing both give false. The provider stays listed either way, which is why front()
    // can be used next.
    QCOMPARE(manager.LoadAllSealList(nullptr, false, filter), !seals.isEmpty());
    QCOMPARE(sealItems(manager.GetVecOesInfo().front()), seals);
}

void tst_OesLoading::sealListFailures_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<bool>("showMessages");
    QTest::addColumn<long>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("printed");

    const QByteArray refused = "list_rc=8196\nerror_text=印章库中没有印章\n";
    // The result is still 0 because "a" and "c" have seals; a refusal in the first call costs only
    // the provider that made it.
    QTest::newRow("first call fails, shown in the component's words")
        << refused << true << 0L << QStringList{"印章库中没有印章"} << QByteArray();
    QTest::newRow("first call fails, messages off") << refused << false << 0L << QStringList()
                                                    << QByteArray();
    QTest::newRow("first call fails, the text of its code")
        << QByteArray("list_rc=8196\nerror_text=\n") << true << 0L << QStringList{"stub error 8196"}
        << QByteArray();
    // Unlike a refusal in the first call, a failure in the second one ends the whole load with
    // NoSeal and an empty provider list, though "a" and "c" would have had seals. No message is
    // shown.
    QTest::newRow("second call fails")
        << QByteArray("list_second_rc=8196\n") << true << long(OESPluginManager::NoSeal)
        << QStringList() << QByteArray();
    QTest::newRow("length beyond the room")
        << QByteArray("list_len_extra=64\n") << true << long(OESPluginManager::NoSeal)
        << QStringList() << QByteArray("seal list longer than its buffer");
}

// The middle one of three providers fails its seal list.
void tst_OesLoading::sealListFailures()
{
    QFETCH(QByteArray, conf);
    QFETCH(bool, showMessages);
    QFETCH(long, result);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, printed);

    Fixture f;
    QVERIFY(f.add("a"));
    QVERIFY(f.add("b", conf));
    QVERIFY(f.add("c"));
    MessageCollector boxes;
    OESPluginManager manager(f.programFolder());
    StdoutCapture out;
    QCOMPARE(manager.Load(nullptr, showMessages, QString()), result);
    QVERIFY2(out.take().contains(printed), printed.constData());
    MX_COMPARE_TEXTS(boxes.texts, messages);
    QCOMPARE(boxes.titles, repeated(messages.size(), QStringLiteral("提示")));
    // A failed load leaves no entries, so the indexes 0 to 2 below may be used only after a result
    // of 0.
    if (result != 0) {
        QVERIFY(manager.GetVecOesInfo().empty());
        return;
    }
    const std::vector<stOESInfo *> providers = manager.GetVecOesInfo();
    QCOMPARE(int(providers.size()), 3);
    QCOMPARE(sealItems(providers[0]), QStringList{"a-1|Seal of a"});
    QCOMPARE(sealItems(providers[1]), QStringList());
    // "c" comes after the failing "b", so its seal proves that the load went on past the failure.
    QCOMPARE(sealItems(providers[2]), QStringList{"c-1|Seal of c"});
}

void tst_OesLoading::resultCodes_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QByteArrayList>("confs");
    // The three result columns belong to LoadOESLibrary, InitMgr and Load, which resultCodes()
    // calls in this order on one manager.
    QTest::addColumn<long>("library");
    QTest::addColumn<long>("initMgr");
    QTest::addColumn<long>("load");

    const long none = OESPluginManager::NoProvider;
    const long noName = OESPluginManager::NoProviderName;
    const long noSeal = OESPluginManager::NoSeal;
    QTest::newRow("nothing installed") << false << QByteArrayList() << none << none << none;
    // The own provider is enough for InitMgr, but it is not a listed one, so the other two calls
    // still report NoProvider.
    QTest::newRow("only the own provider") << true << QByteArrayList() << none << 0L << none;
    QTest::newRow("a usable provider") << false << QByteArrayList{""} << 0L << 0L << 0L;
    // The same unnamed components give two different codes: NoSeal from InitMgr and NoProviderName
    // from Load. The own provider in the next row turns only the first of them into 0.
    QTest::newRow("no provider tells its name")
        << false << QByteArrayList{"name_rc=1\n", "name_len=999\n"} << 0L << noSeal << noName;
    QTest::newRow("no name, but the own provider")
        << true << QByteArrayList{"name_rc=1\n"} << 0L << 0L << noName;
    QTest::newRow("one named among unnamed")
        << false << QByteArrayList{"name_rc=1\n", ""} << 0L << 0L << 0L;
    QTest::newRow("no seals") << false << QByteArrayList{hexList(QByteArray(2, '\0'))} << 0L << 0L
                              << noSeal;
    // "broken" is not a conf but a mark: resultCodes() installs a stub without OES_CancelSeal for
    // it, with no conf.
    QTest::newRow("only a broken component") << false << QByteArrayList{"broken"} << none << none
                                             << none;
}

void tst_OesLoading::resultCodes()
{
    QFETCH(bool, own);
    QFETCH(QByteArrayList, confs);
    QFETCH(long, library);
    QFETCH(long, initMgr);
    QFETCH(long, load);

    Fixture f;
    if (own)
        QVERIFY(f.addOwn());
    for (int i = 0; i < confs.size(); ++i) {
        const bool broken = confs[i] == "broken";
        QVERIFY(f.add(QString("p%1").arg(i), broken ? QByteArray() : confs[i],
                      broken ? Stub::NoCancel : Stub::Full));
    }
    MessageCollector boxes;
    OESPluginManager manager(f.programFolder());
    // One manager makes all three loads, so each call also has to replace what the one before it
    // left. In the "no seals" row two successes are followed by NoSeal and an empty list.
    QCOMPARE(manager.LoadOESLibrary(), library);
    QCOMPARE(manager.InitMgr(), initMgr);
    QCOMPARE(manager.Load(nullptr, true, QString()), load);
    QCOMPARE(bool(manager.getMirvexOesInfo()), own);
    if (load != 0)
        QVERIFY(manager.GetVecOesInfo().empty());
    // At most one box is expected for the three calls: only Load shows one, and only for
    // NoProvider. Missing names or seals are told by the result code alone.
    MX_COMPARE_TEXTS(boxes.texts, load == OESPluginManager::NoProvider
                 ? QStringList{QStringLiteral("签章插件没有安装或安装失败！")}
                 : QStringList());
    QCOMPARE(boxes.titles, repeated(boxes.texts.size(), QStringLiteral("提示")));
}

void tst_OesLoading::exactProviderLookup_data()
{
    QTest::addColumn<QString>("name");
    // The place in the provider list, or -1 when the answer is not in it. The own provider gives
    // -1 too, so the "own" column tells it from a name that was not found.
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("own");

    // Both names hold "ABC", so a search for a part alone would stop at "ABC Ltd" in position 0.
    // Position 1 shows that the exact match is tried first.
    QTest::newRow("ABC, listed after ABC Ltd") << QString("ABC") << 1 << false;
    QTest::newRow("ABC Ltd") << QString("ABC Ltd") << 0 << false;
    QTest::newRow("a part of a name: the first provider that holds it") << QString("AB") << 0 << false;
    QTest::newRow("a part of the own provider's name") << QString("irve") << -1 << true;
    QTest::newRow("other case") << QString("abc") << -1 << false;
    // The empty name equals that of the unnamed provider and is also a part of every other name,
    // so without a rule of its own it would find somebody.
    QTest::newRow("empty name, though one provider has none") << QString() << -1 << false;
    QTest::newRow("mirvex is the own provider") << QString("mirvex") << -1 << true;
}

// The provider named exactly comes first ("ABC" is not read, verified or
// deleted by "ABC Ltd" while "ABC" is there); else the first whose name
// holds the recorded one; an empty company is nobody's.
void tst_OesLoading::exactProviderLookup()
{
    QFETCH(QString, name);
    QFETCH(int, position);
    QFETCH(bool, own);

    Fixture f;
    QVERIFY(f.add("a", "name=ABC Ltd\n"));
    QVERIFY(f.add("b", "name=ABC\n"));
    QVERIFY(f.add("c", "name_rc=1\n"));
    QVERIFY(f.addOwn());
    OESPluginManager manager(f.programFolder());
    QCOMPARE(manager.InitMgr(), 0L);
    QCOMPARE(providerNames(manager), (QStringList{"ABC Ltd", "ABC", ""}));

    // No row expects 99, so a lookup that leaves the position unwritten fails the next check.
    int found = 99;
    stOESInfo *info = manager.findProvider(toStd(name), &found);
    QCOMPARE(found, position);
    if (own)
        QCOMPARE(info, manager.getMirvexOesInfo());
    else if (position >= 0)
        QCOMPARE(info, manager.GetVecOesInfo()[size_t(position)]);
    else
        QVERIFY(!info);
}

// A reload and the end of a manager free the entries, not the tables: the
// engine and the page view may still hold one.
void tst_OesLoading::tablesOutliveReloadsAndManagers()
{
    Fixture f;
    QVERIFY(f.add("kept", "name=Kept\n"));
    // Made with new so that it can be ended in the middle of the test, while the table it handed
    // out is still in use.
    auto *first = new OESPluginManager(f.programFolder());
    QCOMPARE(first->InitMgr(), 0L);
    stOESWrapper *table = first->GetCurOES();
    QVERIFY(table);

    QCOMPARE(first->InitMgr(), 0L);
    QCOMPARE(first->GetCurOES(), table);
    OESPluginManager second(f.programFolder());
    QCOMPARE(second.InitMgr(), 0L);
    // A second manager gets the very same table for the same component, so a table belongs to the
    // loaded component and not to one manager.
    QCOMPARE(second.GetCurOES(), table);
    delete first;
    second.UnloadOESLibrary();

    // The buffers are zeroed and one byte larger than the 127 told to the call, so a closing zero
    // remains even when a name fills its room.
    unsigned char name[128] = {}, other[3][128] = {};
    int lengths[4] = {127, 127, 127, 127};
    // Equal pointers would not show that the library is still loaded. This call runs its code
    // after one manager was deleted and the other unloaded.
    QCOMPARE(table->getProviderInfo(name, &lengths[0], other[0], &lengths[1], other[1],
                                    &lengths[2], other[2], &lengths[3]),
             OES_OK);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(name)), QByteArray("Kept"));
}

// Supplies main(). The .moc file has to be included below because the Q_OBJECT class is defined in
// this .cpp and not in a header.
QTEST_MAIN(tst_OesLoading)
#include "tst_oesloading.moc"
