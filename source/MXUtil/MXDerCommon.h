#ifndef MXDERCOMMON_H
#define MXDERCOMMON_H

#include <QtGlobal>

#include <cstdio>

// What the two certificate readers share: the DER tags they look for, the
// time zone their validity times are shown in, and how a line reaches a
// caller that reads the tools' output.
namespace MXDer {

const int kTagBoolean = 1;
const int kTagInteger = 2;
const int kTagBitString = 3;
const int kTagOctetString = 4;
const int kTagOid = 6;
const int kTagUtf8String = 12;
const int kTagUtcTime = 23;
const int kTagGeneralizedTime = 24;
const int kTagBmpString = 30;
const int kTagSequence = 0x30;
const int kTagSet = 0x31;
const int kTagContext0 = 0xA0;
const int kTagExtensions = 0xA3;

// Validity times are handed out as the wall-clock time of UTC+08:00, which
// is what the certificate dialogs have always shown.
const qint64 kPresentationOffsetSecs = 8 * 3600;

inline void writeOut(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace MXDer

#endif
