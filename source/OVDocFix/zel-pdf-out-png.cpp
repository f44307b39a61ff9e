/*
 * zel-pdf-out-png.cpp: large PNG pictures written into a converted PDF
 * without decoding them whole.
 *
 * MuPDF's PDF writer decodes a PNG into one pixmap and copies its colour
 * and its alpha into buffers of their own before they are compressed: a
 * page of two RGBA PNGs of 8192 x 8191 (a few kilobytes each) held 530 to
 * 775 MiB.  A PNG of 8 bits a sample, not interlaced, grey or RGB with or
 * without alpha and no other transparency, says nothing PDF cannot say:
 * - without alpha, its compressed rows are a PDF Flate stream with the
 *   PNG predictors, and are written as they are, undecoded;
 * - with alpha, its rows are inflated one by one, each unfiltered and
 *   split into colour and alpha, which are deflated as they come (zlib
 *   level 1, as the conversion's content) into the picture and its soft
 *   mask.
 * Either way what is held is the compressed output and two rows.  Smaller
 * PNGs, and any other, go to MuPDF's writer as before.
 */
#include "zel-convert.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* PNGs of at least this many pixels are streamed. */
#define ENGINE_STREAMED_PNG_PIXELS (16 * 1024 * 1024)
#define ENGINE_PNG_DEFLATE_LEVEL 1

namespace {

uint32_t be32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* The PNG's layout, as its chunks say it. */
struct png_layout {
    int channels = 0; /* 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA */
    bool alpha = false;
    size_t idat_bytes = 0; /* of all IDAT chunks */
};

/* Whether the PNG is one this file writes: 8 bits, not interlaced, of a
 * colour type without a palette, and without a tRNS chunk (a colour
 * made transparent, which only decoding can tell). */
bool png_streamable(const unsigned char *p, size_t n, int w, int h, png_layout *out)
{
    if (n < 33 || memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0 || memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    const unsigned char *ihdr = p + 16;
    if ((int)be32(ihdr) != w || (int)be32(ihdr + 4) != h || ihdr[8] != 8 || ihdr[10] != 0 || ihdr[11] != 0 ||
        ihdr[12] != 0)
        return false;
    switch (ihdr[9]) {
    case 0: out->channels = 1; break;
    case 2: out->channels = 3; break;
    case 4: out->channels = 2; break;
    case 6: out->channels = 4; break;
    default: return false;
    }
    out->alpha = ihdr[9] == 4 || ihdr[9] == 6;
    for (size_t at = 8; at + 12 <= n;) {
        const uint32_t len = be32(p + at);
        if (len > n - at - 12)
            return false;
        const unsigned char *type = p + at + 4;
        if (!memcmp(type, "tRNS", 4))
            return false;
        if (!memcmp(type, "IDAT", 4))
            out->idat_bytes += len;
        if (!memcmp(type, "IEND", 4))
            break;
        at += 12 + (size_t)len;
    }
    return out->idat_bytes > 0;
}

/* Calls fn(data, len) for each IDAT chunk's data, in order. */
template <typename F> void png_each_idat(const unsigned char *p, size_t n, F &&fn)
{
    for (size_t at = 8; at + 12 <= n;) {
        const uint32_t len = be32(p + at);
        if (!memcmp(p + at + 4, "IDAT", 4))
            fn(p + at + 8, (size_t)len);
        if (!memcmp(p + at + 4, "IEND", 4))
            return;
        at += 12 + (size_t)len;
    }
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/* Undoes a row's PNG filter in place; false for an unknown filter. */
bool png_unfilter(int filter, unsigned char *row, const unsigned char *prior, size_t len, int bpp)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = (size_t)bpp; i < len; i++)
            row[i] = (unsigned char)(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < len; i++)
            row[i] = (unsigned char)(row[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < len; i++)
            row[i] = (unsigned char)(row[i] + (((i >= (size_t)bpp ? row[i - bpp] : 0) + prior[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < len; i++) {
            const int a = i >= (size_t)bpp ? row[i - bpp] : 0, c = i >= (size_t)bpp ? prior[i - bpp] : 0;
            row[i] = (unsigned char)(row[i] + paeth(a, prior[i], c));
        }
        return true;
    default:
        return false;
    }
}

/* Deflates `len` bytes onto out (flush: the last call). */
void deflate_onto(fz_context *ctx, z_stream *z, fz_buffer *out, const unsigned char *data, size_t len, bool flush)
{
    unsigned char chunk[16384];
    z->next_in = const_cast<Bytef *>(data);
    z->avail_in = (uInt)len;
    do {
        z->next_out = chunk;
        z->avail_out = sizeof chunk;
        if (deflate(z, flush ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot deflate a picture");
        fz_append_data(ctx, out, chunk, sizeof chunk - z->avail_out);
    } while (z->avail_out == 0 || z->avail_in > 0);
}

/* The PNG's rows inflated, unfiltered and split into colour and alpha,
 * each deflated as it comes; false when its data cannot be read. */
bool png_split(fz_context *ctx, const unsigned char *p, size_t n, int w, int h, const png_layout &png,
               fz_buffer *colour, fz_buffer *alpha)
{
    const int bpp = png.channels, colours = png.alpha ? png.channels - 1 : png.channels;
    const size_t len = (size_t)w * (size_t)bpp;
    unsigned char *rows = static_cast<unsigned char *>(fz_malloc(ctx, 2 * (len + 1) + (size_t)w * (size_t)(colours + 1)));
    unsigned char *row = rows, *prior = rows + len + 1, *split = prior + len + 1, *mask = split + (size_t)w * colours;
    memset(prior, 0, len + 1);
    z_stream in{}, out_c{}, out_a{};
    bool in_open = false, c_open = false, a_open = false, ok = true;
    fz_var(in_open);
    fz_var(c_open);
    fz_var(a_open);
    fz_var(ok);
    fz_try(ctx)
    {
        in_open = inflateInit(&in) == Z_OK;
        c_open = deflateInit(&out_c, ENGINE_PNG_DEFLATE_LEVEL) == Z_OK;
        a_open = deflateInit(&out_a, ENGINE_PNG_DEFLATE_LEVEL) == Z_OK;
        if (!in_open || !c_open || !a_open)
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot set up zlib");
        int y = 0;
        size_t filled = 0;
        png_each_idat(p, n, [&](const unsigned char *data, size_t size) {
            in.next_in = const_cast<Bytef *>(data);
            in.avail_in = (uInt)size;
            while (ok && y < h && in.avail_in > 0) {
                in.next_out = row + filled;
                in.avail_out = (uInt)(len + 1 - filled);
                const int rc = inflate(&in, Z_NO_FLUSH);
                filled = len + 1 - in.avail_out;
                if (rc != Z_OK && rc != Z_STREAM_END) {
                    ok = false;
                    break;
                }
                if (filled < len + 1) {
                    if (rc == Z_STREAM_END)
                        break;
                    continue;
                }
                if (!png_unfilter(row[0], row + 1, prior + 1, len, bpp)) {
                    ok = false;
                    break;
                }
                for (int x = 0; x < w; x++) {
                    const unsigned char *px = row + 1 + (size_t)x * bpp;
                    memcpy(split + (size_t)x * colours, px, (size_t)colours);
                    mask[x] = px[colours];
                }
                deflate_onto(ctx, &out_c, colour, split, (size_t)w * colours, false);
                deflate_onto(ctx, &out_a, alpha, mask, (size_t)w, false);
                unsigned char *was = prior;
                prior = row;
                row = was;
                filled = 0;
                y++;
            }
        });
        ok = ok && y == h;
        if (ok) {
            deflate_onto(ctx, &out_c, colour, nullptr, 0, true);
            deflate_onto(ctx, &out_a, alpha, nullptr, 0, true);
        }
    }
    fz_always(ctx)
    {
        if (in_open)
            inflateEnd(&in);
        if (c_open)
            deflateEnd(&out_c);
        if (a_open)
            deflateEnd(&out_a);
        fz_free(ctx, rows);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return ok;
}

/* An image dictionary of a Flate stream of 8-bit samples. */
pdf_obj *png_image_dict(fz_context *ctx, pdf_document *pdf, int w, int h, int colours)
{
    pdf_obj *dict = pdf_new_dict(ctx, pdf, 8);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, dict, PDF_NAME(Width), w);
        pdf_dict_put_int(ctx, dict, PDF_NAME(Height), h);
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
        pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace), colours == 3 ? PDF_NAME(DeviceRGB) : PDF_NAME(DeviceGray));
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, dict);
        fz_rethrow(ctx);
    }
    return dict;
}

} // namespace

pdf_obj *engine_add_streamed_png(fz_context *ctx, pdf_document *pdf, fz_image *image)
{
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    if (!cb || !cb->buffer || cb->params.type != FZ_IMAGE_PNG || image->mask || image->imagemask ||
        image->use_colorkey || image->use_decode || (double)image->w * image->h < ENGINE_STREAMED_PNG_PIXELS)
        return nullptr;
    const int n = fz_colorspace_n(ctx, image->colorspace);
    if (!(image->colorspace == fz_device_rgb(ctx) && n == 3) && !(image->colorspace == fz_device_gray(ctx) && n == 1))
        return nullptr;
    const unsigned char *p = cb->buffer->data;
    const size_t size = cb->buffer->len;
    png_layout png;
    if (!png_streamable(p, size, image->w, image->h, &png) || (png.alpha ? png.channels - 1 : png.channels) != n)
        return nullptr;
    fz_buffer *colour = nullptr, *alpha = nullptr;
    pdf_obj *dict = nullptr, *mask_dict = nullptr, *ref = nullptr, *mask = nullptr;
    fz_var(colour);
    fz_var(alpha);
    fz_var(dict);
    fz_var(mask_dict);
    fz_var(ref);
    fz_var(mask);
    fz_try(ctx)
    {
        dict = png_image_dict(ctx, pdf, image->w, image->h, n);
        if (!png.alpha) {
            /* PNG's rows are a Flate stream with the PNG predictors. */
            colour = fz_new_buffer(ctx, png.idat_bytes);
            png_each_idat(p, size, [&](const unsigned char *data, size_t len) {
                fz_append_data(ctx, colour, data, len);
            });
            pdf_obj *parms = pdf_dict_put_dict(ctx, dict, PDF_NAME(DecodeParms), 4);
            pdf_dict_put_int(ctx, parms, PDF_NAME(Predictor), 15);
            pdf_dict_put_int(ctx, parms, PDF_NAME(Colors), n);
            pdf_dict_put_int(ctx, parms, PDF_NAME(BitsPerComponent), 8);
            pdf_dict_put_int(ctx, parms, PDF_NAME(Columns), image->w);
            ref = pdf_add_stream(ctx, pdf, colour, dict, 1);
        } else {
            colour = fz_new_buffer(ctx, png.idat_bytes);
            alpha = fz_new_buffer(ctx, png.idat_bytes / 4 + 64);
            if (png_split(ctx, p, size, image->w, image->h, png, colour, alpha)) {
                mask_dict = png_image_dict(ctx, pdf, image->w, image->h, 1);
                mask = pdf_add_stream(ctx, pdf, alpha, mask_dict, 1);
                pdf_dict_put(ctx, dict, PDF_NAME(SMask), mask);
                ref = pdf_add_stream(ctx, pdf, colour, dict, 1);
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, colour);
        fz_drop_buffer(ctx, alpha);
        pdf_drop_obj(ctx, dict);
        pdf_drop_obj(ctx, mask_dict);
        pdf_drop_obj(ctx, mask);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, ref);
        fz_rethrow(ctx);
    }
    return ref;
}
