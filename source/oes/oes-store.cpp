#include "oes-store.h"

#include "oes-seal.h"
#include "oes_api.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oes {

namespace {

const size_t kSealFileLimit = 16u << 20;
const size_t kSmallFileLimit = 1u << 20;
const size_t kMaxEntries = 1000;

struct BioFree
{
    void operator()(BIO *p) const { BIO_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir)
        return pw.pw_dir;
    return std::string();
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a folder, sorted, at most kMaxEntries, without hidden ones.
std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        names.push_back(e->d_name);
        if (names.size() >= kMaxEntries)
            break;
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool readStoredSeal(const std::string &folder, StoredSeal &out)
{
    Seal parsed;
    out.folder = folder;
    if (!readFileLimited(folder + "/seal.esl", kSealFileLimit, out.seal)
        || !parseSeal(Bytes(out.seal), parsed))
        return false;
    out.id = parsed.esId;
    out.name = parsed.name;
    // The list hands ids and names out as zero-terminated texts.
    return !out.id.empty() && out.id.find('\0') == std::string::npos
        && out.name.find('\0') == std::string::npos;
}

X509Ptr readPemCertificate(const std::string &path)
{
    Buffer pem;
    if (!readFileLimited(path, kSmallFileLimit, pem))
        return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

int pinCallback(char *buf, int size, int, void *user)
{
    const Bytes *pin = static_cast<const Bytes *>(user);
    if (!pin || pin->size == 0 || pin->size > size_t(size))
        return 0;
    std::memcpy(buf, pin->data, pin->size);
    return int(pin->size);
}

// A key file must hold an encrypted key: a plain one would open with any PIN.
// unreadable tells a file that could not be read at all (not a regular
// file, too large, gone) from a key the PIN did not open.
PkeyPtr readEncryptedKey(const std::string &path, Bytes pin, bool *unreadable)
{
    Buffer pem;
    static const char kHeader[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----";
    *unreadable = !readFileLimited(path, kSmallFileLimit, pem);
    if (*unreadable)
        return nullptr;
    size_t start = 0;
    while (start < pem.size() && (pem[start] == ' ' || pem[start] == '\n' || pem[start] == '\r'))
        ++start;
    if (pem.size() - start < sizeof kHeader - 1
        || std::memcmp(pem.data() + start, kHeader, sizeof kHeader - 1) != 0)
        return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, pinCallback, &pin) : nullptr);
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

bool makeFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return chmod(path.c_str(), 0700) == 0;
    return errno == EEXIST && isDirectory(path);
}

bool makeFolderPath(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (!makeFolder(path.substr(0, slash)))
            return false;
    }
    return makeFolder(path);
}

bool writeNewFile(const std::string &path, const void *data, size_t size, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, mode) == 0;
    const char *p = static_cast<const char *>(data);
    while (ok && size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            size -= size_t(n);
        }
    }
    ok = fsync(fd) == 0 && ok;
    return close(fd) == 0 && ok;
}

bool writeBio(const std::string &path, BIO *bio, mode_t mode)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 && writeNewFile(path, data, size_t(n), mode);
}

bool writeCertificate(const std::string &path, X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    return bio && PEM_write_bio_X509(bio.get(), cert) == 1 && writeBio(path, bio.get(), 0644);
}

bool writeEncryptedKey(const std::string &path, EVP_PKEY *key, Bytes pin, int iterations)
{
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(key);
    X509_ALGOR *pbe = PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, nullptr, 0, nullptr,
                                        NID_hmacWithSHA256);
    X509_SIG *sealed = info && pbe
        ? PKCS8_set0_pbe(reinterpret_cast<const char *>(pin.data), int(pin.size), info, pbe)
        : nullptr;
    if (sealed)
        pbe = nullptr; // owned by the encrypted key now
    BioPtr bio(BIO_new(BIO_s_mem()));
    const bool ok = sealed && bio && PEM_write_bio_PKCS8(bio.get(), sealed) == 1
        && writeBio(path, bio.get(), 0600);
    X509_SIG_free(sealed);
    X509_ALGOR_free(pbe);
    PKCS8_PRIV_KEY_INFO_free(info);
    return ok;
}

void addTrustedCertificates(const Buffer &data, TrustSet &out)
{
    std::vector<X509Ptr> certs;
    BioPtr bio(BIO_new_mem_buf(data.data(), int(data.size())));
    while (bio) {
        X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert)
            break;
        certs.push_back(std::move(cert));
    }
    if (certs.empty())
        if (X509Ptr cert = readCertificate(Bytes(data)))
            certs.push_back(std::move(cert));
    for (X509Ptr &cert : certs) {
        const bool selfSigned = (X509_get_extension_flags(cert.get()) & EXFLAG_SS) != 0;
        (selfSigned ? out.roots : out.intermediates).push_back(std::move(cert));
    }
}

} // namespace

bool readFileLimited(const std::string &path, size_t limit, Buffer &out, struct stat *info,
                     bool followLink)
{
    out.clear();
    // Not blocking: a named pipe or a device put where a seal, key or
    // certificate belongs must be refused, not waited on, and only a
    // regular file is read.
    const int fd = open(path.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat own;
    struct stat &st = info ? *info : own;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= limit;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (ok && got < out.size()) {
            const ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                got += size_t(n);
        }
    }
    close(fd);
    if (!ok)
        out.clear();
    return ok;
}

std::string untrustedReason(const struct stat &st)
{
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "is writable by group or others";
    return std::string();
}

std::string storeFolder()
{
    const char *env = std::getenv("MIRVEX_SEAL_STORE");
    if (env && *env)
        return env;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config/Mirvex/seals";
}

std::string trustFolder()
{
    const char *env = std::getenv("MIRVEX_SEAL_TRUST");
    if (env && *env)
        return env;
    const std::string store = storeFolder();
    if (!store.empty() && isDirectory(store + "/trust"))
        return store + "/trust";
    return std::string();
}

void loadTrust(const std::string &folder, TrustSet &out)
{
    // Whoever can change the trust folder decides which seals are trusted:
    // it must be the user's or root's alone, as must every file read from it.
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    const std::string folderProblem = untrustedReason(st);
    if (!folderProblem.empty()) {
        std::fprintf(stderr, "oes: trust folder %s ignored: it %s\n", folder.c_str(),
                     folderProblem.c_str());
        return;
    }
    for (const std::string &name : folderEntries(folder)) {
        const std::string path = folder + "/" + name;
        Buffer data;
        if (!readFileLimited(path, kSmallFileLimit, data, &st))
            continue;
        if (!untrustedReason(st).empty()) {
            std::fprintf(stderr, "oes: trust file %s ignored: it %s\n", path.c_str(),
                         untrustedReason(st).c_str());
            continue;
        }
        addTrustedCertificates(data, out);
    }
    ERR_clear_error();
}

bool isValidSealId(const std::string &id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::vector<StoredSeal> listSeals()
{
    std::vector<StoredSeal> seals;
    const std::string store = storeFolder();
    if (store.empty())
        return seals;
    for (const std::string &name : folderEntries(store)) {
        StoredSeal seal;
        if (name == "trust" || !isValidSealId(name) || !readStoredSeal(store + "/" + name, seal))
            continue;
        const bool known = std::any_of(seals.begin(), seals.end(),
                                       [&](const StoredSeal &s) { return s.id == seal.id; });
        if (!known)
            seals.push_back(std::move(seal));
    }
    return seals;
}

bool findSeal(const std::string &id, StoredSeal &out)
{
    for (StoredSeal &seal : listSeals()) {
        if (seal.id == id) {
            out = std::move(seal);
            return true;
        }
    }
    return false;
}

int unlockSeals(Bytes pin, std::vector<UnlockedSeal> &out)
{
    out.clear();
    const std::vector<StoredSeal> seals = listSeals();
    if (seals.empty())
        return OES_ERR_STORE_EMPTY;
    bool triedKey = false;
    bool unreadableKey = false;
    for (const StoredSeal &seal : seals) {
        UnlockedSeal unlocked;
        unlocked.signerCert = readPemCertificate(seal.folder + "/signer.pem");
        if (!unlocked.signerCert)
            continue;
        bool unreadable = false;
        unlocked.key = readEncryptedKey(seal.folder + "/signer.key", pin, &unreadable);
        unreadableKey = unreadableKey || unreadable;
        triedKey = triedKey || !unreadable;
        if (!unlocked.key || !isSm2Key(unlocked.key.get())
            || EVP_PKEY_eq(unlocked.key.get(), X509_get0_pubkey(unlocked.signerCert.get())) != 1)
            continue;
        unlocked.id = seal.id;
        unlocked.seal = seal.seal;
        out.push_back(std::move(unlocked));
    }
    ERR_clear_error();
    if (!out.empty())
        return OES_OK;
    return unreadableKey && !triedKey ? OES_ERR_KEY_UNREADABLE : OES_ERR_WRONG_PIN;
}

int writeSealFolder(const std::string &store, const std::string &id, Bytes seal, X509 *signer,
                    X509 *maker, EVP_PKEY *key, Bytes pin, int keyIterations)
{
    if (store.empty() || !isValidSealId(id) || pin.empty() || keyIterations < 1)
        return OES_ERR_ARGUMENT;
    if (!makeFolderPath(store))
        return OES_ERR_STORE;
    const std::string folder = store + "/" + id;
    if (mkdir(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), 0700) != 0)
        return OES_ERR_STORE;
    // The seal file comes last: a folder without it is not a seal.
    const bool ok = writeEncryptedKey(folder + "/signer.key", key, pin, keyIterations)
        && writeCertificate(folder + "/signer.pem", signer)
        && writeCertificate(folder + "/maker.pem", maker)
        && writeNewFile(folder + "/seal.esl", seal.data, seal.size, 0644);
    ERR_clear_error();
    if (ok)
        return OES_OK;
    for (const char *name : { "/signer.key", "/signer.pem", "/maker.pem", "/seal.esl" })
        unlink((folder + name).c_str());
    rmdir(folder.c_str());
    return OES_ERR_STORE;
}

} // namespace oes
