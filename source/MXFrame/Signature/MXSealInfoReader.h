#ifndef MXSEALINFOREADER_H
#define MXSEALINFOREADER_H

#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <QByteArray>
#include <QString>

class OESPluginManager;

// The eleven values a seal component reads from a seal (OES_GetSealInfo),
// in the order the component gives them.  Texts as written in the seal:
// the dates are UTC texts ("YYMMDDhhmmssZ" or "YYYYMMDDhhmmssZ").
struct MXSealValues
{
    QString number;
    QString version;
    QString vendor;
    QString type;
    QString name;
    QByteArray certificate; // DER, the signer's
    QString validFrom;
    QString validTo;
    QString madeOn;
    QString maker;
    QString algorithm;
};

// Reads the values of the seal kept with a signature through a seal
// component, for the verification dialogs.  Seal data comes from documents
// and answers from components: every length the component reports is
// checked before it becomes an allocation or a read.
class MXFRAME_EXPORT MXSealInfoReader
{
public:
    enum Outcome {
        Read,            // the values were read
        NoSealData,      // the signature keeps no seal: nothing was asked
        NoComponent,     // no component to ask
        SizeQueryFailed, // the component refused the size query (code set)
        ReadFailed       // the reading call failed, or its answer is unusable
    };

    // The component that reads a seal: the provider of exactly this name,
    // else the current one, else our own "mirvex"; null when none is loaded.
    static stOESWrapper *chooseComponent(OESPluginManager *manager, const QString &providerName);

    // Asks for the sizes, then reads all eleven values (also when the
    // certificate is empty).  *code gets the component's result of the
    // failing call, 0 otherwise.
    static Outcome read(stOESWrapper *functions, const unsigned char *sealData, long sealDataLen,
                        MXSealValues *out, int *code);

    // The line a dialog shows instead of the values; empty after Read.
    static QString outcomeText(Outcome outcome);
};

#endif // MXSEALINFOREADER_H
