// Linked into the sanitized test programs that run on an X display: the
// libraries they open at run time stay mapped until the process ends.
//
// LeakSanitizer reports at exit, after the program's own clean-up; a
// library closed by then (the GL vendor library and DRI driver that libGL
// opens and closes again, for one) leaves its frames in the report as
// "<unknown module>", which no suppression can name.  Kept mapped, the
// report names the library and the function that allocated.  Nothing in
// the tests depends on a library going away.
#include <dlfcn.h>

extern "C" int dlclose(void *)
{
    return 0;
}
