#ifndef MXASN_H
#define MXASN_H

#include "MXAsnBlock.h"

// Root of one ASN.1 tree: parses bytes or creates an empty root, and owns
// every node below it.
class MXUTIL_EXPORT MXAsn : public MXAsnBlock
{
    Q_OBJECT
public:
    explicit MXAsn(QObject *parent = nullptr);
    ~MXAsn() override;

    Q_INVOKABLE bool create(int tagType);
    Q_INVOKABLE bool create() { return create(0x30); }
    Q_INVOKABLE bool open(unsigned char *puchCertInfo, int iCertInfoLen);
    Q_INVOKABLE void close();
};

#endif // MXASN_H
