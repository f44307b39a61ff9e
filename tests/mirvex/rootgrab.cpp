// mirvex-rootgrab FILE
//
// Writes a PNG picture of the whole screen (the X root window) to FILE: what
// a person would see, other programs' windows included.  Used under Xvfb,
// where the window manager's absence makes the root window the screen.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirvex-rootgrab FILE\n");
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "mirvex-rootgrab: cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
