/*
 * Runs the seal work of one frame: signing, cross-page signing, verification, removal and the
 * dialogs for them. The component manager is created on first use and shared with the signing
 * dialogs, which are kept between calls. After ShowSign is accepted, getSignData with an empty
 * name collects the chosen component, placement and seal. The records from getSignData and
 * getCrossSignData belong to this service and are reused, so a later call changes what an earlier
 * caller still points to.
 */
#include "MXSign.h"

#include "Log.h"
#include "MXCrossSignatureDlg.h"
#include "MXBatchVeriftyDlg.h"
#include "MXDocSignatureManager_Ofd.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXGlobalManager.h"
#include "MXSealChoice.h"
#include "MXSetting.h"
#include "MXSignPropertyDlg.h"
#include "MXSignatureDlg.h"
#include "OESPluginManager.h"

#include <QFile>
#include <QWidget>

// Starts without a manager; the first call of manager() creates one.
MXSign::MXSign(QWidget *frame)
    : MXSign(frame, nullptr)
{
}

MXSign::MXSign(QWidget *frame, std::shared_ptr<OESPluginManager> manager)
    : QObject(frame)
    , m_frame(frame)
    , m_manager(std::move(manager))
    , m_sign(new stSignature)
{
}

MXSign::~MXSign()
{
    // The dialogs are the frame's children only to sit over it: they go
    // with the service (and the window it serves), not with the frame,
    // and let go of the component manager they share with it.
    delete m_dialog.data();
    // The cross-page dialog writes into a record of this service's.
    delete m_crossDialog.data();
    // Comes after the dialogs are gone, so none of them can still be using a login. A service that
    // never needed a manager has nothing to log out.
    if (m_manager)
        m_manager->logoutAll();
}

OESPluginManager *MXSign::manager()
{
    if (!m_manager) {
        const QString folder = MXGlobalManager::instance()->programPath();
        // The folder is passed as bytes in the file system's encoding, hence encodeName and not
        // toStdString on the QString.
        m_manager = std::make_shared<OESPluginManager>(QFile::encodeName(folder).toStdString());
    }
    return m_manager.get();
}

QString MXSign::defaultProvider() const
{
    // A frame of another class, a destroyed frame or one without settings falls back to the
    // built-in name.
    if (auto *frame = qobject_cast<MXFrame *>(m_frame.data())) {
        if (MXSetting *setting = frame->getSetting())
            return setting->defaultSealProvider;
    }
    return QStringLiteral("mirvex");
}

void MXSign::tell(const QString &text)
{
    OESPluginManager::showPlainText(m_frame, text);
}

void MXSign::activateFrame()
{
    if (m_frame && m_frame->isVisible())
        m_frame->activateWindow();
}

bool MXSign::Load()
{
    return manager()->InitMgr() == 0;
}

bool MXSign::ShowSign()
{
    if (!m_dialog) {
        // Called for its effect: it makes sure m_manager is set before the dialog takes its share
        // of it.
        manager();
        m_dialog = new MXSignatureDlg(m_frame, m_manager);
    }
    m_dialog->setPageCount(m_pageCount);
    // A failed Load ends here without the "cancelled" message, which is meant for a dialog the
    // user closed.
    if (!m_dialog->Load(m_displaySignName)) {
        activateFrame();
        return false;
    }
    const bool accepted = m_dialog->doModel() == 1;
    if (!accepted)
        tell(tr("操作已取消"));
    activateFrame();
    return accepted;
}

// A given name serves an existing signature and selects the component by provider; an empty name
// serves a new one and takes the current component. Null is returned only when the user declines
// the default component.
stSignature *MXSign::getSignData(QString providerName)
{
    // Before any manager exists, the record is handed out as it stands, without being cleared.
    if (!m_manager)
        return m_sign.get();
    m_sign->clear();
    if (!providerName.isEmpty()) {
        const std::string name = providerName.toStdString();
        if (const stOESInfo *found = m_manager->findProvider(name)) {
            m_sign->functions = found->functions;
            m_sign->providerName = providerName;
        } else {
            if (!OESPluginManager::askQuestion(
                    m_frame, tr("提示"), tr("没有找到匹配签名插件，是否用默认签名插件进行处理？")))
                return nullptr;
            // A copy of the list, so adding our own component at its end does not alter the
            // manager's.
            std::vector<stOESInfo *> candidates = m_manager->GetVecOesInfo();
            if (stOESInfo *own = m_manager->getMirvexOesInfo())
                candidates.push_back(own);
            const std::string fallback = defaultProvider().toStdString();
            const stOESInfo *chosen = nullptr;
            for (const stOESInfo *info : candidates) {
                if (info->providerName == fallback) {
                    chosen = info;
                    break;
                }
            }
            // The default provider wins, then the first candidate. With no candidates the record
            // keeps neither functions nor a provider name.
            if (!chosen && !candidates.empty())
                chosen = candidates.front();
            if (chosen) {
                m_sign->functions = chosen->functions;
                m_sign->providerName = QString::fromStdString(chosen->providerName);
            }
        }
    } else {
        // The placement comes from the signing dialog, which still holds the user's settings after
        // it has closed.
        m_sign->functions = m_manager->GetCurOES();
        if (m_dialog)
            m_dialog->getSignType(m_sign->positionMode, m_sign->pageRange);
    }
    if (!m_sign->copySeal(m_manager->GetCurSeal()))
        MXLOG_WARN(QStringLiteral("[MXSign::getSignData] out of memory copying the seal."));
    return m_sign.get();
}

bool MXSign::VerifySign(QString providerName, int online)
{
    Q_UNUSED(online);
    if (!Load()) {
        tell(tr("加载签章库失败！"));
        return false;
    }
    if (m_manager->GetVecOesInfo().empty()) {
        // With no listed providers, our own component is enough to verify, and there is no current
        // provider to switch.
        if (m_manager->getMirvexOesInfo())
            return true;
        tell(tr("加载签章库失败！"));
        return false;
    }
    int position = -1;
    m_manager->findProvider(providerName.toStdString(), &position);
    // Makes the signature's provider current. For an unknown name the current one stays, and the
    // result is still true.
    if (position >= 0)
        m_manager->SetCurOESInfoFlag(position);
    return true;
}

bool MXSign::DeleteSign(QString providerName)
{
    // Asked before anything is loaded, so declining leaves the components as they were.
    if (!OESPluginManager::askQuestion(
            m_frame, tr("提示"),
            tr("您选择了“撤销签章”，该操作将使文档不再受数字签名保护且无法回退，是否进行该操作？")))
        return false;
    // Stricter than VerifySign: an empty provider list is refused here even when our own component
    // is present.
    if (!Load() || m_manager->GetVecOesInfo().empty()) {
        tell(tr("加载签章库失败！"));
        return false;
    }
    int position = -1;
    const stOESInfo *found = m_manager->findProvider(providerName.toStdString(), &position);
    // A signature that names no provider goes to the first one.
    if (!found && providerName.isEmpty())
        position = 0;
    if (position >= 0) {
        m_manager->SetCurOESInfoFlag(position);
        return true;
    }
    // A provider that was found but has no position in the list is accepted without changing the
    // current one.
    if (found)
        return true;
    tell(tr("没有找到对应的签章插件，无法删除该印章！"));
    return false;
}

// Appends to out without clearing it. The entries are new objects that the caller has to delete,
// while the function tables they point to remain the manager's.
void MXSign::getallOESList(QVector<stOESinterface *> &out)
{
    if (!m_manager)
        return;
    for (const stOESInfo *info : m_manager->GetVecOesInfo()) {
        auto *entry = new stOESinterface;
        entry->functions = info->functions;
        entry->providerName = QString::fromStdString(info->providerName);
        out.append(entry);
    }
    if (const stOESInfo *own = m_manager->getMirvexOesInfo()) {
        auto *entry = new stOESinterface;
        entry->functions = own->functions;
        entry->providerName = QStringLiteral(OES_PROVIDER_NAME);
        out.append(entry);
    }
}

// On success the caller owns *out; on failure it is not written.
bool MXSign::GetSealImage(int index, stSeal **out)
{
    if (!m_manager || !out)
        return false;
    const int id = m_manager->GetCurOESFlag();
    const stOESInfo *provider = nullptr;
    for (const stOESInfo *info : m_manager->GetVecOesInfo()) {
        // Both the id and the function table must match the current component. Without a match
        // provider stays null, and readSeal then returns null with code 0, so no message appears.
        if (info->id == id && info->functions == m_manager->GetCurOES())
            provider = info;
    }
    int code = 0;
    stSeal *seal = MXSealChoice::readSeal(provider, index, &code);
    if (!seal) {
        if (code != 0)
            ShowErrMsg(code, provider->functions);
        return false;
    }
    *out = seal;
    return true;
}

// Names are appended in the order of the provider's list, so with out empty at the start an index
// into it is the index GetSealImage takes.
void MXSign::GetSealList(QStringList &out)
{
    if (!m_manager)
        return;
    const int id = m_manager->GetCurOESFlag();
    for (const stOESInfo *info : m_manager->GetVecOesInfo()) {
        if (info->id != id || info->functions != m_manager->GetCurOES())
            continue;
        for (const stSealInfo &seal : info->sealList)
            out << QString::fromStdString(seal.sealName);
    }
}

bool MXSign::setPassword(QString password)
{
    stOESWrapper *functions = m_manager ? m_manager->GetCurOES() : nullptr;
    if (!functions || !functions->login) {
        MXGlobalManager::wipeText(password);
        // A component without a login function accepts any password; only a missing component
        // counts as failure.
        return functions != nullptr;
    }
    const int rc = m_manager->login(functions, password);
    MXGlobalManager::wipeText(password);
    if (rc != 0)
        MXLOG_INFO(QStringLiteral("[MXSign::setPassword] the component refused the key "
                                  "password: %1")
                       .arg(rc));
    return rc == 0;
}

void MXSign::ShowErrMsg(int code, stOESWrapper *functions)
{
    tell(OESPluginManager::errorText(functions, code));
}

// Asks only when a further seal would break existing ones. A null document or one with another
// kind of signature manager passes without a question.
bool MXSign::confirmSealing(MXDocument *doc)
{
    auto *seals = doc ? dynamic_cast<MXDocSignatureManager_Ofd *>(doc->getSignatureManager())
                      : nullptr;
    if (!seals)
        return true;
    const QStringList broken = seals->sealsBrokenBySealing();
    if (broken.isEmpty())
        return true;
    const QString text = tr("已有印章保护签章列表，继续签章将使其验证为已改动，是否继续？")
        + QLatin1Char('\n') + broken.join(QStringLiteral("、"));
    return OESPluginManager::askQuestion(m_frame, tr("提示"), text);
}

stCrossSignature *MXSign::getCrossSignData()
{
    if (!m_cross)
        m_cross.reset(new stCrossSignature);
    return m_cross.get();
}

MXCrossSignatureDlg *MXSign::crossSignatureDlg() const
{
    return m_crossDialog;
}

bool MXSign::ShowCrossSign()
{
    // Cleared in place, never replaced: the kept dialog holds a pointer to this record. The call
    // also creates the record before m_cross.get() is used below.
    getCrossSignData()->clear();
    if (!m_crossDialog) {
        manager();
        m_crossDialog = new MXCrossSignatureDlg(m_frame, m_cross.get(), m_manager);
    }
    // A page count of 0 or less is passed on as -1.
    m_crossDialog->setPageCount(m_pageCount > 0 ? m_pageCount : -1);
    // When Load fails the dialog is not shown, and the result is the same as for a cancelled one.
    const bool accepted = m_crossDialog->Load(m_displaySignName) && m_crossDialog->doModel() == 1;
    activateFrame();
    return accepted;
}

bool MXSign::ShowPropertyDlg(void *record)
{
    // The cast is unchecked, so the caller must pass a stVerifySignData or null.
    auto *row = static_cast<stVerifySignData *>(record);
    if (!row)
        return false;
    MXSignPropertyDlg dialog(m_frame);
    dialog.setPluginManager(manager());
    dialog.setVerifyRow(row);
    dialog.Load();
    dialog.doModel();
    activateFrame();
    // True means that the dialog was shown, however the user closed it.
    return true;
}

bool MXSign::ShowBatchVeriftyDlg(QVector<stVerifySignData *> &rows)
{
    if (rows.isEmpty()) {
        tell(tr("该文档没有可用签章！"));
        return false;
    }
    // Lives only for this call, unlike the two signing dialogs, so rows need to stay valid only
    // until doModel returns.
    MXBatchVeriftyDlg dialog(manager(), rows, m_frame);
    dialog.doModel();
    activateFrame();
    return true;
}
