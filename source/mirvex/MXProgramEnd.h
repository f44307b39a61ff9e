// The program's window and the program's end after it.
#ifndef MXPROGRAMEND_H
#define MXPROGRAMEND_H

#include <functional>

// Runs `window`, which shows the program's window and runs the event loop
// until the window is gone (every tab closed, every save written), and
// gives the exit code.  Then the program ends with that code: while
// workers are still inside engine calls that may outlast any stop request,
// the process ends here rather than wait for them (the toolkit's end
// would, for its thread pool's); else the code is returned, for main() to
// return.
int MXRunProgramWindow(const std::function<int()> &window);

#endif // MXPROGRAMEND_H
