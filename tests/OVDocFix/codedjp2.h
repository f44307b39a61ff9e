// Small JPEG 2000 pictures coded for real (lossless, by OpenJPEG's
// encoder), and JP2 files around them whose header box says how their
// samples become colours: a palette, channel definitions (which component
// is opacity), a colour space.  The header box goes before or after the
// codestream, as writers put it.
#ifndef CODEDJP2_H
#define CODEDJP2_H

#include "emptyjpx.h"

#include <QByteArray>
#include <QVector>

#include <openjpeg.h>

#include <string.h>

namespace Jp2Test {

using JpxTest::be16;
using JpxTest::be32;

// A picture of `comps` 8-bit components, each a row-major plane of
// width x height samples.
struct Planes {
    int width = 0;
    int height = 0;
    QVector<QVector<int>> comps;
};

namespace detail {

struct Sink {
    QByteArray data;
    qint64 at = 0;
};

inline OPJ_SIZE_T write(void *buffer, OPJ_SIZE_T n, void *user)
{
    Sink *s = static_cast<Sink *>(user);
    if (s->at + qint64(n) > s->data.size())
        s->data.resize(int(s->at + n));
    memcpy(s->data.data() + s->at, buffer, n);
    s->at += qint64(n);
    return n;
}

inline OPJ_OFF_T skip(OPJ_OFF_T n, void *user)
{
    Sink *s = static_cast<Sink *>(user);
    s->at += n;
    if (s->at > s->data.size())
        s->data.resize(int(s->at));
    return n;
}

inline OPJ_BOOL seek(OPJ_OFF_T to, void *user)
{
    Sink *s = static_cast<Sink *>(user);
    s->at = to;
    if (s->at > s->data.size())
        s->data.resize(int(s->at));
    return OPJ_TRUE;
}

} // namespace detail

// The planes as a bare lossless codestream, one tile, one resolution, no
// component transform (the samples are coded as they are given); empty
// when the encoder refuses them.
inline QByteArray codestream(const Planes &p)
{
    const int n = p.comps.size();
    QVector<opj_image_cmptparm_t> parms(n);
    for (opj_image_cmptparm_t &c : parms) {
        memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(p.width);
        c.h = OPJ_UINT32(p.height);
        c.prec = 8;
        c.sgnd = 0;
    }
    opj_image_t *image = opj_image_create(OPJ_UINT32(n), parms.data(), n >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image)
        return QByteArray();
    image->x1 = OPJ_UINT32(p.width);
    image->y1 = OPJ_UINT32(p.height);
    for (int k = 0; k < n; k++)
        for (int i = 0; i < p.width * p.height; i++)
            image->comps[k].data[i] = p.comps[k].value(i);
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.numresolution = 1;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    params.tcp_mct = 0;
    detail::Sink sink;
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t *stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, detail::write);
    opj_stream_set_skip_function(stream, detail::skip);
    opj_stream_set_seek_function(stream, detail::seek);
    const bool made = opj_setup_encoder(codec, &params, image) && opj_start_compress(codec, image, stream) &&
                      opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return made ? sink.data : QByteArray();
}

inline QByteArray box(const char *type, const QByteArray &content)
{
    return be32(quint32(8 + content.size())) + QByteArray(type, 4) + content;
}

// The header box's boxes after its image header.
inline QByteArray colourSpace(quint32 enumerated)
{
    return box("colr", QByteArray::fromHex("010000") + be32(enumerated));
}

// A palette of 8-bit RGB entries, each component of the picture's one
// component an index into it.
inline QByteArray palette(const QVector<QRgb> &entries)
{
    QByteArray pclr = be16(unsigned(entries.size())) + char(3) + QByteArray(3, char(7));
    for (const QRgb c : entries)
        pclr += char(qRed(c)) + QByteArray(1, char(qGreen(c))) + char(qBlue(c));
    QByteArray cmap;
    for (int column = 0; column < 3; column++)
        cmap += be16(0) + char(1) + char(column);
    return box("pclr", pclr) + box("cmap", cmap);
}

// Channel definitions: component i is colour i + 1, the last one the
// opacity of the whole picture.
inline QByteArray lastIsOpacity(int comps)
{
    QByteArray cdef = be16(unsigned(comps));
    for (int i = 0; i < comps; i++)
        cdef += be16(unsigned(i)) + (i + 1 < comps ? be16(0) + be16(unsigned(i + 1)) : be16(1) + be16(0));
    return box("cdef", cdef);
}

// A JP2 file of `code` (comps components of width x height), its header
// box holding the image header and `boxes`, before or after the
// codestream box.
inline QByteArray jp2(const QByteArray &code, int width, int height, int comps, const QByteArray &boxes,
                      bool headerFirst)
{
    const QByteArray signature = be32(12) + "jP  " + QByteArray::fromHex("0d0a870a");
    const QByteArray type = box("ftyp", QByteArray("jp2 ") + be32(0) + "jp2 ");
    const QByteArray header = box("jp2h", box("ihdr", be32(quint32(height)) + be32(quint32(width)) +
                                                          be16(unsigned(comps)) + QByteArray::fromHex("07070000")) +
                                              boxes);
    const QByteArray codestreamBox = box("jp2c", code);
    return signature + type + (headerFirst ? header + codestreamBox : codestreamBox + header);
}

} // namespace Jp2Test

#endif
