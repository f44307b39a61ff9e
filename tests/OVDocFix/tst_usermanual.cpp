// The user manual the build writes into the program folder: a real OFD
// document the engine opens, with several pages, searchable text in the
// face it embeds (so Latin words keep the letter spacing the layout
// measured), and an outline entry per chapter that leads to the chapter's
// page.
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
    void fontIsEmbedded();
    void latinLettersTouch();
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

void TestUserManual::fontIsEmbedded()
{
    // Every font the manual names comes with its file, which the engine
    // reads as a font (a substitute would report "System").
    int fonts = 0;
    for (zel_font_s *font = zel_font_get_font(m_doc); font; font = zel_font_next(m_doc, font)) {
        const QString type = QString::fromUtf8(zel_font_get_type(m_doc, font));
        QVERIFY2(type == QLatin1String("OpenType") || type == QLatin1String("TrueType"),
            qPrintable(QString::fromUtf8(zel_font_get_name(m_doc, font)) + ": " + type));
        ++fonts;
    }
    QVERIFY(fonts > 0);
}

void TestUserManual::latinLettersTouch()
{
    // Drawn in the face the lines were measured with, each letter of a
    // word starts where the one before it ends.  Drawn at another face's
    // advances, narrow letters leave gaps ("Mi rvex") and wide ones
    // overlap.
    int pairs = 0;
    for (int p = 1; p <= zel_count_pages(m_doc); ++p) {
        const QVector<Glyph> glyphs = pageGlyphs(m_doc, p);
        for (int i = 1; i < glyphs.size(); ++i) {
            const Glyph &a = glyphs.at(i - 1);
            const Glyph &b = glyphs.at(i);
            const auto letter = [](int c) { return c < 0x80 && QChar(c).isLetterOrNumber(); };
            if (!letter(a.c) || !letter(b.c) || b.brk != ZEL_GLYPH_JOINED)
                continue;
            const double gap = b.box.left() - a.box.right();
            QVERIFY2(qAbs(gap) <= 0.02 * a.box.height(),
                qPrintable(QStringLiteral("page %1: '%2%3' %4 px apart")
                               .arg(p)
                               .arg(QChar(a.c))
                               .arg(QChar(b.c))
                               .arg(gap)));
            ++pairs;
        }
    }
    QVERIFY(pairs > 100);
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
