#ifndef MXVIEWCOMMANDS_H
#define MXVIEWCOMMANDS_H

#include <QLatin1String>
#include <QString>

#include <cstddef>

class MXDocViewScene;
class MXDocument;
class MXSetting;

// The zoom and page commands that the OFD and PDF windows share.  Each does
// nothing without a view or a document.
namespace MXViewCommands {

// Zoom limits in percent and the step of the zoom buttons (percentage
// points added or taken, not a factor: 33.3 % becomes 43.3 %).
constexpr float kMinPercent = 10.0f;
constexpr float kMaxPercent = 6400.0f;
constexpr float kStepPercent = 10.0f;

// One step up or down; the view goes to its custom zoom mode first.
void scaleUp(MXDocViewScene *view, MXDocument *doc);
void scaleDown(MXDocViewScene *view, MXDocument *doc);
// The zoom buttons' codes: 1 nothing, 2 actual size (scale 1.0), 3 fit
// width, 4 fit height, anything else fit page.
void showRate(MXDocViewScene *view, MXDocument *doc, int type);

// Page moves.  Two-page reading modes move by two pages forward; backward
// only the paired modes 2 and 3 do (in 4 and 5 page 1 stands alone).  A page
// outside the document is ignored by the view.
void firstPage(MXDocViewScene *view);
void lastPage(MXDocViewScene *view, MXDocument *doc);
void previousPage(MXDocViewScene *view);
void nextPage(MXDocViewScene *view);

// Whether `current` (of `count` pages) shows the document's end in that
// reading mode: one page at a time (0, 1), pairs from page 1 (2, 3), or
// page 1 alone and pairs from page 2 (4, 5).
bool atLastPage(int readMode, int count, int current);

// Typed zoom: digits with at most one "." and one decimal, an optional
// "%" at the end.  Only "." separates the decimal: "12,5" is refused.
QString zoomPattern();
// The percentage a zoom text asks for, clamped to the limits; a text that
// is no number asks for the smallest zoom.
float percentFromText(const QString &text);
// The zoom box's text for a percentage: one decimal and "%".
QString percentText(float percent);

// The view as a document opens, alike in the OFD and PDF windows: first
// the settings' scale, reading mode and zoom mode (without settings one
// page after another at 100 %); then what the document states itself.
void applySettingsView(MXDocViewScene *view, MXDocument *doc, const MXSetting *settings);
// The document's own page layout, zoom mode and zoom, where it states them
// (a layout or zoom mode the engine answers by default changes nothing).
void applyDocumentView(MXDocViewScene *view, MXDocument *doc);
// The view's reading mode for a document's page layout (OnePage,
// OneColumn, TwoPageL, TwoColumnL, TwoPageR, TwoColumnR), and its zoom
// mode for a document's (Default, FitHeight, FitWidth, FitRect); -1 for a
// value outside those.
int readModeForLayout(int layout);
int zoomModeForDocument(int zoomMode);

// A quarter turn either way.  The rotation keeps its sign (a left turn
// from 0 gives -90); the view and the page pictures read -90 as 270.
int turnedRight(int rotation);
int turnedLeft(int rotation);

} // namespace MXViewCommands

// One row of a window's dispatch table: up to two object names that share
// the command, up to two signatures that fire it, and the window's
// operation: `run`, or when that is null `runWith` given `argument`.
template <class Window>
struct MXDispatchRow
{
    const char *names[2];
    const char *signatures[2];
    void (Window::*run)();
    void (Window::*runWith)(int) = nullptr;
    int argument = 0;
};

// Runs the command of the first row whose name matches; a later row is
// never tried, even when the signature does not fit.  False when no row
// names the object.
template <class Window, std::size_t N>
bool mxDispatch(Window *window, const MXDispatchRow<Window> (&table)[N], const QString &name,
    const QString &signature)
{
    for (const MXDispatchRow<Window> &row : table) {
        if (!(row.names[0] && name == QLatin1String(row.names[0]))
            && !(row.names[1] && name == QLatin1String(row.names[1])))
            continue;
        for (const char *wanted : row.signatures) {
            if (wanted && signature == QLatin1String(wanted)) {
                if (row.run)
                    (window->*row.run)();
                else if (row.runWith)
                    (window->*row.runWith)(row.argument);
                break;
            }
        }
        return true;
    }
    return false;
}

#endif // MXVIEWCOMMANDS_H
