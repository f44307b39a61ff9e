// Page editing through the document model: the page count, the cached page
// handles and the hidden pages follow each edit, a refused edit changes
// nothing and sends nothing, and the signals come when the document is
// already in its new state.
//
// Page n of a fixture is filled with its own colour and named "n"; page n of
// the file inserted "an"; an empty page "E".

#include "MXDocument.h"
#include "MXDocumentPrivate.h"
#include "mxdoctest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <functional>
#include <QTemporaryDir>
#include <QtTest>

using namespace mxdoctest;

namespace {

// The colour that stands for page n of a fixture. Page 1 has hue 37 and value 200, page 2 hue 74
// and value 240, page 3 hue 111 and value 160. The hue wraps round after page 9, so page 10 gets
// hue 10; the three steps of value help keep such pages apart from their neighbours on the colour
// circle.
QColor pageColour(int n)
{
    return QColor::fromHsv((n * 37) % 360, 255, 160 + (n % 3) * 40);
}

// The paler palette of the inserted file. Saturation 110 at value 230 leaves the lowest channel
// near 131, while pageColour's full saturation leaves it at 0, so no page of one file can pass for
// a page of the other.
QColor otherColour(int n)
{
    return QColor::fromHsv((n * 37 + 18) % 360, 110, 230);
}

// Takes the palette as a function pointer, so one loop serves both the fixture and the inserted
// file. Pages count from 1: colours(4, otherColour) gives the colours of a1 to a4.
QList<QColor> colours(int count, QColor (*colour)(int))
{
    QList<QColor> list;
    for (int n = 1; n <= count; ++n)
        list << colour(n);
    return list;
}

// Compares channel by channel and allows a difference of 3, since a colour can shift by rounding
// on its way through a file and a renderer. The palettes must stay further apart than that, or
// nameOf would return the first page that matches. Alpha is not compared.
bool near(QRgb a, const QColor &b)
{
    return qAbs(qRed(a) - b.red()) <= 3 && qAbs(qGreen(a) - b.green()) <= 3 && qAbs(qBlue(a) - b.blue()) <= 3;
}

// Turns a page picture back into its page name and takes ownership of the image: it is deleted
// here, so the caller must not use it afterwards. A null image becomes "null" and an unknown
// colour "?", so a page that fails to render shows up as a readable difference in the list
// compared.
QString nameOf(QImage *image)
{
    if (!image)
        return QStringLiteral("null");
    // The middle of the page is sampled, well away from edges where scaling could mix in another
    // colour.
    const QRgb c = image->pixel(image->width() / 2, image->height() / 2);
    delete image;
    // White is tested before the palettes and must match exactly, alpha included; no palette
    // colour is white.
    if (c == qRgb(255, 255, 255))
        return QStringLiteral("E");
    // The search ends at 12, so a fixture with more pages needs a higher limit here, and a check
    // that the palettes still keep their colours apart.
    for (int n = 1; n <= 12; ++n) {
        if (near(c, pageColour(n)))
            return QString::number(n);
        if (near(c, otherColour(n)))
            return QStringLiteral("a") + QString::number(n);
    }
    return QStringLiteral("?");
}

// The names of pages from..to as the page pictures show them.
QString names(MXDocument &doc, int from = 1, int to = -1)
{
    QStringList list;
    // With the default for to, the count is asked of the document itself, so pages too many or too
    // few show in the resulting text. Each call asks for a thumbnail of every page in the range,
    // which also brings those pages into the cache.
    for (int n = from; n <= (to < 0 ? doc.getPageCount() : to); ++n)
        list << nameOf(doc.getThumbnail(n, 0.1f));
    return list.join(QLatin1Char(','));
}

// Reads the page number from the first argument of each recorded signal, in the order the signals
// came. A page loaded twice is listed twice and so fails the comparison.
QList<int> loadedPages(const QSignalSpy &spy)
{
    QList<int> pages;
    for (const QList<QVariant> &args : spy)
        pages << args.at(0).toInt();
    return pages;
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row with a document of its own. The edits are stored in the tables as functions, so one body
// can check them all.
class tst_PageEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void edits_data();
    void edits();
    void refusals_data();
    void refusals();
    void hiddenPagesFollow_data();
    void hiddenPagesFollow();
    void signalsSeeTheNewState();
    void sizesFollowEdits();
    void savedEditsReopen_data();
    void savedEditsReopen();
    void exportShowsEdits_data();
    void exportShowsEdits();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Holds the fixtures and exports of all tests and is deleted with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
};

void tst_PageEdit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Temporary files of this process only: what an export leaves behind is
    // looked for there, and other tests running beside this one export too.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("tmp")));
    // Must happen before the first export, which is why it stands in initTestCase.
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
    // Proves that Qt took over the new folder. Without this check the search for leftovers in
    // exportShowsEdits could look in the wrong place.
    QCOMPARE(QDir::tempPath(), m_dir.filePath(QStringLiteral("tmp")));
}

// Returns the full path, or an empty string when the file could not be written.
QString tst_PageEdit::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return writeFile(path, bytes) ? path : QString();
}

// One edit as table data. It returns what the document's method returned, true for done and false
// for refused; the second argument is the path of the four-page file, known only once the test has
// written it.
typedef std::function<bool(MXDocument &, const QString &other)> Edit;
// QTest keeps table cells by their metatype, so the type has to be declared before addColumn and
// QFETCH name it.
Q_DECLARE_METATYPE(Edit)

void tst_PageEdit::edits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("cached"); // pages rendered before the edit
    // The lambdas in the rows are wrapped in Edit(...) because a cell must have exactly the type
    // of its column; a bare lambda has a type of its own.
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("pages"); // after the edit
    QTest::addColumn<QList<int>>("loaded"); // pages not cached any more, or new
    QTest::addColumn<QString>("signal");

    const QList<int> all5 = {1, 2, 3, 4, 5};
    for (const char *kind : {"ofd", "pdf"}) {
        QTest::addRow("%s: delete 3 of 5", kind)
            << kind << 5 << all5 << Edit([](MXDocument &d, const QString &) { return d.deletePage(3); })
            << "1,2,4,5" << QList<int>() << "removePageFinished(3)";
        // Page 3 has no cached handle to remove. The handles of 4 and 5 must still move down to 3
        // and 4, so nothing loads afterwards.
        QTest::addRow("%s: delete a page never shown", kind)
            << kind << 5 << QList<int>{1, 2, 4, 5}
            << Edit([](MXDocument &d, const QString &) { return d.deletePage(3); }) << "1,2,4,5"
            << QList<int>() << "removePageFinished(3)";
        // The cached pages 1, 2 and 3 end up at 1, 3 and 4. The former pages 4 and 5 were never
        // rendered and load as 5 and 6; the new empty page at 2 is not expected among the loads.
        QTest::addRow("%s: empty page at 2, pages 1-3 cached", kind)
            << kind << 5 << QList<int>{1, 2, 3}
            << Edit([](MXDocument &d, const QString &) { return d.insertPage(2, QSizeF(210, 297)); })
            << "1,E,2,3,4,5" << QList<int>{5, 6} << "insertPageFinished(2)";
        // The four inserted pages take the places 3 to 6 and are the only ones to load. The old
        // pages 3 to 5 move to 7 to 9 with their handles.
        QTest::addRow("%s: 4 pages of a file at 3 of 5", kind)
            << kind << 5 << all5
            << Edit([](MXDocument &d, const QString &other) {
                   return d.insertPage(3, other, QStringLiteral("*"), QSizeF(-1, -1));
               })
            << "1,2,a1,a2,a3,a4,3,4,5" << QList<int>{3, 4, 5, 6} << "insertPageFinished(3)";
        // The second number is the place the page has afterwards: page 2 leaves, 3 to 5 move down
        // by one, and page 2 stands at 5, before page 6.
        QTest::addRow("%s: move 2 to 5 of 6", kind)
            << kind << 6 << QList<int>{1, 2, 3, 4, 5, 6}
            << Edit([](MXDocument &d, const QString &) { return d.movePage(2, 5); }) << "1,3,4,5,2,6"
            << QList<int>() << "movePageFinished(2,5)";
        // The opposite direction: pages 2 to 4 move up by one to make room. Both directions are
        // tested because the pages between shift the other way.
        QTest::addRow("%s: move 5 to 2 of 6", kind)
            << kind << 6 << QList<int>{1, 2, 3, 4, 5, 6}
            << Edit([](MXDocument &d, const QString &) { return d.movePage(5, 2); }) << "1,5,2,3,4,6"
            << QList<int>() << "movePageFinished(5,2)";
    }
}

void tst_PageEdit::edits()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(QList<int>, cached);
    QFETCH(Edit, edit);
    QFETCH(QString, pages);
    QFETCH(QList<int>, loaded);
    QFETCH(QString, signal);
    const QByteArray bytes = kind == QLatin1String("pdf") ? makeColourPdf(colours(count, pageColour))
                                                          : makeColourOfd(colours(count, pageColour));
    const QString path = write(QStringLiteral("doc.") + kind, bytes);
    const QString other = write(QStringLiteral("other.") + kind,
        kind == QLatin1String("pdf") ? makeColourPdf(colours(4, otherColour)) : makeColourOfd(colours(4, otherColour)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    // Fills the cache with just the pages the row names and checks the fixture at the same time.
    for (int page : cached)
        QCOMPARE(nameOf(doc.getThumbnail(page, 0.1f)), QString::number(page));

    // The spies start after the rendering and before the edit, so they record what the edit itself
    // sends.
    QSignalSpy removed(&doc, &MXDocument::removePageFinished);
    QSignalSpy inserted(&doc, &MXDocument::insertPageFinished);
    QSignalSpy moved(&doc, &MXDocument::movePageFinished);
    QVERIFY(edit(doc, other));
    // Gathers the signals of all three kinds as text. Comparing with a list of one entry demands
    // the right signal with the right numbers, sent once, and no other kind beside it.
    QStringList sent;
    for (const QList<QVariant> &a : removed)
        sent << QStringLiteral("removePageFinished(%1)").arg(a.at(0).toInt());
    for (const QList<QVariant> &a : inserted)
        sent << QStringLiteral("insertPageFinished(%1)").arg(a.at(0).toInt());
    for (const QList<QVariant> &a : moved)
        sent << QStringLiteral("movePageFinished(%1,%2)").arg(a.at(0).toInt()).arg(a.at(1).toInt());
    QCOMPARE(sent, QStringList{signal});
    // The expected count comes from the page text: "1,2,4,5" has three commas, hence four pages.
    QCOMPARE(doc.getPageCount(), pages.count(QLatin1Char(',')) + 1);

    // Every handle moved with its page: only the pages listed load anew.
    QCoreApplication::processEvents(); // loads before the edit are announced
    QSignalSpy loads(&doc, &MXDocument::pageLoaded);
    QCOMPARE(names(doc), pages);
    // Loads are announced through the event loop, so it has to run before the spy is read.
    QCoreApplication::processEvents();
    QCOMPARE(loadedPages(loads), loaded);
}

void tst_PageEdit::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<Edit>("edit");
    // The lambda below captures this by value: it runs in refusals(), long after this function has
    // returned, when a reference would dangle.
    const QString missing = QStringLiteral("/no/such/file");
    for (const char *kind : {"ofd", "pdf"}) {
        QTest::addRow("%s: delete 0", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.deletePage(0); });
        QTest::addRow("%s: delete count + 1", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.deletePage(6); });
        // A fixture of one page, since the number itself is valid here and only the emptiness left
        // behind is the reason to refuse.
        QTest::addRow("%s: delete the only page", kind) << kind << 1 << Edit([](MXDocument &d, const QString &) { return d.deletePage(1); });
        QTest::addRow("%s: insert at 0", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.insertPage(0, QSizeF(210, 297)); });
        QTest::addRow("%s: insert at count + 2", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.insertPage(7, QSizeF(210, 297)); });
        QTest::addRow("%s: insert an empty page of no size", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.insertPage(1, QSizeF(0, 0)); });
        QTest::addRow("%s: insert a missing file", kind) << kind << 5 << Edit([missing](MXDocument &d, const QString &) { return d.insertPage(1, missing, QStringLiteral("*"), QSizeF(-1, -1)); });
        // The file can be read, but it has four pages and the range starts at 7. Its other format
        // makes this a separate case from the next row, where both files are of one kind.
        QTest::addRow("%s: a range naming no page of the other kind", kind) << kind << 5 << Edit([](MXDocument &d, const QString &other) {
            return d.insertPage(1, other + QStringLiteral(".other"), QStringLiteral("7-9"), QSizeF(-1, -1));
        });
        QTest::addRow("%s: a range naming no page", kind) << kind << 5 << Edit([](MXDocument &d, const QString &other) {
            return d.insertPage(1, other, QStringLiteral("7-9"), QSizeF(-1, -1));
        });
        QTest::addRow("%s: move to 0", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.movePage(2, 0); });
        // Both numbers are valid, yet a move that changes nothing counts as refused and sends no
        // signal.
        QTest::addRow("%s: move 3 to 3", kind) << kind << 5 << Edit([](MXDocument &d, const QString &) { return d.movePage(3, 3); });
    }
}

void tst_PageEdit::refusals()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(Edit, edit);
    const bool pdf = kind == QLatin1String("pdf");
    const QString path = write(QStringLiteral("doc.") + kind,
        pdf ? makeColourPdf(colours(count, pageColour)) : makeColourOfd(colours(count, pageColour)));
    const QString other = write(QStringLiteral("other.") + kind,
        pdf ? makeColourPdf(colours(4, otherColour)) : makeColourOfd(colours(4, otherColour)));
    // "other.KIND.other" is the other kind of document.
    QVERIFY(writeFile(other + QStringLiteral(".other"),
        pdf ? makeColourOfd(colours(4, otherColour)) : makeColourPdf(colours(4, otherColour))));
    const QByteArray onDisk = readFile(path);
    MXDocument doc;
    QVERIFY(doc.open(path));
    // Besides recording the names this renders every page, so the cache is full before the edit.
    // Only then does the absence of later loads prove that the edit left the handles alone.
    const QString before = names(doc);
    QCoreApplication::processEvents();
    QSignalSpy removed(&doc, &MXDocument::removePageFinished);
    QSignalSpy inserted(&doc, &MXDocument::insertPageFinished);
    QSignalSpy moved(&doc, &MXDocument::movePageFinished);
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    QSignalSpy loads(&doc, &MXDocument::pageLoaded);
    QVERIFY(!edit(doc, other));
    // Counts cannot be negative, so a sum of 0 means that each of the four is 0.
    QCOMPARE(removed.count() + inserted.count() + moved.count() + modified.count(), 0);
    QCOMPARE(doc.getPageCount(), count);
    QCOMPARE(names(doc), before);
    QCoreApplication::processEvents();
    QCOMPARE(loadedPages(loads), QList<int>()); // the cache is as it was
    QVERIFY(!doc.isDocModifyed());
    // The file on disk must be unchanged too, byte for byte.
    QCOMPARE(readFile(path), onDisk);
}

void tst_PageEdit::hiddenPagesFollow_data()
{
    QTest::addColumn<QString>("hide");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QVector<int>>("hidden"); // after the edit, in hiding order
    QTest::newRow("delete the first") << "2,4" << Edit([](MXDocument &d, const QString &) { return d.deletePage(1); })
                                      << QVector<int>{1, 3};
    // Hidden as "4,2", so the list starts as 4, 2. Deleting page 2 drops its entry and turns 4
    // into 3.
    QTest::newRow("delete a hidden page") << "4,2" << Edit([](MXDocument &d, const QString &) { return d.deletePage(2); })
                                          << QVector<int>{3};
    QTest::newRow("empty page before them") << "2,4" << Edit([](MXDocument &d, const QString &) { return d.insertPage(1, QSizeF(210, 297)); })
                                            << QVector<int>{3, 5};
    // Four pages go in at 3: page 2 lies before them and keeps its number, page 4 becomes 8.
    QTest::newRow("a file between them") << "2,4" << Edit([](MXDocument &d, const QString &other) {
        return d.insertPage(3, other, QStringLiteral("*"), QSizeF(-1, -1));
    }) << QVector<int>{2, 8};
    // Page 4 becomes 1 and pushes page 2 to 3. The entries keep their order in the list, hence 3,
    // 1 and not 1, 3.
    QTest::newRow("move a hidden page") << "2,4" << Edit([](MXDocument &d, const QString &) { return d.movePage(4, 1); })
                                        << QVector<int>{3, 1};
    QTest::newRow("refused edit") << "2,4" << Edit([](MXDocument &d, const QString &) { return d.deletePage(9); })
                                  << QVector<int>{2, 4};
}

void tst_PageEdit::hiddenPagesFollow()
{
    // A page is hidden for what it shows: after deleting page 1 the page
    // hidden as 4 is page 3, and the former page 5 shows.
    QFETCH(QString, hide);
    QFETCH(Edit, edit);
    QFETCH(QVector<int>, hidden);
    const QString path = write(QStringLiteral("hidden.ofd"), makeColourOfd(colours(5, pageColour)));
    const QString other = write(QStringLiteral("other.ofd"), makeColourOfd(colours(4, otherColour)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QVERIFY(doc.visiblePages(hide, false, QString()));
    // The result is not checked, because the last row is an edit that is refused.
    edit(doc, other);
    QCOMPARE(doc.documentPrivate()->m_hiddenPages, hidden);
    // Exactly the hidden pages change when every page is shown again.
    const QStringList withHidden = names(doc).split(QLatin1Char(','));
    // The range reaches past the longest document here, so it covers every page whatever the edit
    // did to the count.
    QVERIFY(doc.visiblePages(QStringLiteral("1-99"), true, QString()));
    const QStringList plain = names(doc).split(QLatin1Char(','));
    // A page's two pictures must differ exactly when its number is in the list. This ties the
    // numbers to what is drawn: a list that is right while the wrong page is covered would fail.
    for (int n = 1; n <= plain.size(); ++n)
        QCOMPARE(withHidden.at(n - 1) != plain.at(n - 1), hidden.contains(n));
}

void tst_PageEdit::signalsSeeTheNewState()
{
    // The thumbnail view redraws from inside the signal: the count and the
    // pictures it reads there are those after the edit.
    const QString path = write(QStringLiteral("signals.ofd"), makeColourOfd(colours(5, pageColour)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QStringList seen;
    // Runs inside the emitting call, as sender and receiver share a thread, and renders every page
    // there. A signal sent before the pages were renumbered would record the old names.
    auto record = [&](const QString &what) { seen << what + QLatin1Char(':') + names(doc); };
    connect(&doc, &MXDocument::removePageFinished, this, [&](int page) { record(QStringLiteral("removed %1").arg(page)); });
    connect(&doc, &MXDocument::insertPageFinished, this, [&](int page) { record(QStringLiteral("inserted %1").arg(page)); });
    connect(&doc, &MXDocument::movePageFinished, this,
        [&](int from, int to) { record(QStringLiteral("moved %1 %2").arg(from).arg(to)); });
    QVERIFY(doc.deletePage(3));
    QVERIFY(doc.insertPage(1, QSizeF(100, 100)));
    QVERIFY(doc.movePage(1, 5));
    // The empty page goes in at 1 and is then moved to 5, the last place. The parentheses keep the
    // macro from splitting the list at its commas.
    QCOMPARE(seen, (QStringList{QStringLiteral("removed 3:1,2,4,5"), QStringLiteral("inserted 1:E,1,2,4,5"),
                       QStringLiteral("moved 1 5:1,2,4,5,E")}));
}

void tst_PageEdit::sizesFollowEdits()
{
    // Page sizes are kept by number for the page view: an edit must not
    // leave a page with another page's size.
    const QString path = write(QStringLiteral("sizes.ofd"), makeColourOfd(colours(3, pageColour)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    // Asks for every size before the first edit, so that any sizes kept by number are there to go
    // stale.
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(doc.getPageSize(n), QSize(378, 378));
    QVERIFY(doc.insertPage(2, QSizeF(210, 297)));
    // 210 by 297 times 96 / 25.4 gives 793.7 by 1122.5, rounded to 794 by 1123; the fixture's 378
    // fits a side of 100 in the same way.
    QCOMPARE(doc.getPageSize(2), QSize(794, 1123));
    QCOMPARE(doc.getPageSize(3), QSize(378, 378));
    QVERIFY(doc.movePage(2, 4));
    QCOMPARE(doc.getPageSize(2), QSize(378, 378));
    QCOMPARE(doc.getPageSize(4), QSize(794, 1123));
    // The order is now 2, 3, E, so the large page is number 3, and 4 is past the end, for which
    // the size is -1 by -1.
    QVERIFY(doc.deletePage(1));
    QCOMPARE(doc.getPageSize(3), QSize(794, 1123));
    QCOMPARE(doc.getPageSize(4), QSize(-1, -1));
}

void tst_PageEdit::savedEditsReopen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ofd") << "ofd";
    QTest::newRow("pdf") << "pdf";
}

void tst_PageEdit::savedEditsReopen()
{
    QFETCH(QString, kind);
    const bool pdf = kind == QLatin1String("pdf");
    const QString path = write(QStringLiteral("saved.") + kind,
        pdf ? makeColourPdf(colours(5, pageColour)) : makeColourOfd(colours(5, pageColour)));
    const QString other = write(QStringLiteral("other.") + kind,
        pdf ? makeColourPdf(colours(4, otherColour)) : makeColourOfd(colours(4, otherColour)));
    {
        // This document lives in a block of its own, so it is gone before the file is opened again
        // and the names read later come from the file alone.
        MXDocument doc;
        QVERIFY(doc.open(path));
        QVERIFY(doc.deletePage(1));
        QVERIFY(doc.insertPage(2, QSizeF(210, 297)));
        QVERIFY(doc.insertPage(4, other, QStringLiteral("3-4"), QSizeF(-1, -1)));
        // Step by step: 2,3,4,5, then 2,E,3,4,5, then 2,E,3,a3,a4,4,5. Page 4 stands at 6 and
        // moves to the front.
        QVERIFY(doc.movePage(6, 1));
        QCOMPARE(names(doc), QStringLiteral("4,2,E,3,a3,a4,5"));
        doc.changeDocStatus(true);
        QVERIFY(doc.save());
        QVERIFY(!doc.isDocModifyed());
        // Saving must not disturb the open document, whose pages are still in use.
        QCOMPARE(names(doc), QStringLiteral("4,2,E,3,a3,a4,5"));
    }
    MXDocument again;
    QVERIFY(again.open(path));
    QCOMPARE(names(again), QStringLiteral("4,2,E,3,a3,a4,5"));
    QCOMPARE(again.getPageSize(3), QSize(794, 1123));
}

void tst_PageEdit::exportShowsEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("target"); // in the test folder
    QTest::addColumn<QString>("pages");
    // An empty text makes the test expect false from exportToFile and no new file at the target.
    QTest::addColumn<QString>("exported"); // empty: refused, nothing written
    // The document after its edits is "2,a3,3,4,5".
    for (const char *kind : {"ofd", "pdf"}) {
        QTest::addRow("%s: 1,3", kind) << kind << "out.pdf" << "1,3" << "2,3";
        // Pages are written in the order of the text, not of the document: place 4 holds page 4
        // and place 2 holds a3.
        QTest::addRow("%s: listed order", kind) << kind << "out.pdf" << "4,2" << "4,a3";
        QTest::addRow("%s: all", kind) << kind << "out.pdf" << "1-5" << "2,a3,3,4,5";
        QTest::addRow("%s: the word all", kind) << kind << "out.pdf" << "all" << "2,a3,3,4,5";
        QTest::addRow("%s: naming no page", kind) << kind << "out.pdf" << "9" << "";
        QTest::addRow("%s: an empty text", kind) << kind << "out.pdf" << "" << "";
        QTest::addRow("%s: a folder that does not exist", kind) << kind << "no-folder/out.pdf" << "1" << "";
        // The name must stay the same as the one the test writes its fixture under, or the target
        // would no longer be the document's own file.
        QTest::addRow("%s: the document's own file", kind) << kind << (QStringLiteral("export.") + kind) << "1" << "";
    }
}

// The export writes the document as it is now, unsaved edits included, and
// leaves the document and its file as they were.
void tst_PageEdit::exportShowsEdits()
{
    QFETCH(QString, kind);
    QFETCH(QString, target);
    QFETCH(QString, pages);
    QFETCH(QString, exported);
    const bool pdf = kind == QLatin1String("pdf");
    const QString path = write(QStringLiteral("export.") + kind,
        pdf ? makeColourPdf(colours(5, pageColour)) : makeColourOfd(colours(5, pageColour)));
    const QString other = write(QStringLiteral("other.") + kind,
        pdf ? makeColourPdf(colours(4, otherColour)) : makeColourOfd(colours(4, otherColour)));
    const QString out = m_dir.filePath(target);
    // Rows share the name out.pdf, so the result of an earlier row is removed; otherwise a refused
    // export would seem to have written it. The document's own file is kept, as it is about to be
    // opened.
    if (out != path)
        QFile::remove(out);
    const QByteArray onDisk = readFile(path);
    MXDocument doc;
    QVERIFY(doc.open(path));
    QVERIFY(doc.deletePage(1));
    QVERIFY(doc.insertPage(2, other, QStringLiteral("3"), QSizeF(-1, -1)));
    // Sets the modified flag, so that the check below can tell whether the export cleared it as a
    // save does.
    doc.changeDocStatus(true);
    QCOMPARE(doc.exportToFile(out, pages), !exported.isEmpty());
    QCOMPARE(names(doc), QStringLiteral("2,a3,3,4,5"));
    QVERIFY(doc.isDocModifyed());
    // A temporary file must not outlive the export, whether it succeeded or was refused.
    const QStringList left = QDir(QDir::tempPath()).entryList({QStringLiteral("mirvex-export-*")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    QCOMPARE(readFile(path), onDisk);
    if (exported.isEmpty()) {
        // When the target is the document's own file it exists anyway, and the comparison above
        // has shown it unchanged.
        QVERIFY(out == path || !QFile::exists(out));
        return;
    }
    MXDocument result;
    QVERIFY(result.open(out));
    QCOMPARE(result.fileFormat(), 1); // a PDF, whatever the document's kind
    QCOMPARE(names(result), exported);
    MXDocument original;
    // The edits were never saved, so the source still opens with its five original pages.
    QVERIFY(original.open(path));
    QCOMPARE(names(original), QStringLiteral("1,2,3,4,5"));
}

QTEST_MAIN(tst_PageEdit)
#include "tst_pageedit.moc"
