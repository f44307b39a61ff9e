// The loader with the suite's own component "mirvex" in both its places and
// a seal made by oes-tool: what a full load lists, signing and verifying
// through the table the loader hands out, and a table and a sign record
// that are still used after the components were reloaded and the seal
// freed.
#include "oesloadertest.h"
#include "showntexts.h"

#include "MXGlobalManager.h"

#include <QImage>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace OesLoaderTest;

namespace {

// initTestCase() gives this to oes-tool when the seal is made and login() hands it to the
// component, so both must use the one constant.
const QByteArray kPin = "seal-pin-2024";
const QString kSealName = QStringLiteral("测试印章");
const QByteArray kProperty = "/Doc_0/Signs/Sign_0/Signature.xml";

// data() detaches shared bytes, so writing through the pointer does not reach other copies. The
// pointer lasts only as long as the array, which is why the helpers below take their inputs by
// value or copy them first.
unsigned char *uc(QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(bytes.data());
}

// The two calls of an output: its size, then its bytes.
template <typename Call>
QByteArray fetch(Call call, int *rc = nullptr)
{
    // If the size call fails, the second call is skipped and the result is empty. Otherwise a
    // reported size of 32 gives a zeroed buffer of 33 bytes, 32 are offered as room, and the
    // result is cut to the length the second call reports. rc receives the code of the last call
    // made.
    int length = 0;
    int result = call(nullptr, &length);
    QByteArray out;
    if (result == OES_OK) {
        out = QByteArray(length + 1, '\0');
        int room = length;
        result = call(reinterpret_cast<unsigned char *>(out.data()), &room);
        out.truncate(result == OES_OK ? room : 0);
    }
    if (rc)
        *rc = result;
    return out;
}

// The table's slots are reached by their places, as the engine does.
template <typename Function>
Function slot(const stOESWrapper *table, int place)
{
    // Nothing ties the place to the type: the caller has to name the function type that belongs to
    // the slot, or the call goes out with the wrong arguments.
    return reinterpret_cast<Function>(reinterpret_cast<void *const *>(table)[place]);
}

int login(const stOESWrapper *table)
{
    QByteArray pin = kPin;
    return slot<OES_Login_t>(table, 14)(uc(pin), pin.size());
}

QByteArray digestOf(const stOESWrapper *table, QByteArray data)
{
    // The method is copied into a local array because the table takes pointers to bytes that are
    // not const. The lambda runs twice, once for the size and once for the digest.
    QByteArray method = OES_DIGEST_SM3;
    return fetch([&](unsigned char *out, int *length) {
        return slot<OES_Digest_t>(table, 8)(uc(data), data.size(), uc(method), method.size(), out,
                                            length);
    });
}

QByteArray sign(const stOESWrapper *table, QByteArray sealId, QByteArray digest, int *rc)
{
    // The property given here is the one verify() passes again. rc goes through fetch, so a
    // refused signature is seen as its code together with an empty value.
    QByteArray property = kProperty, method = OES_METHOD_SM2_SM3;
    return fetch(
        [&](unsigned char *out, int *length) {
            return slot<OES_Sign_t>(table, 10)(uc(sealId), sealId.size(), uc(property),
                                               property.size(), uc(digest), digest.size(),
                                               uc(method), method.size(), nullptr, 0, out, length);
        },
        rc);
}

int verify(const stOESWrapper *table, QByteArray digest, QByteArray value)
{
    QByteArray property = kProperty;
    return slot<OES_Verify_t>(table, 11)(nullptr, 0, uc(property), property.size(), uc(digest),
                                         digest.size(), nullptr, 0, nullptr, 0, uc(value),
                                         value.size(), 0);
}

// The seal name that OES_GetSealInfo reads from seal data.
QString sealNameIn(const stOESWrapper *table, const unsigned char *data, long length)
{
    return QString::fromUtf8(fetch([&](unsigned char *out, int *outLength) {
        // The call has eleven outputs, each a buffer with its length. Only output 4, the seal
        // name, ever gets a buffer; the other ten stay null with length 0 on both passes.
        unsigned char *buffers[11] = {};
        int lengths[11] = {};
        buffers[4] = out;
        // The length goes in from fetch and back out after the call, so that fetch sees the size
        // on the first pass and the bytes written on the second.
        lengths[4] = *outLength;
        const int r = table->getSealInfo(
            const_cast<unsigned char *>(data), int(length), buffers[0], &lengths[0], buffers[1],
            &lengths[1], buffers[2], &lengths[2], buffers[3], &lengths[3], buffers[4], &lengths[4],
            buffers[5], &lengths[5], buffers[6], &lengths[6], buffers[7], &lengths[7], buffers[8],
            &lengths[8], buffers[9], &lengths[9], buffers[10], &lengths[10]);
        *outLength = lengths[4];
        return r;
    }));
}

// A seal taken from the component as the signing service takes one.
stSeal *takeSeal(const stOESWrapper *table, const stSealInfo &entry)
{
    // The seal is made with new and handed to the caller, who passes it on to a manager through
    // SetCurSeal.
    auto *seal = new stSeal;
    seal->sealId = entry.sealId;
    seal->sealName = entry.sealName;
    QByteArray id = QByteArray::fromStdString(entry.sealId);
    const QByteArray data = fetch([&](unsigned char *out, int *length) {
        return table->getSeal(uc(id), id.size(), out, length);
    });
    int width = 0, height = 0;
    // getSealImage takes bytes that are not const, so it works on a copy and the data stored in
    // the seal stays as getSeal returned it.
    QByteArray dataCopy = data;
    const QByteArray picture = fetch([&](unsigned char *out, int *length) {
        return table->getSealImage(uc(dataCopy), dataCopy.size(), 0, out, length, &width, &height);
    });
    // The seal needs memory of its own because the byte arrays end with this function. The extra
    // byte leaves a zero behind the data and keeps the request above 0 for an empty result.
    seal->sealData = static_cast<unsigned char *>(calloc(size_t(data.size()) + 1, 1));
    memcpy(seal->sealData, data.constData(), size_t(data.size()));
    seal->sealDataLen = data.size();
    seal->picture = static_cast<unsigned char *>(calloc(size_t(picture.size()) + 1, 1));
    memcpy(seal->picture, picture.constData(), size_t(picture.size()));
    seal->pictureLen = picture.size();
    seal->width = float(width);
    seal->height = float(height);
    return seal;
}

} // namespace

class tst_OesProvider : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, which rely on the folders, the variables and
    // m_sealId it leaves behind.
    void initTestCase();
    void loadListsProvidersInFolderOrder();
    void onlyTheProgramFolderComponent();
    void signsAndVerifiesThroughTheTable();
    void tableAndSignRecordOutliveReload();
    void programFolderOfTheGlobalManager();

private:
    // The manager loaded, with the listed "mirvex" made current.
    stOESWrapper *loadAndSelectMirvex(OESPluginManager &manager);

    // First member, so it is destroyed last: the guards below let go of their settings while the
    // folder still exists.
    QTemporaryDir m_dir;
    QString m_prog;
    QByteArray m_sealId;
    EnvGuard m_home{"OESV2_HOME"};
    EnvGuard m_store{"MIRVEX_SEAL_STORE"};
    EnvGuard m_trust{"MIRVEX_SEAL_TRUST"};
    std::unique_ptr<WalkRootGuard> m_root;
};

void tst_OesProvider::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString store = m_dir.path() + "/store";
    // The component has to look into the same store that the tool is told to write by --store.
    m_store.set(QFile::encodeName(store));
    // With no trust folder a sound signature ends in OES_ERR_SIGNER_UNTRUSTED, the code the
    // signing tests expect.
    m_trust.unset();

    QProcess tool;
    tool.start(QStringLiteral(OES_TOOL),
               {"--store", store, "make-seal", kSealName, "--days", "30", "--pin-stdin"});
    QVERIFY(tool.waitForStarted());
    tool.write(kPin + "\n");
    // Closing the channel ends the tool's standard input, so it cannot go on waiting for more
    // after the PIN line.
    tool.closeWriteChannel();
    // Five minutes instead of Qt's default of 30 seconds, so that a slow machine does not fail the
    // whole suite here.
    QVERIFY(tool.waitForFinished(300000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    m_prog = m_dir.path() + "/prog";
    // The same library goes to two places. The copy in the program folder becomes the own
    // provider, and the one under plugins/seal/mirvex becomes a listed one.
    QVERIFY(installLibrary(QStringLiteral(OES_LIBRARY), m_prog));
    QVERIFY(installLibrary(QStringLiteral(OES_LIBRARY), m_prog + "/plugins/seal/mirvex"));
    QVERIFY(installStub(m_dir.path() + "/home/a", "name=Alpha\n"));
    QVERIFY(installStub(m_dir.path() + "/home/b", "name=Beta\n"));
    m_home.set(QFile::encodeName(m_dir.path() + "/home"));
    m_root.reset(new WalkRootGuard(m_dir.path() + "/root"));

    OESPluginManager manager(toStd(m_prog));
    // The id of the new seal is not known beforehand, so it is read back from a load filtered by
    // the seal's name. The size is checked before front() is used.
    QCOMPARE(manager.Load(nullptr, false, kSealName), 0L);
    int position = -1;
    const stOESInfo *mirvex = manager.findProvider("mirvex", &position);
    QVERIFY(mirvex && position >= 0 && mirvex->sealList.size() == 1);
    m_sealId = QByteArray::fromStdString(mirvex->sealList.front().sealId);
}

stOESWrapper *tst_OesProvider::loadAndSelectMirvex(OESPluginManager &manager)
{
    // QVERIFY cannot be used in a function that returns a value, so failures come back as null and
    // the callers verify the table.
    if (manager.Load(nullptr, false, QString()) != 0)
        return nullptr;
    int position = -1;
    // A position below 0 means that only the own provider was found. It is not in the list and
    // cannot be selected by position.
    if (!manager.findProvider("mirvex", &position) || position < 0)
        return nullptr;
    manager.SetCurOESInfoFlag(position);
    return manager.GetCurOES();
}

// Folders load in ascending order of their paths ("home" before "prog");
// the program folder's own copy stays out of the list.
void tst_OesProvider::loadListsProvidersInFolderOrder()
{
    OESPluginManager manager(toStd(m_prog));
    QCOMPARE(manager.Load(nullptr, false, QString()), 0L);
    QCOMPARE(providerNames(manager), (QStringList{"Alpha", "Beta", "mirvex"}));
    QCOMPARE(providerIds(manager), (QList<int>{0, 1, 2}));

    const std::vector<stOESInfo *> providers = manager.GetVecOesInfo();
    QCOMPARE(sealItems(providers[0]), QStringList{"a-1|Seal of a"});
    QCOMPARE(sealItems(providers[1]), QStringList{"b-1|Seal of b"});
    const QStringList mirvexSeals = sealItems(providers[2]);
    QCOMPARE(mirvexSeals.size(), 1);
    QCOMPARE(mirvexSeals.front(), QString::fromUtf8(m_sealId) + '|' + kSealName);

    const stOESInfo *own = manager.getMirvexOesInfo();
    QVERIFY(own);
    QCOMPARE(QString::fromStdString(own->providerName), QString("mirvex"));
    // The two copies are separate libraries at separate paths, so each has its own table although
    // both are called "mirvex".
    QVERIFY(own->functions != providers[2]->functions);

    // A seal filter keeps only the seal it names.
    QCOMPARE(manager.Load(nullptr, false, kSealName), 0L);
    // The list is asked for again because the reload freed the entries in "providers". mirvexSeals
    // holds plain strings and may still be compared.
    QCOMPARE(sealItems(manager.GetVecOesInfo()[2]), mirvexSeals);
    QVERIFY(manager.GetVecOesInfo()[0]->sealList.empty());
}

void tst_OesProvider::onlyTheProgramFolderComponent()
{
    QTemporaryDir dir;
    QVERIFY(installLibrary(QStringLiteral(OES_LIBRARY), dir.path()));
    // A guard of its own, so that the suite's setting is back when this test ends; the next one
    // needs Alpha and Beta again.
    EnvGuard home("OESV2_HOME");
    home.unset();
    MessageCollector boxes;
    OESPluginManager manager(toStd(dir.path()));
    // Same codes as the stub row with only the own provider: InitMgr is content with it, the other
    // two calls are not.
    QCOMPARE(manager.LoadOESLibrary(), long(OESPluginManager::NoProvider));
    QCOMPARE(manager.InitMgr(), 0L);
    QCOMPARE(manager.Load(nullptr, true, QString()), long(OESPluginManager::NoProvider));
    QVERIFY(manager.getMirvexOesInfo());
    QVERIFY(manager.GetVecOesInfo().empty());
    MX_COMPARE_TEXTS(boxes.texts, QStringList{QStringLiteral("签章插件没有安装或安装失败！")});
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("提示")});
}

void tst_OesProvider::signsAndVerifiesThroughTheTable()
{
    OESPluginManager manager(toStd(m_prog));
    const stOESWrapper *table = loadAndSelectMirvex(manager);
    QVERIFY(table);
    // Alpha and Beta have the ids 0 and 1, so the listed "mirvex" is 2.
    QCOMPARE(manager.GetCurOESFlag(), 2);

    // Login comes before signing, as the PIN is not among the arguments of the sign call.
    QCOMPARE(login(table), OES_OK);
    const QByteArray digest = digestOf(table, "the signed file's bytes");
    QCOMPARE(digest.size(), 32);
    int rc = -1;
    const QByteArray value = sign(table, m_sealId, digest, &rc);
    QCOMPARE(rc, OES_OK);
    QVERIFY(!value.isEmpty());

    // Valid; no trust folder, so the signer is not trusted.
    QCOMPARE(verify(table, digest, value), OES_ERR_SIGNER_UNTRUSTED);
    // One bit of a copy is flipped while the signature value stays the same. The answer then is
    // the digest mismatch and no longer the untrusted signer, so the mismatch takes precedence.
    QByteArray changed = digest;
    changed[0] = char(changed[0] ^ 1);
    QCOMPARE(verify(table, changed, value), OES_ERR_DIGEST_MISMATCH);
}

// The page view keeps the sign record, and the engine the table, while the
// seal dialog frees its seal and the components are reloaded.
void tst_OesProvider::tableAndSignRecordOutliveReload()
{
    // Made with new so that it can be deleted before the record is used for the last checks.
    auto *manager = new OESPluginManager(toStd(m_prog));
    stOESWrapper *table = loadAndSelectMirvex(*manager);
    QVERIFY(table);
    stSeal *seal = takeSeal(table, manager->GetVecOesInfo()[2]->sealList.front());
    QVERIFY(seal->sealDataLen > 0 && seal->pictureLen > 0);
    manager->SetCurSeal(seal);

    stSignature record;
    record.functions = manager->GetCurOES();
    // The record gets its own copy of the seal's bytes, while its table pointer is only borrowed.
    // Both have to stay usable after the manager is gone.
    QVERIFY(record.copySeal(manager->GetCurSeal()));
    // Copied now, because "seal" points to freed memory after the next step and could not be
    // compared later.
    const QByteArray sealData(reinterpret_cast<const char *>(seal->sealData), seal->sealDataLen);
    // The manager owns its current seal: this frees it.
    manager->SetCurSeal(nullptr);

    QCOMPARE(manager->Load(nullptr, false, QString()), 0L);
    // No provider was selected again after the reload, so the current choice has to survive it
    // with the same table.
    QCOMPARE(manager->GetCurOES(), table);
    delete manager;

    // From here on only the record is used, since both the manager and the seal are gone.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(record.sealData), int(record.sealDataLen)),
             sealData);
    QCOMPARE(sealNameIn(record.functions, record.sealData, record.sealDataLen), kSealName);
    const QImage picture = QImage::fromData(record.picture, int(record.pictureLen));
    QVERIFY(!picture.isNull());
    QVERIFY(record.width > 0 && record.height > 0);

    QCOMPARE(login(record.functions), OES_OK);
    const QByteArray digest = digestOf(record.functions, "signed after the reload");
    int rc = -1;
    // The seal id also comes from the record, by its stored length, so the signature does not lean
    // on anything the manager held.
    const QByteArray value =
        sign(record.functions, QByteArray(record.sealId, int(record.sealIdLen)), digest, &rc);
    QCOMPARE(rc, OES_OK);
    QCOMPARE(verify(record.functions, digest, value), OES_ERR_SIGNER_UNTRUSTED);
}

// The build's own program folder, as the global manager gives it to the
// signing service (with a closing "/" when found through MXUtil.so).
void tst_OesProvider::programFolderOfTheGlobalManager()
{
    EnvGuard home("OESV2_HOME");
    home.unset();
    const QString cwd = QDir::currentPath();
    // The path is kept as a string of its own, so the global manager can be destroyed before the
    // loader runs. The working directory is put back afterwards to keep relative paths as they
    // were.
    const QString programPath = MXGlobalManager::instance()->programPath();
    MXGlobalManager::destroyInstance();
    QDir::setCurrent(cwd);
    // With a closing "/" this gives a doubled slash, which names the same file on a POSIX system.
    QVERIFY(QFile::exists(programPath + "/liboes.so"));

    OESPluginManager manager(toStd(programPath));
    QCOMPARE(manager.InitMgr(), 0L);
    QVERIFY(manager.getMirvexOesInfo());
    int position = -1;
    QVERIFY(manager.findProvider("mirvex", &position));
    // Finding "mirvex" is not enough, as the own provider answers to that name with -1. A position
    // of 0 or more shows that the build also has the listed copy.
    QVERIFY(position >= 0);
    QCOMPARE(providerNames(manager), QStringList{"mirvex"});
}

QTEST_MAIN(tst_OesProvider)
#include "tst_oesprovider.moc"
