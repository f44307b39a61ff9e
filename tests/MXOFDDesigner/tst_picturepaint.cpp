// What image and QR code fields show: a picture value stretched into the
// padded rectangle, the real code of generated QR codes, nothing (and one
// log line) for a picture over the limits, and the label when there is no
// value; and how a picture is chosen in the sheet.
#include "designertest.h"
#include "modalwatch.h"

#include "Log.h"
#include "QtPropertyManagers.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace DesignerTest;
using ModalWatch::pngValue;

class tst_PicturePaint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pictureFillsThePaddedRectangle();
    void generatedQrShowsItsCode();
    void codeOfATextTooLongIsMarked_data();
    void codeOfATextTooLongIsMarked();
    void fieldsWithoutValueShowTheirLabel();
    void picturesOverTheLimitsAreNotDecoded_data();
    void picturesOverTheLimitsAreNotDecoded();
    void chosenJpegIsStoredAsPng();
    void typingIntoTheValueChangesNothing();

private:
    QTemporaryDir m_dir;
};

namespace {

// The four-colour picture: red, green / blue, yellow quadrants.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            image.setPixel(x, y, bottom ? (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255))
                                        : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    }
    return image;
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// Dark pixels inside `r` of the viewport's picture.
int darkPixels(const QImage &shot, const QRect &r)
{
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += qGray(shot.pixel(x, y)) < 100;
    }
    return count;
}

int logLines(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(text);
}

} // namespace

void tst_PicturePaint::initTestCase()
{
    qRegisterMetaType<QtProperty *>();
    QVERIFY(m_dir.isValid());
    // The chooser starts where the user's settings say: not the real ones.
    qputenv("HOME", m_dir.path().toLocal8Bit());
}

void tst_PicturePaint::pictureFillsThePaddedRectangle()
{
    Fixture f;
    FieldItem *image = f.canvas->place(3, 1, f.viewPos(QPointF(0, 0)));
    image->setProperty("Boundary", QRectF(100, 120, 300, 150));
    // Margins in millimetres: left 5, top 3, right 7, bottom 2.
    image->setProperty("Padding", QRectF(5, 3, 7, 2));
    f.canvas->select(nullptr);
    const QImage empty = f.canvas->viewport()->grab().toImage();
    // A picture of another aspect ratio: it is stretched, not fitted.
    image->setProperty("Value", pngValue(quadrants(40, 40)));
    const QImage shot = f.canvas->viewport()->grab().toImage();
    const QRect v = image->viewRect();
    const QRect target(v.x() + int(mmToPx(5)), v.y() + int(mmToPx(3)), v.width() - int(mmToPx(5)) - int(mmToPx(7)),
                       v.height() - int(mmToPx(3)) - int(mmToPx(2)));
    const struct
    {
        QPoint at;
        QColor colour;
    } probes[] = {{target.topLeft() + QPoint(1, 1), Qt::red},
                  {target.topRight() + QPoint(-1, 1), Qt::green},
                  {target.bottomLeft() + QPoint(1, -1), Qt::blue},
                  {target.bottomRight() + QPoint(-1, -1), Qt::yellow},
                  // The quadrants meet at the target's centre, not the field's.
                  {target.center() + QPoint(-3, -3), Qt::red},
                  {target.center() + QPoint(3, 3), Qt::yellow},
                  // The margins look as they did without a picture.
                  {target.topLeft() + QPoint(-3, 5), empty.pixelColor(target.topLeft() + QPoint(-3, 5))},
                  {target.topLeft() + QPoint(5, -3), empty.pixelColor(target.topLeft() + QPoint(5, -3))},
                  {target.bottomRight() + QPoint(3, -5), empty.pixelColor(target.bottomRight() + QPoint(3, -5))},
                  {target.bottomRight() + QPoint(-5, 3), empty.pixelColor(target.bottomRight() + QPoint(-5, 3))}};
    for (const auto &probe : probes) {
        const QColor seen = shot.pixelColor(probe.at);
        QVERIFY2(near(seen, probe.colour), qPrintable(QStringLiteral("at %1,%2: %3 instead of %4")
                                                          .arg(probe.at.x())
                                                          .arg(probe.at.y())
                                                          .arg(seen.name(), probe.colour.name())));
    }
}

// A QR code made from data shows its real code, with its quiet zone: what
// the canvas shows is read back by a decoder of its own (ZXingReader).
void tst_PicturePaint::generatedQrShowsItsCode()
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
    if (reader.isEmpty())
        QSKIP("ZXingReader (zxing-cpp-tools) is not installed: the code shown cannot be read back");
    Fixture f;
    FieldItem *qr = f.canvas->place(6, 1, f.viewPos(QPointF(0, 0)));
    qr->setProperty("Boundary", QRectF(100, 100, 100, 100));
    qr->setProperty("Generator", 1);
    qr->setProperty("Text", QStringLiteral("Mirvex测试"));
    f.canvas->select(nullptr);
    QImage shot = f.canvas->viewport()->grab().toImage();
    const QRect v = qr->viewRect();
    // The quiet zone is light.
    QVERIFY2(qGray(shot.pixel(v.topLeft() + QPoint(1, 1))) > 200,
        qPrintable(QColor(shot.pixel(v.topLeft() + QPoint(1, 1))).name()));
    // The field alone, on white, as a decoder reads a picture.
    QImage field(v.size() + QSize(40, 40), QImage::Format_RGB32);
    field.fill(Qt::white);
    QPainter painter(&field);
    painter.drawImage(QPoint(20, 20), shot.copy(v));
    painter.end();
    const QString png = m_dir.filePath(QStringLiteral("qr-shown.png"));
    QVERIFY(field.save(png));
    QProcess read;
    read.start(reader, {QStringLiteral("-format"), QStringLiteral("QRCode"), QStringLiteral("-bytes"), png});
    QVERIFY2(read.waitForFinished(300000), qPrintable(read.errorString()));
    QCOMPARE(QString::fromUtf8(read.readAllStandardOutput()), QStringLiteral("Mirvex测试"));

    // The same value without a generator is no picture: nothing is drawn,
    // not even the label.
    qr->setProperty("Generator", 0);
    shot = f.canvas->viewport()->grab().toImage();
    QCOMPARE(darkPixels(shot, v), 0);
}

void tst_PicturePaint::codeOfATextTooLongIsMarked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marked");
    QTest::newRow("2,331 bytes: a code") << QString(2331, QLatin1Char('a')) << false;
    QTest::newRow("2,332 bytes") << QString(2332, QLatin1Char('a')) << true;
    QTest::newRow("40,000 characters") << QStringLiteral("合同 No. 12 ").repeated(4000) << true;
    QTest::newRow("800 CJK characters, 2,400 bytes") << QStringLiteral("合").repeated(800) << true;
}

// A QR code made from a text more than a code holds showed the stand-in
// picture, which looks like a real code, and nothing said that the filled
// document will have none (the generator and 预览 refuse the value).  Its
// corner is marked red, as a value that does not fit is.
void tst_PicturePaint::codeOfATextTooLongIsMarked()
{
    QFETCH(QString, text);
    QFETCH(bool, marked);
    Fixture f;
    FieldItem *qr = f.canvas->place(6, 1, f.viewPos(QPointF(0, 0)));
    qr->setProperty("Boundary", QRectF(100, 100, 100, 100));
    qr->setProperty("Generator", 1);
    qr->setProperty("Text", text);
    f.canvas->select(nullptr);
    const QImage shot = f.canvas->viewport()->grab().toImage();
    const QRect v = qr->viewRect();
    // Inside the corner's triangle, off the border.
    const QColor corner = shot.pixelColor(v.bottomRight() - QPoint(2, 2));
    const bool red = corner.red() > 180 && corner.green() < 80 && corner.blue() < 80;
    QVERIFY2(red == marked, qPrintable(QStringLiteral("the field's corner is %1 for %2 bytes")
                                          .arg(corner.name())
                                          .arg(text.toUtf8().size())));
    QCOMPARE(qr->labelOverflows(), marked);
}

void tst_PicturePaint::fieldsWithoutValueShowTheirLabel()
{
    Fixture f;
    for (int type : {3, 6}) {
        FieldItem *field = f.canvas->place(type, 1, f.viewPos(QPointF(100, 100 + 200 * (type - 3))));
        field->setProperty("Boundary", QRectF(100, 100 + 200 * (type - 3), 200, 60));
        f.canvas->select(nullptr);
        const QImage shot = f.canvas->viewport()->grab().toImage();
        QVERIFY2(darkPixels(shot, field->viewRect()) > 20, qPrintable(field->labelText()));
        QVERIFY(field->labelText().startsWith(type == 3 ? QStringLiteral("image:@") : QStringLiteral("qr:@")));
    }
}

void tst_PicturePaint::picturesOverTheLimitsAreNotDecoded_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("20,000 pixels wide") << QSize(20000, 4) << false;
    QTest::newRow("20,000 pixels high") << QSize(4, 20000) << false;
    QTest::newRow("10,000 pixels wide") << QSize(10000, 4) << true;
    QTest::newRow("9,000 x 7,500: over 64 M pixels") << QSize(9000, 7500) << false;
}

void tst_PicturePaint::picturesOverTheLimitsAreNotDecoded()
{
    QFETCH(QSize, size);
    QFETCH(bool, decoded);
    QImage dark(size, QImage::Format_Mono);
    dark.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    dark.fill(0);
    const QString value = pngValue(dark);
    QVERIFY(!value.isEmpty());

    const QString logPath = m_dir.filePath(QStringLiteral("%1.log").arg(QTest::currentDataTag()));
    Log::instance()->init(logPath);
    Log::instance()->enable(true);
    Fixture f;
    FieldItem *image = f.canvas->place(3, 1, f.viewPos(QPointF(0, 0)));
    image->setProperty("Boundary", QRectF(100, 100, 100, 100));
    image->setProperty("Value", value);
    f.canvas->select(nullptr);
    // Painted twice: decoded (or refused) once.
    f.canvas->viewport()->grab();
    const QImage shot = f.canvas->viewport()->grab().toImage();
    Log::instance()->enable(false);
    const QRect inside = image->viewRect().adjusted(10, 10, -10, -10);
    QCOMPARE(darkPixels(shot, inside) == inside.width() * inside.height(), decoded);
    QCOMPARE(logLines(logPath, QStringLiteral("over the limit")), decoded ? 0 : 1);
}

void tst_PicturePaint::chosenJpegIsStoredAsPng()
{
    const QString jpeg = m_dir.filePath(QStringLiteral("chosen.jpg"));
    QVERIFY(quadrants(64, 32).save(jpeg, "JPG"));
    Fixture f;
    FieldItem *image = f.canvas->place(3, 1, f.viewPos(QPointF(100, 100)));
    QWidget *editor = image->propertyBrowser()->editProperty(entry(image, "Value"));
    QVERIFY(editor);
    auto *button = editor->findChild<QPushButton *>(QStringLiteral("selectBtn"));
    auto *edit = editor->findChild<QLineEdit *>(QStringLiteral("selectFile"));
    QVERIFY(button && edit);
    QCOMPARE(button->text(), QStringLiteral("选择"));
    QString caption;
    QStringList filters;
    ModalWatch::whenModal<QFileDialog>([&](QFileDialog *dialog) {
        caption = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->selectFile(jpeg);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    button->click();
    QCOMPARE(caption, QStringLiteral("选择图片"));
    QCOMPARE(filters, QStringList{QStringLiteral("图片(*.jpg *.png)")});
    const QString value = image->property("Value").toString();
    const QByteArray bytes = QByteArray::fromBase64(value.toLatin1());
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage stored = QImage::fromData(bytes, "PNG");
    QCOMPARE(stored.size(), QSize(64, 32));
    QVERIFY(near(stored.pixelColor(4, 4), Qt::red));
    QCOMPARE(edit->text(), value);
    QCOMPARE(attributes(image).value("Value"), value);

    // Closing the chooser without a file keeps the picture.
    ModalWatch::whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    button->click();
    QCOMPARE(image->property("Value").toString(), value);
}

void tst_PicturePaint::typingIntoTheValueChangesNothing()
{
    Fixture f;
    FieldItem *image = f.load(QStringLiteral("<ImageBox Value=\"%1\"/>").arg(pngValue(quadrants(8, 8))));
    const QString before = image->property("Value").toString();
    QWidget *editor = image->propertyBrowser()->editProperty(entry(image, "Value"));
    auto *edit = editor->findChild<QLineEdit *>(QStringLiteral("selectFile"));
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, QStringLiteral("aGVsbG8="));
    QTest::keyClick(edit, Qt::Key_Return);
    image->propertyBrowser()->setFocus();
    QCOMPARE(image->property("Value").toString(), before);
    QCOMPARE(entry(image, "Value")->valueText(), before);
}

QTEST_MAIN(tst_PicturePaint)
#include "tst_picturepaint.moc"
