// Sealing PDF documents and deleting their seals: simple, batch and
// cross-page seals each made in one update whose signature verifies like an
// OFD seal, earlier revisions kept byte for byte (earlier seals still
// valid), other readers (pdfsig, qpdf, mutool, pdftoppm) agreeing, covered
// seals kept, and a value that does not fit its room leaving the document
// as it was.
//
// The component is our own liboes.so with a seal oes-tool makes in a
// temporary store.
#include "partlydrawnofd.h"
#include "pdfsigtest.h"
#include "sealstore.h"
#include "zeltestpdf.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using SealStore::Seal;

namespace {

// Returns the seals in list order, which the tests index: with two seals made one after the other,
// signs[0] is the earlier and signs[1] the later. The pointers are used while doc is open, and the
// list is taken again after a seal is deleted.
QList<zel_sign_s *> signsOf(zel_document_s *doc)
{
    QList<zel_sign_s *> out;
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s))
        out << s;
    return out;
}

// One entry for each page part of a seal, in the order the document links them and as text, so the
// result compares directly with the pages column of sealKinds_data. A page listed twice would
// appear twice and fail the comparison.
QStringList pagesOf(zel_sign_s *sign)
{
    QStringList out;
    for (zel_page_sign_s *p = zel_sign_get_page_sign(sign); p; p = zel_page_sign_next(p))
        out << QString::number(zel_page_sign_get_pageno(p));
    return out;
}

// Verifies first, then reads the report line by line: "state=valid" gives "valid", and a report
// without a state line gives an empty string. modified is written only when the report has such a
// line, so a caller using one string for two seals must clear it in between.
QString state(zel_document_s *doc, zel_sign_s *sign, QString *modified = nullptr)
{
    // The return code is dropped because the state in the report is the answer here; tests that
    // need the code call zel_verify themselves. MIRVEX_SEAL_TRUST is set by the callers
    // beforehand.
    zel_verify(doc, nullptr, sign, 0);
    char *report = zel_verify_get_report(doc, sign);
    QString st;
    for (const QString &line : QString::fromUtf8(report).split('\n')) {
        if (line.startsWith("state="))
            st = line.mid(6);
        if (modified && line.startsWith("modified="))
            *modified = line.mid(9);
    }
    // The split list holds its own copies of the text, so the report can go while st stays good.
    zel_free(report);
    return st;
}

// Counts the red pixels of image inside area, the measure used for "a seal is drawn here".
int redPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    // Clipping keeps pixelColor inside the image. A null image or an area outside it leaves an
    // empty rectangle, the loops do not run and the count is 0, so a failed rendering reads as "no
    // seal". bottom() and right() of a QRect are inclusive, hence the <= below.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0. (200, 40, 40) counts; a pale edge such as (255, 190,
            // 190) does not, nor does black or white.
            n += c.red() > 180 && c.green() < 120 && c.blue() < 120;
        }
    return n;
}

// A value far larger than the room a seal makes for it.
int oversizedSign(unsigned char *, int, unsigned char *, int, unsigned char *, int, unsigned char *, int,
                  unsigned char *, int, unsigned char *out, int *length)
{
    // 4194304 bytes, against the 16384 bytes beyond the seal data that
    // pictureStoredOnceAndDeflated reckons as room.
    const int size = 4 * 1024 * 1024;
    // A null out asks only for the length. The later call with a buffer fills all of it, so the
    // caller must have allocated the length reported here.
    if (!out) {
        *length = size;
        return OES_OK;
    }
    memset(out, 0x30, size_t(size));
    *length = size;
    // Both calls report success, so a refusal has to come from the size of the value and not from
    // an error of the component.
    return OES_OK;
}

} // namespace

// initTestCase makes the component, seal and trust folder that the tests share; each test then
// works on fresh files from fixture(), so none depends on a document another has sealed.
// MIRVEX_SEAL_TRUST belongs to the whole process and outlives a test, which is why a test
// expecting "valid" sets it for itself.
class TestZelPdfSealing : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    SealStore::Component m_component;
    SealStore::Store m_store;
    Seal m_seal;
    QString m_trust;
    int m_files = 0;

    // The counter goes up before it is used, so the files are doc1.pdf, doc2.pdf and so on, and no
    // call writes over an earlier one. All start with the same bytes, which lets tests compare
    // with zeltestFixturePdf() or with a second fixture. A failed write gives an empty path.
    QString fixture()
    {
        const QString path = m_dir.filePath(QString("doc%1.pdf").arg(++m_files));
        return MirvexTest::writeFile(path, zeltestFixturePdf()) ? path : QString();
    }

    // Gives null when the file cannot be opened; otherwise the caller closes the document.
    zel_document_s *open(const QString &path)
    {
        zel_document_s *doc = nullptr;
        if (zel_open_document(path.toUtf8().constData(), &doc, 0) != ZEL_OK)
            return nullptr;
        // The same 1.0 and 0 that the tests render with, so a seal's rectangle can be laid over
        // the rendered page without conversion.
        zel_set_show_params(doc, 1.0f, 0);
        return doc;
    }

    zel_result simpleSeal(zel_document_s *doc, int page, int x, int y, stOESWrapper *table = nullptr)
    {
        // data() detaches this copy from m_seal.data, so a write through the non-const pointer
        // cannot alter the seal that later tests use. The pointer is good only until this function
        // returns.
        QByteArray data = m_seal.data;
        return zel_simple_sign(doc, table ? table : &m_component.table,
            reinterpret_cast<unsigned char *>(data.data()), data.size(), m_seal.id.constData(),
            m_seal.id.size(), m_seal.width, m_seal.height, x, y, page);
    }

    // Seals, saves and opens the file again.
    zel_document_s *sealed(const QString &path, const std::function<zel_result(zel_document_s *)> &how)
    {
        // The document returned is opened anew from the file, so callers check what was saved and
        // not what the sealing call left in memory. Null means that opening, sealing, saving or
        // reopening failed.
        zel_document_s *doc = open(path);
        if (!doc)
            return nullptr;
        const zel_result rc = how(doc);
        // A failed sealing is not saved; its code is carried into saved, so the one variable holds
        // the first failure of either step.
        const zel_result saved = rc == ZEL_OK ? zel_save_document(doc) : rc;
        if (saved != ZEL_OK) {
            // The message is asked of the document, so it has to be fetched before the close
            // below.
            char *text = zel_get_error_msg(doc, saved);
            qWarning("sealing failed: %s", text);
            zel_free(text);
        }
        zel_close_document(doc);
        return saved == ZEL_OK ? open(path) : nullptr;
    }

private slots:
    // QtTest runs this before the other tests and runs none of them if a check here fails, so they
    // can take a loaded component, a logged-in session and a filled m_seal for granted.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        zel_library_init(1, 0);
        QVERIFY2(m_component.load(), dlerror());
        QString why;
        QVERIFY2(m_store.make(m_component, QStringLiteral("测试合同章"), &m_seal, &why), qPrintable(why));
        QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
        m_trust = m_dir.filePath("trust");
        QVERIFY(QDir().mkpath(m_trust));
        // Read only after make() has filled in m_seal.id, which names the seal's folder in the
        // store. The maker's certificate is copied to a folder of its own, so that trust rests on
        // what a test puts there.
        const QString maker = qEnvironmentVariable("MIRVEX_SEAL_STORE") + "/" + m_seal.id + "/maker.pem";
        QVERIFY(QFile::copy(maker, m_trust + "/maker.pem"));
    }

    void sealKinds_data()
    {
        QTest::addColumn<int>("kind"); // 0 simple, 1 batch, 2 cross-page
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("simple on page 1") << 0 << QStringList{"1"};
        QTest::newRow("batch on pages 1,3") << 1 << QStringList{"1", "3"};
        // The fixture has three pages, so a seal over all of them must list 1, 2 and 3.
        QTest::newRow("cross-page over all pages") << 2 << QStringList{"1", "2", "3"};
    }

    void sealKinds()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, pages);
        const QString path = fixture();
        const QByteArray before = zeltestFixturePdf();
        // The three kinds differ only in the call made here; saving, reopening and the checks
        // below are common to them. All three calls are given the same picture, size and height on
        // the page.
        zel_document_s *doc = sealed(path, [&](zel_document_s *d) {
            QByteArray data = m_seal.data;
            auto *bytes = reinterpret_cast<unsigned char *>(data.data());
            if (kind == 0)
                return simpleSeal(d, 1, 10, 240);
            // The page list is passed as text, and has to name the same pages as the batch row of
            // the data table.
            if (kind == 1)
                return zel_batch_sign(d, &m_component.table, bytes, data.size(), m_seal.id.constData(),
                    m_seal.id.size(), m_seal.width, m_seal.height, 10, 240, "1,3");
            return zel_crosspage_sign(d, &m_component.table, bytes, data.size(), m_seal.id.constData(),
                m_seal.id.size(), m_seal.width, m_seal.height, 0.2f, 240, 0, 2, 1, "");
        });
        QVERIFY(doc);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith(before)); // the earlier revision, byte for byte
        const QList<zel_sign_s *> signs = signsOf(doc);
        // One signature whatever the number of pages: a batch seal on pages 1 and 3 is a single
        // signature with two page parts, not two signatures.
        QCOMPARE(signs.size(), 1);
        QCOMPARE(QString::fromUtf8(zel_sign_get_company(doc, signs[0])), QStringLiteral("mirvex"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_type(doc, signs[0])), QStringLiteral("Seal"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, signs[0])), QStringLiteral("测试合同章"));
        QCOMPARE(pagesOf(signs[0]), pages);
        qputenv("MIRVEX_SEAL_TRUST", m_trust.toUtf8());
        // Checked apart from state(), which ignores the return code: a good seal must give both
        // ZEL_OK and the state "valid".
        QCOMPARE(zel_verify(doc, nullptr, signs[0], 0), ZEL_OK);
        QCOMPARE(state(doc, signs[0]), QStringLiteral("valid"));
        // The seal picture is drawn on its first page.
        int l = 0, t = 0, r = 0, b = 0;
        QCOMPARE(zel_page_sign_get_rect(doc, zel_sign_get_page_sign(signs[0]), &l, &t, &r, &b), ZEL_OK);
        const QImage page = zeltestRenderPage(doc, pages.first().toInt(), 1.0f, 0);
        // r and b lie just past the picture while QRect corners are inclusive, hence the - 1: l =
        // 10 and r = 150 cover the pixels 10 to 149, 140 of them.
        QVERIFY2(redPixels(page, QRect(QPoint(l, t), QPoint(r - 1, b - 1))) > 200, "no seal drawn");
        zel_close_document(doc);
    }

    // A page drawn before sealing shows the seal, and no longer shows it
    // once it is deleted.
    void heldPagesFollowTheSeals()
    {
        // Nothing is saved here: the seal is made and deleted in the open document only.
        zel_document_s *doc = open(fixture());
        QVERIFY(doc);
        // Loaded once and held throughout. Loading it again before each rendering would hide a
        // page that keeps stale contents.
        fz_page_s *page = zel_load_page(doc, 1);
        QVERIFY(page);
        const QRectF whole(0, 0, ZelFixture::kPage1Width, ZelFixture::kPage1Height);
        // The page may have red of its own in this square, so the later counts are compared with
        // this one and not with 0. The square starts at the corner where the seal is placed.
        const int before = redPixels(zeltestRender(page, whole, 1.0f, 0), QRect(10, 240, 140, 140));
        QCOMPARE(simpleSeal(doc, 1, 10, 240), ZEL_OK);
        QVERIFY(redPixels(zeltestRender(page, whole, 1.0f, 0), QRect(10, 240, 140, 140)) > before + 200);
        QCOMPARE(zel_delete_sign(doc, nullptr, zel_get_sign_list(doc)), ZEL_OK);
        // Exactly the first count again: even a remnant of the seal would show as a difference.
        QCOMPARE(redPixels(zeltestRender(page, whole, 1.0f, 0), QRect(10, 240, 140, 140)), before);
        zel_drop_page(page);
        zel_close_document(doc);
    }

    void secondSealKeepsTheFirst()
    {
        const QString path = fixture();
        zel_document_s *doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 10, 240); });
        QVERIFY(doc);
        zel_close_document(doc);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file after the first seal, kept to show that the second seal only appends to
        // it.
        const QByteArray once = file.readAll();
        file.close();
        doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 2, 300, 300); });
        QVERIFY(doc);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray twice = file.readAll();
        file.close();
        QVERIFY(twice.startsWith(once));
        qputenv("MIRVEX_SEAL_TRUST", m_trust.toUtf8());
        const QList<zel_sign_s *> signs = signsOf(doc);
        QCOMPARE(signs.size(), 2);
        QString modified;
        QCOMPARE(state(doc, signs[0], &modified), QStringLiteral("valid"));
        // The second seal adds a form field after the first was made. The first stays valid, since
        // its own bytes are untouched, but the report must say that something came later.
        QCOMPARE(modified, QStringLiteral("document changed after signing: form fields"));
        // state() leaves the string alone when the report has no modified line, so the first
        // seal's message would otherwise remain and fail the isEmpty check.
        modified.clear();
        QCOMPARE(state(doc, signs[1], &modified), QStringLiteral("valid"));
        QVERIFY(modified.isEmpty());

        // The first seal is covered by the second; the second can go.
        QCOMPARE(zel_delete_sign(doc, nullptr, signs[0]), ZEL_ERROR_SEAL_COVERED);
        // Seals come off from the last backwards. After this call signs still holds the old
        // pointer, so the count below takes a fresh list.
        QCOMPARE(zel_delete_sign(doc, nullptr, signs[1]), ZEL_OK);
        QCOMPARE(signsOf(doc).size(), 1);
        QCOMPARE(zel_save_document(doc), ZEL_OK);
        zel_close_document(doc);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith(twice)); // deleted in an update of its own
        file.close();
        doc = open(path);
        QVERIFY(doc);
        QCOMPARE(signsOf(doc).size(), 1);
        QCOMPARE(state(doc, zel_get_sign_list(doc)), QStringLiteral("valid"));
        zel_close_document(doc);
    }

    void otherReadersAgree()
    {
        const QString pdfsig = QStandardPaths::findExecutable("pdfsig");
        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        const QString mutool = QStandardPaths::findExecutable("mutool");
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        // Needs all four programs: findExecutable gives an empty string for one that is not there,
        // and the test is then skipped, not failed.
        if (pdfsig.isEmpty() || qpdf.isEmpty() || mutool.isEmpty() || pdftoppm.isEmpty())
            QSKIP("poppler-utils, qpdf or mupdf-tools are not installed");
        const QString path = fixture();
        zel_document_s *doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 10, 240); });
        QVERIFY(doc);
        zel_close_document(doc);
        // On the same page as the first seal but elsewhere, so one rendering of page 1 must show
        // both.
        doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 560, 330); });
        QVERIFY(doc);
        QList<QRect> rects;
        for (zel_sign_s *s : signsOf(doc)) {
            int l = 0, t = 0, r = 0, b = 0;
            // If this gave no rectangle, the zeros would make an empty QRect and the red count
            // below would be 0, so the failure would still come out.
            zel_page_sign_get_rect(doc, zel_sign_get_page_sign(s), &l, &t, &r, &b);
            rects << QRect(QPoint(l, t), QPoint(r - 1, b - 1));
        }
        zel_close_document(doc);
        QCOMPARE(rects.size(), 2);

        QProcess p;
        p.start(pdfsig, {path});
        QVERIFY(p.waitForFinished(60000));
        const QString listed = QString::fromUtf8(p.readAllStandardOutput());
        // poppler lists both fields; it does not check the seal format, so
        // the second one's byte range is read from the file itself.
        QVERIFY2(listed.contains("Signature #2") && listed.contains("Seal2"), qPrintable(listed));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The second seal was appended after the first, so the last /ByteRange in the file is the
        // second one's.
        const int at = bytes.lastIndexOf("/ByteRange");
        QVERIFY(at > 0);
        // "/ByteRange" has 10 characters. From "/ByteRange [0 840 960 50]" this takes " [0 840 960
        // 50", and the next line cleans it to the four numbers 0, 840, 960 and 50.
        const QByteArray text = bytes.mid(at + 10, bytes.indexOf(']', at) - at - 10);
        const QList<QByteArray> numbers = text.simplified().replace("[", "").trimmed().split(' ');
        QCOMPARE(numbers.size(), 4);
        // The range is two pairs of offset and length. The second pair must reach the end of the
        // file: 960 + 50 needs a file of 1010 bytes. Anything less would leave a tail the
        // signature does not cover.
        QCOMPARE(numbers[2].toLongLong() + numbers[3].toLongLong(), qint64(bytes.size()));

        p.start(qpdf, {"--check", path});
        QVERIFY(p.waitForFinished(60000));
        // qpdf ends with 0 only when it has neither errors nor warnings, so a file it merely had
        // to repair fails as well.
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())));

        const QString mu = m_dir.filePath("mu.png"), pop = m_dir.filePath("pop");
        // 96 dots per inch gives the other readers' pictures the same pixel grid as scale 1.0
        // here, so rects can be used on them unchanged.
        p.start(mutool, {"draw", "-r", "96", "-o", mu, path, "1"});
        QVERIFY(p.waitForFinished(60000));
        // With -singlefile pdftoppm adds only ".png" to the name given, which is why the loop
        // below looks for pop + ".png".
        p.start(pdftoppm, {"-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", path, pop});
        QVERIFY(p.waitForFinished(60000));
        for (const QString &png : {mu, pop + ".png"}) {
            const QImage image(png);
            QVERIFY2(!image.isNull(), qPrintable(png));
            for (const QRect &r : rects)
                QVERIFY2(redPixels(image, r) > 200, qPrintable(png));
        }
    }

    // The picture is stored deflated, colours and alpha: a seal adds its
    // value and a few kilobytes, never the picture's 900 KB of raw samples;
    // and sealing again with the same seal refers to the picture stored.
    void pictureStoredOnceAndDeflated()
    {
        const QString path = fixture();
        const qint64 before = QFileInfo(path).size();
        zel_document_s *doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 10, 240); });
        QVERIFY(doc);
        zel_close_document(doc);
        const qint64 once = QFileInfo(path).size();
        doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 2, 300, 300); });
        QVERIFY(doc);
        const QList<zel_sign_s *> signs = signsOf(doc);
        QCOMPARE(signs.size(), 2);
        qputenv("MIRVEX_SEAL_TRUST", m_trust.toUtf8());
        QCOMPARE(state(doc, signs[1]), QStringLiteral("valid"));
        zel_close_document(doc);
        const qint64 twice = QFileInfo(path).size();
        // /Contents holds room for the value, written as hex.
        const qint64 room = 2 * (m_seal.data.size() + 16384);
        const qint64 picture = (once - before) - room;
        QVERIFY2(picture < 120000, qPrintable(QString("the first seal adds %1 bytes besides its value").arg(picture)));
        // Far below the limit for the first seal, because the second should add only its own
        // objects and a reference to the stored picture.
        QVERIFY2((twice - once) - room < 20000,
            qPrintable(QString("the second seal adds %1 bytes besides its value").arg((twice - once) - room)));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray base = zeltestFixturePdf();
        // Images the fixture already has are subtracted. Two seals that each stored their picture
        // and alpha would give 4.
        QCOMPARE(bytes.count("/Subtype/Image") - base.count("/Subtype/Image"), 2); // picture and alpha
    }

    // Every seal maker of oes-tool has the same name: with the makers of
    // two seals in the trust folder, a seal of the one sorting last is
    // trusted as well as one of the first.
    void everyMakerOfTheTrustFolderCounts()
    {
        Seal second;
        QString why;
        QVERIFY2(m_store.make(m_component, QStringLiteral("测试财务章"), &second, &why), qPrintable(why));
        // Logs in again after making a seal, in the same order as initTestCase.
        QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
        const QString trust = m_dir.filePath("two-makers");
        QVERIFY(m_store.trustBothMakers(trust, m_seal, second));
        qputenv("MIRVEX_SEAL_TRUST", trust.toUtf8());
        // Both makers stay in the folder for both rounds, so one of the two seals must be matched
        // by a certificate that is not the first one read.
        for (const Seal &seal : {second, m_seal}) {
            const QString path = fixture();
            zel_document_s *doc = sealed(path, [&](zel_document_s *d) {
                QByteArray data = seal.data;
                return zel_simple_sign(d, &m_component.table, reinterpret_cast<unsigned char *>(data.data()),
                    data.size(), seal.id.constData(), seal.id.size(), seal.width, seal.height, 10, 240, 1);
            });
            QVERIFY(doc);
            // Shows that the seal of this round was used, since both rounds would otherwise look
            // alike.
            QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, zel_get_sign_list(doc))), QString::fromUtf8(seal.name));
            QCOMPARE(state(doc, zel_get_sign_list(doc)), QStringLiteral("valid"));
            zel_close_document(doc);
        }
    }

    // A template made from a sealed PDF shows no seal: its picture would
    // stand on every document filled from it.
    void templateLeavesTheSealOut()
    {
        // Two copies of one document: plain is converted unsealed and gives the red that the page
        // has anyway.
        const QString plain = fixture(), path = fixture();
        zel_document_s *doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 10, 240); });
        QVERIFY(doc);
        int l = 0, t = 0, r = 0, b = 0;
        QCOMPARE(zel_page_sign_get_rect(doc, zel_sign_get_page_sign(zel_get_sign_list(doc)), &l, &t, &r, &b), ZEL_OK);
        zel_close_document(doc);
        // Gives -1 when converting or opening fails, so a failure cannot pass for a page with no
        // red, which is 0.
        const auto redOfTemplate = [this](const QString &source) {
            const QString target = source + ".ofd";
            if (zel_conver_to_ofd(source.toUtf8().constData(), target.toUtf8().constData()) != ZEL_OK)
                return -1;
            zel_document_s *made = open(target);
            if (!made)
                return -1;
            const QImage page = zeltestRenderPage(made, 1, 1.0f, 0);
            zel_close_document(made);
            return redPixels(page, page.rect());
        };
        const int before = redOfTemplate(plain), after = redOfTemplate(path);
        QVERIFY(before >= 0);
        // 20 pixels are allowed for small differences in drawing; a seal that came through would
        // add more than 200, as the check on the document below requires.
        QVERIFY2(after >= 0 && after <= before + 20,
            qPrintable(QString("red pixels: %1 without a seal, %2 with").arg(before).arg(after)));
        // The document itself still shows it.
        doc = open(path);
        QVERIFY(doc);
        const QImage page = zeltestRenderPage(doc, 1, 1.0f, 0);
        QVERIFY(redPixels(page, QRect(QPoint(l, t), QPoint(r - 1, b - 1))) > 200);
        zel_close_document(doc);
    }

    // A seal picture is held to the pixel limit of every picture before
    // it is decoded: one that claims more (a PNG of a few hundred bytes,
    // 1.2 GB decoded) is refused with its size, nothing goes into the
    // document, and the same document takes a seal whose picture fits.
    void oversizedPictureIsRefused_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("20000 x 20000 PNG") << 20000;
        // The limit 67108864 is 8192 * 8192. 8193 * 8193 is 67125249, only 16385 pixels more, so
        // this row catches a limit that is off by one side length.
        QTest::newRow("8193 x 8193 PNG, just over the limit") << 8193;
    }

    void oversizedPictureIsRefused()
    {
        QFETCH(int, side);
        const QString path = fixture();
        zel_document_s *doc = open(path);
        QVERIFY(doc);
        SealTest::SealSpec spec;
        spec.picture = MirvexTest::pngClaimingPixels(side);
        // Only the seal data is built here; the id and size passed below are those of m_seal, so
        // the picture is what sets this call apart from an ordinary one.
        QByteArray data = SealTest::sesSeal(SealTest::Signer::make(), spec);
        const zel_result rc = zel_simple_sign(doc, &m_component.table, reinterpret_cast<unsigned char *>(data.data()),
            data.size(), m_seal.id.constData(), m_seal.id.size(), m_seal.width, m_seal.height, 10, 240, 1);
        char *text = zel_get_error_msg(doc, rc);
        const QString why = QString::fromUtf8(text);
        zel_free(text);
        QVERIFY2(rc == ZEL_ERROR_TOO_LARGE, qPrintable(QStringLiteral("%1: %2").arg(rc).arg(why)));
        QVERIFY2(why.contains(QStringLiteral("印章图片有 %1 x %1 像素，超过 67108864 像素").arg(side)), qPrintable(why));
        QVERIFY(signsOf(doc).isEmpty());
        QCOMPARE(zel_save_document(doc), ZEL_OK);
        zel_close_document(doc);
        // Saved as an untouched copy saves.
        const QString untouched = fixture();
        // Saving may itself change a file, so the refused document is compared with a fixture that
        // was opened and saved in the same way, not with the fixture's original bytes.
        doc = open(untouched);
        QVERIFY(doc);
        QCOMPARE(zel_save_document(doc), ZEL_OK);
        zel_close_document(doc);
        QCOMPARE(MirvexTest::readFile(path), MirvexTest::readFile(untouched));
        doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 10, 240); });
        QVERIFY(doc);
        QCOMPARE(signsOf(doc).size(), 1);
        zel_close_document(doc);
    }

    void valueLargerThanItsRoomChangesNothing()
    {
        const QString path = fixture();
        zel_document_s *doc = open(path);
        QVERIFY(doc);
        // A copy of the table, so that replacing sign leaves m_component as it was for the seal
        // made at the end and for other tests.
        stOESWrapper table = m_component.table;
        table.sign = oversizedSign;
        QCOMPARE(simpleSeal(doc, 1, 10, 240, &table), ZEL_ERROR_SEAL_COMPONENT);
        QVERIFY(signsOf(doc).isEmpty());
        // Saving must still work after the refusal, and the reopened file shows that no half-made
        // seal was written.
        QCOMPARE(zel_save_document(doc), ZEL_OK);
        zel_close_document(doc);
        doc = open(path);
        QVERIFY(doc);
        QVERIFY(signsOf(doc).isEmpty());
        zel_close_document(doc);
        // A seal made after the refusal is whole.
        doc = sealed(path, [&](zel_document_s *d) { return simpleSeal(d, 1, 10, 240); });
        QVERIFY(doc);
        QCOMPARE(signsOf(doc).size(), 1);
        QCOMPARE(zel_verify(doc, nullptr, zel_get_sign_list(doc), 0), ZEL_OK);
        zel_close_document(doc);
    }
};

// Starts without a GUI application, so no display is needed; QImage works without one. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestZelPdfSealing)
#include "tst_zelpdfsealing.moc"
