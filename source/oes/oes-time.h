// Times of seals and signatures: seconds since 1970-01-01 00:00 UTC, read
// from and written as ASN.1 time texts.
#ifndef OES_TIME_H
#define OES_TIME_H

#include <cstdint>
#include <string>

namespace oes {

// A GeneralizedTime "YYYYMMDDhhmmss[.fff][Z]" or a UTCTime "YYMMDDhhmmss[Z]"
// (years below 50 are 20xx), as seals store them.  A time without "Z" is
// read as UTC; fractions of a second are dropped.
bool parseAsn1Time(const std::string &text, int64_t &seconds);
// The signing-time argument of the interface: "YYYYMMDDhhmmss[.fff]Z".
bool parseSignTime(const std::string &text, int64_t &seconds);
// "YYYYMMDDhhmmssZ".
std::string formatGeneralizedTime(int64_t seconds);
int64_t currentTime();

} // namespace oes

#endif
