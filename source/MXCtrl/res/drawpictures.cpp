// Draws the small pictures of the ribbon: the controls library's own
// (arrows, check and radio marks, scroll arrows, menu arrows) and the default
// theme's (document type icons, ribbon command icons).  They are ours, drawn
// here with QPainter; the PNG files in the repository are its output.
//
// Not part of the build.  To draw them again:
//   g++ -std=c++17 -fPIC drawpictures.cpp -o /tmp/drawpictures \
//       $(pkg-config --cflags --libs Qt5Gui)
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
const QColor kBlue(0x2B, 0x57, 0x9A);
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

// A sheet of paper with a folded corner.
void paper(QPainter &p, QRectF r, const QColor &edge)
{
    const qreal fold = r.width() * 0.3;
    QPainterPath sheet(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(QPen(edge, 1.5));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath corner(QPointF(r.right() - fold, r.top()));
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.drawPath(corner);
}

void typeIcon(QPainter &p, const QString &label, const QColor &band)
{
    paper(p, QRectF(8.5, 3.5, 31, 41), QColor(0x9a, 0x9a, 0x9a));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(3, 22, 34, 15), 2, 2);
    QFont font("Liberation Sans");
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 22, 34, 15), Qt::AlignCenter, label);
    p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1.5));
    for (int y = 12; y <= 18; y += 3)
        p.drawLine(QPointF(13, y), QPointF(28, y));
}

void magnifier(QPainter &p, bool plus)
{
    p.setPen(QPen(kBlue, 3));
    p.setBrush(QColor(0xe8, 0xf0, 0xff));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(QPen(kInk, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
    if (plus)
        p.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
}

void folder(QPainter &p)
{
    p.setPen(QPen(QColor(0xb0, 0x84, 0x1c), 1.5));
    p.setBrush(QColor(0xf5, 0xc1, 0x4b));
    QPainterPath back(QPointF(3, 7));
    back.lineTo(12, 7);
    back.lineTo(15, 10);
    back.lineTo(27, 10);
    back.lineTo(27, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xfb, 0xd8, 0x7a));
    QPainterPath front(QPointF(3, 26));
    front.lineTo(7, 14);
    front.lineTo(30, 14);
    front.lineTo(27, 26);
    front.closeSubpath();
    p.drawPath(front);
}

void floppy(QPainter &p, bool pen)
{
    p.setPen(QPen(kBlue.darker(120), 1.5));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2.5, 2.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(kBlue.darker(130));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(18, 6, 3, 5));
    p.setBrush(QColor(0xe8, 0xee, 0xf7));
    p.drawRect(QRectF(8, 17, 16, 11));
    if (pen) {
        p.setPen(QPen(QColor(0xe0, 0x8a, 0x1e), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 29), QPointF(29, 18));
    }
}

void printer(QPainter &p)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(QColor(0x8a, 0x8a, 0x8a));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 9));
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(11, 22.5), QPointF(21, 22.5));
    p.drawLine(QPointF(11, 25.5), QPointF(19, 25.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6c, 0xd0, 0x5c));
    p.drawEllipse(QPointF(25, 15.5), 1.5, 1.5);
}

void cloud(QPainter &p)
{
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(QColor(0xd6, 0xe4, 0xff));
    QPainterPath left, middle, right, base;
    left.addEllipse(QPointF(10, 19), 6, 6);
    middle.addEllipse(QPointF(17, 14), 8, 8);
    right.addEllipse(QPointF(24, 19), 6, 6);
    base.addRect(QRectF(10, 19, 14, 6));
    p.drawPath(left.united(middle).united(right).united(base));
}

void hand(QPainter &p)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(0xfd, 0xe3, 0xc8));
    QPainterPath palm;
    palm.addRoundedRect(QRectF(8, 14, 17, 14), 5, 5);
    for (int i = 0; i < 4; ++i) {
        QPainterPath finger;
        finger.addRoundedRect(QRectF(8.5 + i * 4.2, 5 + (i == 0 || i == 3 ? 3 : 0), 3.6, 14), 1.8, 1.8);
        palm = palm.united(finger);
    }
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(3, 15, 8, 4), 2, 2);
    p.drawPath(palm.united(thumb));
}

void arrowCursor(QPainter &p)
{
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::white);
    QPainterPath path(QPointF(9, 4));
    path.lineTo(9, 25);
    path.lineTo(14, 20);
    path.lineTo(18, 28);
    path.lineTo(21.5, 26.5);
    path.lineTo(17.5, 18.5);
    path.lineTo(24, 18.5);
    path.closeSubpath();
    p.drawPath(path);
}

void pageWithArrows(QPainter &p, bool width)
{
    paper(p, QRectF(7.5, 4.5, 17, 23), QColor(0x9a, 0x9a, 0x9a));
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (width) {
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        chevron(p, QPointF(7, 12), QPointF(3, 16), QPointF(7, 20), kBlue, 2);
        chevron(p, QPointF(25, 12), QPointF(29, 16), QPointF(25, 20), kBlue, 2);
    } else {
        QFont font("Liberation Sans");
        font.setBold(true);
        font.setPixelSize(10);
        p.setFont(font);
        p.drawText(QRectF(7, 10, 18, 14), Qt::AlignCenter, "1:1");
    }
}

void highlighter(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xeb, 0x3b));
    p.drawRect(QRectF(3, 22, 26, 6));
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(0xff, 0xd6, 0x00));
    QPainterPath pen(QPointF(12, 20));
    pen.lineTo(24, 5);
    pen.lineTo(28, 9);
    pen.lineTo(16, 23);
    pen.lineTo(11, 24);
    pen.closeSubpath();
    p.drawPath(pen);
}

void note(QPainter &p)
{
    p.setPen(QPen(QColor(0xc9, 0x9a, 0x00), 1.5));
    p.setBrush(QColor(0xff, 0xe0, 0x66));
    QPainterPath path(QPointF(4, 5));
    path.lineTo(28, 5);
    path.lineTo(28, 21);
    path.lineTo(14, 21);
    path.lineTo(8, 27);
    path.lineTo(9, 21);
    path.lineTo(4, 21);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(0x8a, 0x6a, 0x00), 1.5));
    p.drawLine(QPointF(8, 10.5), QPointF(24, 10.5));
    p.drawLine(QPointF(8, 15.5), QPointF(20, 15.5));
}

void door(QPainter &p, bool cross)
{
    if (cross) {
        p.setPen(QPen(QColor(0xd0, 0x3a, 0x2f), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        return;
    }
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(5, 4, 14, 24));
    p.setPen(QPen(QColor(0xd0, 0x3a, 0x2f), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(13, 16), QPointF(28, 16));
    chevron(p, QPointF(24, 11.5), QPointF(28.5, 16), QPointF(24, 20.5), QColor(0xd0, 0x3a, 0x2f), 2.5);
}

void info(QPainter &p)
{
    paper(p, QRectF(6.5, 3.5, 19, 25), QColor(0x9a, 0x9a, 0x9a));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(20, 22), 7, 7);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(20, 18.5), 1.3, 1.3);
    p.drawRect(QRectF(19, 20.5, 2, 5.5));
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
    const QString theme = repo + "/resources/theme/default/";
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

    // Document type icons of the recent-file page.
    const struct {
        const char *suffix;
        QColor band;
    } types[] = {
        {"ofd", QColor(0xd0, 0x3a, 0x2f)},
        {"pdf", QColor(0xb7, 0x1c, 0x1c)},
        {"png", QColor(0x2e, 0x7d, 0x32)},
        {"jpg", QColor(0x15, 0x65, 0xc0)},
        {"bmp", QColor(0x6a, 0x1b, 0x9a)},
    };
    for (const auto &t : types) {
        const QString label = QString::fromLatin1(t.suffix).toUpper();
        const QColor band = t.band;
        ok &= draw(theme + t.suffix + ".png", 48, 48, [&](QPainter &p) { typeIcon(p, label, band); });
    }

    // Ribbon command icons.
    const QString ribbon = theme + "ribbon/";
    ok &= draw(ribbon + "open.png", 32, 32, folder);
    ok &= draw(ribbon + "save.png", 32, 32, [](QPainter &p) { floppy(p, false); });
    ok &= draw(ribbon + "saveas.png", 32, 32, [](QPainter &p) { floppy(p, true); });
    ok &= draw(ribbon + "print.png", 32, 32, printer);
    ok &= draw(ribbon + "cloud.png", 32, 32, cloud);
    ok &= draw(ribbon + "zoomin.png", 32, 32, [](QPainter &p) { magnifier(p, true); });
    ok &= draw(ribbon + "zoomout.png", 32, 32, [](QPainter &p) { magnifier(p, false); });
    ok &= draw(ribbon + "actualsize.png", 32, 32, [](QPainter &p) { pageWithArrows(p, false); });
    ok &= draw(ribbon + "fitwidth.png", 32, 32, [](QPainter &p) { pageWithArrows(p, true); });
    ok &= draw(ribbon + "hand.png", 32, 32, hand);
    ok &= draw(ribbon + "select.png", 32, 32, arrowCursor);
    ok &= draw(ribbon + "highlight.png", 32, 32, highlighter);
    ok &= draw(ribbon + "note.png", 32, 32, note);
    ok &= draw(ribbon + "exit.png", 32, 32, [](QPainter &p) { door(p, false); });
    ok &= draw(ribbon + "close.png", 32, 32, [](QPainter &p) { door(p, true); });
    ok &= draw(ribbon + "property.png", 32, 32, info);
    ok &= draw(ribbon + "customize.png", 16, 16, [](QPainter &p) {
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(4, 5), QPointF(12, 5));
        triangle(p, QPointF(4, 8), QPointF(12, 8), QPointF(8, 12), kInk);
    });
    return ok ? 0 : 1;
}
