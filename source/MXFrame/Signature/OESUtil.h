#ifndef OESUTIL_H
#define OESUTIL_H

// The environment and the dynamic loader, as the seal-component loader
// uses them.  Diagnostics go to standard output.

#include "MXFrame_global.h"

#include <string>

// Copies the value of the environment variable into buffer when it is
// shorter than bufferSize (with its zero byte) and gives true; an unset
// variable, a value that does not fit, or a bad argument gives false and
// leaves the buffer as it was.
MXFRAME_EXPORT bool util_get_env_variable(char *name, char *buffer, int bufferSize);

// Opens a library with lazy binding and its own symbol scope.  The library
// is never unmapped again, even when every handle to it was closed: tables
// of its functions handed out earlier must stay callable.  Null on failure.
MXFRAME_EXPORT void *util_library_load_local(const char *path);
// The named symbol of a library; null for a null handle or an empty name.
MXFRAME_EXPORT void *util_library_get_function_ptr(void *handle, char *name);
// Closes a handle; false for a null handle.
MXFRAME_EXPORT bool util_library_free(void *handle);

// Whether a library file may be loaded: after resolving links, the file and
// its folder must be owned by root or by the user running us, and neither
// may be writable by all, and a native library must not be cut short (its
// loading would end the program).  Gives the resolved path of an accepted file, or
// the reason for a refusal.
MXFRAME_EXPORT bool util_library_is_trusted(const char *path, std::string *resolvedPath,
                                            std::string *reason);

// Texts are UTF-8 on this platform: both give their argument unchanged.
MXFRAME_EXPORT char *util_utf8_to_gbk(char *text);
MXFRAME_EXPORT const char *util_gbk_to_utf8(const char *text);

// Whether the zero-terminated text is made of well-formed lead and
// continuation byte sequences (the old, up to six-byte form).  The empty
// text is; a null pointer is not.
MXFRAME_EXPORT bool util_is_utf8(const char *text);

#endif // OESUTIL_H
