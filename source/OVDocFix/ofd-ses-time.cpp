/*
 * ofd-ses-time.cpp: the times of signatures and seals.
 *
 * Seals store UTCTime or GeneralizedTime; Signature.xml's
 * SignatureDateTime is free text, and writers differ: "20200723130907.763Z",
 * "2020-07-16 16:04:27" (China's time, without a zone), "20221031141634".
 */
#include "ofd-ses.h"

#include <stdio.h>
#include <string.h>

namespace {

/* Days from 1970-01-01 to a date of the proleptic Gregorian calendar. */
int64_t days_from_civil(int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the very end of a year; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // The term (153 * m + 2) / 5 sums the month lengths from March without a table. 2020-07-16
    // gives 614 / 5 + 15 = 137, then day 7442 of its 400-year era, and 18459 as the result.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t *y, int *m, int *d)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365, so that the last day of a leap year
    // stays in its year. Day 7442 gives (7442 - 5) / 365 = 20.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// m indexes the table and must be 1 to 12; ses_parse_time tests the month before it calls this.
int days_in_month(int64_t y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

/* Reads n digits at *p; false when they are not all there. */
bool digits(const char *&p, const char *end, int n, int *out)
{
    int v = 0;
    for (int i = 0; i < n; i++, p++) {
        // On failure p may already have moved and *out is untouched, so callers give up instead of
        // trying another form.
        if (p >= end || *p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
    }
    *out = v;
    return true;
}

bool skip(const char *&p, const char *end, char c)
{
    if (p < end && *p == c) {
        p++;
        return true;
    }
    return false;
}

/* Zone: "Z", "+hhmm", "+hh:mm", "+hh", their "-" forms, or nothing
 * (China's +08:00).  Minutes east of UTC. */
bool zone(const char *&p, const char *end, int *minutes)
{
    if (p == end) {
        *minutes = 8 * 60;
        return true;
    }
    if (skip(p, end, 'Z') || skip(p, end, 'z')) {
        *minutes = 0;
        return p == end;
    }
    if (*p != '+' && *p != '-')
        return false;
    int sign = *p++ == '-' ? -1 : 1, hh = 0, mm = 0;
    if (!digits(p, end, 2, &hh))
        return false;
    // The colon and the minutes are both optional: "+08", "+0800" and "+08:00" all give 480.
    skip(p, end, ':');
    if (p < end && !digits(p, end, 2, &mm))
        return false;
    if (hh > 14 || mm > 59)
        return false;
    *minutes = sign * (hh * 60 + mm);
    return p == end;
}

} // namespace

// "2020-07-16 16:04:27" is day 18459 plus 57867 seconds, less 28800 for the assumed +08:00:
// 1594886667, or 08:04:27 UTC. *out is written only on success.
bool ses_parse_time(const char *text, size_t size, int64_t *out)
{
    if (!text)
        return false;
    const char *p = text, *end = text + size;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        p++;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n' ||
                       end[-1] == 0))
        end--;
    // The number of leading digits alone selects the form; "20200723130907.763Z" has 14, as the
    // point ends the run.
    size_t run = 0;
    while (p + run < end && p[run] >= '0' && p[run] <= '9')
        run++;
    int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0, offset = 0;
    if (run == 4 && p + 4 < end && p[4] == '-') {
        /* 2020-07-16 16:04:27[.fff][zone], or with a T */
        if (!digits(p, end, 4, &year) || !skip(p, end, '-') || !digits(p, end, 2, &mon) ||
            !skip(p, end, '-') || !digits(p, end, 2, &day) ||
            !(skip(p, end, ' ') || skip(p, end, 'T')) || !digits(p, end, 2, &hour) ||
            !skip(p, end, ':') || !digits(p, end, 2, &min))
            return false;
        if (skip(p, end, ':') && !digits(p, end, 2, &sec))
            return false;
    } else if (run == 10 || run == 12) {
        /* UTCTime: YYMMDDhhmm[ss] */
        if (!digits(p, end, 2, &year) || !digits(p, end, 2, &mon) || !digits(p, end, 2, &day) ||
            !digits(p, end, 2, &hour) || !digits(p, end, 2, &min) ||
            (run == 12 && !digits(p, end, 2, &sec)))
            return false;
        // Two-digit years pivot at 50: 49 is 2049 and 50 is 1950.
        year += year < 50 ? 2000 : 1900;
    } else if (run == 14) {
        /* GeneralizedTime: YYYYMMDDhhmmss */
        if (!digits(p, end, 4, &year) || !digits(p, end, 2, &mon) || !digits(p, end, 2, &day) ||
            !digits(p, end, 2, &hour) || !digits(p, end, 2, &min) || !digits(p, end, 2, &sec))
            return false;
    } else {
        return false;
    }
    if (skip(p, end, '.') || skip(p, end, ','))
        while (p < end && *p >= '0' && *p <= '9')
            p++;
    if (!zone(p, end, &offset))
        return false;
    // The month is tested before days_in_month uses it. A leap second (60) and hour 24 are
    // refused.
    if (year < 1 || mon < 1 || mon > 12 || day < 1 || day > days_in_month(year, mon) || hour > 23 ||
        min > 59 || sec > 59)
        return false;
    *out = days_from_civil(year, mon, day) * 86400 + hour * 3600 + min * 60 + sec -
           (int64_t)offset * 60;
    return true;
}

void ses_format_time(int64_t t, char out[16])
{
    // Rounds towards the past, so that rest stays within 0 to 86399: t = -1 gives day -1 and
    // 23:59:59.
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t rest = t - days * 86400, year;
    int mon, day;
    civil_from_days(days, &year, &mon, &day);
    // Four digits cannot hold such a year; the zeros keep the fixed length of 15 characters and
    // terminator.
    if (year < 0 || year > 9999) {
        strcpy(out, "00000000000000Z");
        return;
    }
    char text[48];
    snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", (int)year, mon, day,
             (int)(rest / 3600), (int)(rest / 60 % 60), (int)(rest % 60));
    memcpy(out, text, 16);
}
