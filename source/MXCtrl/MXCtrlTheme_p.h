#ifndef MXCTRLTHEME_P_H
#define MXCTRLTHEME_P_H

// What the controls take from the current theme, in one place: pictures by
// theme-relative name and the family their captions are drawn with.
//
// Start-up selects a theme before any control exists; these helpers still
// answer without one (a null picture, the application's font family), so a
// control built too early draws plainly instead of crashing.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace MXCtrlTheme {

// Full path of a theme picture or style sheet; empty without a theme.
QString path(const QString &name);

// The picture at a theme-relative name, read once per path and kept in
// QPixmapCache: dialogs repaint their border and close icon on every move.
// Null when the file is missing or cannot be decoded.
QPixmap pixmap(const QString &name);

QString fontName();

} // namespace MXCtrlTheme

#endif // MXCTRLTHEME_P_H
