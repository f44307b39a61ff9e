// Where a field is and what it paints: hit tests around the boundary, the
// drag threshold, resize steps at a zoom, the smallest size a resize
// leaves, and the label with its fallbacks and distributed alignment.
#include "designertest.h"

#include "FieldItemString.h"

#include <QDateTime>
#include <QImage>

using namespace DesignerTest;

// Drives a field on a real canvas and compares what it answers, stores and paints with numbers
// worked out beforehand. Field geometry is given in page coordinates and turned into view pixels
// before a mouse event is sent, so a test stays readable while the events land where a user would
// click. Painting is checked by grabbing the viewport into an image and either sampling single
// pixels or collecting the rows and columns that hold dark ink, whose runs then count as lines or
// characters. The tests build their own fixture and share no state, so they can run in any order.
class tst_FieldGeometry : public QObject
{
    Q_OBJECT
private slots:
    void pressHitsNearTheBoundary();
    void dragStartsAtTenPixels_data();
    void dragStartsAtTenPixels();
    void subPixelStepsAtZoomTwo();
    void resizeStopsOneMillimetreShort_data();
    void resizeStopsOneMillimetreShort();
    void handlesOfTheSelectedField();
    void labelFallbacks_data();
    void labelFallbacks();
    void distributedCharacters_data();
    void distributedCharacters();
    void labelLinesAsFilled_data();
    void labelLinesAsFilled();
};

namespace {

// Columns of `image` between x0 and x1 (exclusive) that hold a dark pixel
// between y0 and y1.
QList<int> inkColumns(const QImage &image, int x0, int x1, int y0, int y1)
{
    QList<int> columns;
    // The range is clamped to the image, so callers may ask for an area that hangs over its edge.
    // An area wholly outside gives an empty list.
    for (int x = qMax(0, x0); x < qMin(image.width(), x1); ++x) {
        for (int y = qMax(0, y0); y < qMin(image.height(), y1); ++y) {
            // The limit of 100 separates text from decoration: the field border is grey 120 and
            // the handle colours come out near 103 and 150, so none of them counts as ink. A
            // lighter limit would turn borders into text.
            if (qGray(image.pixel(x, y)) < 100) {
                columns << x;
                // One dark pixel is enough, and leaving here keeps a column from being listed
                // twice, so the result is strictly ascending.
                break;
            }
        }
    }
    return columns;
}

// Rows of `image` between y0 and y1 (exclusive) that hold a dark pixel
// between x0 and x1.
QList<int> inkRows(const QImage &image, int x0, int x1, int y0, int y1)
{
    QList<int> rows;
    for (int y = qMax(0, y0); y < qMin(image.height(), y1); ++y) {
        for (int x = qMax(0, x0); x < qMin(image.width(), x1); ++x) {
            // Uses the same darkness limit as the column scan; the two must stay equal or line
            // counts and width measurements would disagree about what text is.
            if (qGray(image.pixel(x, y)) < 100) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

// Groups of adjacent columns.
int runs(const QList<int> &columns)
{
    int count = 0;
    for (int i = 0; i < columns.size(); ++i) {
        // Expects ascending values, as both scans deliver them. 3, 4, 5, 9 gives 2: the first
        // entry opens a run, 4 and 5 continue it, and 9 exceeds 5 + 1 and opens another. An empty
        // list gives 0.
        if (i == 0 || columns.at(i) > columns.at(i - 1) + 1)
            ++count;
    }
    return count;
}

} // namespace

void tst_FieldGeometry::pressHitsNearTheBoundary()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    // Deselecting first makes the cases test an unselected field.
    f.canvas->select(nullptr);
    // The pairs sit 3 and 5 pixels outside an edge: 97 hits and 95 misses at the left edge of 100,
    // 203 hits and 205 misses at the right edge of 200. The accepted margin therefore ends
    // somewhere between the two distances, on all four sides.
    struct
    {
        QPointF at;
        bool hit;
    } cases[] = {{{97, 110}, true},  {{95, 110}, false}, {{203, 129}, true}, {{205, 110}, false},
                 {{150, 97}, true},  {{150, 95}, false}, {{150, 133}, true}, {{150, 135}, false}};
    for (const auto &c : cases) {
        QMouseEvent e(QEvent::MouseButtonPress, f.viewPos(c.at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The handler is called directly rather than through the viewport, because its return
        // value is the hit test: true means the field took the press.
        QVERIFY2(field->mousePressEvent(&e) == c.hit, qPrintable(QString("%1,%2").arg(c.at.x()).arg(c.at.y())));
        QMouseEvent up(QEvent::MouseButtonRelease, f.viewPos(c.at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // Each press is paired with a release so that a hit does not leave a drag pending for the
        // next case.
        field->mouseReleaseEvent(&up);
    }
}

void tst_FieldGeometry::dragStartsAtTenPixels_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QPointF>("moved");
    // The distance is judged for each axis, not as a sum or a diagonal: 9 and 9 add up to 18 and
    // lie about 12.7 pixels apart, yet nothing moves.
    QTest::newRow("9, 9") << QPoint(9, 9) << QPointF(0, 0);
    QTest::newRow("10, 0") << QPoint(10, 0) << QPointF(10, 0);
    QTest::newRow("0, 10") << QPoint(0, 10) << QPointF(0, 10);
    // One axis reaching 10 is enough, in either direction, and then the other axis moves along as
    // well: the 3 pixels down are not lost.
    QTest::newRow("-10, 3") << QPoint(-10, 3) << QPointF(-10, 3);
}

void tst_FieldGeometry::dragStartsAtTenPixels()
{
    QFETCH(QPoint, by);
    QFETCH(QPointF, moved);
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    const QRectF start = field->property("Boundary").toRectF();
    QWidget *vp = f.canvas->viewport();
    const QPoint from = f.viewPos(QPointF(150, 115));
    press(vp, from);
    // The whole distance comes in a single event, so the first move past the threshold must carry
    // its full offset; the 10 pixels are not subtracted from it.
    moveTo(vp, from + by, Qt::LeftButton);
    release(vp, from + by);
    const QRectF end = field->property("Boundary").toRectF();
    QCOMPARE(end.topLeft() - start.topLeft(), moved);
    // Guards against the press having caught a handle, which would resize the field instead of
    // moving it.
    QCOMPARE(end.size(), start.size());
}

void tst_FieldGeometry::subPixelStepsAtZoomTwo()
{
    Fixture f;
    // The scale is set before the field is placed and before positions are converted, since view
    // coordinates depend on it.
    f.doc.setScale(2.0f);
    QCOMPARE(f.doc.getScale(), 2.0f);
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QWidget *vp = f.canvas->viewport();
    const QRectF start = field->property("Boundary").toRectF();
    // Hover the bottom-right handle, then drag it by one view pixel per
    // event: half a page pixel each, truncated away.
    const QPoint corner = field->viewRect().bottomRight() + QPoint(1, 1);
    // The handle is chosen by hovering, so the move without a button has to come before the press.
    // The check that follows ensures the drag really starts on the corner.
    QTest::mouseMove(vp, corner);
    QCOMPARE(field->handle(), int(FieldItem::BottomRight));
    press(vp, corner);
    // The first event is 11 pixels away, past the threshold, and gives 11 / 2 = 5.5, cut to 5. The
    // 29 later ones add 1 / 2 each, cut to 0, so the size grows by 5 and not by 20.
    for (int i = 1; i <= 30; ++i)
        moveTo(vp, corner + QPoint(10 + i, 10 + i), Qt::LeftButton);
    release(vp, corner + QPoint(40, 40));
    const QRectF resized = field->property("Boundary").toRectF();
    QCOMPARE(resized.size(), start.size() + QSizeF(5, 5)); // only the first 10-pixel step counted
    // The same steps move the body by their whole distance.
    const QPoint body = field->viewRect().center();
    QTest::mouseMove(vp, body);
    QCOMPARE(field->handle(), int(FieldItem::Body));
    press(vp, body);
    for (int i = 1; i <= 30; ++i)
        moveTo(vp, body + QPoint(10 + i, 0), Qt::LeftButton);
    release(vp, body + QPoint(40, 0));
    // The body ends 40 view pixels away, which is 20 page pixels at this zoom. Unlike the resize,
    // no half pixels are dropped on the way.
    QCOMPARE(field->property("Boundary").toRectF().x(), resized.x() + 20);
}

void tst_FieldGeometry::resizeStopsOneMillimetreShort_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPoint>("drag");
    // Each drag points from its handle towards the inside and is far longer than the field, so
    // without a lower limit the size would turn negative. Middle handles get a drag along one
    // axis, which marks the other size as one that must not change.
    QTest::newRow("top-right") << int(FieldItem::TopRight) << QPoint(-400, 400);
    QTest::newRow("bottom-right") << int(FieldItem::BottomRight) << QPoint(-400, -400);
    QTest::newRow("bottom-left") << int(FieldItem::BottomLeft) << QPoint(400, -400);
    QTest::newRow("top-left") << int(FieldItem::TopLeft) << QPoint(400, 400);
    QTest::newRow("middle-left") << int(FieldItem::MiddleLeft) << QPoint(400, 0);
    QTest::newRow("middle-right") << int(FieldItem::MiddleRight) << QPoint(-400, 0);
    QTest::newRow("top-middle") << int(FieldItem::TopMiddle) << QPoint(0, 400);
    QTest::newRow("bottom-middle") << int(FieldItem::BottomMiddle) << QPoint(0, -400);
}

void tst_FieldGeometry::resizeStopsOneMillimetreShort()
{
    QFETCH(int, handle);
    QFETCH(QPoint, drag);
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(300, 300)));
    const QRectF start = field->property("Boundary").toRectF();
    const QRect v = field->viewRect();
    // Indexed by the handle value, so the order must match the enumeration. The extra 1 is there
    // because QRect's right and bottom are the last pixels inside, one short of the geometric
    // edge.
    const QPoint grips[] = {v.topRight() + QPoint(1, 0),    v.bottomRight() + QPoint(1, 1),
                            v.bottomLeft() + QPoint(0, 1),  v.topLeft(),
                            QPoint(v.left(), v.top() + v.height() / 2), QPoint(v.right() + 1, v.top() + v.height() / 2),
                            QPoint(v.left() + v.width() / 2, v.top()), QPoint(v.left() + v.width() / 2, v.bottom() + 1)};
    QWidget *vp = f.canvas->viewport();
    const QPoint grip = grips[handle];
    QTest::mouseMove(vp, grip);
    // Also proves that the grip table and the enumeration agree; a mismatch stops the row here and
    // not with a confusing size later.
    QCOMPARE(field->handle(), handle);
    press(vp, grip);
    // Half the drag, up to 200 pixels, already passes the limit. The second move then pushes on
    // against a field at its smallest size, which must neither shrink nor slide further.
    moveTo(vp, grip + drag / 2, Qt::LeftButton);
    moveTo(vp, grip + drag, Qt::LeftButton);
    release(vp, grip + drag);
    const QRectF end = field->property("Boundary").toRectF();
    const double oneMM = mmToPx(1);
    const bool horizontal = drag.x() != 0;
    const bool vertical = drag.y() != 0;
    QVERIFY2(end.width() > 0 && end.height() > 0, "never negative");
    if (horizontal)
        QVERIFY(qAbs(end.width() - oneMM) < 1e-6);
    else
        QCOMPARE(end.width(), start.width());
    if (vertical)
        QVERIFY(qAbs(end.height() - oneMM) < 1e-6);
    else
        QCOMPARE(end.height(), start.height());
    // The opposite edges stay where they were.
    if (drag.x() > 0)
        QVERIFY(qAbs(end.right() - start.right()) < 1e-6);
    // A leftward drag pulls the right side, so the left edge is never written and is compared
    // exactly. In the opposite case the position is recalculated, hence the small tolerance there.
    if (drag.x() < 0)
        QCOMPARE(end.left(), start.left());
    if (drag.y() > 0)
        QVERIFY(qAbs(end.bottom() - start.bottom()) < 1e-6);
    if (drag.y() < 0)
        QCOMPARE(end.top(), start.top());
    // The record holds a positive size too.
    const QStringList parts = attributes(field).value("Boundary").split(' ');
    // The record lists x, y, width and height in millimetres, so parts 2 and 3 are the size. The
    // limit of 0.99 leaves room for rounding in the written number.
    QVERIFY(parts.at(2).toDouble() > 0.99 && parts.at(3).toDouble() > 0.99);
}

void tst_FieldGeometry::handlesOfTheSelectedField()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    const QRect v = field->viewRect();
    QImage shot = f.canvas->viewport()->grab().toImage();
    const QColor brown(150, 101, 6);
    const QPoint centres[] = {v.topLeft(), v.bottomLeft() + QPoint(0, 1), v.topRight() + QPoint(1, 0),
                              v.bottomRight() + QPoint(1, 1)};
    // Sampling 3 pixels up and left of a corner hits the handle square but stays off the field's
    // own border and text.
    for (const QPoint &c : centres)
        QCOMPARE(shot.pixelColor(c + QPoint(-3, -3)), brown);
    // The border lies one pixel outside the view rectangle. Going 6 pixels below the middle avoids
    // the middle-left handle, which would cover it.
    QCOMPARE(shot.pixelColor(v.left() - 1, v.center().y() + 6), QColor(120, 120, 120));
    // Hovered handles turn magenta; unselected fields show none.
    QTest::mouseMove(f.canvas->viewport(), v.topLeft());
    shot = f.canvas->viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(v.topLeft() + QPoint(-3, -3)), QColor(250, 50, 250));
    f.canvas->select(nullptr);
    shot = f.canvas->viewport()->grab().toImage();
    QVERIFY(shot.pixelColor(v.topLeft() + QPoint(-3, -3)) != brown);
}

void tst_FieldGeometry::labelFallbacks_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("label");
    // Rows run from the strongest source to the weakest: a value is shown as it is, then the data
    // reference, then the ID. The two fallbacks carry the kind of field and an @ in front.
    QTest::newRow("text value") << "<TextBox Value=\"张三\" DataRef=\"D\"/>" << "张三";
    QTest::newRow("text data ref") << "<TextBox DataRef=\"DataRef_1\"/>" << "text:@DataRef_1";
    QTest::newRow("text id") << "<TextBox ID=\"7\"/>" << "text:@7";
    QTest::newRow("number") << "<NumberBox Value=\"3.5\" DataRef=\"N\"/>" << "3.5";
    // A value that cannot be read as a date counts as no value, so the label falls back to the
    // reference instead of showing the raw text.
    QTest::newRow("date invalid") << "<DateBox Value=\"first of March\" DataRef=\"D2\"/>" << "date:@D2";
    QTest::newRow("ISO date") << "<DateBox Value=\"2021-03-01T12:30:05\"/>" << "2021-03-01 12:30:05";
    // The two date rows hold the same moment in ISO form and in Qt's text form, and both must end
    // in one display format.
    QTest::newRow("date") << "<DateBox Value=\"Mon Mar 1 12:30:05 2021\"/>" << "2021-03-01 12:30:05";
}

void tst_FieldGeometry::labelFallbacks()
{
    QFETCH(QString, record);
    QFETCH(QString, label);
    Fixture f;
    FieldItem *field = f.load(record);
    QVERIFY(field);
    QCOMPARE(field->labelText(), label);
}

void tst_FieldGeometry::distributedCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("groups");
    // "I": one run of ink each (the thin bar of the face's "H" leaves two).
    QTest::newRow("one") << "I" << 2;
    QTest::newRow("two") << "II" << 2;
    QTest::newRow("five") << "IIIII" << 5;
}

void tst_FieldGeometry::distributedCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, groups);
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    field->setProperty("Boundary", QRectF(100, 100, 300, 40));
    field->setProperty("Value", text);
    // Alignment 3 is the distributed one; the 300-pixel field is wide enough for gaps between the
    // letters to be seen as separate runs.
    field->setProperty("Horizontal", 3);
    f.canvas->select(nullptr);
    const QRect v = field->viewRect();
    const QImage shot = f.canvas->viewport()->grab().toImage();
    // Inside the border only.
    const QList<int> ink = inkColumns(shot, v.left() + 1, v.right(), v.top() + 1, v.bottom());
    QVERIFY2(!ink.isEmpty(), qPrintable(QStringLiteral("no ink between x %1 and %2").arg(v.left() + 1).arg(v.right())));
    QCOMPARE(runs(ink), groups);
    // A character at the left edge, and one at the right edge.
    const QString spread = QStringLiteral("ink from x %1 to %2 in a field from %3 to %4")
                               .arg(ink.first())
                               .arg(ink.last())
                               .arg(v.left())
                               .arg(v.right());
    // Even spacing alone would also hold for centred text, so the outermost ink must lie within 16
    // pixels of both edges.
    QVERIFY2(ink.first() < v.left() + 16, qPrintable(spread));
    QVERIFY2(ink.last() > v.right() - 16, qPrintable(spread));
}

void tst_FieldGeometry::labelLinesAsFilled_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QSizeF>("size"); // page pixels
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("firstLineChars"); // half an em (8 px) each
    // 宋体 12 pt: Latin letters half an em wide, as the filled page has
    // them, whatever face the toolkit would pick for the name.
    QTest::newRow("Room 12 on one line") << 0 << QVariant("Room 12") << QSizeF(68, 27) << 1 << 7;
    QTest::newRow("date broken at its space")
        << 2 << QVariant(QDateTime(QDate(2021, 12, 31), QTime(8, 30))) << QSizeF(113, 45) << 2 << 10;
    // "Mammoth WD" takes 80 pixels and fits in 106; adding " Room" makes 120 and does not, so the
    // first line has 10 characters. The date row works alike: 19 characters need 152 of 113
    // pixels, and the break leaves the 10 of the day.
    QTest::newRow("words broken at spaces") << 0 << QVariant("Mammoth WD Room 12") << QSizeF(106, 53) << 2 << 10;
}

// The canvas shows a label where the filled document puts it: the lines
// break where the generator breaks them, between words, and the text
// stays in its field.
void tst_FieldGeometry::labelLinesAsFilled()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QSizeF, size);
    QFETCH(int, lines);
    QFETCH(int, firstLineChars);
    Fixture f;
    FieldItem *field = f.canvas->place(type, 1, f.viewPos(QPointF(100, 100)));
    field->setProperty("Boundary", QRectF(QPointF(100, 100), size));
    field->setProperty("Font", QFont(QStringLiteral("宋体"), 12));
    field->setProperty("Value", value);
    // Without a selection no handles are drawn into the areas scanned for ink.
    f.canvas->select(nullptr);
    const QRect v = field->viewRect();
    const QImage shot = f.canvas->viewport()->grab().toImage();
    // Nothing spills below the field.
    const QList<int> below = inkRows(shot, v.left() - 20, v.right() + 40, v.bottom() + 2, v.bottom() + 60);
    // The message may be built even when the check passes, so it reads the list with value(0),
    // which gives 0 for an empty list where first() would not be allowed.
    QVERIFY2(below.isEmpty(), qPrintable(QStringLiteral("ink on %1 rows below the field's bottom %2, from y %3")
                                               .arg(below.size())
                                               .arg(v.bottom())
                                               .arg(below.value(0))));
    const QList<int> rows = inkRows(shot, v.left() + 1, v.right(), v.top() + 1, v.bottom());
    QCOMPARE(runs(rows), lines);
    // The first line holds its words and not a piece of the next one.
    const QList<int> ink = inkColumns(shot, v.left() + 1, v.right(), rows.first(), rows.first() + 16);
    QVERIFY2(!ink.isEmpty(), qPrintable(QStringLiteral("no ink on the first line, y %1 to %2")
                                            .arg(rows.first())
                                            .arg(rows.first() + 16)));
    const int width = ink.last() - ink.first() + 1;
    // Glyphs rarely fill their cells, so up to one character less is accepted, and 2 pixels more
    // for smoothing. For 10 characters the width must be 73 to 82 pixels; another word would
    // exceed that.
    QVERIFY2(width > firstLineChars * 8 - 8 && width <= firstLineChars * 8 + 2,
             qPrintable(QStringLiteral("first line %1 px wide, %2 characters take %3")
                            .arg(width)
                            .arg(firstLineChars)
                            .arg(firstLineChars * 8)));
}

QTEST_MAIN(tst_FieldGeometry)
#include "tst_fieldgeometry.moc"
