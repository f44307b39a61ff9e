// Answers of servers read within a size bound, before and after their
// content coding is undone.  Qt's own decompression inflates each network
// read whole, without any bound (a few kilobytes of gzip became gigabytes),
// so requests ask for the body as it is and a coded body is inflated here,
// stopping at the bound.
#ifndef MXBOUNDEDBODY_P_H
#define MXBOUNDEDBODY_P_H

#include <QByteArray>

class QNetworkReply;
class QNetworkRequest;

namespace MXBoundedBody {

// Asks for an uncoded body: Qt then hands over the bytes as they come.
void ask(QNetworkRequest &request);

enum Outcome { Good, TooLarge, Unreadable };

// The body as its coding ("gzip", "x-gzip", "deflate"; anything else or
// none is taken as it is) gives it, into `out`, at most `limit` bytes.
Outcome decode(const QByteArray &coding, const QByteArray &body, qint64 limit, QByteArray *out);
// The same for a reply's Content-Encoding.
Outcome decode(QNetworkReply *reply, const QByteArray &body, qint64 limit, QByteArray *out);

} // namespace MXBoundedBody

#endif // MXBOUNDEDBODY_P_H
