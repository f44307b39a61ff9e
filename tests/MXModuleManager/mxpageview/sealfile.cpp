/*
 * Turns the path of a seal file into a filled signature record. The path gives the store folder
 * and the seal id. The component is then loaded for that id, hands over the seal's data and
 * picture, and is logged in with a PIN. MIRVEX_SEAL_STORE is the state shared with the component,
 * so it is set before the component is loaded and put back when any later step fails. The caller's
 * record is written only at the very end, after the last question to the user.
 */
#include "sealfile.h"

#include "MXSealRecords.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

const char kProvider[] = "mirvex";
const char kSealFileName[] = "seal.esl";

// The two calls of an output of the component: its size, then its bytes.
template<typename Call>
QByteArray fetch(Call call, int *rc)
{
    // The first call passes no buffer and only learns the size. An empty result stands for a
    // failure as well as for an output of no bytes, and only *rc tells the two apart.
    int length = 0;
    *rc = call(nullptr, &length);
    if (*rc != OES_OK || length <= 0)
        return QByteArray();
    // A reported size of 10 gives an 11-byte buffer while the second call is told 10, so one
    // closing zero written past the count still lands inside.
    QByteArray out(length + 1, '\0');
    int room = length;
    *rc = call(reinterpret_cast<unsigned char *>(out.data()), &room);
    // The second call may report fewer bytes than the first, and the array is cut to that. A
    // negative or larger count is treated as no output.
    if (*rc != OES_OK || room < 0 || room > length)
        return QByteArray();
    out.truncate(room);
    return out;
}

QString componentMessage(stOESWrapper *table, int code)
{
    // The message call is optional in the table. It gets an rc of its own, so a failed lookup
    // falls through to the number of the original error.
    if (table->getErrMessage) {
        int rc = OES_OK;
        const QByteArray text = fetch(
            [&](unsigned char *out, int *length) { return table->getErrMessage(code, out, length); }, &rc);
        if (rc == OES_OK && !text.isEmpty())
            return QString::fromUtf8(text);
    }
    // Four hex digits padded with zeros: code 31 reads 0x001f.
    return QStringLiteral("签章组件错误 0x%1").arg(code, 4, 16, QLatin1Char('0'));
}

// malloc'ed copy with a closing zero byte, as stSeal frees it.
unsigned char *mallocCopy(const QByteArray &bytes)
{
    // An empty input still gets a one-byte block, so null only means that memory ran out.
    auto *copy = static_cast<unsigned char *>(std::calloc(size_t(bytes.size()) + 1, 1));
    if (copy)
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    return copy;
}

} // namespace

SealFile::SealFile(const QString &programFolder)
    : m_components(QDir(programFolder).absolutePath().toStdString())
{
}

bool SealFile::load(const QString &path, const AskPin &askPin, stSignature *record, QString *why)
{
    // A seal that does not load leaves the store of the seal in use.
    const bool hadStore = qEnvironmentVariableIsSet("MIRVEX_SEAL_STORE");
    // qgetenv returns an empty array for an unset and for an empty variable alike; hadStore is
    // what keeps them apart when restoring.
    const QByteArray oldStore = qgetenv("MIRVEX_SEAL_STORE");
    const bool loaded = loadFrom(path, askPin, record, why);
    if (!loaded) {
        if (hadStore)
            qputenv("MIRVEX_SEAL_STORE", oldStore);
        else
            qunsetenv("MIRVEX_SEAL_STORE");
    }
    return loaded;
}

bool SealFile::loadFrom(const QString &path, const AskPin &askPin, stSignature *record, QString *why)
{
    QFileInfo file(path);
    // A seal's folder is accepted too and extended to the seal.esl inside it.
    if (file.isDir())
        file = QFileInfo(QDir(file.absoluteFilePath()).filePath(QString::fromLatin1(kSealFileName)));
    if (!file.isFile() || file.fileName() != QLatin1String(kSealFileName)) {
        *why = QStringLiteral("不是印章库中的印章文件：%1").arg(path);
        return false;
    }
    // <store>/<seal id>/seal.esl
    const QDir sealFolder = file.absoluteDir();
    // For /data/store/S1/seal.esl the id is S1 and the store, one level up, is /data/store.
    const QString sealId = sealFolder.dirName();
    QDir store = sealFolder;
    if (!store.cdUp()) {
        *why = QStringLiteral("不是印章库中的印章文件：%1").arg(path);
        return false;
    }
    qputenv("MIRVEX_SEAL_STORE", QFile::encodeName(store.canonicalPath()));

    // Only the seals whose id is the folder's name are listed.
    const long loaded = m_components.Load(nullptr, false, sealId);
    if (loaded == OESPluginManager::NoSeal) {
        *why = QStringLiteral("印章库中没有这个印章：%1").arg(sealId);
        return false;
    }
    // Only NoSeal has a message of its own. Any other non-zero result leaves the component null
    // and is reported as a component that is not installed.
    stOESInfo *component = loaded == 0 ? m_components.findProvider(kProvider) : nullptr;
    if (!component || !component->functions) {
        *why = QStringLiteral("签章组件“%1”没有安装").arg(QString::fromLatin1(kProvider));
        return false;
    }
    stOESWrapper *table = component->functions;
    // The entry is kept beyond this check, because the seal's display name comes from it.
    const auto listed = std::find_if(component->sealList.begin(), component->sealList.end(),
                                     [&](const stSealInfo &seal) { return seal.sealId == sealId.toStdString(); });
    if (listed == component->sealList.end()) {
        *why = QStringLiteral("印章库中没有这个印章：%1").arg(sealId);
        return false;
    }

    int rc = OES_OK;
    QByteArray id = sealId.toUtf8();
    const QByteArray data = fetch(
        [&](unsigned char *out, int *length) {
            return table->getSeal(reinterpret_cast<unsigned char *>(id.data()), id.size(), out, length);
        },
        &rc);
    if (data.isEmpty()) {
        *why = componentMessage(table, rc);
        return false;
    }
    int widthMm = 0;
    int heightMm = 0;
    // The picture call takes a pointer to non-const bytes, so it gets this copy and the bytes
    // stored in the record stay as getSeal gave them.
    QByteArray sealBytes = data;
    const QByteArray picture = fetch(
        [&](unsigned char *out, int *length) {
            return table->getSealImage(reinterpret_cast<unsigned char *>(sealBytes.data()), sealBytes.size(), 0,
                                       out, length, &widthMm, &heightMm);
        },
        &rc);
    if (picture.isEmpty() || widthMm <= 0 || heightMm <= 0) {
        *why = picture.isEmpty() ? componentMessage(table, rc) : QStringLiteral("印章图片没有尺寸");
        return false;
    }

    // Signing needs the store's keys opened with its PIN.
    if (table->login) {
        // A wrong PIN asks again with retry set, until login succeeds, askPin gives up or another
        // error comes back. An empty PIN counts as wrong without reaching the component.
        bool retry = false;
        for (;;) {
            QByteArray pin;
            if (!askPin(retry, &pin)) {
                *why = retry ? QStringLiteral("PIN 码错误") : QStringLiteral("没有输入 PIN 码");
                return false;
            }
            rc = pin.isEmpty() ? OES_ERR_WRONG_PIN
                               : table->login(reinterpret_cast<unsigned char *>(pin.data()), pin.size());
            // Done before rc is examined, so success, retry and error all pass through it.
            pin.fill('\0');
            if (rc == OES_OK)
                break;
            if (rc != OES_ERR_WRONG_PIN) {
                *why = componentMessage(table, rc);
                return false;
            }
            retry = true;
        }
    }

    stSeal seal;
    seal.sealId = sealId.toStdString();
    seal.sealName = listed->sealName;
    seal.sealData = mallocCopy(data);
    seal.sealDataLen = seal.sealData ? data.size() : 0;
    seal.picture = mallocCopy(picture);
    seal.pictureLen = seal.picture ? picture.size() : 0;
    seal.width = float(widthMm);
    seal.height = float(heightMm);
    // copySeal runs only when both buffers were allocated.
    if (!seal.sealData || !seal.picture || !record->copySeal(&seal)) {
        *why = QStringLiteral("内存不足");
        return false;
    }
    record->functions = table;
    record->providerName = QString::fromLatin1(kProvider);
    // Set only on success, so a failed load keeps the name of the seal loaded before.
    m_name = listed->sealName.empty() ? sealId : QString::fromStdString(listed->sealName);
    return true;
}
