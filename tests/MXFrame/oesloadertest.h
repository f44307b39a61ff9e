// Fixtures of the seal-component loader's tests: stub and real components
// copied into folders the tests make, the environment and the message boxes
// of the loader under the tests' control.
#ifndef OESLOADERTEST_H
#define OESLOADERTEST_H

#include "mirvextest.h"

#include "OESPluginManager.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace OesLoaderTest {

enum class Stub { Full, NoOptional, NoCancel };

inline QString stubLibrary(Stub stub)
{
    switch (stub) {
    case Stub::NoOptional:
        return QStringLiteral(OES_STUB_DIR "/no-optional/liboes.so");
    case Stub::NoCancel:
        return QStringLiteral(OES_STUB_DIR "/no-cancel/liboes.so");
    case Stub::Full:
        break;
    }
    return QStringLiteral(OES_STUB_DIR "/full/liboes.so");
}

// Copies a component into folder/liboes.so, making the folder; the copy is
// readable by all and writable by us only.
inline bool installLibrary(const QString &library, const QString &folder)
{
    const QString target = folder + QStringLiteral("/liboes.so");
    QFile::remove(target);
    return QDir().mkpath(folder) && QFile::copy(library, target)
        && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                     | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                     | QFileDevice::ExeOther);
}

// A stub component in folder; conf is its "stub.conf" (see stub/oes-stub.c):
// without one it is named after its folder and lists one seal.
inline bool installStub(const QString &folder, const QByteArray &conf = QByteArray(),
                        Stub stub = Stub::Full)
{
    return installLibrary(stubLibrary(stub), folder)
        && (conf.isEmpty() || MirvexTest::writeFile(folder + QStringLiteral("/stub.conf"), conf));
}

// Sets or unsets an environment variable for the life of the object.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
    }
    EnvGuard(const char *name, const QByteArray &value)
        : EnvGuard(name)
    {
        set(value);
    }
    ~EnvGuard()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    void set(const QByteArray &value) { qputenv(m_name, value); }
    void unset() { qunsetenv(m_name); }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// Collects the loader's message boxes instead of showing them.
class MessageCollector
{
public:
    MessageCollector()
    {
        OESPluginManager::setMessageBox([this](QWidget *, const QString &title,
                                               const QString &text) {
            titles << title;
            texts << text;
        });
    }
    ~MessageCollector() { OESPluginManager::setMessageBox(OESPluginManager::MessageBox()); }

    QStringList titles;
    QStringList texts;
};

// The walk below the root covers a folder of the test's only, for the life
// of the object.
class WalkRootGuard
{
public:
    explicit WalkRootGuard(const QString &root)
        : m_old(OESPluginManager::walkRoot())
    {
        OESPluginManager::setWalkRoot(QFile::encodeName(root).toStdString());
    }
    ~WalkRootGuard() { OESPluginManager::setWalkRoot(m_old); }

private:
    std::string m_old;
};

inline QStringList providerNames(OESPluginManager &manager)
{
    QStringList names;
    for (const stOESInfo *info : manager.GetVecOesInfo())
        names << QString::fromStdString(info->providerName);
    return names;
}

inline QList<int> providerIds(OESPluginManager &manager)
{
    QList<int> ids;
    for (const stOESInfo *info : manager.GetVecOesInfo())
        ids << info->id;
    return ids;
}

// A seal list as "id|name" items.
inline QStringList sealItems(const stOESInfo *info)
{
    QStringList items;
    for (const stSealInfo &seal : info->sealList)
        items << QString::fromStdString(seal.sealId) + '|' + QString::fromStdString(seal.sealName);
    return items;
}

inline QString programFolderOf(const QTemporaryDir &dir)
{
    return dir.path() + QStringLiteral("/prog");
}

inline std::string toStd(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace OesLoaderTest

#endif // OESLOADERTEST_H
