// A PDF signed by another program (the engine tests' own CMS signer) in the
// document model: its signature is listed and verified as an OFD seal is,
// and an annotation added through the annotation manager and saved leaves
// it valid for its revision, the report saying the document was changed
// after signing, with every byte of the signed revision kept.
#include "MXDocAnnotManager_Ofd.h"
#include "MXDocSignatureManager.h"
#include "MXDocument.h"
#include "mxdoctest.h"
#include "pdfsigtest.h"
#include "zel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_SignedPdf : public QObject {
    Q_OBJECT

private slots:
    void annotatedAfterSigning();
};

void tst_SignedPdf::annotatedAfterSigning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const PdfSigTest::Signer signer = PdfSigTest::Signer::make("RSA");
    QVERIFY(QDir().mkpath(dir.filePath("trust")));
    QVERIFY(MirvexTest::writeFile(dir.filePath("trust/root.pem"), SealTest::pem(signer.rootCert)));
    qputenv("MIRVEX_SEAL_TRUST", dir.filePath("trust").toUtf8());
    const QByteArray signedBytes = PdfSigTest::sign(PdfSigTest::basePdf(), signer, PdfSigTest::Signature());
    QString path;
    std::unique_ptr<MXDocument> doc = mxdoctest::openWritten(dir, signedBytes, "pdf", &path);
    QVERIFY(doc);

    MXDocSignatureManager *signs = doc->getSignatureManager();
    QVERIFY(signs);
    signs->loadAllSign();
    QCOMPARE(signs->signCount(), 1);
    const MXSignatureInfo info = signs->getSignInfo(0);
    QCOMPARE(info.signer, QStringLiteral("测试签章人"));
    QCOMPARE(info.company, QStringLiteral("Adobe.PPKLite"));
    QCOMPARE(info.pages, QStringLiteral("1"));
    stSignature record;
    record.providerName = QStringLiteral("Adobe.PPKLite");
    auto *row = static_cast<stVerifySignData *>(signs->verifySignature(1, info.rect.center(), &record, false));
    QVERIFY(row);
    QVERIFY(row->verified);
    QCOMPARE(row->trust, int(VERIFY_SIGNER_TRUSTED));
    delete row;

    auto *annots = qobject_cast<MXDocAnnotManager_Ofd *>(doc->getAnnotManager());
    QVERIFY(annots);
    stAnnotation style;
    style.type = ANNOT_RECT;
    style.lineWidth = 2;
    annots->setAnnotationArg(&style);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    QVERIFY(annots->addAnnotation({QPoint(250, 20), QPoint(350, 90)}, 1));
    QCOMPARE(added.count(), 1);
    annots->setAnnotationArg(nullptr);
    QVERIFY(doc->save());
    doc.reset();

    const QByteArray saved = MirvexTest::readFile(path);
    QVERIFY(saved.size() > signedBytes.size());
    QVERIFY(saved.startsWith(signedBytes));
    zel_document_s *engine = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &engine, 0), ZEL_OK);
    zel_sign_s *sign = zel_get_sign_list(engine);
    QVERIFY(sign);
    QCOMPARE(zel_verify(engine, nullptr, sign, 0), ZEL_OK);
    char *report = zel_verify_get_report(engine, sign);
    const QString text = QString::fromUtf8(report);
    zel_free(report);
    QVERIFY2(text.contains("state=valid\n"), qPrintable(text));
    QVERIFY2(text.contains("modified=document changed after signing: annotations\n"), qPrintable(text));
    zel_close_document(engine);
}

QTEST_MAIN(tst_SignedPdf)
#include "tst_signedpdf.moc"
