#ifndef MXRIBBONSTYLESHEETS_H
#define MXRIBBONSTYLESHEETS_H

#include <QString>

class QWidget;

// The ribbon's compiled-in style sheets, read from the library's resources
// and scaled for the display.  A document window builds 150 or more ribbon
// controls, so the text is read and scaled once per process and display
// density, and every widget gets the same shared string.
class MXRibbonStyleSheets
{
public:
    MXRibbonStyleSheets() = delete;

    // ":/res/defaultControl.qss", scaled; empty when the resource is missing.
    static QString control();
    // Whether `widget` or one of its ancestors holds the control sheet, so
    // that widgets below it need no copy of their own.
    static bool carriesControl(const QWidget *widget);
    // ":/res/default.qss" with every "{radius}" set to `radius`, scaled;
    // empty when the resource is missing.
    static QString bar(int radius);
    // The thin line between the ribbon's groups and below its tabs.
    static QString separator();
};

#endif // MXRIBBONSTYLESHEETS_H
