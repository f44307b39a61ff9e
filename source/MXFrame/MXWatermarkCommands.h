#ifndef MXWATERMARKCOMMANDS_H
#define MXWATERMARKCOMMANDS_H

#include "MXFrame_global.h"

#include <QString>

class MXDocViewScene;
class QWidget;

// The OFD window's three watermark commands.  Each answers true when the
// document's pages changed, after which the window refreshes its
// thumbnails; the page view has been re-rendered already.
namespace MXWatermarkCommands {

// "水印": the watermark dialog for the view, whose watermarks record
// `creator` (the user's name; the home folder's name when empty).
MXFRAME_EXPORT bool watermarkDialog(MXDocViewScene *view, const QString &creator);
// "防伪溯源": the trace watermark dialog for the view.
MXFRAME_EXPORT bool antiFakeDialog(MXDocViewScene *view);
// "清除水印": asks "是否清除所有水印"; Yes deletes the document's written
// watermarks and drops those on screen and in print.  Nothing without a
// document.
MXFRAME_EXPORT bool clearAllWatermarks(MXDocViewScene *view);

} // namespace MXWatermarkCommands

#endif // MXWATERMARKCOMMANDS_H
