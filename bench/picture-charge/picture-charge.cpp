// What MuPDF really spends decoding and drawing a picture, per codec, and
// what the engine weighs it (ofd_picture_work): the measurement behind the
// constants of ofd-picture-charge.cpp.  Each picture is made here, then
// drawn over a whole A4 page at 96 dpi (794 x 1123 pixels) and at zoom 4
// by MuPDF's draw device, from a fresh image and an empty store, and the
// thread's processor time is set against the weight (a unit is about
// 200 ns).  Build in a Release build directory and run
//   cmake --build <dir> --target bench-picture-charge
// or bench-bin/picture-charge [CODEC...] to measure some codecs only.
#include "ofd-picture-charge.h"

#include <jpeglib.h>
#include <mupdf/fitz.h>
#include <openjpeg.h>
#include <zlib.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Encodes one synthetic picture pattern in many formats, has MuPDF draw each result, and prints
// the thread's processor time beside the engine's weight. The encoders turn sample values into
// bytes, partly through libraries and partly by hand. Those bytes become an image either through
// fromFile, which takes a complete file, or through compressed, which takes a bare stream with its
// decoding parameters. main collects the cases with functions that encode on first use, and
// measure draws each wanted case at two zooms. Time is taken per thread, so waiting and other
// threads do not count.
double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

typedef std::vector<unsigned char> Bytes;

// A scan-like sample: smooth shades with a little noise, so that the
// lossless codecs compress it about as they do a photograph.
unsigned char sample(int x, int y, int c)
{
    // The noise is a hash of the coordinates rather than a random number, so every codec gets the
    // same picture on every run.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The noise touches only the lowest three bits: at x = 7, y = 5, c = 1 the shade is 1 + 1 + 60
    // = 62, and the result stays within 56 to 63.
    return (unsigned char)(((x / 7 + y / 5 + c * 60) & 255) ^ (h & 7));
}

// Interleaved samples, top row first and without row padding. The size is computed in size_t: 9000
// x 12000 x 3 is 324000000 bytes.
Bytes rows(int w, int h, int n)
{
    Bytes out(size_t(w) * h * n);
    size_t i = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < n; c++)
                out[i++] = sample(x, y, c);
    return out;
}

void put16le(Bytes &b, unsigned v)
{
    b.push_back(v & 255);
    b.push_back(v >> 8 & 255);
}

// Low half first, so 0x12345678 becomes 78 56 34 12; put32be writes 12 34 56 78.
void put32le(Bytes &b, uint32_t v)
{
    put16le(b, v & 0xffff);
    put16le(b, v >> 16);
}

void put32be(Bytes &b, uint32_t v)
{
    b.push_back(v >> 24);
    b.push_back(v >> 16 & 255);
    b.push_back(v >> 8 & 255);
    b.push_back(v & 255);
}

Bytes deflate(const Bytes &raw, int level)
{
    // compressBound gives the worst case, so the output always has room. compress2 then replaces
    // size with the real length, and the resize cuts the rest off.
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), raw.size(), level);
    out.resize(size);
    return out;
}

Bytes pngFile(fz_context *ctx, int w, int h)
{
    const Bytes raw = rows(w, h, 3);
    // The pixmap uses raw's memory without owning it, so raw must live until the pixmap is
    // dropped.
    fz_pixmap *pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 0, w * 3,
                                             const_cast<unsigned char *>(raw.data()));
    fz_buffer *buf = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
    Bytes out(buf->data, buf->data + buf->len);
    fz_drop_buffer(ctx, buf);
    fz_drop_pixmap(ctx, pix);
    return out;
}

Bytes jpegFile(int w, int h, int n)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0, libjpeg allocates and grows the buffer itself. It belongs to
    // this function afterwards: jpeg_destroy_compress leaves it alone, hence the free below.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = n;
    c.in_color_space = n == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first, and the quality is set
    // on top of them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    Bytes row(size_t(w) * n);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. Rows are made one at a
    // time, so the raw picture is never held whole.
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w; x++)
            for (int k = 0; k < n; k++)
                row[size_t(x) * n + k] = sample(x, int(c.next_scanline), k);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// Appends each chunk the encoder hands over; returning the full count tells OpenJPEG that the
// chunk was accepted.
OPJ_SIZE_T jpxWrite(void *buffer, OPJ_SIZE_T bytes, void *data)
{
    Bytes *out = static_cast<Bytes *>(data);
    out->insert(out->end(), (unsigned char *)buffer, (unsigned char *)buffer + bytes);
    return bytes;
}

// A JPEG 2000 codestream (lossless, five levels, one tile), as scanners and
// PDF writers make them.
Bytes jpxFile(int w, int h)
{
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // A rate of 0 for the single layer means no truncation, which keeps the result lossless.
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    opj_image_cmptparm_t cmpt[3];
    memset(cmpt, 0, sizeof cmpt);
    for (auto &c : cmpt) {
        c.dx = c.dy = 1;
        c.w = w;
        c.h = h;
        c.prec = 8;
    }
    opj_image_t *image = opj_image_create(3, cmpt, OPJ_CLRSPC_SRGB);
    // opj_image_create sizes the components but not the image's own extent, which the encoder
    // needs.
    image->x1 = w;
    image->y1 = h;
    // OpenJPEG keeps each component in a plane of its own, unlike the interleaved order that rows
    // produces.
    for (int c = 0; c < 3; c++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image->comps[c].data[size_t(y) * w + x] = sample(x, y, c);
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, image);
    Bytes out;
    opj_stream_t *stream = opj_stream_default_create(OPJ_FALSE);
    opj_stream_set_write_function(stream, jpxWrite);
    // The null argument is the function that would free the user data; out is a local, so nothing
    // may free it.
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_start_compress(codec, image, stream);
    opj_encode(codec, stream);
    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return out;
}

// A baseline TIFF, RGB, one strip deflated (compression 8).
Bytes tiffFile(int w, int h)
{
    const Bytes strip = deflate(rows(w, h, 3), 6);
    Bytes out = {'I', 'I', 42, 0};
    put32le(out, 8);
    const int entries = 10;
    // Offset of the first byte behind the directory: 8 for the header, 2 for the count, 10 x 12
    // for the entries and 4 for the next-directory link make 134. The three depths fill 134 to
    // 139, so the strip starts at 140, which is after + 6. The entry count must match the calls
    // below.
    const uint32_t after = 8 + 2 + entries * 12 + 4;
    put16le(out, entries);
    // One 12-byte directory entry. A short value written as 32 bits still reads correctly, because
    // in little-endian order its two bytes come first. TIFF wants the entries in ascending tag
    // order.
    const auto entry = [&](unsigned tag, unsigned type, uint32_t count, uint32_t value) {
        put16le(out, tag);
        put16le(out, type);
        put32le(out, count);
        put32le(out, value);
    };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 3, after); // bits per sample: 8, 8, 8 after the directory
    entry(259, 3, 1, 8);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, after + 6);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, h);
    entry(279, 4, 1, strip.size());
    entry(284, 3, 1, 1);
    put32le(out, 0);
    for (int i = 0; i < 3; i++)
        put16le(out, 8);
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

Bytes bmpFile(int w, int h)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, while
    // 4000 needs 12000 and gets no padding.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    Bytes out = {'B', 'M'};
    put32le(out, uint32_t(54 + stride * h));
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, w);
    put32le(out, h);
    put16le(out, 1);
    put16le(out, 24);
    for (int i = 0; i < 6; i++)
        put32le(out, 0);
    // A positive height in the header means that the bottom row is stored first; within a pixel
    // the order is blue, green, red.
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++)
            for (int c = 2; c >= 0; c--)
                out.push_back(sample(x, y, c));
        out.resize(out.size() + stride - size_t(w) * 3);
    }
    return out;
}

// LZW codes of `data` (8-bit symbols): clear 256, end 257, codes from 258,
// up to 12 bits; msb: PDF's order (early change), else GIF's.
Bytes lzw(const Bytes &data, bool msb)
{
    Bytes out;
    uint32_t acc = 0;
    int bits = 0, width = 9;
    const auto emit = [&](unsigned code) {
        if (msb) {
            // Old bits simply run out at the top of acc. At most 7 bits are left over from the
            // previous code and 12 are added, so the pending ones fit easily.
            acc = acc << width | code;
            bits += width;
            while (bits >= 8) {
                out.push_back(acc >> (bits - 8) & 255);
                bits -= 8;
            }
        } else {
            acc |= code << bits;
            bits += width;
            while (bits >= 8) {
                out.push_back(acc & 255);
                acc >>= 8;
                bits -= 8;
            }
        }
    };
    // Indexed by prefix code times 256 plus the next byte; the value is the code of the lengthened
    // string, or -1 if it has none yet.
    std::vector<int> table(4096 * 256, -1);
    unsigned next = 258;
    emit(256);
    int prefix = -1;
    for (unsigned char c : data) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        // While the lengthened string is known, nothing is written. At the first unknown one the
        // known part is emitted, the new string gets the next code, and matching restarts from the
        // current byte.
        int &slot = table[size_t(prefix) * 256 + c];
        if (slot >= 0) {
            prefix = slot;
            continue;
        }
        emit(prefix);
        slot = int(next++);
        prefix = c;
        // The decoder's table lags one entry behind. GIF order therefore moves from 9 to 10 bits
        // when next reaches 513, and PDF's early change one code sooner, at 512.
        if (next + (msb ? 1 : 0) > (1u << width) && width < 12)
            width++;
        // The clear code goes out before the 12-bit codes run out, and still in the old width.
        // prefix survives the reset because it is a single byte that has not been emitted yet.
        if (next >= 4094) {
            emit(256);
            std::fill(table.begin(), table.end(), -1);
            next = 258;
            width = 9;
        }
    }
    if (prefix >= 0)
        emit(prefix);
    emit(257);
    // At most 7 bits remain. In PDF's order they are moved to the top of the last byte; in GIF's
    // they already sit at the bottom.
    if (bits > 0)
        out.push_back(msb ? (acc << (8 - bits)) & 255 : acc & 255);
    return out;
}

// A GIF of 256 greys.
Bytes gifFile(int w, int h)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(out, w);
    put16le(out, h);
    out.push_back(0xf7); // global table of 256
    out.push_back(0);
    out.push_back(0);
    // Entry i is grey level i, so the sample bytes serve directly as colour indexes.
    for (int i = 0; i < 256; i++)
        out.insert(out.end(), {(unsigned char)i, (unsigned char)i, (unsigned char)i});
    out.push_back(',');
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, w);
    put16le(out, h);
    out.push_back(0);
    // The initial symbol size of 8 bits has to agree with lzw, whose clear code is 256.
    out.push_back(8);
    const Bytes codes = lzw(rows(w, h, 1), false);
    // GIF data travels in blocks of at most 255 bytes, each behind its length: 600 bytes become
    // 255, 255 and 90. The zero length after the loop ends the data.
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back((unsigned char)n);
        out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}

// Writes literal runs only, each behind a byte holding its length minus one: 300 bytes become runs
// of 128, 128 and 44, marked 127, 127 and 43. The output is thus slightly larger than the input,
// and 128 marks its end.
Bytes runLength(const Bytes &raw)
{
    Bytes out;
    for (size_t at = 0; at < raw.size();) {
        const size_t n = std::min<size_t>(128, raw.size() - at);
        out.push_back((unsigned char)(n - 1));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    }
    out.push_back(128);
    return out;
}

// JBIG2 segments (embedded form): a page of pw x ph, a generic region of
// rw x rh coded with MMR (every row white: one bit), end of page.
Bytes jbig2Page(uint32_t pw, uint32_t ph, uint32_t rw, uint32_t rh)
{
    Bytes out;
    const auto segment = [&](uint32_t number, unsigned type, const Bytes &data) {
        put32be(out, number);
        out.push_back((unsigned char)type);
        out.push_back(0); // no referred-to segments
        out.push_back(1); // page 1
        put32be(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    };
    Bytes info;
    put32be(info, pw);
    put32be(info, ph);
    put32be(info, 0);
    put32be(info, 0);
    info.push_back(0);
    info.push_back(0);
    info.push_back(0);
    segment(0, 48, info);
    // An empty region is left out altogether, leaving just the page and its end.
    if (rw && rh) {
        Bytes region;
        put32be(region, rw);
        put32be(region, rh);
        put32be(region, 0);
        put32be(region, 0);
        region.push_back(0); // combination OR
        region.push_back(1); // MMR
        // One set bit codes a row equal to the white row above it, so 14000 rows take 1750 bytes,
        // plus two spare ones.
        Bytes mmr((rh + 7) / 8 + 2, 0xff);
        region.insert(region.end(), mmr.begin(), mmr.end());
        segment(1, 38, region);
    }
    segment(2, 49, Bytes());
    return out;
}

fz_image *compressed(fz_context *ctx, int type, const Bytes &data, int w, int h, int bpc, fz_colorspace *cs,
                     int imagemask = 0)
{
    // The struct starts zeroed, so parameters not set below are 0. The image takes over cb
    // together with its buffer, so neither is dropped here.
    fz_compressed_buffer *cb = fz_malloc_struct(ctx, fz_compressed_buffer);
    cb->buffer = fz_new_buffer_from_copied_data(ctx, data.data(), data.size());
    cb->params.type = type;
    if (type == FZ_IMAGE_FLATE || type == FZ_IMAGE_LZW) {
        cb->params.u.flate.columns = w;
        cb->params.u.flate.colors = cs ? fz_colorspace_n(ctx, cs) : 1;
        cb->params.u.flate.bpc = bpc;
        cb->params.u.flate.predictor = 1;
        // LZW's parameters begin with the same fields as flate's in the union, so the assignments
        // above serve both. Early change matches what lzw writes when msb is true.
        if (type == FZ_IMAGE_LZW)
            cb->params.u.lzw.early_change = 1;
    } else if (type == FZ_IMAGE_FAX) {
        cb->params.u.fax.columns = w;
        cb->params.u.fax.rows = h;
        // A negative k selects Group 4 coding, where each row is coded against the one above.
        cb->params.u.fax.k = -1;
        cb->params.u.fax.end_of_block = 1;
    } else if (type == FZ_IMAGE_JBIG2) {
        // The stream holds bare segments with no file header, as jbig2Page makes them.
        cb->params.u.jbig2.embedded = 1;
    } else if (type == FZ_IMAGE_JPEG) {
        cb->params.u.jpeg.color_transform = -1;
    }
    return fz_new_image_from_compressed_buffer(ctx, w, h, bpc, cs, 96, 96, 0, imagemask, nullptr, nullptr, cb,
                                               nullptr);
}

// Filled by position, so the field order matters, and measuring stays false unless set later. The
// caller owns the image that make returns and must drop it.
struct Case {
    const char *codec;
    const char *road; // which reader meets it
    int w, h;
    std::function<fz_image *(fz_context *)> make; // a fresh image
    bool measuring = false; // making the image decodes it (counted)
};

// Masks carry no colour of their own and are filled with black. A MuPDF error is reported and
// caught here, so one failing picture does not stop the remaining cases.
void draw(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, const char *codec)
{
    static const float black[3] = {0, 0, 0};
    fz_try(ctx)
    {
        if (image->imagemask)
            fz_fill_image_mask(ctx, dev, image, ctm, fz_device_rgb(ctx), black, 1, fz_default_color_params);
        else
            fz_fill_image(ctx, dev, image, ctm, 1, fz_default_color_params);
    }
    fz_catch(ctx)
        fprintf(stderr, "%s: %s\n", codec, fz_caught_message(ctx));
}

// Seconds of processor time of drawing the image over the page at `zoom`
// (the best of two, each from a fresh image and an empty store; making the
// image counts only when it decodes), and its weight.
void measure(fz_context *ctx, const Case &c, float zoom)
{
    const int pw = int(794 * zoom), ph = int(1123 * zoom);
    double best = 1e9, weight = 0;
    // The first call encodes and caches the bytes, so the timed calls below only wrap them in an
    // image.
    fz_drop_image(ctx, c.make(ctx)); // its bytes made, untimed
    for (int run = 0; run < 2; run++) {
        // Without this the second run could find the decoded picture in the store and time only
        // the drawing.
        fz_empty_store(ctx);
        fz_pixmap *pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), pw, ph, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        fz_device *dev = fz_new_draw_device(ctx, fz_identity, pix);
        // MuPDF draws an image on the unit square, so this scale stretches it over the whole page.
        const fz_matrix ctm = fz_scale(float(pw), float(ph));
        const double t0 = threadSeconds();
        fz_image *image = c.make(ctx);
        const double t1 = threadSeconds();
        draw(ctx, dev, image, ctm, c.codec);
        // Normally just the draw counts. For a measuring case the time from t0 to t1 is added,
        // because part of the decoding happens while the image is made.
        const double t = threadSeconds() - t1 + (c.measuring ? t1 - t0 : 0);
        weight = ofd_picture_work(ctx, image, ctm, 1.0);
        fz_drop_image(ctx, image);
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        best = t < best ? t : best;
        // A draw this slow is not repeated; its single time is already stored in best.
        if (t > 3)
            break;
    }
    // A weight of 5000000 stands for 1.000 s; if the best run took 0.5 s, the last column shows
    // 2.00x. Values above 1 mean the weight is higher than the measured cost.
    printf("%-22s %-4s %6d x %-6d zoom %g  %7.3f s  weight %10.0f (%6.3f s)  %5.2fx\n", c.codec, c.road, c.w, c.h,
           zoom, best, weight, weight * 200e-9, weight * 200e-9 / best);
    fflush(stdout);
}

fz_image *fromFile(fz_context *ctx, const Bytes &file)
{
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, file.data(), file.size());
    fz_image *image = fz_new_image_from_buffer(ctx, buf);
    // The image holds its own reference to the buffer, so the local one can go.
    fz_drop_buffer(ctx, buf);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // The store may grow to 2 GiB; the cast keeps the shift from overflowing an int.
    fz_context *ctx = fz_new_context(nullptr, nullptr, size_t(2) << 30);
    fz_register_document_handlers(ctx);
    fz_colorspace *rgb = fz_device_rgb(ctx), *gray = fz_device_gray(ctx);
    std::vector<Case> cases;
    const auto file = [&](const char *codec, int w, int h, std::function<Bytes()> make) {
        // Shared, because the function is copied along with its case and all copies must see the
        // same cached bytes. They are made on the first call, so skipped cases cost no encoding.
        auto bytes = std::make_shared<Bytes>();
        cases.push_back({codec, "OFD", w, h, [=](fz_context *ctx) {
                             if (bytes->empty())
                                 *bytes = make();
                             return fromFile(ctx, *bytes);
                         }});
    };
    const auto stream = [&](const char *codec, int type, int w, int h, int bpc, fz_colorspace *cs, int mask,
                            std::function<Bytes()> make) {
        auto bytes = std::make_shared<Bytes>();
        cases.push_back({codec, "PDF", w, h, [=](fz_context *ctx) {
                             if (bytes->empty())
                                 *bytes = make();
                             return compressed(ctx, type, *bytes, w, h, bpc, cs, mask);
                         }});
    };
    file("png rgb", 6000, 8000, [&] { return pngFile(ctx, 6000, 8000); });
    file("png rgb", 3000, 4000, [&] { return pngFile(ctx, 3000, 4000); });
    file("jpeg rgb", 6000, 8000, [] { return jpegFile(6000, 8000, 3); });
    file("jpeg grey", 6000, 7600, [] { return jpegFile(6000, 7600, 1); });
    file("jpx rgb", 2000, 2000, [] { return jpxFile(2000, 2000); });
    file("jpx rgb", 3000, 3000, [] { return jpxFile(3000, 3000); });
    file("tiff rgb deflate", 4000, 5000, [] { return tiffFile(4000, 5000); });
    file("bmp rgb", 4000, 5000, [] { return bmpFile(4000, 5000); });
    file("gif grey", 4000, 5000, [] { return gifFile(4000, 5000); });
    file("jbig2 file", 10000, 14000, [] {
        // The file form puts a signature, a flags byte and a page count of 1 in front of the
        // segments that the embedded form has alone.
        Bytes out = {0x97, 'J', 'B', '2', '\r', '\n', 0x1a, '\n', 1};
        put32be(out, 1);
        const Bytes page = jbig2Page(10000, 14000, 10000, 14000);
        out.insert(out.end(), page.begin(), page.end());
        return out;
    });
    // Applies to the case just added, so it must directly follow that call.
    cases.back().measuring = true;
    stream("flate rgb", FZ_IMAGE_FLATE, 9000, 12000, 8, rgb, 0, [] { return deflate(rows(9000, 12000, 3), 6); });
    stream("flate rgb", FZ_IMAGE_FLATE, 4000, 5000, 8, rgb, 0, [] { return deflate(rows(4000, 5000, 3), 6); });
    stream("raw rgb", FZ_IMAGE_RAW, 6000, 8000, 8, rgb, 0, [] { return rows(6000, 8000, 3); });
    stream("lzw rgb", FZ_IMAGE_LZW, 4000, 5000, 8, rgb, 0, [] { return lzw(rows(4000, 5000, 3), true); });
    stream("rld rgb", FZ_IMAGE_RLD, 6000, 8000, 8, rgb, 0, [] { return runLength(rows(6000, 8000, 3)); });
    stream("ccitt g4 mask", FZ_IMAGE_FAX, 10000, 14000, 1, nullptr, 1,
           [] { return Bytes((14000 + 7) / 8 + 16, 0xff); });
    stream("dct rgb", FZ_IMAGE_JPEG, 6000, 8000, 8, rgb, 0, [] { return jpegFile(6000, 8000, 3); });
    stream("jbig2 page", FZ_IMAGE_JBIG2, 10000, 14000, 1, nullptr, 1,
           [] { return jbig2Page(10000, 14000, 10000, 14000); });
    // The picture claims 16 x 16 pixels while its stream declares a page of 20000 x 20000, which
    // at one bit a pixel is 50000000 bytes. This shows whether the weight follows the declared
    // page.
    stream("jbig2 declared page", FZ_IMAGE_JBIG2, 16, 16, 1, nullptr, 1,
           [] { return jbig2Page(20000, 20000, 16, 16); });
    // Registered only for its name and size; the maker is replaced below with one that hands over
    // a finished pixmap, so no decoding is timed.
    stream("jpx as decoded", FZ_IMAGE_UNKNOWN, 6000, 8000, 8, rgb, 0, [] { return Bytes(); });
    cases.back().make = [rgb](fz_context *ctx) {
        fz_pixmap *pix = fz_new_pixmap(ctx, rgb, 6000, 8000, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 128);
        fz_image *image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        // The image keeps a reference to the pixmap, so dropping this one does not free the
        // samples.
        fz_drop_pixmap(ctx, pix);
        return image;
    };
    (void)gray;
    printf("codec                  road    picture          zoom  measured   weight (at 200 ns)  weight/time\n");
    for (const Case &c : cases) {
        bool wanted = argc < 2;
        // Arguments match anywhere in the codec name, so jpx selects both jpx rgb sizes and also
        // jpx as decoded.
        for (int i = 1; i < argc; i++)
            wanted = wanted || strstr(c.codec, argv[i]);
        if (!wanted)
            continue;
        measure(ctx, c, 1);
        measure(ctx, c, 4);
    }
    // The cases outlive the context, which is fine because they hold encoded bytes and no images.
    fz_drop_context(ctx);
    return 0;
}
