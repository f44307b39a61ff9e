// Draws the small pictures compiled into the controls library (":/res/"):
// arrows, check and radio marks, the ribbon page's scroll arrows and the
// system menu's entry arrows.  They are ours, drawn here with QPainter; the
// PNG files beside this file are its output.  (The theme's pictures are SVG
// files below ../art/, rendered by the build.)
//
// Not part of the build.  To draw them again:
//   g++ -std=c++17 -fPIC drawpictures.cpp -o /tmp/drawpictures $(pkg-config --cflags --libs Qt5Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/drawpictures <repo>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

const QColor kInk(0x55, 0x55, 0x55);
const QColor kAccent(0x56, 0x8F, 0xFF);

bool draw(const QString &path, int w, int h, const std::function<void(QPainter &)> &paint)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void chevron(QPainter &p, QPointF a, QPointF b, QPointF c, const QColor &color, qreal width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    p.drawPath(path);
}

void triangle(QPainter &p, QPointF a, QPointF b, QPointF c, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.drawPath(path);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: drawpictures <repository>\n");
        return 2;
    }
    const QString repo = QString::fromLocal8Bit(argv[1]);
    const QString lib = repo + "/source/MXCtrl/res/";
    bool ok = true;

    // Library pictures: drawn at twice the size the style sheets show them,
    // so they stay sharp when scaled for the display.
    ok &= draw(lib + "ArrowDown.png", 10, 10, [](QPainter &p) {
        triangle(p, QPointF(1.5, 3), QPointF(8.5, 3), QPointF(5, 7.5), kInk);
    });
    ok &= draw(lib + "ArrowUp.png", 10, 10, [](QPainter &p) {
        triangle(p, QPointF(1.5, 7), QPointF(8.5, 7), QPointF(5, 2.5), kInk);
    });
    ok &= draw(lib + "ArrowMore.png", 8, 8, [](QPainter &p) {
        triangle(p, QPointF(1, 2.5), QPointF(7, 2.5), QPointF(4, 6.5), kInk);
    });
    ok &= draw(lib + "uncheck.png", 14, 14, [](QPainter &p) {
        p.setPen(QPen(QColor(0x8c, 0x8c, 0x8c), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    });
    ok &= draw(lib + "check.png", 14, 14, [](QPainter &p) {
        p.setPen(QPen(kAccent.darker(115), 1));
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
        chevron(p, QPointF(3.5, 7), QPointF(6, 9.8), QPointF(10.8, 4.2), Qt::white, 1.8);
    });
    ok &= draw(lib + "unselect.png", 14, 14, [](QPainter &p) {
        p.setPen(QPen(QColor(0x8c, 0x8c, 0x8c), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    });
    ok &= draw(lib + "select.png", 14, 14, [](QPainter &p) {
        p.setPen(QPen(kAccent.darker(115), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(7, 7), 3.5, 3.5);
    });
    // Scroll arrows of a ribbon page: stretched over a narrow, page-high
    // button, so the chevron sits in the middle of a tall picture.
    ok &= draw(lib + "left.png", 20, 64, [](QPainter &p) {
        chevron(p, QPointF(12.5, 25), QPointF(6.5, 32), QPointF(12.5, 39), kInk, 2.2);
    });
    ok &= draw(lib + "right.png", 20, 64, [](QPainter &p) {
        chevron(p, QPointF(7.5, 25), QPointF(13.5, 32), QPointF(7.5, 39), kInk, 2.2);
    });
    ok &= draw(lib + "menu_right_n.png", 10, 14, [](QPainter &p) {
        triangle(p, QPointF(2, 1.5), QPointF(9, 7), QPointF(2, 12.5), QColor(0x66, 0x66, 0x66));
    });
    ok &= draw(lib + "menu_right_h.png", 10, 14, [](QPainter &p) {
        triangle(p, QPointF(2, 1.5), QPointF(9, 7), QPointF(2, 12.5), Qt::white);
    });

    return ok ? 0 : 1;
}
