// Documents fed to the engine piece by piece, as a download delivers them:
// when each kind opens, that a growing file is not parsed again for every
// piece, what a read past the bytes received answers, how the end of the
// download completes or refuses the document, and that a stream document
// without a file cannot be saved in place.
#include "zeltestpdf.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A one-page OFD package (stored entries) whose page draws a filled box.
QByteArray makeOfd(int pages)
{
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:OFD "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\" "
        "Version=\"1.0\" "
        "DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>1</ofd:DocID></ofd:DocInfo>"
        "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray list;
    for (int i = 0; i < pages; ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_"
            + QByteArray::number(i) + "/Content.xml\"/>";
    zip.add(QStringLiteral("Doc_0/Document.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Document "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
        "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 "
        "297"
        "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>"
            + list + "</ofd:Pages></ofd:Document>");
    for (int i = 0; i < pages; ++i)
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page "
            "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<ofd:Content><ofd:Layer ID=\"50\"><ofd:PathObject ID=\"51\" Boundary=\"10 10 100 "
            "100\" "
            "Fill=\"true\"><ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 100 0 L "
            "100 100 "
            "L 0 100 "
            "C</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>");
    return zip.bytes();
}

struct Stream
{
    zel_document_s *doc = nullptr;
    Stream() { zel_document_url_init(&doc); }
    ~Stream() { zel_close_document(doc); }
    zel_result append(const QByteArray &bytes)
    {
        return zel_document_url_append_data(doc, bytes.constData(), bytes.size());
    }
};

// Feeds `bytes` in pieces of `piece` bytes, trying to open after each one
// as the document model does; returns how many bytes had arrived when the
// open first succeeded (0 when it never did before the end).
qint64 feedAndOpen(Stream &s, const QByteArray &bytes, int piece, const char *name)
{
    qint64 openedAt = 0;
    for (int at = 0; at < bytes.size(); at += piece) {
        if (s.append(bytes.mid(at, piece)) != ZEL_OK)
            return -1;
        if (!openedAt && zel_document_url_open(s.doc, name) == ZEL_OK
            && zel_document_url_load(s.doc) == ZEL_OK)
            openedAt = qMin<qint64>(at + piece, bytes.size());
    }
    return openedAt;
}

bool isMostlyWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) < 128)
                return false;
    return true;
}

} // namespace

class TestZelUrl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unopenedStreamAnswersNeutrally();
    void appendRefusals();
    void ofdOpensAtItsEndRecordAndIsParsedOnce();
    void plainPdfOpensAtItsTrailer();
    void kindFromNameWhenBytesSayNothing();
    void linearisedPdfOpensEarly();
    void completionRefuses_data();
    void completionRefuses();
    void streamDocumentSavesOnlyUnderAName();

private:
    QTemporaryDir m_dir;
    QByteArray m_linearised; // valgrind_manual.pdf linearised by qpdf, or empty
};

void TestZelUrl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (QFileInfo::exists(sample) && !qpdf.isEmpty()) {
        const QString out = m_dir.filePath(QStringLiteral("linear.pdf"));
        QProcess::execute(qpdf, {QStringLiteral("--linearize"), sample, out});
        m_linearised = MirvexTest::readFile(out);
    }
}

void TestZelUrl::unopenedStreamAnswersNeutrally()
{
    Stream s;
    QVERIFY(s.doc);
    QVERIFY(s.append("%PDF-1.7\n") == ZEL_OK);
    QCOMPARE(zel_document_get_format(s.doc), -1);
    QCOMPARE(zel_count_pages(s.doc), 0);
    QVERIFY(!zel_load_page(s.doc, 1));
    int32_t box[4];
    QVERIFY(zel_document_get_page_box(s.doc, 1, 0, box) != ZEL_OK);
    int w = 7;
    zel_get_physical_box(s.doc, nullptr, nullptr, &w, nullptr);
    QCOMPARE(w, 0);
    const float area[4] = {0, 0, 10, 10};
    QVERIFY(!zel_print_get_page_pixmap(s.doc, 1, 0, area, ZEL_PRINT_BODY, 1, nullptr, 0, 96, 96));
    QVERIFY(!zel_font_get_font(s.doc));
    QCOMPARE(zel_get_document_count(s.doc), 1);
    // Not opened yet: too few bytes to judge, and nothing parsed.
    QCOMPARE(zel_document_url_open(s.doc, "http://h/a.pdf"), zel_result(ZEL_ERROR_INCOMPLETE));
    QCOMPARE(zel_document_url_load(s.doc), zel_result(ZEL_ERROR_INCOMPLETE));
    QCOMPARE(zel_document_url_attempts(s.doc), 0);
    // A stream has no file: saving in place is refused, not a crash, and
    // it cannot be written under a name before it has arrived whole.
    QCOMPARE(zel_save_document(s.doc), zel_result(ZEL_ERROR_ARGUMENT));
    const QString target = m_dir.filePath(QStringLiteral("early.pdf"));
    QCOMPARE(
        zel_saveas_document(s.doc, target.toUtf8().constData()), zel_result(ZEL_ERROR_INCOMPLETE));
    QVERIFY(!QFileInfo::exists(target));
    // The URL calls refuse documents opened from files.
    const QString file = m_dir.filePath(QStringLiteral("fixture.pdf"));
    QVERIFY(MirvexTest::writeFile(file, zeltestFixturePdf()));
    zel_document_s *local = nullptr;
    QCOMPARE(zel_open_document(file.toUtf8().constData(), &local, 0), zel_result(ZEL_OK));
    QCOMPARE(zel_document_url_append_data(local, "x", 1), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_url_download_finished(local), zel_result(ZEL_ERROR_ARGUMENT));
    zel_close_document(local);
    QCOMPARE(zel_document_url_init(nullptr), zel_result(ZEL_ERROR_ARGUMENT));
}

void TestZelUrl::appendRefusals()
{
    Stream s;
    QCOMPARE(zel_document_url_append_data(s.doc, nullptr, 0), zel_result(ZEL_OK));
    QCOMPARE(zel_document_url_append_data(s.doc, nullptr, 4), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_url_append_data(s.doc, "abc", -1), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_url_append_data(nullptr, "abc", 3), zel_result(ZEL_ERROR_ARGUMENT));
    QVERIFY(s.append(zeltestFixturePdf()) == ZEL_OK);
    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(ZEL_OK));
    QCOMPARE(zel_count_pages(s.doc), 3);
    // After the end nothing more is taken, and a second end changes nothing.
    QCOMPARE(s.append("more"), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(ZEL_OK));
    QCOMPARE(zel_count_pages(s.doc), 3);
}

void TestZelUrl::ofdOpensAtItsEndRecordAndIsParsedOnce()
{
    const QByteArray ofd = makeOfd(3);
    Stream s;
    // Pieces of 97 bytes: the end record arrives with the last one only.
    const qint64 openedAt = feedAndOpen(s, ofd, 97, "http://h/doc.ofd");
    QCOMPARE(openedAt, qint64(ofd.size()));
    QCOMPARE(zel_document_url_attempts(s.doc), 2); // one open, one first-page load
    QCOMPARE(zel_document_get_format(s.doc), int(ZEL_FORMAT_OFD));
    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(ZEL_OK));
    QCOMPARE(zel_document_url_attempts(s.doc), 2); // it had read every byte: kept
    QCOMPARE(zel_count_pages(s.doc), 3);
    const QImage page = zeltestRenderPage(s.doc, 2, 1, 0);
    QVERIFY(!page.isNull());
    QVERIFY(!isMostlyWhite(page.copy(QRect(QPoint(0, 0), page.size() / 4))));
}

void TestZelUrl::plainPdfOpensAtItsTrailer()
{
    const QByteArray pdf = zeltestFixturePdf();
    Stream s;
    const qint64 openedAt = feedAndOpen(s, pdf, 61, "http://h/get?id=3");
    QCOMPARE(openedAt, qint64(pdf.size()));
    QCOMPARE(zel_document_get_format(s.doc), int(ZEL_FORMAT_PDF));
    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(ZEL_OK));
    QCOMPARE(zel_count_pages(s.doc), 3);
    const QImage page = zeltestRenderPage(s.doc, 1, 1, 0);
    QCOMPARE(page.pixelColor(ZelFixture::kRedRect.center()), QColor(Qt::red));
}

void TestZelUrl::kindFromNameWhenBytesSayNothing()
{
    // Bytes before the header: MuPDF reads such files, and only the name
    // tells the kind.
    const QByteArray pdf = "\r\n\r\n" + zeltestFixturePdf();
    for (const char *name : {"http://h/report.PDF?x=1", "http://h/report.txt"}) {
        Stream s;
        QVERIFY(s.append(pdf) == ZEL_OK);
        const zel_result opened = zel_document_url_open(s.doc, name);
        const zel_result done = zel_document_url_download_finished(s.doc);
        if (QByteArray(name).contains(".PDF")) {
            QCOMPARE(opened, zel_result(ZEL_OK));
            QCOMPARE(done, zel_result(ZEL_OK));
            QCOMPARE(zel_count_pages(s.doc), 3);
        } else {
            QCOMPARE(done, zel_result(ZEL_ERROR_FORMAT));
            QCOMPARE(zel_count_pages(s.doc), 0);
        }
    }
}

void TestZelUrl::linearisedPdfOpensEarly()
{
    if (m_linearised.isEmpty())
        QSKIP("needs qpdf and valgrind_manual.pdf in the samples folder");
    Stream s;
    const int piece = 16 * 1024;
    qint64 openedAt = 0;
    QImage early;
    int laterPage = 0;
    zel_result laterCode = ZEL_OK;
    for (int at = 0; at < m_linearised.size(); at += piece) {
        QCOMPARE(s.append(m_linearised.mid(at, piece)), zel_result(ZEL_OK));
        if (openedAt || zel_document_url_open(s.doc, "http://h/valgrind.pdf") != ZEL_OK
            || zel_document_url_load(s.doc) != ZEL_OK)
            continue;
        openedAt = at + piece;
        early = zeltestRenderPage(s.doc, 1, 1, 0);
        // The last page's objects are at the end of the file: asking for
        // them now fails at once with the "not yet" code.
        laterPage = zel_count_pages(s.doc);
        fz_page_s *last = zel_load_page(s.doc, laterPage);
        laterCode = last ? zel_result(ZEL_OK) : zel_get_last_error(s.doc);
        zel_drop_page(last);
    }
    QVERIFY2(openedAt > 0 && openedAt < m_linearised.size() / 2,
        qPrintable(
            QStringLiteral("opened after %1 of %2 bytes").arg(openedAt).arg(m_linearised.size())));
    QVERIFY(!early.isNull());
    QVERIFY(!isMostlyWhite(early));
    QCOMPARE(laterCode, zel_result(ZEL_ERROR_INCOMPLETE));
    // Few parses for some ninety pieces: the checks kept the rest cheap.
    QVERIFY2(zel_document_url_attempts(s.doc) <= 3,
        qPrintable(QString::number(zel_document_url_attempts(s.doc))));

    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(ZEL_OK));
    QCOMPARE(zel_count_pages(s.doc), laterPage);
    QVERIFY(laterPage > 100);
    QCOMPARE(zeltestRenderPage(s.doc, 1, 1, 0), early);
    QVERIFY(!zeltestRenderPage(s.doc, laterPage, 1, 0).isNull());
}

void TestZelUrl::completionRefuses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("code");
    const QByteArray pdf = zeltestFixturePdf();
    const QByteArray ofd = makeOfd(2);
    QTest::newRow("empty body") << QByteArray() << QByteArray("http://h/a.pdf")
                                << int(ZEL_ERROR_DAMAGED);
    QTest::newRow("pdf cut before its trailer")
        << pdf.left(pdf.size() - 80) << QByteArray("http://h/a.pdf") << int(ZEL_ERROR_DAMAGED);
    QTest::newRow("ofd cut before its end record")
        << ofd.left(ofd.size() - 30) << QByteArray("http://h/a.ofd") << int(ZEL_ERROR_DAMAGED);
    QTest::newRow("html error page named pdf")
        << QByteArray("<html><body>Not here</body></html>") << QByteArray("http://h/a.pdf")
        << int(ZEL_ERROR_DAMAGED);
    QTest::newRow("text named txt") << QByteArray("plain text, no document")
                                    << QByteArray("http://h/a.txt") << int(ZEL_ERROR_FORMAT);
    if (!m_linearised.isEmpty())
        QTest::newRow("linearised pdf cut in half")
            << m_linearised.left(m_linearised.size() / 2) << QByteArray("http://h/v.pdf")
            << int(ZEL_ERROR_DAMAGED);
}

void TestZelUrl::completionRefuses()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, name);
    QFETCH(int, code);
    Stream s;
    QVERIFY(s.append(body) == ZEL_OK);
    zel_document_url_open(s.doc, name.constData());
    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(code));
    QCOMPARE(zel_count_pages(s.doc), 0);
    QCOMPARE(zel_document_get_format(s.doc), -1);
    QVERIFY(!zel_load_page(s.doc, 1));
    QCOMPARE(zel_document_url_open(s.doc, name.constData()), zel_result(ZEL_ERROR_DAMAGED));
    char *msg = zel_get_error_msg(s.doc, code);
    QVERIFY(msg && *msg);
    zel_free(msg);
}

void TestZelUrl::streamDocumentSavesOnlyUnderAName()
{
    Stream s;
    QVERIFY(s.append(zeltestFixturePdf()) == ZEL_OK);
    QCOMPARE(zel_document_url_download_finished(s.doc), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(s.doc), zel_result(ZEL_ERROR_ARGUMENT));
    const QString target = m_dir.filePath(QStringLiteral("downloaded.pdf"));
    QCOMPARE(zel_saveas_document(s.doc, target.toUtf8().constData()), zel_result(ZEL_OK));
    // Bound to the file now: saving in place works.
    QCOMPARE(zel_save_document(s.doc), zel_result(ZEL_OK));
    zel_document_s *reopened = nullptr;
    QCOMPARE(zel_open_document(target.toUtf8().constData(), &reopened, 0), zel_result(ZEL_OK));
    QCOMPARE(zel_count_pages(reopened), 3);
    zel_close_document(reopened);
}

QTEST_GUILESS_MAIN(TestZelUrl)
#include "tst_zelurl.moc"
