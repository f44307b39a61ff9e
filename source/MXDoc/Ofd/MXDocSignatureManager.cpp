/*
 * Keeps verification results by signature ID, apart from the list of records, and joins the two
 * when a record is asked for. Results therefore survive a rebuild of the list. The online check
 * has defaults here that raise no question and fall back to plain online verification.
 */
#include "MXDocSignatureManager.h"

#include "MXDocument.h"
#include "MXVerifyResult.h"

MXDocSignatureManager::MXDocSignatureManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocSignatureManager::~MXDocSignatureManager() = default;

std::shared_ptr<MXOnlineQuestion> MXDocSignatureManager::prepareOnlineCheck(int, QPoint, stSignature *)
{
    return nullptr;
}

void *MXDocSignatureManager::verifySignatureAnswered(
    int page, QPoint point, stSignature *sign, const std::shared_ptr<MXOnlineQuestion> &)
{
    return verifySignature(page, point, sign, true);
}

MXSignatureInfo MXDocSignatureManager::getSignInfo(int index) const
{
    if (index < 0 || index >= m_signList.size())
        return MXSignatureInfo();
    // The result is merged into a copy, so m_signList stays as loaded; without a remembered result
    // the copy keeps the record's own state.
    MXSignatureInfo info = m_signList.at(index);
    const auto found = m_verified.constFind(info.flag);
    if (found != m_verified.constEnd()) {
        info.verifyState = found->first;
        info.verifyReason = found->second;
    }
    return info;
}

void MXDocSignatureManager::rememberVerification(const QString &flag, int state, const QString &reason)
{
    // A later result for the same ID replaces the earlier one.
    m_verified.insert(flag, qMakePair(state, reason));
}

void MXDocSignatureManager::rememberVerification(const QString &flag, const stVerifySignData &row)
{
    const MXVerifyResult result = MXVerifyResult::fromRow(row);
    QString reason = result.reason;
    // A changed document names what changed.
    if (result.state == VERIFY_STATE_INVALID && !result.changed.isEmpty()) {
        // With the reason "R" and the changes "A" and "B" the text becomes "R；已改动：A、B"; without a
        // reason the leading "R；" is left out.
        const QString changed = tr("已改动：") + result.changed.join(QStringLiteral("、"));
        reason = reason.isEmpty() ? changed : reason + QStringLiteral("；") + changed;
    }
    rememberVerification(flag, result.state, reason);
}

void MXDocSignatureManager::setSealId(QString sealId)
{
    m_sealId = sealId;
}
