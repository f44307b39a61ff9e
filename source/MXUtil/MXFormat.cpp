/*
 * Writes dates, times and byte counts in one fixed form for display. Reading a stored date text is
 * a chain of attempts, from patterns with a time down to the system's short form; the first valid
 * reading goes through one of the two date formatters, and a text that no attempt accepts comes
 * back untouched. The functions keep no state between calls.
 */
#include "MXFormat.h"

#include <QLocale>

QString MXFormat_date(const QDate &day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString MXFormat_dateTime(const QDateTime &when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QString MXFormat_dateText(const QString &stored)
{
    // Only the parsing sees the trimmed copy; a text that is not understood is returned with its
    // spaces.
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return stored;
    // Forms with a time first: a date read alone would drop it.
    static const char *const withTime[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy/MM/dd hh:mm:ss",
        "yyyy/MM/dd hh:mm"};
    for (const char *form : withTime) {
        const QDateTime when = QDateTime::fromString(text, QLatin1String(form));
        if (when.isValid())
            return MXFormat_dateTime(when);
    }
    // The first 19 characters are just "2026-12-14T09:47:05"; fractions of a second and a zone
    // behind them fall away.
    if (text.contains(QLatin1Char('T'))) {
        // The clock time as written: a zone is not converted.
        const QDateTime when = QDateTime::fromString(text.left(19), Qt::ISODate);
        if (when.isValid())
            return MXFormat_dateTime(when);
    }
    for (const char *form : {"yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDate day = QDate::fromString(text, QLatin1String(form));
        if (day.isValid())
            return MXFormat_date(day);
    }
    // What earlier versions wrote: the system's short form, whose two-digit
    // years the toolkit reads as 19xx.
    const auto century = [](QDate day) { return day.isValid() && day.year() < 1970 ? day.addYears(100) : day; };
    QDateTime local = QLocale::system().toDateTime(text, QLocale::ShortFormat);
    if (local.isValid()) {
        // Only years below 1970 move: 1926 becomes 2026, while 1985 stays.
        local.setDate(century(local.date()));
        return MXFormat_dateTime(local);
    }
    const QDate day = century(QLocale::system().toDate(text, QLocale::ShortFormat));
    return day.isValid() ? MXFormat_date(day) : stored;
}

QString MXFormat_size(qint64 bytes)
{
    const qint64 kilo = 1024;
    bytes = qMax<qint64>(0, bytes);
    if (bytes < kilo)
        return QStringLiteral("%1 B").arg(bytes);
    // Whole kilobytes, cut and not rounded: 2047 bytes give "1 KB".
    if (bytes < kilo * kilo)
        return QStringLiteral("%1 KB").arg(bytes / kilo);
    // One decimal, rounded: 1.5 MB, never 1.512.
    const char *const units[] = {"MB", "GB", "TB"};
    double value = double(bytes) / double(kilo * kilo);
    int unit = 0;
    // TB is the last unit, so larger sizes just grow in it: "2048.0 TB".
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}
