// The ovdraw tool's interface, which scripts and benchmarks rely on: its
// report lines, its PNG output, its page text, its verdicts on signatures
// and its exit codes.
#include "emptyjpx.h"
#include "ofdtestpackage.h"
#include "partlydrawnofd.h"
#include "pdfsigtest.h"
#include "readingorder.h"
#include "sealtest.h"
#include "specialfiles.h"
#include "zeltestpdf.h"

#include <QDir>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// A one-page document with one seal of signer's.
static SealTest::Entries sealedDocument(const SealTest::Signer &signer)
{
    using namespace SealTest;
    SealSpec spec;
    spec.picture = framedPng(qRgb(255, 0, 0));
    Entries e = document(QString());
    seal(e, signer, spec, stamp("20 20 40 40"));
    return e;
}

class TestOvdraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void printsUsageWhenAsked_data();
    void printsUsageWhenAsked();
    void writesPngPages();
    void pictureOntoNoFileIsRefused_data();
    void pictureOntoNoFileIsRefused();
    void converts();
    void convertingNamesPartlyWrittenPages_data();
    void convertingNamesPartlyWrittenPages();
    void printsTextInReadingOrder();
    void printsFormsAndTablesInReadingOrder_data();
    void printsFormsAndTablesInReadingOrder();
    void verifiesSignatures();
    void verifiesSamplesAsTheEngineDoes();
    void opensLibrariesOnFirstUse();
    void decodesRarerPicturesOnFirstUse();
    void heavyJpegTwoThousandNeverDecoded_data();
    void heavyJpegTwoThousandNeverDecoded();

private:
    int ovdraw(const QStringList &args, QString *out, QString *err);
    QString librariesOpened(const QStringList &args, QString *out);
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_lyingCount; // a one-page PDF whose page tree claims two billion pages
    QString m_cutShort;   // an OFD page with an object over the clip limit
};

void TestOvdraw::initTestCase()
{
    QVERIFY(QFile::exists(MIRVEX_BIN_DIR "/ovdraw"));
    m_fixture = m_dir.filePath("fixture.pdf");
    QVERIFY(MirvexTest::writeFile(m_fixture, zeltestFixturePdf()));
    m_lyingCount = m_dir.filePath("lying.pdf");
    QVERIFY(MirvexTest::writeFile(
        m_lyingCount,
        MirvexTest::assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"})));
    QString clips;
    for (int i = 0; i < 40; i++)
        clips += "<ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 9 0 L 9 9 C"
                 "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>";
    m_cutShort = m_dir.filePath("short.ofd");
    QVERIFY(MirvexTest::writeFile(
        m_cutShort, OfdTest::onePage("<ofd:PathObject ID=\"7\"><ofd:Clips>" + clips +
                                     "</ofd:Clips><ofd:AbbreviatedData>M 0 0 L 5 5</ofd:AbbreviatedData>"
                                     "</ofd:PathObject>")
                        .bytes()));
}

int TestOvdraw::ovdraw(const QStringList &args, QString *out, QString *err)
{
    QProcess p;
    p.start(MIRVEX_BIN_DIR "/ovdraw", args);
    if (!p.waitForFinished(300000))
        return -1;
    *out = QString::fromUtf8(p.readAllStandardOutput());
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestOvdraw::runs_data()
{
    QTest::addColumn<QStringList>("args"); // "FIXTURE" stands for the fixture's path
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("sizes"); // "W x H" per reported page
    QTest::addColumn<QString>("stderrText");

    QTest::newRow("all pages") << QStringList{"FIXTURE"} << 0
                               << QStringList{"768 x 576", "794 x 1123", "267 x 400"} << QString();
    QTest::newRow("zoom 2, turned") << QStringList{"-z", "2", "-r", "90", "-p", "1", "FIXTURE"} << 0
                                    << QStringList{"1152 x 1536"} << QString();
    QTest::newRow("page list") << QStringList{"-p", "3,1-2", "-z", "0.5", "FIXTURE"} << 0
                               << QStringList{"134 x 200", "384 x 288", "397 x 562"} << QString();
    QTest::newRow("a page after the last fails") << QStringList{"-p", "2-4", "FIXTURE"} << 2
                                                 << QStringList{"794 x 1123", "267 x 400"} << "page 4";
    QTest::newRow("missing file") << QStringList{"/no/such/file.pdf"} << 1 << QStringList()
                                  << "cannot be opened";
    QTest::newRow("bad rotation") << QStringList{"-r", "45", "FIXTURE"} << 1 << QStringList() << "usage";
    // The pages listed are those the page tree reaches, not what it claims.
    QTest::newRow("page tree claiming two billion pages") << QStringList{"LYING"} << 0
                                                         << QStringList{"267 x 267"} << QString();
    QTest::newRow("open range on a lying page tree") << QStringList{"-p", "1-", "LYING"} << 0
                                                    << QStringList{"267 x 267"} << QString();
    // A page drawn only in part is reported and fails the run.
    QTest::newRow("page cut short") << QStringList{"SHORT"} << 2 << QStringList{"378 x 378"}
                                    << "page 1: incomplete: object 7 not drawn";
    QTest::newRow("text of a page cut short") << QStringList{"-t", "SHORT"} << 2
                                              << QStringList{"378 x 378"} << "incomplete";
    // "SAVED" stands for a new file beside the fixture.
    QTest::newRow("saved first") << QStringList{"-s", "SAVED", "-p", "3,1", "FIXTURE"} << 0
                                 << QStringList{"267 x 400", "768 x 576"} << QString();
    QTest::newRow("saving fails") << QStringList{"-s", "/no/such/folder/saved.pdf", "FIXTURE"} << 1
                                  << QStringList() << "/no/such/folder/saved.pdf";
}

void TestOvdraw::runs()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, sizes);
    QFETCH(QString, stderrText);
    args.replaceInStrings("FIXTURE", m_fixture);
    args.replaceInStrings("LYING", m_lyingCount);
    args.replaceInStrings("SHORT", m_cutShort);
    const QString saved = m_dir.filePath("saved.pdf");
    QFile::remove(saved);
    args.replaceInStrings("SAVED", saved);
    QString out, err;
    QCOMPARE(ovdraw(args, &out, &err), exitCode);
    if (args.contains(saved)) {
        // The copy is the document: drawn again, the same pages.
        QString again, againErr;
        QCOMPARE(ovdraw({"-p", "3,1", saved}, &again, &againErr), 0);
        QCOMPARE(again.split('\n').filter("page 1:").first().section(',', 0, 0),
                 out.split('\n').filter("page 1:").first().section(',', 0, 0));
    }
    if (!stderrText.isEmpty())
        QVERIFY2(err.contains(stderrText), qPrintable(err));

    QStringList got;
    const QRegularExpression pageLine("^page (\\d+): (\\d+ x \\d+) px, [0-9.]+ ms$");
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = pageLine.match(line);
        if (m.hasMatch())
            got << m.captured(2);
    }
    QCOMPARE(got, sizes);
    if (exitCode != 1) {
        QVERIFY(!lines.isEmpty());
        QVERIFY2(QRegularExpression("^pages: \\d+, total: [0-9.]+ ms$").match(lines.last()).hasMatch(),
                 qPrintable(lines.last()));
    }
}

// Asked for help, the usage goes to the standard output and the run
// succeeds; an unknown option is still a usage error.
void TestOvdraw::printsUsageWhenAsked_data()
{
    // "<fixture>" stands for a document that opens.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("-h") << QStringList{"-h"} << 0;
    QTest::newRow("--help") << QStringList{"--help"} << 0;
    QTest::newRow("--help before a document") << QStringList{"--help", "<fixture>"} << 0;
    QTest::newRow("unknown option") << QStringList{"--no-such-option", "<fixture>"} << 1;
}

void TestOvdraw::printsUsageWhenAsked()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    args.replaceInStrings(QStringLiteral("<fixture>"), m_fixture);
    QString out, err;
    QCOMPARE(ovdraw(args, &out, &err), exitCode);
    const QString &usage = exitCode == 0 ? out : err;
    QVERIFY2(usage.contains("usage: ovdraw") && usage.contains("--help"), qPrintable(usage));
    if (exitCode == 0)
        QVERIFY2(err.isEmpty() && !out.contains("page 1:"), qPrintable(err));
}

void TestOvdraw::pictureOntoNoFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("character device") << "device";
    QTest::newRow("folder") << "folder";
}

// -o naming a FIFO waited for a reader for good; naming a device it wrote
// the picture into it and said all went well.  The page fails at once with
// the reason, and a FIFO stays a FIFO.
void TestOvdraw::pictureOntoNoFileIsRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("page.png");
    QString fifo;
    if (kind == "device") {
        QString why;
        const QString device = MirvexTest::characterDevice(dir.path(), &why);
        if (device.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(QFile::link(device, path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        fifo = kind == "fifo" ? path : path + ".fifo";
        QVERIFY(MirvexTest::makeFifo(fifo));
        if (fifo != path)
            QVERIFY(QFile::link(fifo, path));
    }
    QProcess p;
    p.start(MIRVEX_BIN_DIR "/ovdraw", {"-p", "1", "-o", path, m_fixture});
    // A tool that waits is killed and fails the row.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(30000);
        QFAIL("ovdraw still runs after 60 s");
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 2, qPrintable(QString("code %1: %2").arg(p.exitCode()).arg(err)));
    QVERIFY2(err.contains("cannot write " + path + ": 不是普通文件"), qPrintable(err));
    if (!fifo.isEmpty()) {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

void TestOvdraw::writesPngPages()
{
    const QString pattern = m_dir.filePath("page-%d.png");
    QString out, err;
    QCOMPARE(ovdraw({"-p", "1", "-o", pattern, m_fixture}, &out, &err), 0);
    const QImage png(m_dir.filePath("page-1.png"));
    QCOMPARE(png.size(), QSize(768, 576));
    QCOMPARE(png.pixel(QRect(ZelFixture::kRedRect).center()), qRgb(255, 0, 0));
    QCOMPARE(png.pixel(QRect(ZelFixture::kBlueRect).center()), qRgb(0, 0, 255));
    QCOMPARE(png.pixel(5, 5), qRgb(255, 255, 255));
}

// -F converts: the fixture PDF to OFD and back to PDF, pages listed,
// each result drawn again with the fixture's page sizes.
void TestOvdraw::converts()
{
    const QString ofd = m_dir.filePath("converted.ofd"), pdf = m_dir.filePath("converted.pdf");
    QString out, err;
    QCOMPARE(ovdraw({"-F", "ofd", "-o", ofd, m_fixture}, &out, &err), 0);
    QVERIFY2(QRegularExpression("^converted: .*converted.ofd, [0-9.]+ ms\n$").match(out).hasMatch(), qPrintable(out));
    QCOMPARE(ovdraw({"-F", "pdf", "-p", "3,1", "-T", "-o", pdf, ofd}, &out, &err), 0);
    QCOMPARE(ovdraw({"-z", "0.5", pdf}, &out, &err), 0);
    QCOMPARE(out.split('\n').filter(QRegularExpression("^page ")).replaceInStrings(QRegularExpression(", [0-9.]+ ms$"), ""),
             QStringList({"page 1: 134 x 200 px", "page 2: 384 x 288 px"}));

    const QString kept = m_dir.filePath("kept.pdf");
    const struct {
        QStringList args;
        const char *text;
    } refused[] = {
        {{"-F", "docx", "-o", kept, m_fixture}, "usage"},
        {{"-F", "pdf", m_fixture}, "usage"},
        {{"-F", "ofd", "-T", "-o", kept, m_fixture}, "usage"},
        {{"-T", m_fixture}, "usage"},
        {{"-F", "pdf", "-p", "9", "-o", kept, ofd}, "names no page"},
        {{"-F", "ofd", "-o", kept, "/no/such/file.pdf"}, "/no/such/file.pdf"},
    };
    for (const auto &r : refused) {
        QCOMPARE(ovdraw(r.args, &out, &err), 1);
        QVERIFY2(err.contains(r.text), qPrintable(r.args.join(' ') + ": " + err));
        QVERIFY(!QFile::exists(kept));
    }
}

void TestOvdraw::convertingNamesPartlyWrittenPages_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("named");
    const QStringList both = {"ovdraw: page 2: incomplete: object 7 not drawn",
                              "ovdraw: page 3: incomplete: image 40 of 20000 x 20000 pixels not drawn"};
    QTest::newRow("vectors") << QStringList() << 2 << both;
    QTest::newRow("pages as pictures") << QStringList{"-R", "72"} << 2 << both;
    QTest::newRow("whole pages only") << QStringList{"-p", "1"} << 0 << QStringList();
}

// A conversion names each page it wrote only in part, as drawing names a
// page it drew in part, and exits with 2; the PDF is written all the same.
void TestOvdraw::convertingNamesPartlyWrittenPages()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, named);
    const QString src = m_dir.filePath("partly.ofd"), pdf = m_dir.filePath("partly.pdf");
    QVERIFY(MirvexTest::writeFile(src, MirvexTest::partlyDrawnOfd()));
    QFile::remove(pdf);
    QString out, err;
    QCOMPARE(ovdraw(QStringList{"-F", "pdf"} + options + QStringList{"-o", pdf, src}, &out, &err), exitCode);
    QVERIFY2(out.startsWith("converted: "), qPrintable(out));
    QVERIFY(QFile::exists(pdf));
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), named.size());
    for (int i = 0; i < named.size(); i++)
        QVERIFY2(lines[i].startsWith(named[i]), qPrintable(err));
}

// The text comes in the order the page reads, whatever order the file
// writes its objects in: the footer written first still comes last, and two
// table cells on one line stay apart.
void TestOvdraw::printsTextInReadingOrder()
{
    auto text = [](int id, int x, int y, const QString &chars) {
        return QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"4\">"
                       "<ofd:TextCode X=\"%2\" Y=\"%3\">%4</ofd:TextCode></ofd:TextObject>")
            .arg(id)
            .arg(x)
            .arg(y)
            .arg(chars);
    };
    const QString units = text(14, 10, 90, "第1页") + text(13, 60, 40, "XX0002") + text(12, 10, 40, "95445.3262") +
                          text(11, 10, 20, "标题");
    const QString path = m_dir.filePath("order.ofd");
    QVERIFY(MirvexTest::writeFile(
        path, OfdTest::onePage(units, "<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\"/></ofd:Fonts>").bytes()));
    QString out, err;
    QCOMPARE(ovdraw({"-t", path}, &out, &err), 0);
    const QStringList lines = out.split('\n');
    const int at = lines.indexOf(QString::fromUtf8("标题"));
    QVERIFY2(at >= 0, qPrintable(out));
    QCOMPARE(lines.mid(at, 3), (QStringList{QString::fromUtf8("标题"), "95445.3262 XX0002",
                                            QString::fromUtf8("第1页")}));
}

void TestOvdraw::printsFormsAndTablesInReadingOrder_data()
{
    QTest::addColumn<QList<MirvexTest::PlacedText>>("pieces");
    QTest::addColumn<QString>("text");
    for (const MirvexTest::ReadingOrderCase &c : MirvexTest::readingOrderCases())
        QTest::newRow(c.name) << c.pieces << c.text;
}

// What the text model reads of a form or a table is what -t prints.
void TestOvdraw::printsFormsAndTablesInReadingOrder()
{
    QFETCH(QList<MirvexTest::PlacedText>, pieces);
    QFETCH(QString, text);
    const QString path = m_dir.filePath("form.ofd");
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::ofdPlacedText(pieces)));
    QString out, err;
    QCOMPARE(ovdraw({"-t", path}, &out, &err), 0);
    // The page's text comes before the line that closes the page.
    const QString printed = out.left(out.indexOf(QRegularExpression("^page 1: ", QRegularExpression::MultilineOption)));
    QCOMPARE(printed, text + '\n');
}

// -V: one tab-separated line per signature; --trust names the trust
// folder of the run; the exit code says whether the signatures could be
// read, not what they are worth.
void TestOvdraw::verifiesSignatures()
{
    using namespace SealTest;
    const Signer signer = Signer::make();
    Entries e = sealedDocument(signer);
    const QString sealed = m_dir.filePath("sealed.ofd");
    QVERIFY(MirvexTest::writeFile(sealed, zipOf(e)));
    const QString trust = m_dir.filePath("trust"), empty = m_dir.filePath("no-trust");
    QVERIFY(QDir().mkpath(trust) && QDir().mkpath(empty));
    QVERIFY(MirvexTest::writeFile(trust + "/root.pem", pem(signer.rootCert)));
    qputenv("MIRVEX_SEAL_TRUST", empty.toUtf8());

    QString out, err;
    QCOMPARE(ovdraw({"-V", "--trust", trust, sealed}, &out, &err), 0);
    QCOMPARE(out, QString("1\tmirvex\t测试签章人\t1\tvalid\t\nsignatures: 1\n"));
    QCOMPARE(ovdraw({"-V", sealed}, &out, &err), 0);
    QStringList fields = out.split('\n').first().split('\t');
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields[4], QString("untrusted"));
    QVERIFY2(!fields[5].isEmpty(), qPrintable(out));

    // A changed page: invalid, and still exit 0.
    setEntry(e, "Doc_0/Pages/Page_0/Content.xml", OfdTest::pageXml("<ofd:Layer ID=\"2\"/>"));
    const QString changed = m_dir.filePath("changed.ofd");
    QVERIFY(MirvexTest::writeFile(changed, zipOf(e)));
    QCOMPARE(ovdraw({"-V", "--trust", trust, changed}, &out, &err), 0);
    fields = out.split('\n').first().split('\t');
    QCOMPARE(fields.value(4), QString("invalid"));
    QVERIFY2(fields.value(5).contains("changed /Doc_0/Pages/Page_0/Content.xml"), qPrintable(out));

    // Online: the test certificates name no OCSP or CRL address, so the
    // answer can never be "valid".
    QCOMPARE(ovdraw({"-V", "--trust", trust, "--online", sealed}, &out, &err), 0);
    fields = out.split('\n').first().split('\t');
    QCOMPARE(fields.value(4), QString("cannot"));
    QVERIFY2(fields.value(5).contains("无法在线验证"), qPrintable(out));
    // The reason once, not again as the online answer.
    QCOMPARE(fields.value(5).count("无法在线验证"), 1);

    // A PDF signature (RSA: OpenSSL's CMS signs with it) comes out through
    // the same calls.
    const Signer rsa = Signer::make("RSA");
    QVERIFY(MirvexTest::writeFile(trust + "/rsa-root.pem", pem(rsa.rootCert)));
    const QByteArray pdf = PdfSigTest::sign(PdfSigTest::basePdf(), rsa, PdfSigTest::Signature());
    const QString signedPdf = m_dir.filePath("signed.pdf");
    QVERIFY(MirvexTest::writeFile(signedPdf, pdf));
    QCOMPARE(ovdraw({"-V", "--trust", trust, signedPdf}, &out, &err), 0);
    fields = out.split('\n').first().split('\t');
    QCOMPARE(fields.value(3), QString("1"));
    QCOMPARE(fields.value(4), QString("valid"));
    QVERIFY(out.endsWith("signatures: 1\n"));

    QCOMPARE(ovdraw({"-V", m_fixture}, &out, &err), 0);
    QCOMPARE(out, QString("signatures: 0\n"));
    QCOMPARE(ovdraw({"-V", "/no/such/file.ofd"}, &out, &err), 1);
    QVERIFY(!err.isEmpty());
    QCOMPARE(ovdraw({"-V", "-z", "2", sealed}, &out, &err), 1);
    QCOMPARE(ovdraw({"--trust", trust, sealed}, &out, &err), 1);
}

// Every sealed sample: the states ovdraw -V prints are those the engine's
// verification gives the signature list.
void TestOvdraw::verifiesSamplesAsTheEngineDoes()
{
    const QDir samples(MirvexTest::samplesDir());
    const QStringList files = samples.entryList({"*.ofd"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("no OFD samples (MIRVEX_SAMPLES)");
    const QString empty = m_dir.filePath("no-trust");
    QVERIFY(QDir().mkpath(empty));
    qputenv("MIRVEX_SEAL_TRUST", empty.toUtf8());
    zel_library_init(1, 0);
    int sealed = 0;
    for (const QString &name : files) {
        const QString path = samples.filePath(name);
        zel_document_s *doc = nullptr;
        QStringList expected;
        if (zel_open_document(path.toUtf8().constData(), &doc, 0) == 0) {
            for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s)) {
                zel_verify(doc, nullptr, s, 0);
                char *report = zel_verify_get_report(doc, s);
                const QString text = QString::fromUtf8(report);
                zel_free(report);
                expected << text.section("state=", 1).section('\n', 0, 0);
            }
            zel_close_document(doc);
        }
        QString out, err;
        QCOMPARE(ovdraw({"-V", path}, &out, &err), doc ? 0 : 1);
        QStringList got;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("signatures: "))
                got << line.section('\t', 4, 4);
        QVERIFY2(got == expected, qPrintable(name + ": " + got.join(',') + " / " + expected.join(',')));
        sealed += !expected.isEmpty();
    }
    zel_library_release();
    QVERIFY(sealed > 0);
}

QTEST_GUILESS_MAIN(TestOvdraw)
// The dynamic linker's list of the libraries a run opened (LD_DEBUG=files
// writes one "file=NAME [0];  needed by" or "dynamically loaded by" line
// for each); the run's standard output in out.
QString TestOvdraw::librariesOpened(const QStringList &args, QString *out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    p.start(MIRVEX_BIN_DIR "/ovdraw", args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return QString();
    *out = QString::fromUtf8(p.readAllStandardOutput());
    QStringList files;
    const QRegularExpression line("file=(\\S+) \\[");
    for (const QString &l : QString::fromUtf8(p.readAllStandardError()).split('\n')) {
        QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            files << m.captured(1);
    }
    return files.join(' ');
}

// Drawing and reading text open neither libcrypto nor HarfBuzz, and
// converting does not open libcrypto (mapping and binding them at start
// was a quarter of a one-page run); checking a signature opens libcrypto
// on its first call, in a process that did not have it, with the verdict
// it gave when it was linked.
void TestOvdraw::opensLibrariesOnFirstUse()
{
#if !defined(__x86_64__)
    QSKIP("the engine links these libraries at start on this architecture");
#endif
    using namespace SealTest;
    const Signer signer = Signer::make();
    const QString sealed = m_dir.filePath("sealed-lazy.ofd");
    QVERIFY(MirvexTest::writeFile(sealed, zipOf(sealedDocument(signer))));
    const QString trust = m_dir.filePath("trust-lazy");
    QVERIFY(QDir().mkpath(trust));
    QVERIFY(MirvexTest::writeFile(trust + "/root.pem", pem(signer.rootCert)));
    const QString pdf = m_dir.filePath("lazy.pdf");

    QString out;
    for (const QStringList &args : {QStringList{"-p", "1", sealed}, QStringList{"-t", sealed},
                                    QStringList{"-F", "pdf", "-o", pdf, sealed}}) {
        const QString opened = librariesOpened(args, &out);
        const QString what = args.join(' ') + ": " + opened;
        QVERIFY2(opened.contains("libz.so"), qPrintable(what));
        QVERIFY2(!opened.contains("libcrypto"), qPrintable(what));
        if (args[0] != "-F")
            QVERIFY2(!opened.contains("libharfbuzz"), qPrintable(what));
    }
    QVERIFY(QFile(pdf).size() > 0);
    const QString opened = librariesOpened({"-V", "--trust", trust, sealed}, &out);
    QVERIFY2(opened.contains("libcrypto.so.3"), qPrintable(opened));
    QVERIFY2(!opened.contains("libjbig2dec") && !opened.contains("libopenjp2") &&
                 !opened.contains("libmujs") && !opened.contains("libgumbo"),
             qPrintable(opened));
    QCOMPARE(out, QString("1\tmirvex\t测试签章人\t1\tvalid\t\nsignatures: 1\n"));
}

// A PDF picture in a rarer format opens its decoder on the first use and
// decodes through it: an 8 x 8 JBIG2 page whose default pixel is black
// (page information, end of page) comes out black; an 8 x 8 JPEG 2000
// codestream reaches OpenJPEG and is decoded there (mid grey).  A JPEG
// 2000 stream whose header cannot be read is said damaged without opening
// OpenJPEG.
void TestOvdraw::decodesRarerPicturesOnFirstUse()
{
#if !defined(__x86_64__)
    QSKIP("the engine links these libraries at start on this architecture");
#endif
    const QByteArray jbig2 = QByteArray::fromHex("00000000300001000000130000000800000008"
                                                 "000000000000000004000000000001310001"
                                                 "00000000");
    const QByteArray notJpx = QByteArray::fromHex("0000000c6a5020200d0a870a") + QByteArray(40, 'x');
    const QByteArray jpx = JpxTest::emptyCodestream(8, 1);
    const auto picturePdf = [](const QByteArray &filter, int bits, const QByteArray &data) {
        const QByteArray content = "q 50 0 0 50 10 10 cm /A Do Q";
        return MirvexTest::assemblePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 70 70] /Resources << /XObject << /A 5 0 R"
             " >> >> /Contents 4 0 R >>",
             "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                 "\nendstream",
             "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray"
             " /BitsPerComponent " + QByteArray::number(bits) + " /Filter /" + filter +
                 " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
                 "\nendstream"});
    };
    const QString jbig2Pdf = m_dir.filePath("jbig2.pdf"), jpxPdf = m_dir.filePath("jpx.pdf"),
                  notJpxPdf = m_dir.filePath("not-jpx.pdf");
    QVERIFY(MirvexTest::writeFile(jbig2Pdf, picturePdf("JBIG2Decode", 1, jbig2)));
    QVERIFY(MirvexTest::writeFile(jpxPdf, picturePdf("JPXDecode", 8, jpx)));
    QVERIFY(MirvexTest::writeFile(notJpxPdf, picturePdf("JPXDecode", 8, notJpx)));

    QString out;
    const QString png = m_dir.filePath("jbig2-%d.png");
    QString opened = librariesOpened({"-p", "1", "-o", png, jbig2Pdf}, &out);
    QVERIFY2(opened.contains("libjbig2dec.so"), qPrintable(opened));
    QVERIFY2(out.startsWith("page 1: 93 x 93 px"), qPrintable(out));
    const QImage page(m_dir.filePath("jbig2-1.png"));
    QCOMPARE(page.size(), QSize(93, 93));
    QCOMPARE(qGray(page.pixel(46, 46)), 0);   /* the picture */
    QCOMPARE(qGray(page.pixel(3, 3)), 255);   /* the page around it */

    const QString jpxPng = m_dir.filePath("jpx-%d.png");
    opened = librariesOpened({"-p", "1", "-o", jpxPng, jpxPdf}, &out);
    QVERIFY2(opened.contains("libopenjp2.so"), qPrintable(opened));
    QVERIFY2(out.startsWith("page 1: 93 x 93 px"), qPrintable(out));
    QVERIFY(qAbs(qGray(QImage(m_dir.filePath("jpx-1.png")).pixel(46, 46)) - 128) <= 2);

    QString err;
    QCOMPARE(ovdraw({"-p", "1", notJpxPdf}, &out, &err), 2);
    QVERIFY2(err.contains("a JPEG 2000 picture is damaged (its header cannot be read)"), qPrintable(err));
    opened = librariesOpened({"-p", "1", notJpxPdf}, &out);
    QVERIFY2(!opened.isEmpty() && !opened.contains("libopenjp2"), qPrintable(opened));
}

// A JPEG 2000 picture whose header says it cannot be decoded in time is
// left out on every road without OpenJPEG ever being opened: MuPDF's
// reader decoded an OFD package's picture whole to learn its size (an
// 8000 x 8000 one for 1.6 s and 760 MiB), and a PDF page drawn as a
// picture for conversion decoded it on loading it.
void TestOvdraw::heavyJpegTwoThousandNeverDecoded_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    const QString package = m_dir.filePath("jpx8000.ofd"), large = m_dir.filePath("jpx12000.ofd");
    const QString pdf = m_dir.filePath("jpx8000.pdf"), converted = m_dir.filePath("jpx-out.pdf");
    const auto ofd = [](quint32 side) {
        OfdTest::Zip zip = OfdTest::onePage(
            "<ofd:ImageObject ID=\"5\" ResourceID=\"30\" Boundary=\"30 30 60 60\" CTM=\"60 0 0 60 0 0\"/>",
            "<ofd:MultiMedias><ofd:MultiMedia ID=\"30\" Type=\"Image\"><ofd:MediaFile>big.j2k</ofd:MediaFile>"
            "</ofd:MultiMedia></ofd:MultiMedias>");
        zip.add("Doc_0/Res/big.j2k", JpxTest::emptyCodestream(side));
        return zip.bytes();
    };
    QVERIFY(MirvexTest::writeFile(package, ofd(8000)));
    QVERIFY(MirvexTest::writeFile(large, ofd(12000)));
    const QByteArray data = JpxTest::emptyCodestream(8000);
    QVERIFY(MirvexTest::writeFile(
        pdf, MirvexTest::assemblePdf(
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /A 5 0 R"
                  " >> >> /Contents 4 0 R >>",
                  MirvexTest::pdfStream("q 100 0 0 100 50 50 cm /A Do Q"),
                  "<< /Type /XObject /Subtype /Image /Width 8000 /Height 8000 /ColorSpace /DeviceRGB"
                  " /BitsPerComponent 8 /Filter /JPXDecode /Length " +
                      QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream"})));
    const QString byWeight = "units of drawing work in one call (at a picture)";
    QTest::newRow("OFD drawn") << package << QStringList{"-z", "1"} << byWeight;
    QTest::newRow("OFD over the pixel limit, drawn")
        << large << QStringList{"-z", "4"} << "of 12000 x 12000 pixels not drawn";
    QTest::newRow("OFD, pages as pictures")
        << package << QStringList{"-F", "pdf", "-R", "150", "-o", converted} << byWeight;
    QTest::newRow("OFD as vectors, the picture copied") << package << QStringList{"-F", "pdf", "-o", converted}
                                                       << QString();
    QTest::newRow("PDF, pages as pictures")
        << pdf << QStringList{"-F", "pdf", "-R", "150", "-o", converted} << byWeight;
}

void TestOvdraw::heavyJpegTwoThousandNeverDecoded()
{
#if !defined(__x86_64__)
    QSKIP("the engine links OpenJPEG at start on this architecture");
#endif
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    QString out, err;
    const int code = ovdraw(args + QStringList{file}, &out, &err);
    if (said.isEmpty()) {
        QVERIFY2(code == 0, qPrintable(err));
    } else {
        QCOMPARE(code, 2);
        QVERIFY2(err.contains(said), qPrintable(err));
    }
    const QString opened = librariesOpened(args + QStringList{file}, &out);
    QVERIFY2(!opened.isEmpty() && opened.contains("libz.so"), qPrintable(opened));
    QVERIFY2(!opened.contains("libopenjp2"), qPrintable(opened));
}

#include "tst_ovdraw.moc"
