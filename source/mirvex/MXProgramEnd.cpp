#include "MXProgramEnd.h"

#include "MXDocument.h"

int MXRunProgramWindow(const std::function<int()> &window)
{
    const int code = window();
    // The window is gone: a worker still inside an engine call only reads,
    // or writes under a temporary name that its stop leaves unused.
    MXDocWorkers::endProcessIfBusy(code);
    return code;
}
