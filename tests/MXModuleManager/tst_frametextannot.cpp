// The document frame's text annotation for the embedding page, over a real
// document: the text box it places (type, box sized to the text, font,
// size and colour of the call), what it refuses, and that a style the page
// view had set is kept.

#include "frametest.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "mirvextest.h"

#include <QFont>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using FrameTest::TestDocFrame;

namespace {

// A two-page PDF of 300 x 300 pt.
QByteArray twoPages()
{
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>",
    });
}

} // namespace

class tst_FrameTextAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void placesATextBox();
    void refusals();

private:
    QTemporaryDir m_dir;
};

void tst_FrameTextAnnot::placesATextBox()
{
    const QString path = m_dir.filePath("text.pdf");
    QVERIFY(MirvexTest::writeFile(path, twoPages()));
    MXDocument doc;
    QVERIFY(doc.open(path));
    TestDocFrame frame;
    frame.loadCloudFile(&doc);
    auto *view = new MXDocViewScene(&frame);
    frame.setView(view);
    frame.setCentralWidget(view);
    view->loadDoc(&doc);
    view->initFinished();

    MXDocAnnotManager *annots = doc.getAnnotManager();
    stAnnotation viewStyle;
    annots->setAnnotationArg(&viewStyle);
    const QString text = QStringLiteral("嵌入页面的批注 Text");
    frame.addTextAnnot(2, text, QStringLiteral("宋体"), QStringLiteral("12"), 30, 40, QStringLiteral("blue"));
    QCOMPARE(annots->getAnnotationArg(), &viewStyle);
    annots->setAnnotationArg(nullptr);

    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 1);
    const stAnnotMark made = annots->getAnnotInfo(0);
    QCOMPARE(made.pageNo, 2);
    QCOMPARE(made.annotType, ANNOT_TEXT);
    QVERIFY(doc.isDocModifyed());
    // The box holds the text in that font, from the point, with room below
    // (and is never smaller than 50 pixels a side).
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    const QRectF expected(QPointF(30, 40), QPointF(30 + qMax(bounds.width(), 50), 40 + qMax(bounds.height() + 5, 50)));
    QVERIFY2(qAbs(made.rect.right() - expected.right()) < 0.01 && qAbs(made.rect.bottom() - expected.bottom()) < 0.01
                 && qAbs(made.rect.left() - 30) < 0.01 && qAbs(made.rect.top() - 40) < 0.01,
             qPrintable(QString("%1 %2 %3 %4").arg(made.rect.left()).arg(made.rect.top()).arg(made.rect.right())
                            .arg(made.rect.bottom())));

    // The line is blue.
    std::unique_ptr<QImage> picture(doc.getPageImage(2, QRectF(0, 0, 400, 400)));
    QVERIFY(picture);
    int blue = 0;
    for (int y = 40; y < 80; y++)
        for (int x = 30; x < int(expected.right()); x++)
            blue += qBlue(picture->pixel(x, y)) > 180 && qRed(picture->pixel(x, y)) < 100;
    QVERIFY2(blue > 30, qPrintable(QString::number(blue)));
}

void tst_FrameTextAnnot::refusals()
{
    const QString path = m_dir.filePath("refusals.pdf");
    QVERIFY(MirvexTest::writeFile(path, twoPages()));
    MXDocument doc;
    QVERIFY(doc.open(path));
    TestDocFrame frame;
    // No page view yet: nothing.
    frame.addTextAnnot(1, QStringLiteral("x"), QStringLiteral("宋体"), QStringLiteral("12"), 10, 10, QStringLiteral("red"));
    frame.loadCloudFile(&doc);
    frame.addTextAnnot(1, QStringLiteral("x"), QStringLiteral("宋体"), QStringLiteral("12"), 10, 10, QStringLiteral("red"));
    auto *view = new MXDocViewScene(&frame);
    frame.setView(view);
    view->loadDoc(&doc);
    view->initFinished();
    // A size that is no positive number, an empty text, a page out of range.
    for (const QString size : {"", "abc", "0", "-4", "12pt"})
        frame.addTextAnnot(1, QStringLiteral("x"), QStringLiteral("宋体"), size, 10, 10, QStringLiteral("red"));
    frame.addTextAnnot(1, QString(), QStringLiteral("宋体"), QStringLiteral("12"), 10, 10, QStringLiteral("red"));
    frame.addTextAnnot(3, QStringLiteral("x"), QStringLiteral("宋体"), QStringLiteral("12"), 10, 10, QStringLiteral("red"));
    doc.getAnnotManager()->loadAllAnnot();
    QCOMPARE(doc.getAnnotManager()->annotCount(), 0);
    QVERIFY(!doc.isDocModifyed());
}

QTEST_MAIN(tst_FrameTextAnnot)
#include "tst_frametextannot.moc"
