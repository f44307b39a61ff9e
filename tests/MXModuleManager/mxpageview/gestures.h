// mxpageview --play: mouse steps sent to the page view's viewport as the
// window system would send them.
#ifndef MXPAGEVIEW_GESTURES_H
#define MXPAGEVIEW_GESTURES_H

#include <QPoint>
#include <QString>

class MXDocViewScene;

namespace Gestures {

// One step: "p x,y", "m x,y", "r x,y" (left press, move with the left
// button held, release), "h x,y" (a move with no button: hovering), "R x,y"
// (right click) or "d x,y" (double click), in page 1's view pixels (a point
// below page 1's bottom may fall between pages or on a later page).  False
// for any other step.  *pointer gets the viewport position.
bool mouseStep(MXDocViewScene *view, const QString &step, QPoint *pointer = nullptr);

} // namespace Gestures

#endif // MXPAGEVIEW_GESTURES_H
