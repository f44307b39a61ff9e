// ovdraw-png.cpp: a small PNG writer over zlib, so that ovdraw needs nothing
// but the engine's C interface.
//
// Writing the picture is a large part of a one-page run (a user's
// conversion of an invoice), so the writer does as little as the picture
// needs: a page drawn over white is opaque, and is written as 8-bit RGB
// (a quarter fewer bytes to compress); only a picture with transparent
// pixels is written as RGBA.  Rows are not filtered and are compressed at
// zlib's fastest level as they are converted: on rendered pages, mostly
// runs of one colour, that is several times faster than the default level
// for files a few per cent larger.
#include "ovdraw-png.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

static void put_u32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static bool write_chunk(FILE *f, const char *type, const unsigned char *data, size_t n)
{
    unsigned char head[8], tail[4];
    put_u32(head, (uint32_t)n);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (n)
        crc = crc32(crc, data, (uInt)n);
    put_u32(tail, (uint32_t)crc);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) && fwrite(tail, 1, 4, f) == 4;
}

static bool is_opaque(const unsigned char *bgra, size_t pixels)
{
    for (size_t i = 0; i < pixels; i++)
        if (bgra[i * 4 + 3] != 255)
            return false;
    return true;
}

// One row of premultiplied BGRA as straight RGB or RGBA, led by filter
// type 0 (none).
static void convert_row(const unsigned char *s, int width, bool alpha, unsigned char *out)
{
    *out++ = 0;
    if (!alpha) {
        for (int x = 0; x < width; x++, s += 4, out += 3) {
            out[0] = s[2];
            out[1] = s[1];
            out[2] = s[0];
        }
        return;
    }
    for (int x = 0; x < width; x++, s += 4, out += 4) {
        unsigned a = s[3];
        for (int c = 0; c < 3; c++) {
            unsigned v = s[2 - c];
            out[c] = a == 0 ? 0 : a == 255 ? (unsigned char)v : (unsigned char)((v * 255 + a / 2) / a);
        }
        out[3] = (unsigned char)a;
    }
}

// The image data: rows converted a block at a time and deflated as they
// come, so the whole unfiltered picture is never held twice.
static bool deflate_rows(const unsigned char *bgra, int width, int height, bool alpha,
                         std::vector<unsigned char> *packed)
{
    const size_t row_bytes = 1 + (size_t)width * (alpha ? 4 : 3);
    const int rows_per_block = (int)(row_bytes >= (1u << 16) ? 1 : (1u << 16) / row_bytes);
    std::vector<unsigned char> block(row_bytes * (size_t)rows_per_block);
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK)
        return false;
    packed->resize(deflateBound(&z, (uLong)(row_bytes * (size_t)height)));
    z.next_out = packed->data();
    z.avail_out = (uInt)packed->size();
    int rc = Z_OK;
    for (int y = 0; y < height && rc == Z_OK; y += rows_per_block) {
        const int rows = height - y < rows_per_block ? height - y : rows_per_block;
        for (int r = 0; r < rows; r++)
            convert_row(bgra + (size_t)(y + r) * width * 4, width, alpha, block.data() + r * row_bytes);
        z.next_in = block.data();
        z.avail_in = (uInt)(row_bytes * rows);
        rc = deflate(&z, y + rows >= height ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_OK && z.avail_in != 0)
            rc = Z_BUF_ERROR; // the bound was too small: never expected
    }
    if (height == 0)
        rc = deflate(&z, Z_FINISH);
    packed->resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Opens the output as the engine opens a file it is given: only a
// regular file (or a new one), never in a way that waits.  fopen(path,
// "wb") on a FIFO waits for a reader for good, and on a device writes the
// picture into it.  Null with *not_regular when something else is there.
static FILE *open_output(const char *path, bool *not_regular)
{
    *not_regular = false;
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        *not_regular = true;
        return nullptr;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        /* A FIFO without a reader, put there since the look above. */
        *not_regular = errno == ENXIO;
        return nullptr;
    }
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || ftruncate(fd, 0) != 0) {
        const int failure = errno;
        *not_regular = !regular && fstat(fd, &st) == 0;
        close(fd);
        errno = failure;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "wb");
    if (!f)
        close(fd);
    return f;
}

bool ovdraw_write_png(const char *path, const unsigned char *bgra, int width, int height, bool *not_regular)
{
    bool special = false;
    if (not_regular)
        *not_regular = false;
    const bool alpha = !is_opaque(bgra, (size_t)width * (size_t)height);
    std::vector<unsigned char> packed;
    if (!deflate_rows(bgra, width, height, alpha, &packed))
        return false;

    unsigned char ihdr[13];
    put_u32(ihdr, (uint32_t)width);
    put_u32(ihdr + 4, (uint32_t)height);
    ihdr[8] = 8;                 // bits per sample
    ihdr[9] = alpha ? 6 : 2;     // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace

    FILE *f = open_output(path, &special);
    if (!f) {
        if (not_regular)
            *not_regular = special;
        return false;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bool ok = fwrite(signature, 1, 8, f) == 8 && write_chunk(f, "IHDR", ihdr, sizeof ihdr) &&
              write_chunk(f, "IDAT", packed.data(), packed.size()) && write_chunk(f, "IEND", nullptr, 0);
    return fclose(f) == 0 && ok;
}
