/*
 * Takes web addresses apart as text and puts them back together without selected query items or
 * with secrets masked, and vets request headers and file names that come from outside. The
 * functions that edit a query split the address into head, items and fragment, change or clear
 * items, then join them again. Names are compared in decoded form while the stored text stays
 * encoded. The functions share no mutable state, so they need no order of calls.
 */
#include "MXWebAddress.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

// The query of an address is edited as text, item by item, so that every
// item that stays keeps its exact spelling (its percent-encoding, "+").
struct QueryParts
{
    QString head; // everything before "?"
    QStringList items; // "name=value" pieces, as written
    QString fragment; // "#..." or empty
    // Tells "a?" (one empty item) from "a" (no items), which the items' text alone would not show
    // once they are cleared.
    bool hasQuery = false;
};

QueryParts splitQuery(const QString &address)
{
    QueryParts parts;
    // The fragment is cut off first, so a "?" after "#" is not taken for the start of a query.
    const int hash = address.indexOf(QLatin1Char('#'));
    const QString body = hash < 0 ? address : address.left(hash);
    parts.fragment = hash < 0 ? QString() : address.mid(hash);
    const int mark = body.indexOf(QLatin1Char('?'));
    parts.head = mark < 0 ? body : body.left(mark);
    if (mark >= 0) {
        parts.hasQuery = true;
        parts.items = body.mid(mark + 1).split(QLatin1Char('&'));
    }
    return parts;
}

// Leaves out empty items, so callers delete an item by clearing it: "a?x=1&docIndex=2" with its
// second item cleared gives "a?x=1". When no item is left, the "?" goes too.
QString joinQuery(const QueryParts &parts)
{
    QStringList items;
    for (const QString &item : parts.items) {
        if (!item.isEmpty())
            items << item;
    }
    QString out = parts.head;
    if (!items.isEmpty())
        out += QLatin1Char('?') + items.join(QLatin1Char('&'));
    return out + parts.fragment;
}

QString itemName(const QString &item)
{
    const int eq = item.indexOf(QLatin1Char('='));
    QString name = eq < 0 ? item : item.left(eq);
    // "+" becomes a space before percent-decoding; the other way round, a "%2B" would end up as a
    // space as well.
    name.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(name.toUtf8());
}

// Matches parts of names, so "access_token" is caught, and so is a harmless "monkey" because it
// holds "key".
bool isCredentialName(const QString &name)
{
    static const char *const words[] = {"token", "key", "sid", "password", "passwd", "pwd",
        "secret", "auth", "sign", "ticket", "session", "credential", "header"};
    const QString lower = name.toLower();
    for (const char *word : words) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

bool isTokenChar(QChar c)
{
    const ushort u = c.unicode();
    // Keeps the narrowing to char below exact: U+0121 would otherwise shrink to 0x21 and pass as
    // "!".
    if (u >= 0x80)
        return false;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(char(u));
}

} // namespace

bool MXDoc_isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString MXDoc_cleanAddress(const QString &address)
{
    QueryParts parts = splitQuery(address);
    if (!parts.hasQuery)
        return address;
    for (QString &item : parts.items) {
        const QString name = itemName(item);
        if (name == QLatin1String("docIndex") || name == QLatin1String("docVersion"))
            item.clear();
    }
    return joinQuery(parts);
}

QString MXDoc_downloadAddress(const QString &address)
{
    QueryParts parts = splitQuery(MXDoc_cleanAddress(address));
    if (!parts.hasQuery)
        return joinQuery(parts);
    for (QString &item : parts.items) {
        const QString name = itemName(item);
        if (name == QLatin1String("header") || name == QLatin1String("fileName"))
            item.clear();
    }
    return joinQuery(parts);
}

QString MXDoc_addressForLog(const QString &address)
{
    // Anything without this prefix, local paths included, returns before splitting, so a "#" or
    // "?" in a file name is never interpreted.
    static const QRegularExpression web(
        QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    if (!web.match(address).hasMatch())
        return address;
    QueryParts parts = splitQuery(address);
    // "user:password@" before the host.
    const int authority = parts.head.indexOf(QLatin1String("//")) + 2;
    const int slash = parts.head.indexOf(QLatin1Char('/'), authority);
    const int at = parts.head.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash);
    if (at >= authority)
        parts.head.replace(authority, at - authority, QStringLiteral("***"));
    for (QString &item : parts.items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && isCredentialName(itemName(item)))
            item = item.left(eq + 1) + QStringLiteral("***");
    }
    // Joined here rather than by joinQuery, so empty items and a bare "?" still show in the log.
    QString out = parts.head;
    if (parts.hasQuery)
        out += QLatin1Char('?') + parts.items.join(QLatin1Char('&'));
    return out + parts.fragment;
}

QString MXDoc_addressWithoutHeader(const QString &address)
{
    QueryParts parts = splitQuery(address);
    if (!parts.hasQuery)
        return address;
    for (QString &item : parts.items) {
        if (itemName(item) == QLatin1String("header"))
            item.clear();
    }
    return joinQuery(parts);
}

QList<QPair<QString, QString>> MXDoc_parseHeaderItem(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    if (text.isEmpty())
        return pairs;
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (const QString &piece : pieces) {
        // A value that itself holds a comma makes three parts and drops the pair: "A,1;B,2,3"
        // yields only A. Spaces are kept as they are.
        const QStringList two = piece.split(QLatin1Char(','));
        if (two.size() == 2)
            pairs.append(qMakePair(two.at(0), two.at(1)));
    }
    return pairs;
}

QList<QPair<QString, QString>> MXDoc_headersOfAddress(const QString &address)
{
    const QueryParts parts = splitQuery(address);
    for (const QString &item : parts.items) {
        if (itemName(item) != QLatin1String("header"))
            continue;
        const int eq = item.indexOf(QLatin1Char('='));
        QString value = eq < 0 ? QString() : item.mid(eq + 1);
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        // Only the first "header" item counts. Decoding comes before splitting, so an encoded ";"
        // or "," separates just like a plain one.
        return MXDoc_parseHeaderItem(QUrl::fromPercentEncoding(value.toUtf8()));
    }
    return QList<QPair<QString, QString>>();
}

bool MXDoc_isSafeRequestHeader(const QString &name, const QString &value)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (!isTokenChar(c))
            return false;
    }
    const QString lower = name.toLower();
    static const char *const framing[] = {"host", "content-length", "transfer-encoding",
        "connection", "upgrade", "te", "trailer", "keep-alive"};
    for (const char *refused : framing) {
        if (lower == QLatin1String(refused))
            return false;
    }
    if (lower.startsWith(QLatin1String("proxy-")))
        return false;
    // A line break in the value would end the header line and let the rest pass as further
    // headers.
    for (QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString MXDoc_safeFileName(const QString &name)
{
    // Without a separator both searches give -1, so the whole name is kept. A trailing separator
    // leaves nothing, which is refused below.
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")
        || last.toUtf8().size() > 255)
        return QString();
    for (QChar c : last) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return QString();
    }
    return last;
}
