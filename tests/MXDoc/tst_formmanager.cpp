// The form manager: the template designer's field records kept parallel to
// its item list, stored byte for byte through a save, refused changes that
// leave everything as it was, and what the log may carry.
#include "MXDocFormManager_Ofd.h"
#include "MXDocument.h"
#include "Log.h"
#include "mxdoctest.h"
#include "ofdtestpackage.h"
#include "zel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList fields(MXDocFormManager *m)
{
    QStringList out;
    for (int i = 0; i < m->getFieldCount(); i++)
        out << m->getField(i);
    return out;
}

} // namespace

class tst_FormManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void unmarkedDocumentHasNoFormPage();
    void recordsSurviveSaveByteForByte();
    void refusedChangeKeepsTheText();
    void withoutFormPageTheListStaysParallel();
    void closingTheDocumentWithAPageOpen();
    void logCarriesNoFieldText();

private:
    QString plain()
    {
        const QString path = m_dir.filePath("plain.ofd");
        return mxdoctest::writeFile(path, OfdTest::onePage(QString()).bytes()) ? path : QString();
    }
    // A template made by the converter from a one-page document.
    QString makeTemplate(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        return zel_conver_to_ofd(QFile::encodeName(plain()).constData(), QFile::encodeName(path).constData()) == 0
            ? path
            : QString();
    }
    QTemporaryDir m_dir;
};

void tst_FormManager::unmarkedDocumentHasNoFormPage()
{
    MXDocument doc;
    QVERIFY(doc.open(plain()));
    MXDocFormManager *m = doc.getFormManager();
    QVERIFY(m);
    QVERIFY(!m->loadTemplate(1));
    QCOMPARE(m->getFieldCount(), 0);
    QCOMPARE(m->getField(0), QString());
    MXDocument pdf;
    QVERIFY(pdf.open([this] {
        const QString path = m_dir.filePath("a.pdf");
        mxdoctest::writeFile(path, mxdoctest::makePdf(1));
        return path;
    }()));
    QVERIFY(!pdf.getFormManager());
}

// Three records (CJK, CR LF), one changed, one deleted, saved, reopened:
// two records, byte for byte, and the file is still a template.
void tst_FormManager::recordsSurviveSaveByteForByte()
{
    const QString path = makeTemplate("t.ofd");
    QVERIFY(!path.isEmpty());
    const QString cjk = QString::fromUtf8("<TextBox Name=\"姓名\">\r\n<Value>张三</Value>\r\n</TextBox>");
    const QString crlf = QStringLiteral("<CheckBox>\r\n\r\n</CheckBox>\r\n");
    const QString date = QStringLiteral("<DateBox/>");
    const QString changed = QStringLiteral("<DateBox Format=\"yyyy\">\r\n</DateBox>");
    const QString saved = m_dir.filePath("saved.ofd");
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocFormManager *m = doc.getFormManager();
        QVERIFY(m->loadTemplate(1));
        QCOMPARE(m->getFieldCount(), 0);
        QSignalSpy modified(&doc, &MXDocument::docModifyed);
        QVERIFY(m->addField(cjk));
        QVERIFY(m->addField(crlf));
        QVERIFY(m->addField(date));
        QCOMPARE(m->getField(m->getFieldCount() - 1), date);
        QVERIFY(m->changeField(2, changed));
        QVERIFY(m->deleteField(1));
        QCOMPARE(fields(m), QStringList({cjk, changed}));
        QCOMPARE(modified.count(), 5);
        // Outside the list: no new field is made, nothing is marked.
        QVERIFY(!m->changeField(2, date));
        QVERIFY(!m->changeField(-1, date));
        QCOMPARE(modified.count(), 5);
        // The designer's -1: nothing removed, the document marked.
        QVERIFY(m->deleteField(-1));
        QCOMPARE(m->getFieldCount(), 2);
        QCOMPARE(modified.count(), 6);
        QVERIFY(doc.saveAs(saved));
    }
    QCOMPARE(zel_is_designer_doc(QFile::encodeName(saved).constData()), 0);
    MXDocument doc;
    QVERIFY(doc.open(saved));
    MXDocFormManager *m = doc.getFormManager();
    QVERIFY(m->loadTemplate(1));
    QCOMPARE(fields(m), QStringList({cjk, changed}));
    // Loading again gives the same list, not twice the list.
    QVERIFY(m->loadTemplate(1));
    QCOMPARE(fields(m), QStringList({cjk, changed}));
    QCOMPARE(m->getField(-1), QString());
    QCOMPARE(m->getField(2), QString());
}

void tst_FormManager::refusedChangeKeepsTheText()
{
    const QString path = makeTemplate("refused.ofd");
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocFormManager *m = doc.getFormManager();
    QVERIFY(m->loadTemplate(1));
    QVERIFY(m->addField("<TextBox/>"));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    // Over the engine's 4 MB for one record.
    QVERIFY(!m->changeField(0, QString(4 * 1024 * 1024 + 1, 'x')));
    QCOMPARE(m->getField(0), QString("<TextBox/>"));
    QVERIFY(modified.isEmpty());
}

// Without a form page nothing reaches the engine, and the list still
// follows the designer's items.
void tst_FormManager::withoutFormPageTheListStaysParallel()
{
    MXDocument doc;
    QVERIFY(doc.open(plain()));
    MXDocFormManager *m = doc.getFormManager();
    QVERIFY(!m->loadTemplate(1));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    QVERIFY(m->addField("<A/>"));
    QVERIFY(m->addField("<B/>"));
    QCOMPARE(fields(m), QStringList({"<A/>", "<B/>"}));
    QVERIFY(!m->changeField(0, "<C/>"));
    QVERIFY(m->deleteField(0));
    QCOMPARE(fields(m), QStringList({"<B/>"}));
    QCOMPARE(modified.count(), 3);
    // close() without a page keeps the list.
    m->close();
    QCOMPARE(m->getFieldCount(), 1);
}

void tst_FormManager::closingTheDocumentWithAPageOpen()
{
    const QString path = makeTemplate("open.ofd");
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        QVERIFY(doc.getFormManager()->loadTemplate(1));
        QVERIFY(doc.getFormManager()->addField("<TextBox/>"));
    }
    // A second open of the same document object releases the first page.
    MXDocument doc;
    QVERIFY(doc.open(path));
    QVERIFY(doc.getFormManager()->loadTemplate(1));
    QVERIFY(doc.open(path));
    QVERIFY(doc.getFormManager()->loadTemplate(1));
    QCOMPARE(doc.getFormManager()->getFieldCount(), 0);
}

void tst_FormManager::logCarriesNoFieldText()
{
    const QString logPath = m_dir.filePath("forms.log");
    Log::instance()->init(logPath);
    Log::instance()->enable(true);
    {
        MXDocument doc;
        QVERIFY(doc.open(makeTemplate("log.ofd")));
        MXDocFormManager *m = doc.getFormManager();
        QVERIFY(m->loadTemplate(1));
        QVERIFY(m->addField("<TextBox>PrivateValue</TextBox>"));
        QVERIFY(m->changeField(0, "<TextBox>OtherSecret</TextBox>"));
    }
    Log::instance()->enable(false);
    const QByteArray log = mxdoctest::readFile(logPath);
    QVERIFY(log.contains("MXDocFormManager_Ofd loadTemplate(1)"));
    QVERIFY(log.contains("MXDocFormManager_Ofd changeField(0)"));
    QVERIFY(!log.contains("PrivateValue"));
    QVERIFY(!log.contains("OtherSecret"));
}

QTEST_MAIN(tst_FormManager)
#include "tst_formmanager.moc"
