// A seal component loaded with dlopen, its functions resolved by name.
#ifndef OES_LIBRARY_H
#define OES_LIBRARY_H

#include "oes_api.h"

#include <string>
#include <vector>

struct OesLibrary
{
    void *handle = nullptr;
    OES_GetSealList_t getSealList = nullptr;
    OES_GetSeal_t getSeal = nullptr;
    OES_GetSealImage_t getSealImage = nullptr;
    OES_Digest_t digest = nullptr;
    OES_GetSealInfo_t getSealInfo = nullptr;
    OES_Sign_t sign = nullptr;
    OES_Verify_t verify = nullptr;
    OES_GetErrMessage_t getErrMessage = nullptr;
    OES_Login_t login = nullptr;
    OES_Logout_t logout = nullptr;

    // False with the reason in error when the file does not load or lacks
    // a function.
    bool load(const std::string &path, std::string &error);
    ~OesLibrary();

    // The component's text for a code, or the code in hex when it has none.
    std::string errorText(long code) const;
};

// The two-call rule: asks for the size, then fetches into a buffer.
template <typename Call>
int fetchBytes(Call call, std::vector<unsigned char> &out)
{
    int length = 0;
    int rc = call(nullptr, &length);
    if (rc != OES_OK)
        return rc;
    out.assign(size_t(length > 0 ? length : 0) + 1, 0);
    rc = call(out.data(), &length);
    out.resize(rc == OES_OK ? size_t(length) : 0);
    return rc;
}

#endif
