#ifndef MXSEALITEMXML_H
#define MXSEALITEMXML_H

#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <QString>

// The signature list that the embedding interface hands to a web page:
// an XML declaration, <Signature_OFD>, one <Item> per signature and the
// closing tag, each element on its own line.  What a seal says of itself
// comes from its component (OES_GetSealInfo); the values are escaped, so
// that a seal name with "<" or "&" cannot break the list.
class MXFRAME_EXPORT MXSealItemXml
{
public:
    // What the component reads from a seal's data.
    struct SealFacts
    {
        QString sealId;
        QString sealType;
        QString sealName;
        QString signer;
    };

    // Asks the component for the seal's facts: eleven zero-filled buffers
    // of fixed sizes (no certificate), each handed over with its size less
    // one as capacity and read up to its first zero byte.  False when the
    // component has no such function or refuses the data.
    static bool readSeal(stOESWrapper *functions, const unsigned char *sealData, long sealDataLen,
        SealFacts *facts);

    static QString header();
    static QString footer();
    // One <Item> with its closing line; `date` as it is shown, `intact`
    // the verification's outcome.
    static QString item(const SealFacts &facts, const QString &date, bool intact);
};

#endif // MXSEALITEMXML_H
