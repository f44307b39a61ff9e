#include "oes-time.h"

#include <cstdio>
#include <ctime>

namespace oes {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool digits(const std::string &s, size_t pos, size_t count, int &value)
{
    if (pos + count > s.size())
        return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

int daysInMonth(int y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Reads "[YY]YYMMDDhhmmss" from the front, then an optional fraction and
// zone; requireZone asks for the final "Z".
bool parseTime(const std::string &s, size_t yearDigits, bool requireZone, int64_t &seconds)
{
    int y, mo, d, h, mi, sec;
    if (!digits(s, 0, yearDigits, y))
        return false;
    size_t p = yearDigits;
    if (!digits(s, p, 2, mo) || !digits(s, p + 2, 2, d) || !digits(s, p + 4, 2, h)
        || !digits(s, p + 6, 2, mi) || !digits(s, p + 8, 2, sec))
        return false;
    p += 10;
    if (yearDigits == 2)
        y += y < 50 ? 2000 : 1900;
    if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
        size_t q = p + 1;
        while (q < s.size() && s[q] >= '0' && s[q] <= '9')
            ++q;
        if (q == p + 1)
            return false;
        p = q;
    }
    const bool zone = p < s.size() && s[p] == 'Z';
    if (zone)
        ++p;
    if (p != s.size() || (requireZone && !zone))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 60)
        return false;
    seconds = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
    return true;
}

} // namespace

bool parseAsn1Time(const std::string &text, int64_t &seconds)
{
    // A UTCTime is 12 digits before the zone, a GeneralizedTime 14.
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
        ++n;
    if (n == 12)
        return parseTime(text, 2, false, seconds);
    return parseTime(text, 4, false, seconds);
}

bool parseSignTime(const std::string &text, int64_t &seconds)
{
    return parseTime(text, 4, true, seconds);
}

std::string formatGeneralizedTime(int64_t seconds)
{
    const time_t t = time_t(seconds);
    struct tm parts;
    if (!gmtime_r(&t, &parts))
        return std::string();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buf;
}

int64_t currentTime()
{
    return int64_t(std::time(nullptr));
}

} // namespace oes
