// The seal store and the trust folder.
//
// The store is $MIRVEX_SEAL_STORE, else ~/.config/Mirvex/seals/.  Every seal
// has a folder of its own, named by its seal id, holding:
//   seal.esl    the seal (DER SESeal)
//   signer.pem  the signer's certificate
//   maker.pem   the maker's certificate (a root to put in a trust folder)
//   signer.key  the signer's key, PKCS#8 encrypted with the store's PIN
// Folders are made 0700 and keys 0600.  One PIN protects every key.
//
// The trust folder is $MIRVEX_SEAL_TRUST, else the store's "trust/" when it
// exists: PEM (or DER) certificates, self-signed ones being roots and the
// others intermediates.  The folder and each file in it must belong to the
// user or root and be writable by nobody else; a folder that is not is
// ignored, and so is such a file, each with a line on standard error.
#ifndef OES_STORE_H
#define OES_STORE_H

#include "oes-crypto.h"
#include "oes-der.h"

#include <string>
#include <vector>

#include <sys/stat.h>

namespace oes {

std::string storeFolder();
// The trust folder in use; empty when none is configured.
std::string trustFolder();
void loadTrust(const std::string &folder, TrustSet &out);

// A seal id that may name a folder: 1 to 64 of A-Z, a-z, 0-9, "-" and "_".
bool isValidSealId(const std::string &id);

struct StoredSeal
{
    std::string folder;
    std::string id;
    std::string name;
    Buffer seal;
};

// The store's readable seals, in the order of their folders' names; a seal
// id that occurs twice is listed once.
std::vector<StoredSeal> listSeals();
bool findSeal(const std::string &id, StoredSeal &out);

struct UnlockedSeal
{
    std::string id;
    Buffer seal;
    X509Ptr signerCert;
    PkeyPtr key;
};

// Decrypts the keys of the store's seals with the PIN.  OES_OK when at
// least one key opened, OES_ERR_STORE_EMPTY when the store holds no seal.
// When none opened: OES_ERR_KEY_UNREADABLE when no key the PIN could open
// was there to try and some key file is not a regular file or cannot be
// read (a named pipe is never waited on), else OES_ERR_WRONG_PIN.  A seal
// whose key is not encrypted or does not belong to its certificate is left
// out.
int unlockSeals(Bytes pin, std::vector<UnlockedSeal> &out);

// PBKDF2 rounds of the keys' PKCS#8 encryption.  The count is stored with
// each key, so reading follows whatever a key was written with.
const int kKeyIterations = 100000;

// Writes a new seal folder into the store (made when missing).
int writeSealFolder(const std::string &store, const std::string &id, Bytes seal, X509 *signer,
                    X509 *maker, EVP_PKEY *key, Bytes pin, int keyIterations = kKeyIterations);

// Reads a regular file of at most limit bytes, giving its status in info
// when asked.  Named pipes and devices are refused without blocking, and so
// are links unless followLink (for a path a person typed).
bool readFileLimited(const std::string &path, size_t limit, Buffer &out,
                     struct stat *info = nullptr, bool followLink = false);
// Why a file or folder that decides trust cannot be relied on (another
// user's, or writable by group or others); empty when it can.
std::string untrustedReason(const struct stat &st);

} // namespace oes

#endif
