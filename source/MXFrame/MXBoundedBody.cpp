/*
 * Undoes a server's gzip or deflate coding in 16 KB steps, giving up once the result would pass
 * the caller's limit. A request is first prepared with ask(); the body of its answer then goes
 * through decode(), whose reply overload only fetches the coding from the header. `out` is written
 * only when the outcome is Good, so callers must look at the outcome first.
 */
#include "MXBoundedBody_p.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <zlib.h>

namespace MXBoundedBody {

void ask(QNetworkRequest &request)
{
    // Setting this header by hand turns Qt's own decompression off. A server may still send a
    // coded body, which decode() then handles.
    request.setRawHeader("Accept-Encoding", "identity");
}

Outcome decode(const QByteArray &coding, const QByteArray &body, qint64 limit, QByteArray *out)
{
    const QByteArray name = coding.trimmed().toLower();
    const bool gzip = name == "gzip" || name == "x-gzip";
    if (!gzip && name != "deflate") {
        if (body.size() > limit)
            return TooLarge;
        *out = body;
        return Good;
    }
    z_stream stream = {};
    // 16 + 15: gzip only; 32 + 15: zlib or gzip by the header.  A raw
    // deflate stream (what some servers send for "deflate") is tried next.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : 32 + MAX_WBITS) != Z_OK)
        return Unreadable;
    QByteArray inflated;
    Outcome outcome = Good;
    bool triedRaw = gzip;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    stream.avail_in = uInt(body.size());
    char chunk[16384];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof(chunk);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Restarting from the first byte is right only while no output has been kept. triedRaw,
        // preset for gzip, lets it happen at most once.
        if (status == Z_DATA_ERROR && !triedRaw && inflated.isEmpty()) {
            triedRaw = true;
            inflateEnd(&stream);
            stream = z_stream();
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return Unreadable;
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
            stream.avail_in = uInt(body.size());
            continue;
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            outcome = Unreadable;
            break;
        }
        const qint64 produced = qint64(sizeof(chunk)) - stream.avail_out;
        // Checked before the append, so `inflated` never grows past the limit: with a limit of
        // 20000, a second full chunk would make 32768 and ends the loop.
        if (inflated.size() + produced > limit) {
            outcome = TooLarge;
            break;
        }
        inflated.append(chunk, int(produced));
        if (status == Z_STREAM_END)
            break;
        if (produced == 0 && stream.avail_in == 0) {
            // Nothing more comes of what is there: the body was cut.
            outcome = Unreadable;
            break;
        }
    }
    inflateEnd(&stream);
    if (outcome == Good)
        *out = inflated;
    return outcome;
}

Outcome decode(QNetworkReply *reply, const QByteArray &body, qint64 limit, QByteArray *out)
{
    return decode(reply ? reply->rawHeader("Content-Encoding") : QByteArray(), body, limit, out);
}

} // namespace MXBoundedBody
