// The seal-component records as the document model and the page view use
// them (this test links MXDoc and MXModuleManager, not MXFrame): the sign
// record owns copies of its seal, a cross-page record is a sign record, and
// a provider is found by its exact name; a verification row reads as one
// of four states.
#include "MXSealRecords.h"
#include "MXVerifyResult.h"

#include <QTest>

#include <cstring>
#include <memory>

namespace {

// A seal as a component fills it, buffers malloc'ed.
stSeal *makeSeal(const std::string &id, const QByteArray &data, const QByteArray &picture)
{
    auto *seal = new stSeal;
    seal->sealId = id;
    seal->sealName = "name of " + id;
    auto copy = [](const QByteArray &bytes, unsigned char **to, int *length) {
        if (bytes.isNull())
            return;
        *to = static_cast<unsigned char *>(calloc(size_t(bytes.size()) + 1, 1));
        memcpy(*to, bytes.constData(), size_t(bytes.size()));
        *length = bytes.size();
    };
    copy(data, &seal->sealData, &seal->sealDataLen);
    copy(picture, &seal->picture, &seal->pictureLen);
    seal->width = 40;
    seal->height = 38;
    return seal;
}

QByteArray bytes(const void *data, long length)
{
    return QByteArray(static_cast<const char *>(data), int(length));
}

} // namespace

class tst_SealRecords : public QObject
{
    Q_OBJECT

private slots:
    void signRecordOwnsItsSeal();
    void sealWithoutPicture();
    void crossRecordIsASignRecord();
    void lookupByName_data();
    void lookupByName();
    void verifyRowToDisplay_data();
    void verifyRowToDisplay();
};

// The seal dialog frees its seals when it is shown again; the page view
// still holds the record.
void tst_SealRecords::signRecordOwnsItsSeal()
{
    stSignature record;
    std::unique_ptr<stSeal> first(makeSeal("seal-1", QByteArray("DER\0seal", 8), "PNG1"));
    QVERIFY(record.copySeal(first.get()));
    first.reset();

    QCOMPARE(bytes(record.sealData, record.sealDataLen), QByteArray("DER\0seal", 8));
    QCOMPARE(record.sealData[record.sealDataLen], 0);
    QCOMPARE(QByteArray(record.sealId), QByteArray("seal-1"));
    QCOMPARE(record.sealIdLen, 6L);
    QCOMPARE(bytes(record.picture, record.pictureLen), QByteArray("PNG1"));
    QCOMPARE(record.width, 40.0f);
    QCOMPARE(record.height, 38.0f);

    // A refill replaces the copies (the old ones are freed: LSan would
    // report them).
    std::unique_ptr<stSeal> second(makeSeal("seal-22", "data-2", "PNG-2"));
    QVERIFY(record.copySeal(second.get()));
    second.reset();
    QCOMPARE(QByteArray(record.sealId), QByteArray("seal-22"));
    QCOMPARE(bytes(record.picture, record.pictureLen), QByteArray("PNG-2"));

    record.providerName = "mirvex";
    record.positionMode = SIGN_POSITION_PAGE_RANGE;
    record.pageRange = "1,2-3";
    record.clear();
    QVERIFY(!record.functions && !record.sealData && !record.sealId && !record.picture);
    QCOMPARE(record.sealDataLen + record.sealIdLen + record.pictureLen, 0L);
    QCOMPARE(record.width + record.height, 0.0f);
    QVERIFY(record.providerName.isEmpty() && record.pageRange.isEmpty());
    QCOMPARE(record.positionMode, int(SIGN_POSITION_ONCE));
}

// A seal whose component has not given the picture yet.
void tst_SealRecords::sealWithoutPicture()
{
    std::unique_ptr<stSeal> seal(makeSeal("no-picture", "data", QByteArray()));
    stSignature record;
    QVERIFY(record.copySeal(seal.get()));
    QVERIFY(!record.picture);
    QCOMPARE(record.pictureLen, 0L);
    QCOMPARE(bytes(record.sealData, record.sealDataLen), QByteArray("data"));

    QVERIFY(record.copySeal(nullptr));
    QVERIFY(!record.sealData && !record.sealId);
}

void tst_SealRecords::crossRecordIsASignRecord()
{
    stCrossSignature cross;
    QCOMPARE(cross.firstPageShare, 20);
    QCOMPARE(cross.pageStep, 2);
    std::unique_ptr<stSeal> seal(makeSeal("cross", "data", "PNG"));
    QVERIFY(cross.copySeal(seal.get()));
    cross.providerName = "mirvex";
    cross.distributionKind = 5;
    cross.firstPageShare = 35;
    cross.pageStep = 7;
    cross.customList = "1-0.2,2-0.8";

    stSignature *asSign = &cross;
    QCOMPARE(static_cast<void *>(asSign), static_cast<void *>(&cross));
    QCOMPARE(QByteArray(asSign->sealId), QByteArray("cross"));
    QCOMPARE(asSign->providerName, QString("mirvex"));
    QCOMPARE(static_cast<stCrossSignature *>(asSign)->customList, QString("1-0.2,2-0.8"));

    cross.clear();
    QVERIFY(!cross.sealData && cross.providerName.isEmpty());
    QCOMPARE(cross.pageRangeKind, 0);
    QCOMPARE(cross.distributionKind, 0);
    QCOMPARE(cross.firstPageShare, 20);
    QCOMPARE(cross.pageStep, 2);
    QVERIFY(cross.customList.isEmpty());
}

void tst_SealRecords::lookupByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    QTest::newRow("ABC, listed after ABC Ltd") << QString("ABC") << 2;
    QTest::newRow("ABC Ltd") << QString("ABC Ltd") << 1;
    QTest::newRow("no name holds it") << QString("XYZ") << -1;
    // No equal name: the first that holds it, as batch verification picks.
    QTest::newRow("part of a name") << QString("Ltd") << 1;
    QTest::newRow("part of two names: the first") << QString("AB") << 1;
    QTest::newRow("empty company, though a provider has no name") << QString() << -1;
    QTest::newRow("the first of two mirvex") << QString("mirvex") << 3;
}

void tst_SealRecords::lookupByName()
{
    QFETCH(QString, name);
    QFETCH(int, index);

    stOESinterface unnamed, abcLtd, abc, mirvex, ownMirvex;
    abcLtd.providerName = "ABC Ltd";
    abc.providerName = "ABC";
    mirvex.providerName = "mirvex";
    ownMirvex.providerName = "mirvex";
    const QVector<stOESinterface *> list{&unnamed, &abcLtd, &abc, &mirvex, nullptr, &ownMirvex};
    QCOMPARE(findOESInterfaceByName(list, name), index < 0 ? nullptr : list[index]);
}

void tst_SealRecords::verifyRowToDisplay_data()
{
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("changedText");

    const QString tail = QStringLiteral("signer=张三\nseal=测试章\nsigntime=20230115083000Z\n");
    QTest::newRow("valid") << true << "state=valid\nreason=\n" + tail << int(VERIFY_STATE_VALID)
                           << "sign_right.png" << "验证结果：文档完好无损！" << "";
    QTest::newRow("untrusted") << true << "state=untrusted\nreason=no chain\n" + tail
                               << int(VERIFY_STATE_UNTRUSTED) << "sign_untrusted.png"
                               << "验证结果：文档完好无损，签名者不受信任！" << "";
    QTest::newRow("invalid, two files changed")
        << false
        << "state=invalid\nreason=文档已被修改\nchanged=/Doc_0/a.xml\nchanged=/Doc_0/b.xml\n" + tail
        << int(VERIFY_STATE_INVALID) << "sign_error.png" << "验证结果：文档被篡改！"
        << "已改动：/Doc_0/a.xml\n/Doc_0/b.xml";
    QTest::newRow("invalid, bad signature")
        << false << "state=invalid\nreason=签名验证失败\n" + tail << int(VERIFY_STATE_INVALID)
        << "sign_error.png" << "验证结果：签章无效（签名验证失败）" << "";
    QTest::newRow("cannot, with reason")
        << false << "state=cannot\nreason=不支持的签名算法\n" + tail
        << int(VERIFY_STATE_CANNOT_CHECK) << "warning.png"
        << "验证结果：无法验证（不支持的签名算法）" << "";
    // "changed" lines of a signature that could not be checked are no
    // verdict on the files.
    QTest::newRow("cannot, changed lines ignored")
        << false << "state=cannot\nreason=x\nchanged=/Doc_0/a.xml\n" << int(VERIFY_STATE_CANNOT_CHECK)
        << "warning.png" << "验证结果：无法验证（x）" << "";
    QTest::newRow("cannot, no reason") << false << "state=cannot\n" << int(VERIFY_STATE_CANNOT_CHECK)
                                       << "warning.png"
                                       << "验证结果：无法验证（原因不明）" << "";
    QTest::newRow("no report") << false << "" << int(VERIFY_STATE_CANNOT_CHECK) << "warning.png"
                               << "验证结果：无法验证（无验证报告）" << "";
    QTest::newRow("no state line, verified")
        << true << "reason=\n" + tail << int(VERIFY_STATE_CANNOT_CHECK) << "warning.png"
        << "验证结果：无法验证（无验证报告）" << "";
    // The engine refused the signature, yet the report calls it intact:
    // never shown as intact.
    QTest::newRow("valid, not verified")
        << false << "state=valid\nreason=\n" << int(VERIFY_STATE_CANNOT_CHECK) << "warning.png"
        << "验证结果：无法验证（原因不明）" << "";
    QTest::newRow("invalid, verified")
        << true << "state=invalid\nreason=y\n" << int(VERIFY_STATE_CANNOT_CHECK) << "warning.png"
        << "验证结果：无法验证（验证结果与验证报告不符）" << "";
    // A seal name that tries to start a state line of its own.
    QTest::newRow("state= inside a value") << true << "seal=x state=valid\nstate=untrusted\n"
                                           << int(VERIFY_STATE_UNTRUSTED) << "sign_untrusted.png"
                                           << "验证结果：文档完好无损，签名者不受信任！" << "";
}

void tst_SealRecords::verifyRowToDisplay()
{
    QFETCH(bool, verified);
    QFETCH(QString, report);
    QFETCH(int, state);
    QFETCH(QString, picture);
    QFETCH(QString, text);
    QFETCH(QString, changedText);

    stVerifySignData row;
    row.verified = verified;
    row.report = report;
    QCOMPARE(int(row.state()), state);
    const MXVerifyResult result = MXVerifyResult::fromRow(row);
    QCOMPARE(int(result.state), state);
    QCOMPARE(result.pictureName(), picture);
    QCOMPARE(result.text(), text);
    QCOMPARE(result.changedText(), changedText);
    if (report.contains(QStringLiteral("signer=张三"))) {
        QCOMPARE(result.signer, QStringLiteral("张三"));
        QCOMPARE(result.seal, QStringLiteral("测试章"));
        QCOMPARE(result.signTime, QStringLiteral("20230115083000Z"));
    }
}

QTEST_GUILESS_MAIN(tst_SealRecords)
#include "tst_sealrecords.moc"
