// nav-lists: how long the annotations view and the signatures view of the
// navigation panel take to rebuild, at three sizes each, so that a list
// whose cost grows faster than its rows shows.
//
//   nav-lists
//
// Annotations: generated OFD packages of 125, 250 and 500 pages with 20
// annotations a page, opened through the document model; a rebuild lists
// them again through the engine and refills the tree.  Signatures: 1,000,
// 2,000 and 4,000 records of a listing manager (a real document holds a
// handful; the view's own cost is what is measured).  Each figure is the
// median of five rebuilds.
#include "../benchstats.h"
#include "fakedocument.h"
#include "mirvextest.h"
#include "ofdbook.h"

#include "MXAnnotView.h"
#include "MXDocAnnotManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXSignatureView.h"
#include "MXTreeWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Shared by the generator and the printed header. The squares of a page sit in one row 9 units
// apart, so 20 of them end at 10 + 9 * 19 + 8 = 189, inside the 210 wide page; a larger count
// needs another layout.
const int kAnnotsPerPage = 20;

// Builds the whole package in memory. The page list, the annotation index and the file names are
// written separately and must agree on each page's ID and index, since they refer to one another
// only by these.
QByteArray annotatedBook(int pages)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"), "<ofd:OFD " + ns + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
                                           "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray list, entries;
    for (int i = 0; i < pages; ++i) {
        // The same ID goes into both lists, which is what ties an annotation file to its page: i =
        // 3 gives ID 13 and the name Page_3 in each.
        const QByteArray id = QByteArray::number(10 + i), n = QByteArray::number(i);
        list += "<ofd:Page ID=\"" + id + "\" BaseLoc=\"Pages/Page_" + n + "/Content.xml\"/>";
        entries += "<ofd:Page PageID=\"" + id + "\"><ofd:FileLoc>Page_" + n + "/Annotation.xml</ofd:FileLoc></ofd:Page>";
    }
    // MaxUnitID has to stay above the IDs handed out below. With 500 pages it is 150000, while the
    // last annotation's path gets 20999.
    zip.add(QStringLiteral("Doc_0/Document.xml"),
        "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>" + QByteArray::number(100000 + pages * 100)
            + "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
              "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
            + list + "</ofd:Pages><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>");
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
        "<ofd:Res " + ns + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                           "</ofd:Fonts></ofd:Res>");
    zip.add(QStringLiteral("Doc_0/Annots/Annotations.xml"), "<ofd:Annotations " + ns + ">" + entries + "</ofd:Annotations>");
    for (int i = 0; i < pages; ++i) {
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), MirvexTest::ofdBookPage(i, false));
        QByteArray annots;
        for (int k = 0; k < kAnnotsPerPage; ++k) {
            // Each annotation takes two IDs, an even one for itself and the next for its path
            // object, hence the factor 2. Page 2, annotation 3 gives 1000 + 43 * 2 = 1086, and its
            // path 1087. Page IDs start at 10, so they stay below 1000 up to 990 pages.
            const QByteArray id = QByteArray::number(1000 + (i * kAnnotsPerPage + k) * 2);
            const QByteArray x = QByteArray::number(10 + 9 * k);
            annots += "<ofd:Annot ID=\"" + id + "\" Type=\"Path\" Subtype=\"Square\" Creator=\"bench\" "
                      "LastModDate=\"2026-01-02\"><ofd:Appearance Boundary=\"" + x + " 20 8 8\"><ofd:PathObject ID=\""
                + QByteArray::number(id.toInt() + 1) + "\" Boundary=\"0 0 8 8\"><ofd:AbbreviatedData>M 0 0 L 8 0 L 8 8 C"
                  "</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance></ofd:Annot>";
        }
        // This path must match the FileLoc in the index, which is relative to the Annots folder
        // holding Annotations.xml.
        zip.add(QStringLiteral("Doc_0/Annots/Page_%1/Annotation.xml").arg(i),
            "<ofd:PageAnnot " + ns + ">" + annots + "</ofd:PageAnnot>");
    }
    return zip.bytes();
}

// Signatures from a list, as many as asked for.
class ListedSeals : public MXDocSignatureManager
{
public:
    ListedSeals(MXDocument *doc, int count) : MXDocSignatureManager(doc), m_count(count) {}
    bool hasSign(int, QPoint) override { return false; }
    void *verifySignature(int, QPoint, stSignature *, bool) override { return nullptr; }
    QString deleteSignature(int, QPoint, stSignature *) override { return QString(); }
    void deleteAllSignature(QVector<stOESinterface *> &) override {}
    bool addSignature(int, QPoint, stSignature *, int) override { return false; }
    QString getProviderName(int, QPoint) override { return QString(); }
    void autoVerifySign(QVector<stOESinterface *> &) override {}
    void batchVerifySign(QString, QVector<stOESinterface *> &, QVector<stVerifySignData *> &) override {}
    // Clearing first keeps the list at m_count records however often it is loaded; otherwise each
    // reload would lengthen it.
    void loadAllSign() override
    {
        m_signList.clear();
        for (int i = 0; i < m_count; ++i) {
            MXSignatureInfo info;
            info.company = QStringLiteral("mirvex");
            info.flag = QString::number(i);
            // Pages run from 1 to 500 and then start over: record 499 is on page 500, record 500
            // on page 1. With 4,000 records each page holds 8.
            info.pages = QString::number(i % 500 + 1);
            info.signDate = QStringLiteral("20260102030405Z");
            m_signList.append(info);
        }
    }
    int getSignCount() override { return m_count; }

private:
    int m_count;
};

// The timer covers only what finishes before rebuild returns; work left to the event loop would
// not be counted.
double medianMs(const std::function<void()> &rebuild)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        rebuild();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return percentile(times, 0.5);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("updateAnnot per rebuild (generated OFD, %d annotations a page):\n", kAnnotsPerPage);
    // Each size doubles the one before, so a linear rebuild doubles its milliseconds and keeps its
    // time per annotation level.
    for (int pages : {125, 250, 500}) {
        const QString path = dir.filePath(QStringLiteral("book-%1.ofd").arg(pages));
        if (!MirvexTest::writeFile(path, annotatedBook(pages))) {
            std::printf("  cannot write %s\n", qPrintable(path));
            return 1;
        }
        MXDocument doc;
        if (!doc.open(path)) {
            std::printf("  cannot open %s\n", qPrintable(path));
            return 1;
        }
        MXDocViewScene scene;
        scene.loadDoc(&doc);
        MXAnnotView view(&scene);
        // Fills the view once before timing, so the five runs measure refilling an existing list.
        view.onUpdateContent();
        MXDocAnnotManager *annots = doc.getAnnotManager();
        // Only the signal is sent and no annotation is added, so every run works on the same
        // count. Directly connected slots run inside the emit, and so inside the timer.
        const double ms = medianMs([annots] { emit annots->addAnnotSuccess(); });
        // Milliseconds times 1000 over the count: 5 ms for 2,500 annotations is 2 us each. An
        // empty list prints 0 instead of dividing by zero.
        std::printf("  %4d pages, %6d annotations listed: %8.1f ms, %.2f us an annotation\n", pages,
            annots->annotCount(), ms, annots->annotCount() ? ms * 1000.0 / annots->annotCount() : 0.0);
        std::printf("  (%d page rows)\n", view.tree()->topLevelItemCount());
        // Detaches the document while scene and view still exist; the locals are then destroyed in
        // reverse order, the view first and the document last.
        scene.loadDoc(nullptr);
    }
    std::printf("updateSign per rebuild (listed signatures):\n");
    for (int count : {1000, 2000, 4000}) {
        MXDocument doc;
        // The 500 here matches the page range that loadAllSign spreads its records over; change
        // both together.
        MirvexTest::FakeDocumentPrivate *fake = MirvexTest::FakeDocumentPrivate::adopt(doc, 500);
        auto *seals = new ListedSeals(&doc, count);
        fake->m_signatureManager = seals;
        MXDocViewScene scene;
        scene.loadDoc(&doc);
        MXSignatureView view(&scene);
        view.onUpdateContent();
        const double ms = medianMs([seals] { emit seals->addSignatureSuccess(QString()); });
        // The sizes are fixed and above zero, so the division needs no guard: 8 ms for 4,000
        // signatures is 2 us each.
        std::printf("  %5d signatures, %5d rows: %8.1f ms, %.2f us a signature\n", count,
            view.tree()->topLevelItemCount(), ms, ms * 1000.0 / count);
        fake->release();
        scene.loadDoc(nullptr);
    }
    std::printf("peak resident memory now: %ld KiB\n", residentKiB());
    return 0;
}
