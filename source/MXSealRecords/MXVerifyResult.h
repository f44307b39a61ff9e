#ifndef MXVERIFYRESULT_H
#define MXVERIFYRESULT_H

#include "MXSealRecords.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What one verification tells a person, read from its row: the state, why
// it is not valid, the files that changed, and the signer, seal and signing
// time the engine read from the signature value.  Every place that shows a
// verification (the verification dialogs, the signatures view) maps a row
// through this, so that the four states read the same everywhere.
struct MXVerifyResult
{
    enVerifyState state = VERIFY_STATE_CANNOT_CHECK;
    QString reason;
    QStringList changed; // paths as the signature names them
    QString signer;
    QString seal;
    QString signTime;    // "YYYYMMDDhhmmssZ" (UTC) as reported

    static MXVerifyResult fromRow(const stVerifySignData &row)
    {
        MXVerifyResult result;
        result.state = row.state();
        result.reason = row.reportValue(QStringLiteral("reason"));
        result.changed = row.reportValues(QStringLiteral("changed"));
        result.signer = row.reportValue(QStringLiteral("signer"));
        result.seal = row.reportValue(QStringLiteral("seal"));
        result.signTime = row.reportValue(QStringLiteral("signtime"));
        if (row.reportValues(QStringLiteral("state")).isEmpty())
            result.reason = tr("无验证报告");
        else if (result.state == VERIFY_STATE_CANNOT_CHECK && row.verified)
            result.reason = tr("验证结果与验证报告不符");
        else if (result.state == VERIFY_STATE_CANNOT_CHECK && result.reason.isEmpty())
            result.reason = tr("原因不明");
        return result;
    }

    // The theme picture of the state: a check that could not be made is
    // no verdict, and has no cross.
    QString pictureName() const
    {
        switch (state) {
        case VERIFY_STATE_VALID: return QStringLiteral("sign_right.png");
        case VERIFY_STATE_UNTRUSTED: return QStringLiteral("sign_untrusted.png");
        case VERIFY_STATE_CANNOT_CHECK: return QStringLiteral("warning.png");
        default: return QStringLiteral("sign_error.png");
        }
    }

    // The line "验证结果：…".
    QString text() const
    {
        switch (state) {
        case VERIFY_STATE_VALID: return tr("验证结果：文档完好无损！");
        case VERIFY_STATE_UNTRUSTED: return tr("验证结果：文档完好无损，签名者不受信任！");
        case VERIFY_STATE_INVALID:
            if (!changed.isEmpty())
                return tr("验证结果：文档被篡改！");
            return tr("验证结果：签章无效（%1）").arg(reason);
        case VERIFY_STATE_CANNOT_CHECK: break;
        }
        return tr("验证结果：无法验证（%1）").arg(reason);
    }

    // Why a valid signature's signer is not trusted, as the engine said it
    // (no trust folder, an ignored one, no root reached); empty for any
    // other state.
    QString untrustedReason() const
    {
        return state == VERIFY_STATE_UNTRUSTED ? reason : QString();
    }

    // "已改动：" and the changed files, one a line; empty when none changed.
    QString changedText() const
    {
        if (state != VERIFY_STATE_INVALID || changed.isEmpty())
            return QString();
        return tr("已改动：") + changed.join(QLatin1Char('\n'));
    }

private:
    static QString tr(const char *text)
    {
        return QCoreApplication::translate("MXVerifyResult", text);
    }
};

#endif // MXVERIFYRESULT_H
