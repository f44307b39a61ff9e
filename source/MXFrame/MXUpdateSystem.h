#ifndef MXUPDATESYSTEM_H
#define MXUPDATESYSTEM_H

// Free helpers of the online update: the system's machine name, running
// processes, the installed package's version, version comparison and the
// update's debug trace.  None keeps state; all block the calling thread.

#include "MXFrame_global.h"

#include <QString>

class MXUpdateRunner;

// Package kind of an update file: 0 other, 1 RPM package, 2 Debian package.
enum CmdFlag { CmdOther = 0, CmdRpm = 1, CmdDeb = 2 };

// The kind by the file name's suffix.
MXFRAME_EXPORT CmdFlag packageKind(const QString &fileName);

// "-m" (machine) or "-r" (kernel release) from uname(2) into the 255-byte
// buffer; false for another option.
MXFRAME_EXPORT bool CheckSystemCPU(const char *option, char *buffer);

// The first process (lowest id) whose command name is `name`, -1 when none.
MXFRAME_EXPORT int getProcessPidbyName(const char *name);
// The executable of the process into the 255-byte buffer; false when it
// cannot be read.
MXFRAME_EXPORT bool getPathNamebyPid(int pid, char *buffer);
// Whether another process whose executable path contains `name` runs.
MXFRAME_EXPORT bool CheckProcessRunning(const QString &name, bool = false);

// A version without a package epoch ("1:") and revision ("-2"), so that
// "1:3.0.0.121-2" reads as "3.0.0.121".
MXFRAME_EXPORT QString upstreamVersion(const QString &version);
// Whether `offered` is newer than `installed`: dotted decimal parts (a part
// that is no number counts 0), the shorter one padded with zeros, epoch
// and revision left out.
MXFRAME_EXPORT bool CheckVersion(const QString &installed, const QString &offered);

// The installed version of the product's package as the package tool
// reports it (epoch and revision left out); empty when the package is not
// installed or the tool is missing.  "Mirvex" is the package "mirvex";
// `package` receives the package name when it is installed.
MXFRAME_EXPORT QString FindInstallFile(
    const QString &name, QString &package, CmdFlag kind, MXUpdateRunner &runner);

// One debug line, stamped with the date and time.  Never hand it a secret.
MXFRAME_EXPORT void LG(const QString &text, qint64 = 0);

#endif // MXUPDATESYSTEM_H
