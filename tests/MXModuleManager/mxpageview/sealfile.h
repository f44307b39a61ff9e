// mxpageview "Seal from file…" and --seal: a seal for the page view's seal
// tools, read from a seal file of a seal store.
//
// A store is a folder with one folder per seal, named by the seal's id and
// holding its "seal.esl" (docs/oes.md).  The chosen file (or the seal's
// folder) names the store and the seal: the store becomes the one the
// "mirvex" component reads and signs from (MIRVEX_SEAL_STORE, for the rest
// of the process), the component loaded as the program loads it
// (OESPluginManager) lists the seal and hands its data and picture, and is
// logged in with the PIN the caller asks the user for.
#ifndef MXPAGEVIEW_SEALFILE_H
#define MXPAGEVIEW_SEALFILE_H

#include "OESPluginManager.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct stSignature;

class SealFile
{
public:
    // Asks for the store's PIN; `retry` is true after a wrong one.  False
    // when the user gives up.
    using AskPin = std::function<bool(bool retry, QByteArray *pin)>;

    explicit SealFile(const QString &programFolder);

    // Fills the record's seal, component table and provider name; its
    // position mode and page range are the caller's.  False with the reason
    // in *why (the record untouched) when the file is no seal of a store,
    // no "mirvex" component is installed, the component does not know the
    // seal, or no PIN opened it; the store in use is then left as it was.
    bool load(const QString &path, const AskPin &askPin, stSignature *record, QString *why);
    // The loaded seal's name as the component lists it (else its id).
    QString sealName() const { return m_name; }

private:
    bool loadFrom(const QString &path, const AskPin &askPin, stSignature *record, QString *why);

    OESPluginManager m_components;
    QString m_name;
};

#endif // MXPAGEVIEW_SEALFILE_H
