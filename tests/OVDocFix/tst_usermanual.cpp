// The user manual the build writes into the program folder: a real OFD
// document the engine opens, with several pages, searchable text in the
// named (not embedded) Song face, and an outline entry per chapter that
// leads to the chapter's page.
#include "ofdtexttest.h"

#include <QFile>
#include <QtTest>

using namespace OfdTextTest;

namespace {

QString manualPath()
{
    return QStringLiteral(MIRVEX_BIN_DIR "/docs/Mirvex用户手册.ofd");
}

QString sourceText()
{
    QFile file(QStringLiteral(MIRVEX_SOURCE_DIR "/docs/manual/manual.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Hits of keyword over every page of the document.
int hits(zel_document_s *doc, const QString &keyword, QList<int> *pages = nullptr)
{
    int count = 0;
    for (int p = 1; p <= zel_count_pages(doc); ++p) {
        fz_page_s *page = zel_load_page(doc, p);
        zel_text_s *text = nullptr;
        if (!page || zel_page_load_text(page, &text) != 0) {
            zel_drop_page(page);
            continue;
        }
        fz_search_result_s *cursor =
            zel_search_keyword(doc, text, keyword.toUtf8().constData(), 0, 0, 0);
        if (!cursor)
            zel_page_free_text(page, text);
        for (fz_search_result_s *at = cursor; at; at = zel_search_next(at)) {
            ++count;
            if (pages && !pages->contains(p))
                pages->append(p);
        }
        if (cursor)
            zel_search_free(doc, cursor);
        zel_drop_page(page);
    }
    return count;
}

} // namespace

class TestUserManual : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensWithSeveralPages();
    void textIsSearchable_data();
    void textIsSearchable();
    void fontIsNamedNotEmbedded();
    void outlineLeadsToChapters();

private:
    zel_document_s *m_doc = nullptr;
};

void TestUserManual::initTestCase()
{
    zel_library_init(1, 0);
    QVERIFY2(QFile::exists(manualPath()), qPrintable(manualPath() + " was not built"));
    QCOMPARE(zel_open_document(manualPath().toUtf8().constData(), &m_doc, 0), 0);
    QVERIFY(m_doc);
    zel_set_show_params(m_doc, 1.0f, 0.0f);
}

void TestUserManual::cleanupTestCase()
{
    if (m_doc)
        zel_close_document(m_doc);
    zel_library_release();
}

void TestUserManual::opensWithSeveralPages()
{
    QVERIFY(zel_count_pages(m_doc) > 1);
    // Every page has text; none is an empty leftover of the layout.
    for (int p = 1; p <= zel_count_pages(m_doc); ++p) {
        bool ok = false;
        QVERIFY2(!pageGlyphs(m_doc, p, &ok).isEmpty() && ok, qPrintable(QString::number(p)));
    }
}

void TestUserManual::textIsSearchable_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::newRow("title") << QStringLiteral("用户手册");
    QTest::newRow("middle") << QStringLiteral("验证签章");
    QTest::newRow("body text") << QStringLiteral("边下载边显示");
    QTest::newRow("latin") << QStringLiteral("Ctrl+Shift+S");
    QTest::newRow("last chapter") << QStringLiteral("常见问题");
}

void TestUserManual::textIsSearchable()
{
    QFETCH(QString, keyword);
    QVERIFY2(sourceText().contains(keyword), "the phrase left the manual's text");
    QVERIFY2(hits(m_doc, keyword) > 0, qPrintable(keyword));
}

void TestUserManual::fontIsNamedNotEmbedded()
{
    // The package names 宋体 and carries no font file.
    QFile file(manualPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("FontName=\"宋体\""));
    QVERIFY(!bytes.contains("FontFile"));
    QVERIFY(!bytes.contains(".ttf") && !bytes.contains(".otf"));
}

void TestUserManual::outlineLeadsToChapters()
{
    int entries = 0;
    for (fz_outline_s *node = zel_outline_root(m_doc); node; node = zel_outline_next(node)) {
        const QString title = QString::fromUtf8(zel_outline_get_title(node));
        int page = 0;
        int pos[2] = {0, 0};
        QCOMPARE(zel_outline_get_pos(m_doc, node, &page, pos), 0);
        QVERIFY2(page >= 1 && page <= zel_count_pages(m_doc), qPrintable(title));
        // The chapter's title stands on the page the entry leads to.
        const QString text = textOf(pageGlyphs(m_doc, page)).remove(QLatin1Char(' '));
        QVERIFY2(text.contains(QString(title).remove(QLatin1Char(' '))),
            qPrintable(QStringLiteral("%1 -> page %2").arg(title).arg(page)));
        ++entries;
    }
    QVERIFY(entries >= 5);
}

QTEST_GUILESS_MAIN(TestUserManual)
#include "tst_usermanual.moc"
