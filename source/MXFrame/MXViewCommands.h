#ifndef MXVIEWCOMMANDS_H
#define MXVIEWCOMMANDS_H

#include <QLatin1String>
#include <QString>

#include <cstddef>

class MXDocViewScene;
class MXDocument;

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

} // namespace MXViewCommands

// One row of a window's dispatch table: up to two object names that share
// the command, up to two signatures that fire it, and the window's operation.
template <class Window>
struct MXDispatchRow
{
    const char *names[2];
    const char *signatures[2];
    void (Window::*run)();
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
                (window->*row.run)();
                break;
            }
        }
        return true;
    }
    return false;
}

#endif // MXVIEWCOMMANDS_H
