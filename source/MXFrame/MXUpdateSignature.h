#ifndef MXUPDATESIGNATURE_H
#define MXUPDATESIGNATURE_H

#include "MXFrame_global.h"

#include <QByteArray>
#include <QString>

// The check of the update server's product list: an SM2 signature with SM3
// over the list's exact bytes, made with the user ID "1234567812345678"
// (what `openssl pkeyutl -sign -rawin -digest sm3 -pkeyopt
// distid:1234567812345678` writes), verified with the SM2 public key of a
// PEM file.
class MXFRAME_EXPORT MXUpdateSignature
{
public:
    // True only for a good signature by an SM2 key; a missing or unreadable
    // key file, a key of another kind or a bad signature give false.
    static bool verify(const QByteArray &data, const QByteArray &signature, const QString &publicKeyPem);
};

#endif // MXUPDATESIGNATURE_H
