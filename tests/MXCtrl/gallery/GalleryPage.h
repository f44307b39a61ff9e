#ifndef GALLERYPAGE_H
#define GALLERYPAGE_H

// The gallery's page registry.  Each page_*.cpp file registers one page with
//   static gallery::Registrar reg("dialogs", "Dialogs", &makeDialogsPage);
// so that widget families can add their pages without touching a shared file.

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace gallery {

using PageFactory = std::function<QWidget *(QWidget *parent)>;

struct Page {
    QString name;   // the value of --page
    QString title;  // the caption in the page list
    PageFactory make;
};

std::vector<Page> &pages();

struct Registrar {
    Registrar(const char *name, const char *title, PageFactory make);
};

// One line in the gallery's log pane and on standard output (flushed), so a
// person sees what a click delivered and a script can read it.
void log(const QString &line);

} // namespace gallery

#endif // GALLERYPAGE_H
