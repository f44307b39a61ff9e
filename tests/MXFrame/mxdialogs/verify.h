#ifndef MXDIALOGS_VERIFY_H
#define MXDIALOGS_VERIFY_H

#include <QString>

// mode: "sign-properties", "batch-verify" or "certificate".
int runVerify(const QString &mode, const QString &path, const QString &grab);

#endif // MXDIALOGS_VERIFY_H
