// ovdraw-png.cpp: a small PNG writer (8-bit RGBA, no filtering) over zlib,
// so that ovdraw needs nothing but the engine's C interface.
#include "ovdraw-png.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include <zlib.h>

static void put_u32(std::vector<unsigned char> &out, uint32_t v)
{
    out.push_back(v >> 24);
    out.push_back(v >> 16);
    out.push_back(v >> 8);
    out.push_back(v);
}

static bool write_chunk(FILE *f, const char *type, const unsigned char *data, size_t n)
{
    std::vector<unsigned char> chunk;
    put_u32(chunk, (uint32_t)n);
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data, data + n);
    uLong crc = crc32(0, chunk.data() + 4, (uInt)(n + 4));
    put_u32(chunk, (uint32_t)crc);
    return fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
}

// Premultiplied BGRA to straight RGBA rows, each led by filter type 0.
static std::vector<unsigned char> png_rows(const unsigned char *bgra, int width, int height)
{
    std::vector<unsigned char> raw;
    raw.reserve((size_t)height * (1 + (size_t)width * 4));
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        const unsigned char *s = bgra + (size_t)y * width * 4;
        for (int x = 0; x < width; x++, s += 4) {
            unsigned a = s[3];
            for (int c = 2; c >= 0; c--)
                raw.push_back(a == 0 ? 0 : a == 255 ? s[c] : (unsigned char)((s[c] * 255 + a / 2) / a));
            raw.push_back(a);
        }
    }
    return raw;
}

bool ovdraw_write_png(const char *path, const unsigned char *bgra, int width, int height)
{
    std::vector<unsigned char> raw = png_rows(bgra, width, height);
    uLongf packed_size = compressBound((uLong)raw.size());
    std::vector<unsigned char> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), (uLong)raw.size(), 6) != Z_OK)
        return false;

    std::vector<unsigned char> ihdr;
    put_u32(ihdr, (uint32_t)width);
    put_u32(ihdr, (uint32_t)height);
    const unsigned char rest[] = {8, 6, 0, 0, 0}; // 8 bits, RGBA, deflate, no filter, no interlace
    ihdr.insert(ihdr.end(), rest, rest + sizeof rest);

    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bool ok = fwrite(signature, 1, 8, f) == 8 && write_chunk(f, "IHDR", ihdr.data(), ihdr.size()) &&
              write_chunk(f, "IDAT", packed.data(), packed_size) &&
              write_chunk(f, "IEND", nullptr, 0);
    return fclose(f) == 0 && ok;
}
