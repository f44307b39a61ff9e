// The seal tool: where a click puts the seal, the seal cursor, repeated and
// cross-page placement, and the tool's own copy of the seal record.

#include "annotviewtest.h"
#include "mirvextest.h"
#include "screengrab.h"
#include "showntexts.h"

#include "MXDocSignatureManager.h"
#include "MXDocViewSignature.h"
#include "MXDocumentPrivate.h"
#include "MXSealRecords.h"

#include "MXMessageBox.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QImage>

using namespace AnnotViewTest;
using ViewTest::Fixture;

namespace {

class RecordingSeals : public MXDocSignatureManager
{
public:
    struct Added
    {
        int page;
        QPoint point;
        int mode;
        float width;
        QByteArray picture;
        int distribution;
    };
    explicit RecordingSeals(MXDocument *doc) : MXDocSignatureManager(doc) {}
    bool hasSign(int, QPoint) override { return false; }
    void *verifySignature(int, QPoint, stSignature *, bool) override { return nullptr; }
    QString deleteSignature(int, QPoint, stSignature *) override { return QString(); }
    void deleteAllSignature(QVector<stOESinterface *> &) override {}
    bool addSignature(int page, QPoint point, stSignature *sign, int mode) override
    {
        const int distribution = mode == 1 ? static_cast<stCrossSignature *>(sign)->distributionKind : -1;
        added.append({page, point, mode, sign->width,
                      QByteArray(reinterpret_cast<const char *>(sign->picture), int(sign->pictureLen)),
                      distribution});
        return accept;
    }
    QString getProviderName(int, QPoint) override { return QString(); }
    void autoVerifySign(QVector<stOESinterface *> &) override {}
    void batchVerifySign(QString, QVector<stOESinterface *> &, QVector<stVerifySignData *> &) override {}
    void loadAllSign() override {}
    int getSignCount() override { return 0; }
    QList<Added> added;
    bool accept = true;
};

// A 100 x 100 PNG seal picture with the given resolution metrics (0: none).
QByteArray sealPicture(int dotsPerInch)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(QColor(220, 0, 0));
    if (dotsPerInch > 0) {
        image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    } else {
        image.setDotsPerMeterX(0);
        image.setDotsPerMeterY(0);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (24 - 8 * i));
    return out;
}

// A PNG of a few bytes whose header declares `size` pixels; its data ends
// long before the first row does.
QByteArray pngDeclaring(QSize size)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(MirvexTest::crc32(type + data));
    };
    const QByteArray header = bigEndian(quint32(size.width())) + bigEndian(quint32(size.height()))
        + QByteArray("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", qCompress(QByteArray(16, '\0')).mid(4)) + chunk("IEND", QByteArray());
}

// A JPEG whose frame header is made to declare `size` pixels.
QByteArray jpegDeclaring(QSize size)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return QByteArray();
    bytes.replace(frame + 5, 4, bigEndian((quint32(size.height()) << 16) | quint32(size.width())));
    return bytes;
}

// A record as the seal dialog hands it over: the caller keeps ownership.
std::unique_ptr<stSignature> sealRecord(float widthMm, float heightMm, int positionMode, int dpi = 96,
                                        const QByteArray &pictureBytes = QByteArray())
{
    std::unique_ptr<stSignature> sign(new stSignature);
    stSeal seal;
    const QByteArray picture = pictureBytes.isNull() ? sealPicture(dpi) : pictureBytes;
    seal.picture = static_cast<unsigned char *>(std::malloc(size_t(picture.size())));
    std::memcpy(seal.picture, picture.constData(), size_t(picture.size()));
    seal.pictureLen = picture.size();
    seal.width = widthMm;
    seal.height = heightMm;
    seal.sealId = "seal-1";
    sign->copySeal(&seal);
    sign->positionMode = positionMode;
    return sign;
}

// Whether the seal's red outline runs through (x, y), give or take 2 px
// across.
bool outlineEdgeAt(const QImage &shot, int x, int y)
{
    for (int at = x - 2; at <= x + 2; ++at) {
        const QColor p = shot.pixelColor(at, y);
        if (p.red() > 180 && p.green() < 80 && p.blue() < 80)
            return true;
    }
    return false;
}

struct Sealing
{
    Fixture fixture;
    RecordingSeals *seals;
    explicit Sealing(float zoom = 1.0f, int rotate = 0)
        : fixture(3, QSize(400, 300), 0, QSize(1000, 800), false)
    {
        if (zoom != 1.0f)
            fixture.doc.setScale(zoom);
        if (rotate)
            fixture.doc.setRotate(rotate);
        fixture.view->initFinished();
        seals = new RecordingSeals(&fixture.doc);
        fixture.fake->m_signatureManager = seals;
    }
    MXDocViewScene &view() { return *fixture.view; }
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        send(view(), QEvent::MouseButtonPress, pos, button, button);
        send(view(), QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }
};

} // namespace

class tst_DocViewSeal : public QObject
{
    Q_OBJECT
private slots:
    // The theme's pictures, the message box's among them.
    void initTestCase()
    {
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void clickCentresTheSeal_data();
    void clickCentresTheSeal();
    void crossPageSealByItsTopLeft_data();
    void crossPageSealByItsTopLeft();
    void repeatedUntilRightClick();
    void refusalAndGapClicks();
    void cursorSizeAndCap();
    void recordIsTheViewsOwnCopy();
    void signatureFailuresAreShown_data();
    void signatureFailuresAreShown();
    void pictureHeldToThePixelBound_data();
    void pictureHeldToThePixelBound();
};

void tst_DocViewSeal::clickCentresTheSeal_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    QTest::newRow("zoom 1") << 1.0f << 0;
    QTest::newRow("zoom 2") << 2.0f << 0;
    QTest::newRow("zoom 1, turned") << 1.0f << 90;
    QTest::newRow("zoom 2, turned") << 2.0f << 90;
}

void tst_DocViewSeal::clickCentresTheSeal()
{
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    Sealing s(zoom, rotate);
    QSignalSpy finished(&s.view(), &MXDocViewScene::SignFinished);
    auto record = sealRecord(20, 10, SIGN_POSITION_ONCE);
    s.view().setSimpleSign(record.get());
    s.view().setTool(4);
    // The click lands on page 2's physical point (150, 120).
    const QPointF target(150, 120);
    const QPointF view = s.view().physicalPagePosToviewPagePos(2, target);
    s.click(viewportPos(s.view(), 2, view.toPoint()));
    QCOMPARE(s.seals->added.size(), 1);
    const RecordingSeals::Added added = s.seals->added.first();
    QCOMPARE(added.page, 2);
    QCOMPARE(added.mode, 0);
    // 20 x 10 mm at 96 dots per inch: 75.6 x 37.8 page pixels, centred.
    const QPointF expected = target - QPointF(20 * 96 / 25.4 / 2, 10 * 96 / 25.4 / 2);
    QVERIFY2(qAbs(added.point.x() - expected.x()) <= 1 && qAbs(added.point.y() - expected.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(added.point.x()).arg(added.point.y())));
    QCOMPARE(finished.size(), 1);
}

void tst_DocViewSeal::crossPageSealByItsTopLeft_data()
{
    QTest::addColumn<float>("zoom");
    QTest::newRow("zoom 1") << 1.0f;
    QTest::newRow("zoom 2") << 2.0f;
}

// The outline under the pointer is centred on it; the engine takes its
// top-left, as it does for a single seal, so the strips land where the
// outline was.
void tst_DocViewSeal::crossPageSealByItsTopLeft()
{
    QFETCH(float, zoom);
    Sealing s(zoom);
    QSignalSpy finished(&s.view(), &MXDocViewScene::SignFinished);
    stCrossSignature cross;
    stSeal seal;
    seal.width = 20;
    seal.height = 10;
    const QByteArray picture = sealPicture(96);
    seal.picture = static_cast<unsigned char *>(std::malloc(size_t(picture.size())));
    std::memcpy(seal.picture, picture.constData(), size_t(picture.size()));
    seal.pictureLen = picture.size();
    cross.copySeal(&seal);
    cross.distributionKind = 3;
    s.view().setSimpleSign(&cross);
    s.view().setTool(6);
    const QPointF target(200, 150);
    s.click(viewportPos(s.view(), 1, s.view().physicalPagePosToviewPagePos(1, target).toPoint()));
    QCOMPARE(s.seals->added.size(), 1);
    const RecordingSeals::Added added = s.seals->added.first();
    QCOMPARE(added.mode, 1);
    QCOMPARE(added.distribution, 3);
    // In page pixels (not the shown pixels of zoom 2).
    const QPointF expected = target - QPointF(20 * 96 / 25.4 / 2, 10 * 96 / 25.4 / 2);
    QVERIFY2(qAbs(added.point.x() - expected.x()) <= 1 && qAbs(added.point.y() - expected.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(added.point.x()).arg(added.point.y())));
    QCOMPARE(finished.size(), 1);
}

void tst_DocViewSeal::repeatedUntilRightClick()
{
    Sealing s;
    QSignalSpy finished(&s.view(), &MXDocViewScene::SignFinished);
    auto record = sealRecord(20, 20, SIGN_POSITION_REPEATED);
    s.view().setSimpleSign(record.get());
    s.view().setTool(4);
    for (int i = 0; i < 3; ++i)
        s.click(viewportPos(s.view(), 1, QPoint(100 + 50 * i, 100)));
    QCOMPARE(s.seals->added.size(), 3);
    QCOMPARE(finished.size(), 0);
    s.click(viewportPos(s.view(), 1, QPoint(100, 200)), Qt::RightButton);
    QCOMPARE(s.seals->added.size(), 3);
    QCOMPARE(finished.size(), 1);
}

void tst_DocViewSeal::refusalAndGapClicks()
{
    Sealing s;
    QSignalSpy finished(&s.view(), &MXDocViewScene::SignFinished);
    auto record = sealRecord(20, 20, SIGN_POSITION_ONCE);
    s.view().setSimpleSign(record.get());
    s.view().setTool(4);
    // Between pages 1 and 2, and left of every page: nothing at all.
    const QRect one = s.view().getPageArea(1);
    const QPoint scroll(s.fixture.hbar()->value(), s.fixture.vbar()->value());
    s.click(QPoint(one.center().x(), one.bottom() + 3) - scroll);
    s.click(QPoint(one.left() - 5, one.center().y()) - scroll);
    QVERIFY(s.seals->added.isEmpty());
    QCOMPARE(finished.size(), 0);
    // A refused seal ends the tool.
    s.seals->accept = false;
    s.click(viewportPos(s.view(), 1, QPoint(100, 100)));
    QCOMPARE(s.seals->added.size(), 1);
    QCOMPARE(finished.size(), 1);
}

void tst_DocViewSeal::cursorSizeAndCap()
{
    struct Case
    {
        float zoom;
        int dpi;
        QSize cursor; // invalid: a cross cursor
    };
    // 20 mm = 75.59 px at 96 dots per inch, whatever the picture's metrics.
    const Case cases[] = {
        {1.0f, 96, QSize(75, 75)},
        {1.0f, 300, QSize(75, 75)},
        {1.0f, 0, QSize(75, 75)},
        {2.0f, 96, QSize(151, 151)},
        {4.0f, 96, QSize()},
        {64.0f, 96, QSize()},
    };
    for (const Case &c : cases) {
        Sealing s(c.zoom);
        auto record = sealRecord(20, 20, SIGN_POSITION_ONCE, c.dpi);
        s.view().setTool(2);
        s.view().setTool(4);
        QCOMPARE(s.view().viewport()->cursor().shape(), Qt::PointingHandCursor); // no seal yet: unchanged
        s.view().setSimpleSign(record.get());
        const QCursor cursor = s.view().viewport()->cursor();
        if (!c.cursor.isValid()) {
            QCOMPARE(cursor.shape(), Qt::CrossCursor);
            // The seal's outline follows the mouse instead.
            const QPoint at(500, 400);
            send(s.view(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            if (c.zoom < 10) {
                // 302 px: the outline's left edge runs through the pointer's row.
                QVERIFY(outlineEdgeAt(ViewTest::grabViewport(s.view()), at.x() - int(20 * 96 / 25.4 * c.zoom / 2), at.y()));
            }
            continue;
        }
        QVERIFY2(cursor.shape() == Qt::BitmapCursor, qPrintable(QStringLiteral("zoom %1 dpi %2 scale %3").arg(c.zoom).arg(c.dpi).arg(s.fixture.doc.getScale())));
        QCOMPARE(cursor.pixmap().size(), c.cursor);
        QCOMPARE(cursor.hotSpot(), QPoint(c.cursor.width() / 2, c.cursor.height() / 2));
    }
}

void tst_DocViewSeal::recordIsTheViewsOwnCopy()
{
    Sealing s;
    auto record = sealRecord(20, 20, SIGN_POSITION_ONCE);
    const QByteArray picture(reinterpret_cast<const char *>(record->picture), int(record->pictureLen));
    s.view().setSimpleSign(record.get());
    QVERIFY(s.view().getSimpleSign() != record.get());
    // The dialog frees its record; the view's copy still seals.
    record.reset();
    s.view().setTool(4);
    s.click(viewportPos(s.view(), 1, QPoint(100, 100)));
    QCOMPARE(s.seals->added.size(), 1);
    QCOMPARE(s.seals->added.first().picture, picture);
    QCOMPARE(s.seals->added.first().width, 20.0f);
    // Replaced and dropped without leaks (ASan watches).
    auto second = sealRecord(30, 30, SIGN_POSITION_ONCE);
    s.view().setSimpleSign(second.get());
    QCOMPARE(s.view().getSimpleSign()->width, 30.0f);
    s.view().setSimpleSign(static_cast<stSignature *>(nullptr));
    QVERIFY(!s.view().getSimpleSign());
}

void tst_DocViewSeal::signatureFailuresAreShown_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("adding failed") << true;
    QTest::newRow("verifying failed") << false;
}

// The view's failure slots show the message they are given over the view,
// in a failure box.
void tst_DocViewSeal::signatureFailuresAreShown()
{
    QFETCH(bool, adding);
    Fixture f(1, QSize(400, 300));
    QString title;
    QStringList texts;
    QWidget *over = nullptr;
    MXMessageBox::Icons icon = MXMessageBox::NoIcon;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto *box = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        title = box->windowTitle();
        icon = box->icon();
        over = box->parentWidget();
        MirvexTest::grabShown(box, QStringLiteral("view-seal-failure-box"));
        for (QLabel *label : box->findChildren<QLabel *>())
            texts << label->text();
        box->reject();
    });
    poll.start();
    const QString message = QStringLiteral("不能对当前文档应用该印章！");
    if (adding)
        f.view->onAddSignatureFail(message);
    else
        f.view->onVeritySignatureFail(message);
    // A failure box: the error picture, never the blue 提示 box.
    MX_COMPARE_TEXT(title, QStringLiteral("错误"));
    QCOMPARE(icon, MXMessageBox::Icons(MXMessageBox::Error));
    QVERIFY2(texts.contains(message), MirvexTest::textsDiffer(texts, {message}).constData());
    QCOMPARE(over, f.view.get());
}

void tst_DocViewSeal::pictureHeldToThePixelBound_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("refusal"); // empty: sealed
    const QString over = QStringLiteral("印章图片有 %1 x %1 像素，超过 67108864 像素的上限，未盖章");
    QTest::newRow("PNG of 20000 x 20000") << pngDeclaring(QSize(20000, 20000)) << over.arg(20000);
    QTest::newRow("PNG of 8193 x 8193") << pngDeclaring(QSize(8193, 8193)) << over.arg(8193);
    QTest::newRow("PNG of 8192 x 8192: the bound") << pngDeclaring(QSize(8192, 8192)) << QString();
    // A JPEG is decoded at an eighth of each side, here as by the engine.
    QTest::newRow("JPEG of 20000 x 20000") << jpegDeclaring(QSize(20000, 20000)) << QString();
}

// A seal picture of a few bytes may declare more pixels than any picture
// is decoded with: its size is read from its header, it is never decoded
// (the pointer shows the seal's outline), and a click refuses it at once,
// in the engine's words, under the error picture, and ends the tool.
void tst_DocViewSeal::pictureHeldToThePixelBound()
{
    QFETCH(QByteArray, picture);
    QFETCH(QString, refusal);
    QVERIFY(!picture.isEmpty());
    Sealing s;
    QSignalSpy finished(&s.view(), &MXDocViewScene::SignFinished);
    auto record = sealRecord(20, 20, SIGN_POSITION_ONCE, 96, picture);
    s.view().setTool(2);
    s.view().setTool(4);
    s.view().setSimpleSign(record.get());
    if (!refusal.isEmpty()) {
        QCOMPARE(s.view().viewport()->cursor().shape(), Qt::CrossCursor);
        // The outline follows the pointer instead: its left edge, 37 px
        // left of it, is red.
        const QPoint at(500, 400);
        send(s.view(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        QVERIFY(outlineEdgeAt(ViewTest::grabViewport(s.view()), at.x() - int(20 * 96 / 25.4 / 2), at.y()));
        MirvexTest::grabShown(&s.view(), QStringLiteral("seal-outline-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    }
    QString shown;
    int icon = -1;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto *box = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        QStringList texts;
        for (QLabel *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty() && label->text() != QLatin1String("ico"))
                texts << label->text();
        shown = texts.join(QLatin1Char('\n'));
        icon = int(box->icon());
        MirvexTest::grabShown(box, QStringLiteral("seal-refused-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        box->reject();
    });
    poll.start();
    s.click(viewportPos(s.view(), 1, QPoint(100, 100)));
    MX_COMPARE_TEXT(shown, refusal);
    QCOMPARE(finished.size(), 1);
    if (refusal.isEmpty()) {
        QCOMPARE(s.seals->added.size(), 1);
        QCOMPARE(s.seals->added.first().picture, picture);
    } else {
        QCOMPARE(icon, int(MXMessageBox::Error));
        QVERIFY(s.seals->added.isEmpty());
    }
}

QTEST_MAIN(tst_DocViewSeal)
#include "tst_docviewseal.moc"
