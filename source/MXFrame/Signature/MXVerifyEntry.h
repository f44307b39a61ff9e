#ifndef MXVERIFYENTRY_H
#define MXVERIFYENTRY_H

#include "MXFrame_global.h"
#include "MXSealInfoReader.h"
#include "MXVerifyResult.h"

#include <QDateTime>
#include <QString>

#include <memory>

class MXCertTool;
class OESPluginManager;
class QWidget;

// One verified signature as the verification dialogs show it: the result,
// the values read from its seal (or why they could not be read), the texts
// of the signature and the signer certificate.
struct MXFRAME_EXPORT MXVerifyEntry
{
    MXVerifyEntry();
    ~MXVerifyEntry();
    MXVerifyEntry(const MXVerifyEntry &) = delete;
    MXVerifyEntry &operator=(const MXVerifyEntry &) = delete;

    MXVerifyResult result;
    MXSealValues seal;                 // empty unless sealRead
    bool sealRead = false;
    QString sealMessage;               // "无印章", "无法读取印章信息"; empty when read
    QString sealName;                  // the seal's, else the engine's reading
    QString signer;                    // the certificate's CN, else the engine's reading
    QString docId;
    QString signDate;                  // UTC text as stored
    QString provider;                  // the component that verified
    std::unique_ptr<MXCertTool> certificate; // always there, maybe without bytes

    bool hasCertificate() const;
    // The signing time as an instant (UTC); invalid when it has no such form.
    QDateTime signInstant() const;

    // Turns a row into an entry and deletes the row.  The seal is read
    // with the component `componentName` names (exact), else the current
    // one, else our own; a component's error is shown over boxParent in its
    // own words.
    static std::unique_ptr<MXVerifyEntry> take(stVerifySignData *row, OESPluginManager *manager,
                                               const QString &componentName, QWidget *boxParent);
    // The same with the component's table given (null: no component).
    static std::unique_ptr<MXVerifyEntry> take(stVerifySignData *row, stOESWrapper *functions,
                                               QWidget *boxParent);

    // A UTC time text of seals and signatures: "YYMMDDhhmmssZ" (20YY) or
    // "YYYYMMDDhhmmssZ".  *ok is false, and the instant invalid, for any
    // other form; a text of that form that is no date gives an invalid
    // instant with *ok true.
    static QDateTime parseUtcText(const QString &text, bool *ok);
};

#endif // MXVERIFYENTRY_H
