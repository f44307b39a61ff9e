// The certificate dialog on certificates openssl makes at test time: its
// rows against what openssl reads, the value box, the line on the signing
// time, and the export as DER or PEM through the file dialog.
#include "signtest.h"
#include "verifytest.h"

#include "MXCerPropertyDlg.h"
#include "MXCertTool.h"
#include "MXTinyTabWidget.h"
#include "MXUtil.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <unistd.h>

using namespace VerifyTest;

namespace {

// Brings differently written hex to one form: "AB:CD 12" becomes "abcd12". Letters from a to f
// inside ordinary words survive too, so callers cut off a prefix such as "serial=" first.
QString hexOnly(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))).toLower();
}

QString cell(QTableWidget *table, int row)
{
    return table->item(row, 1)->text();
}

// openssl's "notBefore=Jan  5 08:30:00 2023 GMT" as the UTC+8 wall time,
// marked with its zone as the dialog shows it.
QString opensslTime(const QByteArray &line)
{
    // simplified() turns the two spaces that openssl puts before a one-digit day into one, which
    // the format below expects.
    const QString text = QString::fromLatin1(line.mid(line.indexOf('=') + 1)).simplified();
    // Parsed with the C locale, because the month names are English whatever the language of the
    // machine.
    QDateTime t = QLocale::c().toDateTime(text, QStringLiteral("MMM d hh:mm:ss yyyy 'GMT'"));
    // The parsed value counts as local time at first. This relabels it as UTC without moving the
    // clock, so 08:30 stays 08:30 until the eight hours are added and give 16:30.
    t.setTimeSpec(Qt::UTC);
    return t.addSecs(8 * 3600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" (UTC+8)");
}

// Answers the next file dialog as a person would: selects the filter
// entry, goes to the folder, puts the name in the name box and accepts (or
// cancels for an empty name).  The name goes straight into the box:
// QFileDialog::selectFile leaves the box alone once it has the focus, and
// when the dialog gets it depends on the machine.
void answerFileDialog(const QString &filterEntry, const QString &path)
{
    // The file dialog blocks the click that opens it, so it has to be answered from a timer that
    // was started before. The values are captured by copy, because this function has returned long
    // before the dialog appears.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, filterEntry, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before anything else, so the dialog is answered once only. The timer is deleted
        // later, not now, because this code runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // The name box has this object name in Qt's own file dialog; a dialog drawn by the system
        // has no such child.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog->reject();
            QFAIL("the file dialog has no name box");
        }
        // The filter and the folder come before the name, since changing the filter of a save
        // dialog can rewrite a suffix that is already in the box.
        dialog->selectNameFilter(filterEntry);
        dialog->setDirectory(QFileInfo(path).path());
        name->setText(QFileInfo(path).fileName());
        // Called by name because accept() is protected in QFileDialog, and queued so that it runs
        // after this handler has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll->start(20);
}

// The texts come in the order of the child widgets, and rowsAgreeWithOpenssl() relies on this
// order to tell which of two labels comes first.
QStringList labelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

// Two certificates are made once and used by all tests, each of which opens them in its own
// reader. Both the bytes and the files in m_dir are needed: the dialog works on the bytes, while
// openssl is asked about the file.
class tst_CertificateDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsAgreeWithOpenssl_data();
    void rowsAgreeWithOpenssl();
    void eitherCellFillsTheBox();
    void emptyReader();
    void signingTimeLine_data();
    void signingTimeLine();
    void exportThroughTheFileDialog_data();
    void exportThroughTheFileDialog();
    void exportFailureLeavesNoFile();

private:
    QTemporaryDir m_dir;
    QByteArray m_v3, m_v1;
};

void tst_CertificateDlg::initTestCase()
{
    MXUtil_Initialize();
    QVERIFY(m_dir.isValid());
    // A skip in initTestCase() skips the whole class, so no test runs on empty certificates.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed");
    m_v3 = makeCertificate(QStringLiteral("v3"), m_dir.path());
    m_v1 = makeCertificate(QStringLiteral("v1"), m_dir.path());
    QVERIFY(!m_v3.isEmpty() && !m_v1.isEmpty());
}

void tst_CertificateDlg::rowsAgreeWithOpenssl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("extensions");
    QTest::newRow("v3 with extensions") << "v3" << "V3" << "测试签章人" << true;
    QTest::newRow("v1 without extensions") << "v1" << "V1" << "旧式证书" << false;
}

void tst_CertificateDlg::rowsAgreeWithOpenssl()
{
    QFETCH(QString, kind);
    QFETCH(QString, version);
    QFETCH(QString, name);
    QFETCH(bool, extensions);
    QByteArray der = kind == QLatin1String("v3") ? m_v3 : m_v1;
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<uchar *>(der.data()), der.size()));
    // Closed before the dialog is made: what was read must stay available after close(), as the
    // next check and all the rows show.
    tool.close();
    QCOMPARE(tool.certificateData(), der);
    MXCerPropertyDlg dialog(&tool);
    QTableWidget *table = dialog.detailTable();
    QCOMPARE(table->rowCount(), 16);

    const QString file = m_dir.path() + "/" + kind + ".der";
    // Asks openssl about the same certificate from its file, which gives expected values that do
    // not come from the code under test.
    auto ask = [&](const QStringList &what) {
        return openssl(QStringList{"x509", "-inform", "DER", "-in", file, "-noout"} + what, m_dir.path())
            .trimmed();
    };
    QCOMPARE(cell(table, 0), version);
    // The first seven characters, "serial=", contain an e and an a that hexOnly() would keep.
    // Leading zeros are dropped on both sides, since the two may pad the number differently.
    QCOMPARE(hexOnly(cell(table, 1)).remove(QRegularExpression("^0+")),
             hexOnly(QString::fromLatin1(ask({"-serial"}).mid(7))).remove(QRegularExpression("^0+")));
    QVERIFY(!cell(table, 2).isEmpty());
    QCOMPARE(cell(table, 3), name);
    QCOMPARE(cell(table, 4), opensslTime(ask({"-startdate"})));
    QCOMPARE(cell(table, 5), opensslTime(ask({"-enddate"})));
    QCOMPARE(cell(table, 6), name);
    // The key's bits as "-text" prints them after "pub:".
    const QString text = QString::fromUtf8(ask({"-text"}));
    // openssl prints the key as lines of pairs with colons, between "pub:" and "ASN1 OID". The
    // second search starts at the first hit, and hexOnly() joins the lines into one string.
    const int pub = text.indexOf(QLatin1String("pub:"));
    const int oid = text.indexOf(QLatin1String("ASN1 OID"), pub);
    QVERIFY(pub > 0 && oid > pub);
    QCOMPARE(cell(table, 7), hexOnly(text.mid(pub + 4, oid - pub - 4)));
    // cA TRUE, pathLenConstraint 0, as the SEQUENCE's content.
    QCOMPARE(cell(table, 9), extensions ? QStringLiteral("0101ff020100") : QString());
    QCOMPARE(cell(table, 10).isEmpty(), !extensions);
    QCOMPARE(cell(table, 11).isEmpty(), !extensions);
    QCOMPARE(cell(table, 14), QStringLiteral("sha1"));
    // The text before the equals sign has letters and a digit that would pass as hex, so only what
    // follows it is compared.
    const QByteArray fingerprint = ask({"-fingerprint", "-sha1"});
    QCOMPARE(cell(table, 15), hexOnly(QString::fromLatin1(fingerprint.mid(fingerprint.indexOf('=') + 1))));

    // The first page: issued to above issued by, and the validity line.
    const QStringList labels = labelTexts(&dialog);
    // A missing label has index -1, which would make the comparison of the two positions pass;
    // this rules that out.
    QVERIFY(labels.indexOf(QStringLiteral("颁发给：")) >= 0);
    QVERIFY(labels.indexOf(QStringLiteral("颁发给：")) < labels.indexOf(QStringLiteral("颁发者：")));
    const QString line = QLatin1Char(' ') + tool.notBefore().toString("yyyy-MM-dd") + " 到 "
        + tool.notAfter().toString("yyyy-MM-dd");
    QVERIFY2(labels.contains(line), qPrintable(labels.join('|')));
    QVERIFY(dialog.exportButton()->isEnabled());
}

void tst_CertificateDlg::eitherCellFillsTheBox()
{
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<uchar *>(m_v3.data()), m_v3.size()));
    MXCerPropertyDlg dialog(&tool);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    // The table is on the second page, and a real mouse click can reach it only when that page is
    // in front.
    dialog.tabs()->setCurrentIndex(1);
    QTableWidget *table = dialog.detailTable();
    QTRY_VERIFY_WITH_TIMEOUT(table->isVisible(), 30000);
    for (int row : {7, 15}) {
        // A click on the name in column 0 must fill the box with the value from column 1, just as
        // a click on the value does.
        for (int column : {0, 1}) {
            // Emptied before each click, so the text left by the click before cannot pass for a
            // new one.
            dialog.valueBox()->clear();
            QTableWidgetItem *item = table->item(row, column);
            // Rows outside the visible part have a rectangle outside the viewport, and the click
            // would miss them; so the row is scrolled in before its rectangle is asked for.
            table->scrollToItem(item);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                              table->visualItemRect(item).center());
            QCOMPARE(dialog.valueBox()->toPlainText(), cell(table, row));
        }
    }
    QVERIFY(!dialog.valueBox()->isEnabled());
}

void tst_CertificateDlg::emptyReader()
{
    MXCertTool tool;
    // The reader holds nothing after this, yet the dialog must still open on it. The version,
    // algorithm and fingerprint rows are filled even so; the rows in the loop stay empty.
    QVERIFY(!tool.open(nullptr, 0));
    MXCerPropertyDlg dialog(&tool);
    QTableWidget *table = dialog.detailTable();
    QCOMPARE(cell(table, 0), QStringLiteral("V1"));
    QCOMPARE(cell(table, 14), QStringLiteral("sha1"));
    QCOMPARE(cell(table, 15), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    for (int row : {1, 3, 4, 5, 6, 7, 10})
        QCOMPARE(cell(table, row), QString());
    // Both dates are empty, so only the spaces and the word between them are left of the validity
    // line.
    QVERIFY(labelTexts(&dialog).contains(QStringLiteral("  到 ")));
    QVERIFY(!dialog.exportButton()->isEnabled());
    // The export must refuse by itself and not rely on the disabled button, since exportTo() can
    // be called directly.
    QVERIFY(!dialog.exportTo(m_dir.path() + "/nothing.der"));
    QVERIFY(!QFile::exists(m_dir.path() + "/nothing.der"));
}

void tst_CertificateDlg::signingTimeLine_data()
{
    QTest::addColumn<int>("offset"); // -1 before, 0 inside, 1 after, 2 no time
    QTest::addColumn<QString>("shown");
    QTest::newRow("before") << -1 << "尚未生效";
    QTest::newRow("inside") << 0 << "有效";
    QTest::newRow("after") << 1 << "已过期";
    QTest::newRow("absent") << 2 << "";
}

void tst_CertificateDlg::signingTimeLine()
{
    QFETCH(int, offset);
    QFETCH(QString, shown);
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<uchar *>(m_v3.data()), m_v3.size()));
    // One minute outside either end, one day after the start, and an invalid time for a signature
    // without one. The "inside" case needs a certificate that is valid for more than a day.
    const QDateTime at = offset < 0 ? tool.notBeforeUtc().addSecs(-60)
        : offset == 0               ? tool.notBeforeUtc().addDays(1)
        : offset == 1               ? tool.notAfterUtc().addSecs(60)
                                    : QDateTime();
    QCOMPARE(MXCerPropertyDlg::validityAt(&tool, at), shown);
    MXCerPropertyDlg dialog(&tool, nullptr, at);
    const QStringList labels = labelTexts(&dialog);
    // The caption and the verdict come together: with no signing time neither appears, so no
    // caption stands without a text.
    QCOMPARE(labels.contains(QStringLiteral("签章时：")), !shown.isEmpty());
    if (!shown.isEmpty())
        QVERIFY(labels.contains(shown));
}

void tst_CertificateDlg::exportThroughTheFileDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("written"); // file name, empty for none
    QTest::addColumn<QString>("form");    // "der", "pem", "old"

    const QString der = QStringLiteral("DER 证书(*.der)"), pem = QStringLiteral("PEM 证书(*.pem)");
    QTest::newRow("a.der") << "a.der" << der << false << false << "a.der" << "der";
    // A suffix that was typed decides the form, even against the chosen filter entry. Only a name
    // without a suffix takes both its suffix and its form from the entry.
    QTest::newRow("a.pem with the DER entry") << "a.pem" << der << false << false << "a.pem" << "pem";
    QTest::newRow("a with the DER entry") << "a" << der << false << false << "a.der" << "der";
    QTest::newRow("a with the PEM entry") << "a" << pem << false << false << "a.pem" << "pem";
    // The typed name is "a" but the existing file is "a.pem", so the question about replacing can
    // be asked only once the suffix has been added.
    QTest::newRow("existing, kept") << "a" << pem << true << false << "a.pem" << "old";
    QTest::newRow("existing, replaced") << "a" << pem << true << true << "a.pem" << "pem";
    QTest::newRow("cancelled") << "" << der << false << false << "" << "";
}

void tst_CertificateDlg::exportThroughTheFileDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(bool, existing);
    QFETCH(bool, replace);
    QFETCH(QString, written);
    QFETCH(QString, form);
    QTemporaryDir folder;
    if (existing)
        QVERIFY(MirvexTest::writeFile(folder.filePath(written), "old"));
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<uchar *>(m_v3.data()), m_v3.size()));
    MXCerPropertyDlg dialog(&tool);
    SignTest::Boxes boxes(replace);

    // Must come before the click, which does not return until the file dialog is closed.
    answerFileDialog(filter, typed.isEmpty() ? QString() : folder.filePath(typed));
    QTest::mouseClick(dialog.exportButton(), Qt::LeftButton);
    // Exactly one question for an existing file, so the user is not asked once by the file dialog
    // and again by the program.
    QCOMPARE(boxes.questions.size(), existing ? 1 : 0);
    QVERIFY(boxes.messages.texts.isEmpty());
    // Lists the whole folder, so an extra file, such as one without its suffix, fails the test
    // too.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList{written});
    if (written.isEmpty())
        return;
    const QByteArray bytes = MirvexTest::readFile(folder.filePath(written));
    if (form == QLatin1String("old")) {
        QCOMPARE(bytes, QByteArray("old"));
    } else if (form == QLatin1String("der")) {
        QCOMPARE(bytes, m_v3);
    } else {
        QVERIFY(bytes.startsWith("-----BEGIN CERTIFICATE-----\n"));
        QVERIFY(bytes.endsWith("-----END CERTIFICATE-----\n"));
        QVERIFY(!bytes.contains('\r'));
        // The split leaves an empty piece after the last newline, which passes as a line of length
        // 0. The BEGIN and END lines are let through whatever their length.
        for (const QByteArray &line : bytes.split('\n'))
            QVERIFY(line.size() <= 64 || line.startsWith("-----"));
        // openssl reads the written file back. An equal fingerprint means that the PEM text holds
        // the same certificate, not merely something of the right shape.
        const QByteArray fromPem = openssl({"x509", "-in", folder.filePath(written), "-noout",
                                            "-fingerprint", "-sha1"},
                                           m_dir.path());
        QCOMPARE(hexOnly(QString::fromLatin1(fromPem.mid(fromPem.indexOf('=') + 1))),
                 tool.getFingerPrintValue());
    }
}

void tst_CertificateDlg::exportFailureLeavesNoFile()
{
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<uchar *>(m_v3.data()), m_v3.size()));
    MXCerPropertyDlg dialog(&tool);
    SignTest::Boxes boxes(true);

    // A folder that is a file: no one can write below it.
    const QString notAFolder = m_dir.path() + "/plain-file";
    QVERIFY(MirvexTest::writeFile(notAFolder, "x"));
    const QString target = notAFolder + "/a.der";
    QVERIFY(!dialog.exportTo(target));
    QCOMPARE(boxes.messages.texts.size(), 1);
    QVERIFY2(boxes.messages.texts.first().contains(target), qPrintable(boxes.messages.texts.first()));

    QTemporaryDir folder;
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // A process with root's rights may write despite the permissions just set, and the export
    // would then succeed. access() finds this out, so the checks run only where the folder really
    // refuses.
    const bool bypassed = ::access(QFile::encodeName(folder.path()).constData(), W_OK) == 0;
    if (!bypassed) {
        QVERIFY(!dialog.exportTo(folder.filePath("a.pem")));
        // The count includes the message from the first failure, so this second one must add
        // exactly one.
        QCOMPARE(boxes.messages.texts.size(), 2);
        // Hidden files are listed too, so a temporary file left by the failed export would also be
        // noticed.
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // The rights are given back before the possible skip, which returns from the test, so that
    // QTemporaryDir can remove the folder.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner);
    if (bypassed)
        QSKIP("running with rights that ignore folder permissions");
}

QTEST_MAIN(tst_CertificateDlg)
#include "tst_certificatedlg.moc"
