// Verifying a seal signature value (SES_Signature of GB/T 38540).
#ifndef OES_VERIFY_H
#define OES_VERIFY_H

#include "oes-der.h"

#include <string>

namespace oes {

struct VerifyRequest
{
    Bytes value;
    Bytes digest; // must equal the value's dataHash
    Bytes property; // must equal its propertyInfo
    Bytes seal; // when given, must equal the seal inside the value
    std::string method; // when given, must name SM2 with SM3
    std::string signTime; // when given ("YYYYMMDDhhmmssZ"), must equal timeInfo
};

// OES_OK when the value is valid and both certificates chain to a root of
// the trust folder; OES_ERR_SIGNER_UNTRUSTED when all but the chain holds;
// otherwise the code of the first check that failed.
int verifySignatureValue(const VerifyRequest &request);

} // namespace oes

#endif
