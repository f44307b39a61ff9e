#include "OESPluginManager.h"

#include "Log.h"
#include "MXMessageBox.h"
#include "OESUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/stat.h>

namespace {

const char kLibraryName[] = "liboes.so";
const char kDefaultWalkRoot[] = "/opt/RIRI/";
// "OESV2_HOME" is read into a buffer of this size; a longer value is ignored.
const int kHomeBufferSize = 260;
// OES_GetProviderInfo writes into four buffers of this size; the component
// is told one byte less, so that the name always keeps a zero byte.
const int kProviderInfoSize = 128;
// How far the walk below the root goes: its sub-folders are level 1.
const int kMaxWalkDepth = 4;

// The function tables of every library loaded so far, by loader handle.
// Libraries are opened with RTLD_NODELETE, so a handle never comes back for
// another library and a table stays callable for the life of the process;
// the entries built around it by each load come and go.
std::mutex registryMutex;
std::map<void *, stOESWrapper *> &tableRegistry()
{
    static auto *registry = new std::map<void *, stOESWrapper *>();
    return *registry;
}

std::string &walkRootSetting()
{
    static std::string root = kDefaultWalkRoot;
    return root;
}

OESPluginManager::MessageBox &messageBoxSetting()
{
    static OESPluginManager::MessageBox box;
    return box;
}

OESPluginManager::QuestionBox &questionBoxSetting()
{
    static OESPluginManager::QuestionBox box;
    return box;
}

void showInformation(QWidget *parent, const QString &title, const QString &text)
{
    const OESPluginManager::MessageBox &box = messageBoxSetting();
    if (box)
        box(parent, title, text);
    else
        MXMessageBox::information(parent, title, text, MXMessageBox::Ok,
                                  MXMessageBox::Information);
}

// A component's text as the plain text it is, never as markup; nothing
// for an empty text.
void showPlain(QWidget *parent, const QString &title, const QString &text)
{
    if (text.isEmpty())
        return;
    showInformation(parent, title,
                    Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal)
                                              : text);
}

std::string encodePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString decodePath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

bool endsWithSeparator(const std::string &path)
{
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith('/') ? root : root + '/');
}

// The slots in the order they are resolved; slot 12 comes late but is
// required.  Slot 4 is reserved and stays null.
struct SlotName
{
    int slot;
    const char *name;
    bool required;
};
const SlotName kSlots[] = {
    {0, "OES_GetProviderInfo", true}, {1, "OES_GetSealList", true},
    {2, "OES_GetSeal", true},         {3, "OES_GetSealImage", true},
    {5, "OES_GetSignDateTime", true}, {6, "OES_GetSignMethod", true},
    {7, "OES_GetDigestMethod", true}, {8, "OES_Digest", true},
    {9, "OES_GetSealInfo", true},     {10, "OES_Sign", true},
    {11, "OES_Verify", true},         {13, "OES_GetErrMessage", true},
    {14, "OES_Login", false},         {15, "OES_Logout", false},
    {12, "OES_CancelSeal", true},     {16, "OES_GetSignType", false},
};

// Fills a table from the library's symbols; false at the first required
// function that is missing.
bool resolveFunctions(void *handle, stOESWrapper *table)
{
    for (const SlotName &s : kSlots) {
        void *function = util_library_get_function_ptr(handle, const_cast<char *>(s.name));
        if (!function) {
            std::printf("util_library_get_function_ptr (%s)\n", s.name);
            if (s.required)
                return false;
            continue;
        }
        std::memcpy(reinterpret_cast<char *>(table) + s.slot * sizeof(void *), &function,
                    sizeof(void *));
    }
    return true;
}

// The process-wide table of a complete library, made on its first load.
stOESWrapper *registeredTable(void *handle)
{
    stOESWrapper resolved;
    std::memset(&resolved, 0, sizeof resolved);
    if (!resolveFunctions(handle, &resolved))
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    stOESWrapper *&table = tableRegistry()[handle];
    if (!table)
        table = new stOESWrapper(resolved);
    return table;
}

void closeEntry(stOESInfo *info)
{
    util_library_free(info->handle);
    delete info;
}

// The provider name from the first of the four buffers.  A failing call, a
// length beyond the room the component was given, or an empty name gives
// false.
bool readProviderName(const stOESWrapper *functions, std::string *name)
{
    unsigned char buffers[4][kProviderInfoSize];
    std::memset(buffers, 0, sizeof buffers);
    int lengths[4] = {kProviderInfoSize - 1, kProviderInfoSize - 1, kProviderInfoSize - 1,
                      kProviderInfoSize - 1};
    if (functions->getProviderInfo(buffers[0], &lengths[0], buffers[1], &lengths[1], buffers[2],
                                   &lengths[2], buffers[3], &lengths[3])
        != 0)
        return false;
    for (int length : lengths) {
        if (length < 0 || length > kProviderInfoSize - 1) {
            std::printf("[OESPluginManager::LoadAllCompany] provider info longer than its "
                        "buffer.\n");
            return false;
        }
    }
    const char *text = reinterpret_cast<const char *>(buffers[0]);
    name->assign(text, strnlen(text, kProviderInfoSize - 1));
    return !name->empty();
}

// Pairs of seal id and seal name, each ended by a zero byte, the list by an
// empty id.  Only the length the component reported is read; its end
// counts as a zero byte, and an id left without a name there is dropped.
void parseSealList(const unsigned char *bytes, int length, const QByteArray &filter,
                   std::list<stSealInfo> &out)
{
    const char *text = reinterpret_cast<const char *>(bytes);
    const size_t end = size_t(length);
    size_t at = 0;
    while (at < end) {
        const size_t idLength = strnlen(text + at, end - at);
        if (idLength == 0)
            break;
        const size_t nameAt = at + idLength + 1;
        if (nameAt >= end)
            break;
        const size_t nameLength = strnlen(text + nameAt, end - nameAt);
        stSealInfo seal;
        seal.sealId.assign(text + at, idLength);
        seal.sealName.assign(text + nameAt, nameLength);
        if (filter.isEmpty() || filter.toStdString() == seal.sealId
            || filter.toStdString() == seal.sealName)
            out.push_back(seal);
        at = nameAt + nameLength + 1;
    }
}

// Walks the folders below a folder, adding those that hold the library.
// A folder is walked again only when reached at a smaller depth, so a link
// back up ends the walk; links that lead out of the root are not followed.
void walkFolder(const QString &folder, const QString &root, int depth,
                QHash<QString, int> &visited, std::set<std::string> &out)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            continue;
        const QString real = entry.canonicalFilePath();
        if (real.isEmpty())
            continue;
        if (!isInside(real, root)) {
            std::printf("[OESPluginManager::FindFile] not following [%s]: it leads out of [%s].\n",
                        encodePath(entry.absoluteFilePath()).c_str(), encodePath(root).c_str());
            continue;
        }
        const auto seen = visited.constFind(real);
        if (seen != visited.constEnd() && seen.value() <= depth)
            continue;
        visited.insert(real, depth);
        if (QFileInfo(real + '/' + kLibraryName).isFile())
            out.insert(encodePath(real));
        if (depth < kMaxWalkDepth)
            walkFolder(real, root, depth + 1, visited, out);
    }
}

} // namespace

OESPluginManager::OESPluginManager(std::string programFolder)
    : m_programFolder(std::move(programFolder))
{
    MXLOG_DEBUG(QStringLiteral("[OESPluginManager] create function."));
}

OESPluginManager::~OESPluginManager()
{
    logoutAll();
    delete m_curSeal;
    UnloadOESLibrary();
    if (m_ownProvider)
        closeEntry(m_ownProvider);
}

void OESPluginManager::setWalkRoot(const std::string &root)
{
    walkRootSetting() = root;
}

std::string OESPluginManager::walkRoot()
{
    return walkRootSetting();
}

void OESPluginManager::setMessageBox(MessageBox box)
{
    messageBoxSetting() = std::move(box);
}

void OESPluginManager::showMessage(QWidget *parent, const QString &title, const QString &text)
{
    showInformation(parent, title, text);
}

void OESPluginManager::showPlainText(QWidget *parent, const QString &text)
{
    showPlain(parent, QStringLiteral("提示"), text);
}

void OESPluginManager::showPlainFailure(QWidget *parent, const QString &text)
{
    showPlain(parent, QStringLiteral("错误"), text);
}

void OESPluginManager::setQuestionBox(QuestionBox box)
{
    questionBoxSetting() = std::move(box);
}

bool OESPluginManager::askQuestion(QWidget *parent, const QString &title, const QString &text)
{
    const QuestionBox &box = questionBoxSetting();
    if (box)
        return box(parent, title, text);
    return MXMessageBox::information(parent, title, text, MXMessageBox::Yes | MXMessageBox::No,
                                     MXMessageBox::Question)
        == MXMessageBox::Yes;
}

std::set<std::string> OESPluginManager::GetOESLibPath()
{
    std::set<std::string> out;

    char home[kHomeBufferSize];
    std::memset(home, 0, sizeof home);
    char variable[] = "OESV2_HOME";
    if (util_get_env_variable(variable, home, kHomeBufferSize) && home[0]) {
        MXLOG_DEBUG(QStringLiteral("OESPluginManager GetOESLibPath OESV2_HOME = %1")
                        .arg(QString::fromUtf8(home)));
        const std::string value = home;
        size_t start = 0;
        while (start <= value.size()) {
            const size_t stop = std::min(value.find(';', start), value.size());
            std::string item = value.substr(start, stop - start);
            start = stop + 1;
            if (item.empty())
                continue;
            // A relative item would depend on the current folder of
            // whoever started us.
            if (item[0] != '/') {
                std::printf("[OESPluginManager::GetOESLibPath] skipped [%s]: not an absolute "
                            "path.\n",
                            item.c_str());
                continue;
            }
            if (!endsWithSeparator(item))
                item += '/';
            GetFiles(decodePath(item), out);
        }
    }

    const std::string root = walkRoot();
    FindFile(decodePath(root), out);
    out.insert(root);
    MXLOG_DEBUG(QStringLiteral("[OESPluginManager::GetOESLibPath] m_strAppDirPath = [%1]")
                    .arg(decodePath(m_programFolder)));

    if (!m_programFolder.empty()) {
        std::string sealFolder = m_programFolder;
        if (!endsWithSeparator(sealFolder))
            sealFolder += '/';
        sealFolder += "plugins/seal";
        GetFiles(decodePath(sealFolder), out);
    }
    return out;
}

// Folders are added by their real paths: a folder reached by two roads
// loads once, and the checks before loading see where the code really is.
bool OESPluginManager::GetFiles(const QString &folder, std::set<std::string> &out)
{
    // A seal folder is optional: one that does not exist is no fault.
    const QDir dir(folder);
    if (!dir.exists()) {
        MXLOG_DEBUG(QStringLiteral("OESPluginManager: no folder %1").arg(folder));
        return false;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString real = entry.isDir() ? entry.canonicalFilePath() : QString();
        if (!real.isEmpty())
            out.insert(encodePath(real));
    }
    return true;
}

bool OESPluginManager::FindFile(const QString &folder, std::set<std::string> &out)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        MXLOG_DEBUG(QStringLiteral("OESPluginManager: no folder %1").arg(folder));
        return false;
    }
    const QString root = dir.canonicalPath();
    QHash<QString, int> visited;
    visited.insert(root, 0);
    walkFolder(root, root, 1, visited, out);
    return true;
}

long OESPluginManager::LoadOESLibrary()
{
    UnloadOESLibrary();
    std::set<std::string> folders = GetOESLibPath();
    if (!m_programFolder.empty())
        folders.insert(m_programFolder);
    int nextId = 0;
    for (const std::string &folder : folders)
        addLibrary(folder, &nextId);
    return m_providers.empty() ? NoProvider : 0;
}

void OESPluginManager::addLibrary(const std::string &folder, int *nextId)
{
    const std::string path = folder + '/' + kLibraryName;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        // Most folders hold no component; only other failures are worth a line.
        if (errno != ENOENT && errno != ENOTDIR)
            std::printf("dlopen fail: [%s] err:[%s]\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::string real, reason;
    if (!util_library_is_trusted(path.c_str(), &real, &reason)) {
        std::printf("[OESPluginManager::LoadOESLibrary] refused [%s]: %s.\n", path.c_str(),
                    reason.c_str());
        MXLOG_WARN(QStringLiteral("OESPluginManager LoadOESLibrary() refused %1: %2")
                       .arg(decodePath(path), QString::fromStdString(reason)));
        return;
    }
    // The resolved path is opened, so that what was checked is what loads.
    void *handle = util_library_load_local(real.c_str());
    if (!handle)
        return;
    MXLOG_DEBUG(QStringLiteral("OESPluginManager LoadOESLibrary() %1").arg(decodePath(path)));
    stOESWrapper *table = registeredTable(handle);
    if (!table) {
        util_library_free(handle);
        return;
    }
    auto *info = new stOESInfo;
    info->handle = handle;
    info->functions = table;
    if (isProgramFolder(folder)) {
        info->id = -1;
        info->providerName = OES_PROVIDER_NAME;
        if (m_ownProvider)
            closeEntry(m_ownProvider);
        m_ownProvider = info;
    } else {
        info->id = (*nextId)++;
        m_providers.push_back(info);
    }
}

// The program folder is compared by real path: the global manager gives it
// with or without a closing "/" depending on how it found it.
bool OESPluginManager::isProgramFolder(const std::string &folder) const
{
    char *a = realpath(folder.c_str(), nullptr);
    char *b = realpath(m_programFolder.c_str(), nullptr);
    const bool same = a && b && std::strcmp(a, b) == 0;
    std::free(a);
    std::free(b);
    return same;
}

long OESPluginManager::UnloadOESLibrary()
{
    for (stOESInfo *info : m_providers)
        closeEntry(info);
    m_providers.clear();
    return 1;
}

bool OESPluginManager::LoadAllCompany()
{
    bool named = false;
    std::set<std::string> reported;
    for (auto it = m_providers.begin(); it != m_providers.end();) {
        stOESInfo *info = *it;
        std::string name;
        if (!readProviderName(info->functions, &name)) {
            info->providerName.clear();
            ++it;
            continue;
        }
        if (!reported.insert(name).second) {
            closeEntry(info);
            it = m_providers.erase(it);
            continue;
        }
        info->providerName = name;
        named = true;
        ++it;
    }
    return named;
}

bool OESPluginManager::LoadAllSealList(QWidget *parent, bool showMessages, QString sealFilter)
{
    if (m_providers.empty())
        return false;
    const QByteArray filter = sealFilter.toUtf8();
    for (stOESInfo *info : m_providers) {
        info->sealList.clear();
        int length = 0;
        const int rc = info->functions->getSealList(nullptr, &length);
        if (rc != 0) {
            reportSealListError(info, rc, parent, showMessages);
            continue;
        }
        auto *buffer = length >= 0
            ? static_cast<unsigned char *>(std::calloc(size_t(length) + 1, 1))
            : nullptr;
        if (!buffer)
            return false;
        int filled = length;
        const int second = info->functions->getSealList(buffer, &filled);
        if (second != 0 || filled < 0 || filled > length) {
            if (second == 0)
                std::printf("[OESPluginManager::LoadAllSealList] seal list longer than its "
                            "buffer.\n");
            std::free(buffer);
            return false;
        }
        parseSealList(buffer, filled, filter, info->sealList);
        std::free(buffer);
    }
    for (const stOESInfo *info : m_providers) {
        if (!info->sealList.empty())
            return true;
    }
    return false;
}

// The component's own words for a failed seal list.
void OESPluginManager::reportSealListError(stOESInfo *info, int code, QWidget *parent,
                                           bool showMessages)
{
    if (showMessages)
        showPlainText(parent, errorText(info->functions, code));
}

long OESPluginManager::InitMgr()
{
    const long loaded = LoadOESLibrary();
    if (loaded != 0 && !m_ownProvider)
        return loaded;
    if (LoadAllCompany() || m_ownProvider)
        return 0;
    UnloadOESLibrary();
    return NoSeal;
}

long OESPluginManager::Load(QWidget *parent, bool showMessages, QString sealFilter)
{
    const long loaded = LoadOESLibrary();
    if (loaded != 0) {
        if (showMessages)
            showInformation(parent, QStringLiteral("提示"),
                            QStringLiteral("签章插件没有安装或安装失败！"));
        return loaded;
    }
    if (!LoadAllCompany()) {
        UnloadOESLibrary();
        return NoProviderName;
    }
    if (!LoadAllSealList(parent, showMessages, sealFilter)) {
        UnloadOESLibrary();
        return NoSeal;
    }
    return 0;
}

std::vector<stOESInfo *> OESPluginManager::GetVecOesInfo()
{
    return m_providers;
}

int OESPluginManager::GetCurOESFlag()
{
    if (m_curIndex < 0 || m_curIndex >= int(m_providers.size()))
        return 0;
    return m_providers[size_t(m_curIndex)]->id;
}

stOESWrapper *OESPluginManager::GetCurOES()
{
    if (m_curIndex < 0 || m_curIndex >= int(m_providers.size()))
        return nullptr;
    return m_providers[size_t(m_curIndex)]->functions;
}

void OESPluginManager::SetCurOESInfoFlag(int index)
{
    m_curIndex = index;
}

stSeal *OESPluginManager::GetCurSeal()
{
    return m_curSeal;
}

bool OESPluginManager::setCurrentById(int id)
{
    for (size_t i = 0; i < m_providers.size(); ++i) {
        if (m_providers[i]->id == id) {
            m_curIndex = int(i);
            return true;
        }
    }
    return false;
}

void OESPluginManager::SetCurSeal(stSeal *seal)
{
    if (seal != m_curSeal)
        delete m_curSeal;
    m_curSeal = seal;
}

bool OESPluginManager::needsLogin(const stOESWrapper *functions)
{
    return functions && functions->login
        && (!functions->getSignType || functions->getSignType() == 0);
}

int OESPluginManager::login(stOESWrapper *functions, const QString &password)
{
    if (!functions || !functions->login)
        return -1;
    QByteArray pin = password.toUtf8();
    // A detached buffer of our own, so that wiping it reaches every byte
    // the component saw.
    pin.detach();
    const int rc = functions->login(reinterpret_cast<unsigned char *>(pin.data()), pin.size());
    explicit_bzero(pin.data(), size_t(pin.size()));
    if (rc == 0)
        m_loggedIn.insert(functions);
    else
        MXLOG_INFO(QStringLiteral("[OESPluginManager::login] login failed: %1").arg(rc));
    return rc;
}

void OESPluginManager::logoutAll()
{
    for (stOESWrapper *functions : m_loggedIn) {
        if (functions->logout)
            functions->logout();
    }
    m_loggedIn.clear();
}

QString OESPluginManager::errorText(const stOESWrapper *functions, long code)
{
    if (!functions || !functions->getErrMessage)
        return QString();
    int length = 0;
    if (functions->getErrMessage(code, nullptr, &length) != 0 || length < 0)
        return QString();
    auto *buffer = static_cast<unsigned char *>(std::calloc(size_t(length) + 1, 1));
    if (!buffer)
        return QString();
    int filled = length;
    QString text;
    if (functions->getErrMessage(code, buffer, &filled) == 0 && filled >= 0 && filled <= length) {
        const char *bytes = reinterpret_cast<const char *>(buffer);
        text = QString::fromUtf8(bytes, int(strnlen(bytes, size_t(filled))));
    }
    std::free(buffer);
    return text;
}

stOESInfo *OESPluginManager::getMirvexOesInfo()
{
    return m_ownProvider;
}

stOESInfo *OESPluginManager::findProvider(const std::string &providerName, int *position) const
{
    if (position)
        *position = -1;
    if (providerName.empty())
        return nullptr;
    // The name as given first; else the first provider whose name holds
    // it, as a signature records "ABC" for the provider "ABC Ltd".  The
    // batch verification chooses the same way.
    for (bool whole : {true, false}) {
        for (size_t i = 0; i < m_providers.size(); ++i) {
            const std::string &name = m_providers[i]->providerName;
            if (whole ? name == providerName : name.find(providerName) != std::string::npos) {
                if (position)
                    *position = int(i);
                return m_providers[i];
            }
        }
        if (m_ownProvider) {
            const std::string &name = m_ownProvider->providerName;
            if (whole ? name == providerName : name.find(providerName) != std::string::npos)
                return m_ownProvider;
        }
    }
    return nullptr;
}
