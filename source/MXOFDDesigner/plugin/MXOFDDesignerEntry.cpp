// The entry of the plug-in library plugins/MXOFDDesigner.so, which the
// main window's module manager resolves and calls once per main window.

#include "MXOFDDesignerPlugin.h"

extern "C" __attribute__((visibility("default"))) MXAbstractPlugin *loadPlugin(MXMainWindow *window)
{
    return new MXOFDDesignerPlugin(window);
}
