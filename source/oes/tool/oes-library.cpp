/*
 * Loads a seal component at run time and binds its functions to the struct's pointers by name.
 * load must succeed before the pointers are called, and the destructor closes the handle, after
 * which they are dead.
 */
#include "oes-library.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

template <typename T>
bool resolve(void *handle, const char *name, T &out, std::string &error)
{
    out = reinterpret_cast<T>(dlsym(handle, name));
    if (!out)
        error = std::string("the library has no ") + name;
    return out != nullptr;
}

} // namespace

bool OesLibrary::load(const std::string &path, std::string &error)
{
    // RTLD_NOW makes a component with unresolved functions fail here, with a reason, instead of at
    // a later call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        error = reason ? reason : "cannot load " + path;
        return false;
    }
    // The chain stops at the first name not found, so error names that one and the later pointers
    // are not set.
    return resolve(handle, "OES_GetSealList", getSealList, error)
        && resolve(handle, "OES_GetSeal", getSeal, error)
        && resolve(handle, "OES_GetSealImage", getSealImage, error)
        && resolve(handle, "OES_Digest", digest, error)
        && resolve(handle, "OES_GetSealInfo", getSealInfo, error)
        && resolve(handle, "OES_Sign", sign, error) && resolve(handle, "OES_Verify", verify, error)
        && resolve(handle, "OES_GetErrMessage", getErrMessage, error)
        && resolve(handle, "OES_Login", login, error) && resolve(handle, "OES_Logout", logout, error);
}

OesLibrary::~OesLibrary()
{
    if (handle)
        dlclose(handle);
}

std::string OesLibrary::errorText(long code) const
{
    std::vector<unsigned char> text;
    // The pointer can still be null after a failed load; the hex form below then serves, as it
    // does when the fetch fails.
    if (getErrMessage
        && fetchBytes([&](unsigned char *buf, int *len) { return getErrMessage(code, buf, len); }, text)
            == OES_OK)
        return std::string(text.begin(), text.end());
    char hex[32];
    std::snprintf(hex, sizeof hex, "error 0x%lX", code);
    return hex;
}
