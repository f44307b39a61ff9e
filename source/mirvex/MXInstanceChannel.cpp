#include "MXInstanceChannel.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <QtEndian>

namespace MXInstanceChannel {

QByteArray frame(const QString &message)
{
    const QByteArray body = message.toUtf8();
    if (body.size() > kMaxMessageBytes)
        return QByteArray();
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), bytes.data());
    return bytes + body;
}

bool decode(const QByteArray &body, QString *message)
{
    if (body.contains('\0'))
        return false;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    // A byte-order mark stays in the text: it is part of what was sent.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader);
    const QString text = utf8->toUnicode(body.constData(), body.size(), &state);
    // A sequence cut off at the end is left pending, not counted invalid.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    *message = text;
    return true;
}

QString socketName(const QString &id)
{
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("mirvex-") + QString::fromLatin1(digest.toHex().left(8));
}

} // namespace MXInstanceChannel
