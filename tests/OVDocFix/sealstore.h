// Sealing fixtures: our own seal component (liboes.so) loaded as the suite
// loads it, a seal store in a temporary folder with a seal that oes-tool
// makes at test time (fresh keys each run, nothing kept), and a stand-in
// component that forwards to the real one while a test changes one of its
// answers and counts its calls.
//
// Needs OES_LIBRARY and OES_TOOL (paths of the built component and tool).
#ifndef SEALSTORE_H
#define SEALSTORE_H

#include "oes_api.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <string.h>

#include <functional>

namespace SealStore {

const QByteArray kPin = "seal-test-pin";

// Every slot of one loaded copy of the component.
struct Component {
    void *handle = nullptr;
    stOESWrapper table = {};

    bool load()
    {
        handle = dlopen(OES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        auto get = [this](const char *name) { return dlsym(handle, name); };
        table.getProviderInfo = reinterpret_cast<OES_GetProviderInfo_t>(get("OES_GetProviderInfo"));
        table.getSealList = reinterpret_cast<OES_GetSealList_t>(get("OES_GetSealList"));
        table.getSeal = reinterpret_cast<OES_GetSeal_t>(get("OES_GetSeal"));
        table.getSealImage = reinterpret_cast<OES_GetSealImage_t>(get("OES_GetSealImage"));
        table.getSignDateTime = reinterpret_cast<OES_GetSignDateTime_t>(get("OES_GetSignDateTime"));
        table.getSignMethod = reinterpret_cast<OES_GetSignMethod_t>(get("OES_GetSignMethod"));
        table.getDigestMethod = reinterpret_cast<OES_GetDigestMethod_t>(get("OES_GetDigestMethod"));
        table.digest = reinterpret_cast<OES_Digest_t>(get("OES_Digest"));
        table.getSealInfo = reinterpret_cast<OES_GetSealInfo_t>(get("OES_GetSealInfo"));
        table.sign = reinterpret_cast<OES_Sign_t>(get("OES_Sign"));
        table.verify = reinterpret_cast<OES_Verify_t>(get("OES_Verify"));
        table.cancelSeal = reinterpret_cast<OES_CancelSeal_t>(get("OES_CancelSeal"));
        table.getErrMessage = reinterpret_cast<OES_GetErrMessage_t>(get("OES_GetErrMessage"));
        table.login = reinterpret_cast<OES_Login_t>(get("OES_Login"));
        table.logout = reinterpret_cast<OES_Logout_t>(get("OES_Logout"));
        table.getSignType = reinterpret_cast<OES_GetSignType_t>(get("OES_GetSignType"));
        return table.sign && table.login && table.logout;
    }
    ~Component()
    {
        if (handle)
            dlclose(handle);
    }
    int login(QByteArray pin) const
    {
        return table.login(reinterpret_cast<unsigned char *>(pin.data()), pin.size());
    }
    QByteArray message(int code) const
    {
        int n = 0;
        if (table.getErrMessage(code, nullptr, &n) != OES_OK)
            return QByteArray();
        QByteArray text(n + 1, '\0');
        table.getErrMessage(code, reinterpret_cast<unsigned char *>(text.data()), &n);
        return text.left(n);
    }
};

// A seal of the store as the seal dialogs hand it to a sign record.
struct Seal {
    QByteArray id, name, data;
    float width = 0, height = 0; // millimetres
};

// The two calls of an output of the component.
inline QByteArray fetch(const std::function<int(unsigned char *, int *)> &call)
{
    int n = 0;
    if (call(nullptr, &n) != OES_OK || n < 0)
        return QByteArray();
    QByteArray out(n + 1, '\0');
    if (call(reinterpret_cast<unsigned char *>(out.data()), &n) != OES_OK)
        return QByteArray();
    return out.left(n);
}

// A store in a temporary folder: MIRVEX_SEAL_STORE names it, and
// MIRVEX_SEAL_TRUST an empty folder (so that a verdict never depends on the
// user's own trust), while it lives.
class Store {
public:
    Store()
    {
        m_oldStore = qgetenv("MIRVEX_SEAL_STORE");
        m_oldTrust = qgetenv("MIRVEX_SEAL_TRUST");
        qputenv("MIRVEX_SEAL_STORE", (m_dir.path() + "/seals").toUtf8());
        qputenv("MIRVEX_SEAL_TRUST", (m_dir.path() + "/no-trust").toUtf8());
    }
    ~Store()
    {
        restore("MIRVEX_SEAL_STORE", m_oldStore);
        restore("MIRVEX_SEAL_TRUST", m_oldTrust);
    }

    // Makes a seal with oes-tool and reads it back through the component.
    bool make(const Component &c, const QString &name, Seal *seal, QString *why)
    {
        QProcess p;
        p.start(OES_TOOL, {"--lib", OES_LIBRARY, "make-seal", name, "--pin-stdin", "--days", "3650"});
        if (!p.waitForStarted(10000)) {
            *why = "oes-tool does not start";
            return false;
        }
        p.write(kPin + "\n");
        p.closeWriteChannel();
        p.waitForFinished(300000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = "oes-tool make-seal: " + QString::fromUtf8(p.readAllStandardError());
            return false;
        }
        const QByteArray list = fetch([&](unsigned char *b, int *n) { return c.table.getSealList(b, n); });
        // The newest seal is the one whose name matches; ids are unique.
        const QList<QByteArray> items = list.split('\0');
        for (int i = 0; i + 1 < items.size(); i += 2) {
            if (QString::fromUtf8(items.at(i + 1)) == name)
                seal->id = items.at(i);
        }
        seal->name = name.toUtf8();
        QByteArray id = seal->id;
        seal->data = fetch([&](unsigned char *b, int *n) {
            return c.table.getSeal(reinterpret_cast<unsigned char *>(id.data()), id.size(), b, n);
        });
        int w = 0, h = 0;
        QByteArray data = seal->data;
        const QByteArray picture = fetch([&](unsigned char *b, int *n) {
            return c.table.getSealImage(reinterpret_cast<unsigned char *>(data.data()), data.size(), 0,
                                        b, n, &w, &h);
        });
        seal->width = float(w);
        seal->height = float(h);
        if (seal->id.isEmpty() || seal->data.isEmpty() || picture.isEmpty()) {
            *why = "the component does not list the new seal";
            return false;
        }
        return true;
    }

    // A trust folder `folder` with the makers' certificates of two seals of
    // this store, the first's file sorting first.  Every maker oes-tool
    // makes has the same name.
    bool trustBothMakers(const QString &folder, const Seal &first, const Seal &second) const
    {
        const QString seals = m_dir.path() + "/seals/";
        return QDir().mkpath(folder)
            && QFile::copy(seals + QString::fromUtf8(first.id) + "/maker.pem", folder + "/a-first.pem")
            && QFile::copy(seals + QString::fromUtf8(second.id) + "/maker.pem", folder + "/b-second.pem");
    }

private:
    static void restore(const char *name, const QByteArray &old)
    {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldStore, m_oldTrust;
};

// A component that forwards to the real one, counting the calls a sealing
// makes, with answers a test may change.
namespace Stand {

inline stOESWrapper &real()
{
    static stOESWrapper table = {};
    return table;
}
inline int &calls()
{
    static int n = 0;
    return n;
}
struct Answers {
    bool emptyProvider = false;
    int signFails = 0;     // a code slot 10 answers with
    int timeLength = 0;    // a length slot 5 claims instead of its own
};
inline Answers &answers()
{
    static Answers a;
    return a;
}

inline int providerInfo(unsigned char *a, int *al, unsigned char *b, int *bl, unsigned char *c, int *cl,
                        unsigned char *d, int *dl)
{
    ++calls();
    if (answers().emptyProvider) {
        *al = *bl = *cl = *dl = 0;
        return OES_OK;
    }
    return real().getProviderInfo(a, al, b, bl, c, cl, d, dl);
}
inline int signDateTime(unsigned char *t, int *n)
{
    ++calls();
    if (answers().timeLength) {
        if (t)
            memset(t, '1', size_t(*n));
        *n = answers().timeLength;
        return OES_OK;
    }
    return real().getSignDateTime(t, n);
}
inline int signMethod(unsigned char *m, int *n)
{
    ++calls();
    return real().getSignMethod(m, n);
}
inline int digestMethod(unsigned char *m, int *n)
{
    ++calls();
    return real().getDigestMethod(m, n);
}
inline int digest(unsigned char *data, int len, unsigned char *method, int mlen, unsigned char *out, int *n)
{
    ++calls();
    return real().digest(data, len, method, mlen, out, n);
}
inline int sign(unsigned char *id, int idl, unsigned char *p, int pl, unsigned char *dg, int dl,
                unsigned char *m, int ml, unsigned char *t, int tl, unsigned char *out, int *n)
{
    ++calls();
    if (answers().signFails)
        return answers().signFails;
    return real().sign(id, idl, p, pl, dg, dl, m, ml, t, tl, out, n);
}
inline int errMessage(long code, unsigned char *text, int *n)
{
    static const char mine[] = "测试组件拒绝签名";
    if (answers().signFails && code == answers().signFails) {
        const int need = int(sizeof mine - 1);
        if (text && *n >= need)
            memcpy(text, mine, size_t(need));
        *n = need;
        return OES_OK;
    }
    return real().getErrMessage(code, text, n);
}

// The stand-in's table over a real one.
inline stOESWrapper table(const stOESWrapper &over)
{
    real() = over;
    calls() = 0;
    answers() = Answers();
    stOESWrapper t = over;
    t.getProviderInfo = providerInfo;
    t.getSignDateTime = signDateTime;
    t.getSignMethod = signMethod;
    t.getDigestMethod = digestMethod;
    t.digest = digest;
    t.sign = sign;
    t.getErrMessage = errMessage;
    return t;
}

} // namespace Stand

} // namespace SealStore

#endif
