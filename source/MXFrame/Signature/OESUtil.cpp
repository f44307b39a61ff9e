/*
 * Thin wrappers over the environment, the dynamic loader and a file check, plus small text
 * helpers, none of which keep state between calls. To load a component, a caller checks the file
 * with util_library_is_trusted, opens the resolved path it gives, looks up functions by name and
 * later frees the handle. Failures come back as false or null.
 */
#include "OESUtil.h"

#include "MXLibraryFile.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

bool util_get_env_variable(char *name, char *buffer, int bufferSize)
{
    if (!name || !*name || !buffer || bufferSize <= 0) {
        std::printf("[util_get_env_variable] argument error.\n");
        return false;
    }
    const char *value = std::getenv(name);
    if (!value)
        return false;
    const size_t length = std::strlen(value);
    // The zero byte needs room too: a bufferSize of 8 takes 7 characters and refuses 8.
    if (length >= size_t(bufferSize))
        return false;
    std::memcpy(buffer, value, length + 1);
    return true;
}

// RTLD_LOCAL keeps one library's symbols from satisfying the references of libraries loaded later,
// so components that export the same function names can be open side by side.
void *util_library_load_local(const char *path)
{
    if (!path)
        return nullptr;
    // RTLD_NODELETE: a reload closes the handles of the components loaded
    // before, while the engine, the page view and other managers may still
    // hold their function tables.
    void *handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and kept; it may give null,
        // which must not reach "%s".
        const char *error = dlerror();
        std::printf("dlopen fail: [%s] err:[%s]\n", path, error ? error : "");
    }
    return handle;
}

void *util_library_get_function_ptr(void *handle, char *name)
{
    if (!handle || !name || !*name)
        return nullptr;
    return dlsym(handle, name);
}

bool util_library_free(void *handle)
{
    if (!handle)
        return false;
    // True tells that there was a handle to close; the result of dlclose() is not passed on.
    dlclose(handle);
    return true;
}

namespace {

// Empty when the file system object may hold code we run, else the reason.
std::string ownerProblem(const struct stat &st, const char *what)
{
    const uid_t self = geteuid();
    if (st.st_uid != 0 && st.st_uid != self)
        return std::string(what) + " is owned by another user (uid " + std::to_string(st.st_uid)
            + ")";
    if (st.st_mode & S_IWOTH)
        return std::string(what) + " is writable by all";
    return std::string();
}

} // namespace

// The checks run in order and the first failure supplies the reason. Both output pointers may be
// null; on a refusal resolvedPath is emptied, so no stale path is left in it.
bool util_library_is_trusted(const char *path, std::string *resolvedPath, std::string *reason)
{
    std::string problem;
    std::string resolved;
    char *real = path ? realpath(path, nullptr) : nullptr;
    if (!real) {
        problem = "the file cannot be resolved";
    } else {
        resolved = real;
        std::free(real);
        struct stat fileStat, folderStat;
        // The slash is kept, so "/a/liboes.so" gives "/a/" and a file directly under the root
        // gives "/" instead of an empty path.
        const std::string folder = resolved.substr(0, resolved.find_last_of('/') + 1);
        if (stat(resolved.c_str(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode))
            problem = "it is not a regular file";
        else if (stat(folder.c_str(), &folderStat) != 0)
            problem = "its folder cannot be read";
        else {
            problem = ownerProblem(fileStat, "the file");
            if (problem.empty())
                problem = ownerProblem(folderStat, "its folder");
            if (problem.empty())
                problem = MXLibraryFile::truncationReason(QFile::decodeName(resolved.c_str()))
                              .toStdString();
        }
    }
    if (resolvedPath)
        *resolvedPath = problem.empty() ? resolved : std::string();
    if (reason)
        *reason = problem;
    return problem.empty();
}

char *util_utf8_to_gbk(char *text)
{
    return text;
}

const char *util_gbk_to_utf8(const char *text)
{
    return text;
}

bool util_is_utf8(const char *text)
{
    if (!text)
        return false;
    // For the bytes E4 BD A0, E4 sets this to 2 and the other two bring it back to 0. A text that
    // stops after BD ends with 1 and is refused.
    int pending = 0; // continuation bytes still expected
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        const unsigned char c = *p;
        if (pending > 0) {
            if ((c & 0xC0) != 0x80)
                return false;
            --pending;
            continue;
        }
        if (c < 0x80)
            continue;
        if (c < 0xC0)
            return false; // a continuation byte where a lead byte belongs
        if (c < 0xE0)
            pending = 1;
        else if (c < 0xF0)
            pending = 2;
        else if (c < 0xF8)
            pending = 3;
        else if (c == 0xFC || c == 0xFD)
            pending = 5;
        else
            pending = 4; // 0xF8 to 0xFB, 0xFE, 0xFF
    }
    return pending == 0;
}
