#ifndef MXWEBADDRESS_H
#define MXWEBADDRESS_H

// Texts about web addresses that several parts of the suite need in the
// same form: what the log may show, what lists and tab texts show, which
// request headers an address may ask for, and which names a server may
// give a file.

#include "MXDoc_global.h"

#include <QList>
#include <QPair>
#include <QString>

// True for an http or https address with a host: the only addresses the
// suite fetches from or sends to.
MXDOC_EXPORT bool MXDoc_isWebAddress(const QString &address);

// The address without the query items "docIndex" and "docVersion" (and
// without a "?" or "&" their removal leaves at the end): what is
// downloaded from and uploaded to.
MXDOC_EXPORT QString MXDoc_cleanAddress(const QString &address);

// What a download asks the server for: the clean address without the
// items the suite adds for itself, "header" (sent as request headers) and
// "fileName" (the name of a cloud document), so that neither a token nor
// a name reaches the server's request line or its logs.
MXDOC_EXPORT QString MXDoc_downloadAddress(const QString &address);

// The address as a log line may show it: the value of the query item
// "header" and of items named like credentials ("token", "key", "sid",
// "password", "secret", "auth", "sign", "ticket", "session" anywhere in
// the name, any case), and any user name or password, become "***".
// Local paths are returned unchanged.
MXDOC_EXPORT QString MXDoc_addressForLog(const QString &address);

// The address as recent-file lists and tab texts show it: without its
// "header" query item, whose headers may carry credentials.  The registry
// keeps the whole text.
MXDOC_EXPORT QString MXDoc_addressWithoutHeader(const QString &address);

// The (name, value) pairs of a "header" query item: pieces separated by
// ";", each of exactly two parts separated by ",".  Other pieces are
// skipped.  Whether a pair may be sent is MXDoc_isSafeRequestHeader's
// matter.
MXDOC_EXPORT QList<QPair<QString, QString>> MXDoc_parseHeaderItem(const QString &text);

// The (name, value) pairs of the address's own "header" query item
// (MXDoc_parseHeaderItem of its decoded value); none without one.
MXDOC_EXPORT QList<QPair<QString, QString>> MXDoc_headersOfAddress(const QString &address);

// Whether a request header may be sent as asked: a token name (RFC 7230)
// that is not one of the framing or hop-by-hop headers (Host,
// Content-Length, Transfer-Encoding, Connection, Upgrade, TE, Trailer,
// Proxy-*), and a value without CR, LF or NUL.
MXDOC_EXPORT bool MXDoc_isSafeRequestHeader(const QString &name, const QString &value);

// A file name that a server gave (from its address or its
// Content-Disposition): its last path element ("/" and "\" both
// separate), or the empty text when that is ".", "..", empty, longer than
// 255 bytes in UTF-8 or holds a control character.
MXDOC_EXPORT QString MXDoc_safeFileName(const QString &name);

#endif // MXWEBADDRESS_H
