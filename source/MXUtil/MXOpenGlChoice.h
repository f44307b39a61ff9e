#ifndef MXOPENGLCHOICE_H
#define MXOPENGLCHOICE_H

#include "MXUtil_global.h"

#include <QByteArray>

// Whether the program loads Qt's OpenGL integration for the X display.
//
// Nothing in the program draws with OpenGL, yet Qt's xcb platform loads its
// GLX integration (and with it the whole Mesa driver) when the first window
// is made: a third of the time to the first page and some fifty megabytes.
// It is left out unless the user asks for it, through the environment
// (QT_XCB_GL_INTEGRATION, which is then left as it is) or through the
// setting "Display/OpenGL" = true of the program's settings file.
//
// Qt reads the variable when it makes the first window; afterwards it is
// taken away again, so that programs started from ours (a browser, a mail
// program), or the browser hosting the plug-in, get the environment the
// user gave.
class MXUTIL_EXPORT MXOpenGlChoice
{
public:
    // Before the application object: the settings file is read without it.
    MXOpenGlChoice(const char *organization, const char *application);
    // Once the first window exists.
    void restoreEnvironment();

    bool loadsOpenGl() const { return !m_turnedOff; }

private:
    bool m_turnedOff = false;
};

#endif // MXOPENGLCHOICE_H
