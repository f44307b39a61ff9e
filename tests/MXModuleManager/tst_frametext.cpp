// The document frame over page text: the embedding page's simple search
// scrolls the view to each hit in turn, and the "txt" export writes the
// listed pages' text.
#include "frametest.h"

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXScale.h"

#include <QScrollBar>
#include "mirvextest.h"
#include "textdocs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using FrameTest::TestDocFrame;

// Checks search and text export on OFD documents that are built in memory and saved by write()
// into one temporary folder. initTestCase comes first: it checks that folder, sets the scale to 96
// dpi and creates the document manager. The search test gives the frame a view and reads the page
// number and scroll bar after each call. The export tests use a frame with a document but no view,
// and compare the answer with what lies in the output folder afterwards.
class tst_FrameText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchScrollsToEachHit();
    void searchWithoutDocumentOrView();
    void exportText_data();
    void exportText();
    void exportTextKeepsExisting();

private:
    QString write(const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void tst_FrameText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
}

// The static counter gives each call a file of its own, doc1.ofd, doc2.ofd and so on, so no test
// loads another's document. A failed write gives an empty path, which the callers hand to loadFile
// unchecked.
QString tst_FrameText::write(const QByteArray &bytes)
{
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("doc%1.ofd").arg(++n));
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

void tst_FrameText::searchScrollsToEachHit()
{
    // Page 4 holds two hits on one line and page 7 holds one, so three searches have something to
    // find and the fourth has not.
    QList<QStringList> pages;
    for (int i = 1; i <= 8; ++i)
        pages << QStringList{i == 4 ? QStringLiteral("needle and needle") : i == 7 ? QStringLiteral("a needle")
                                                                                    : QStringLiteral("hay")};
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(MirvexTest::ofdTextPages(pages))));
    auto *view = new MXDocViewScene(&frame);
    frame.setView(view);
    frame.setCentralWidget(view);
    frame.resize(600, 400);
    view->loadDoc(frame.getDoc());
    view->changeReadMode(0);
    view->changeZoomMode(4);
    view->initFinished();
    // The view must start on page 1, otherwise standing on page 4 after the first search would
    // prove nothing.
    QCOMPARE(view->curPageNo(), 1);

    frame.search(QStringLiteral("needle"));
    QCOMPARE(view->curPageNo(), 4);
    const int first = view->verticalScrollBar()->value();
    frame.search(QStringLiteral("needle")); // the second hit, on the same line
    QCOMPARE(view->curPageNo(), 4);
    QCOMPARE(view->verticalScrollBar()->value(), first);
    frame.search(QStringLiteral("needle"));
    QCOMPARE(view->curPageNo(), 7);
    QVERIFY(view->verticalScrollBar()->value() > first);
    // After the last hit nothing moves.
    const int last = view->verticalScrollBar()->value();
    frame.search(QStringLiteral("needle"));
    QCOMPARE(view->verticalScrollBar()->value(), last);
    frame.search(QStringLiteral("absent"));
    QCOMPARE(view->verticalScrollBar()->value(), last);
}

void tst_FrameText::searchWithoutDocumentOrView()
{
    TestDocFrame bare;
    bare.search(QStringLiteral("x")); // nothing to reach
    TestDocFrame noView;
    QVERIFY(noView.loadFile(write(MirvexTest::ofdTextPages({{"x"}}))));
    noView.search(QStringLiteral("x"));
    // The document does offer a text manager, so the missing view is what the search above had to
    // cope with.
    QVERIFY(noView.getDoc()->getTextManager());
}

void tst_FrameText::exportText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("text"); // written, when answered true

    // Page 3 has two lines and comes first because the list says so. Lines and pages are both
    // joined by one line feed, with none at the end.
    QTest::newRow("pages in list order") << "out.txt" << "3,1" << true
                                         << QStringLiteral("第三页\nthird line\n第一页 page one");
    QTest::newRow("suffix in capitals") << "OUT.TXT" << "2" << true << QStringLiteral("second");
    // The fourth page has no text and adds nothing, not even a line feed after "third line".
    QTest::newRow("all") << "all.txt" << "all" << true
                         << QStringLiteral("第一页 page one\nsecond\n第三页\nthird line");
    QTest::newRow("a page without text writes nothing") << "empty.txt" << "4" << false << QString();
    // The document has four pages, so page 9 selects nothing.
    QTest::newRow("no page listed") << "none.txt" << "9" << false << QString();
}

void tst_FrameText::exportText()
{
    QFETCH(QString, name);
    QFETCH(QString, pages);
    QFETCH(bool, answer);
    QFETCH(QString, text);
    TestDocFrame frame;
    QVERIFY(frame.loadFile(
        write(MirvexTest::ofdTextPages({{"第一页 page one"}, {"second"}, {"第三页", "third line"}, {}}))));
    QTemporaryDir out;
    const QString path = out.filePath(name);
    QCOMPARE(frame.exportFile(path, 0, 0, pages, 0), answer);
    // The file exists exactly when the answer is true, so a refused export may not leave an empty
    // file behind.
    QCOMPARE(QFile::exists(path), answer);
    if (answer)
        QCOMPARE(QString::fromUtf8(MirvexTest::readFile(path)), text);
}

// The embedding call never replaces a file: it answers false and the
// older bytes stay.
void tst_FrameText::exportTextKeepsExisting()
{
    TestDocFrame frame;
    QVERIFY(frame.loadFile(write(MirvexTest::ofdTextPages({{"short"}}))));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("x.txt"));
    // The old file is much longer than the page text "short", so a truncated file and one
    // overwritten just at its start would both show.
    QVERIFY(MirvexTest::writeFile(path, QByteArray(4096, 'o')));
    QVERIFY(!frame.exportFile(path, 0, 0, QStringLiteral("1"), 0));
    QCOMPARE(MirvexTest::readFile(path), QByteArray(4096, 'o'));
    // A folder that does not exist: false, and nothing appears.
    QVERIFY(!frame.exportFile(out.filePath(QStringLiteral("sub/x.txt")), 0, 0, QStringLiteral("1"), 0));
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
    // noticed. x.txt is the older file from above.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"x.txt"});
}

QTEST_MAIN(tst_FrameText)
#include "tst_frametext.moc"
