// Feeds arbitrary bytes to the seal component's readers: as seal data to
// OES_GetSealInfo and OES_GetSealImage, and as a signature value to
// OES_Verify, given the value's own digest and property when it has them so
// that the checks past the comparisons run too.

#include "oes-seal.h"
#include "oes_api.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

unsigned char *ptr(Bytes &b)
{
    return b.empty() ? nullptr : b.data();
}

void readSealInfo(Bytes &seal)
{
    int lens[11] = {};
    int rc = OES_GetSealInfo(ptr(seal), int(seal.size()), nullptr, &lens[0], nullptr, &lens[1],
                             nullptr, &lens[2], nullptr, &lens[3], nullptr, &lens[4], nullptr,
                             &lens[5], nullptr, &lens[6], nullptr, &lens[7], nullptr, &lens[8],
                             nullptr, &lens[9], nullptr, &lens[10]);
    if (rc != OES_OK)
        return;
    std::vector<Bytes> out(11);
    for (int i = 0; i < 11; ++i)
        out[size_t(i)].resize(size_t(lens[i]) + 1);
    auto b = [&](int i) { return out[size_t(i)].data(); };
    OES_GetSealInfo(ptr(seal), int(seal.size()), b(0), &lens[0], b(1), &lens[1], b(2), &lens[2],
                    b(3), &lens[3], b(4), &lens[4], b(5), &lens[5], b(6), &lens[6], b(7),
                    &lens[7], b(8), &lens[8], b(9), &lens[9], b(10), &lens[10]);
}

void readSealImage(Bytes &seal)
{
    int length = 0, w = 0, h = 0;
    if (OES_GetSealImage(ptr(seal), int(seal.size()), 0, nullptr, &length, &w, &h) != OES_OK)
        return;
    Bytes image(size_t(length) + 1);
    OES_GetSealImage(ptr(seal), int(seal.size()), 0, image.data(), &length, &w, &h);
}

void verify(Bytes &value)
{
    Bytes digest(32, 0x5A);
    std::string property = "/Doc_0/Signs/Sign_0/Signature.xml";
    Bytes seal;
    oes::SignatureValue parsed;
    if (oes::parseSignatureValue(oes::Bytes(value.data(), value.size()), parsed)) {
        if (!parsed.dataHash.empty())
            digest = parsed.dataHash.copy();
        if (!parsed.property.empty())
            property = parsed.property;
        seal = parsed.seal.copy();
    }
    OES_Verify(ptr(seal), int(seal.size()), reinterpret_cast<unsigned char *>(&property[0]),
               int(property.size()), digest.data(), int(digest.size()), nullptr, 0, nullptr, 0,
               ptr(value), int(value.size()), 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // No seal store and no trust folder: nothing outside the input is read.
    setenv("MIRVEX_SEAL_STORE", "/nonexistent/mirvex-fuzz-store", 1);
    unsetenv("MIRVEX_SEAL_TRUST");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Bytes input(data, data + size);
    readSealInfo(input);
    readSealImage(input);
    verify(input);
    return 0;
}
