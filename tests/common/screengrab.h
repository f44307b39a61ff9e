// Pictures of what a person sees, for the eyes of whoever runs the tests:
// with MIRVEX_GRAB_DIR set, grabShown() saves <dir>/<name>.png once the
// widget is painted: on an X display the whole screen, offscreen the
// widget's window alone.  Nothing without the variable.
#ifndef SCREENGRAB_H
#define SCREENGRAB_H

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace MirvexTest {

inline void grabShown(QWidget *shown, const QString &name)
{
    const QString folder = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (folder.isEmpty() || !shown)
        return;
    QWidget *window = shown->window();
    if (!QTest::qWaitForWindowExposed(window, 30000))
        return;
    window->repaint();
    QCoreApplication::processEvents();
    QScreen *screen = window->screen();
    const QPixmap picture = QGuiApplication::platformName() == QLatin1String("xcb") && screen
        ? screen->grabWindow(0)
        : window->grab();
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace MirvexTest

#endif // SCREENGRAB_H
