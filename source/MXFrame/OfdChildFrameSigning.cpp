// Signatures in the OFD window: the signing service, the seal commands and
// their buttons, verification on opening and in a batch, the seal menu of
// the page view, the slots of the signature manager, removing every seal,
// the signature list for web pages and the settings command.

#include "OfdChildFrame.h"

#include "MXDocSignatureManager.h"
#include "MXFailureText.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXMenuStyle_p.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXOpeningSealCheck.h"
#include "MXSealItemXml.h"
#include "MXSetting.h"
#include "MXCrossSignatureDlg.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"
#include "MXSignPropertyDlg.h"
#include "MXVerifyResult.h"
#include "OESPluginManager.h"

#include <QAction>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

// The provider the whole document is verified with first.
const char kOpeningProvider[] = "Orvanta";
// The navigation panel's signatures view.
const int kSignaturesView = 6;

// Adding a half and rounding down treats both sides of zero alike: 2.5 becomes 3, -2.5 becomes -2
// and -2.6 becomes -3. A plain cast would cut towards zero and pull -0.9 and 0.9 onto the same
// pixel.
QPoint wholePixels(const QPointF &point)
{
    // Halves go up, also below zero.
    return QPoint(int(std::floor(point.x() + 0.5)), int(std::floor(point.y() + 0.5)));
}

} // namespace

// Creates the service on first use, so callers need no null check. Code that must not create one,
// such as recheckSeals and DestroySignature, tests m_sign itself.
MXSign *OfdChildFrame::signService()
{
    if (!m_sign) {
        m_sign = new MXSign(m_frame);
        // As a child of this window the service is deleted with it; callers must not delete the
        // pointer they get.
        m_sign->setParent(this);
    }
    return m_sign;
}

// Takes ownership of sign and deletes the service it replaces, so pointers obtained from
// signService earlier are dead afterwards. Null is accepted: the next signService call then makes
// a new one.
void OfdChildFrame::setSignService(MXSign *sign)
{
    // Without this test, passing the current service again would delete the very object about to
    // be kept.
    if (sign == m_sign)
        return;
    delete m_sign;
    m_sign = sign;
    // The loaded mark belongs to the old service; clearing it makes SignatureItem load the new one
    // before use.
    m_signLoaded = false;
    if (m_sign)
        m_sign->setParent(this);
}

QMenu *OfdChildFrame::signMenu()
{
    if (!m_signMenu)
        buildSignMenu();
    return m_signMenu;
}

// Built once and kept. The number stored in an entry is the command onRightSignMenuEvent acts on.
// The order counts too: onRightSignMenu finds the two verifying entries by their position, so a
// new entry must not go in front of them.
void OfdChildFrame::buildSignMenu()
{
    m_signMenu = new QMenu(this);
    const struct {
        const char *text;
        int data;
    } items[] = {{"签章验证", 1}, {"在线验证", 2}, {"撤销签章", 3}};
    for (const auto &item : items) {
        QAction *action = m_signMenu->addAction(tr(item.text));
        action->setData(item.data);
        connect(action, &QAction::triggered, this, &OfdChildFrame::onRightSignMenuEvent);
        if (item.data == 3)
            m_revokeSignAction = action;
    }
    m_signMenu->setStyleSheet(mxContextMenuStyle(30));
}

void OfdChildFrame::connectSignatureManager()
{
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!seals)
        return;
    // Lets this method run again for the same document without a slot being called twice per
    // signal. Qt can recognise a repeated connection only for member functions, so these slots
    // must not be turned into lambdas.
    const auto unique = Qt::UniqueConnection;
    connect(seals, &MXDocSignatureManager::veritySignatureFail, this, &OfdChildFrame::onVeritySignatureFail, unique);
    connect(seals, &MXDocSignatureManager::addSignatureFail, this, &OfdChildFrame::onAddSignatureFail, unique);
    connect(seals, &MXDocSignatureManager::addSignatureSuccess, this, &OfdChildFrame::onAddSignatureSuccess, unique);
    connect(seals, &MXDocSignatureManager::deleteSignatureSuccess, this,
        &OfdChildFrame::onDeleteSignatureSuccess, unique);
    connect(seals, &MXDocSignatureManager::veritySignatureSuccess, this,
        &OfdChildFrame::onVeritySignatureSuccess, unique);
    connect(doc, &MXDocument::docModifyed, this, &OfdChildFrame::noteChangeToSignedDocument, unique);
}

// Keeps m_changeBreaksSeals, which mayBreakSeals reads before a save. A report that the document
// is unchanged clears it; a change sets it when the document holds at least one seal at that
// moment.
void OfdChildFrame::noteChangeToSignedDocument(bool changed)
{
    if (!changed) {
        m_changeBreaksSeals = false;
        return;
    }
    // Adding or removing a seal also changes the document, and m_sealOperation is raised around
    // such steps so they do not count as breaking seals. Once the mark is set, further changes
    // need no new count.
    if (m_sealOperation || m_changeBreaksSeals)
        return;
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    m_changeBreaksSeals = seals && seals->getSignCount() > 0;
}

// True means saving may go on. With ask false a document whose seals would break is refused
// silently, for callers that cannot show a box.
bool OfdChildFrame::mayBreakSeals(bool ask)
{
    if (!m_changeBreaksSeals || m_sealBreakAgreed)
        return true;
    if (!ask)
        return false;
    const int answer = MXMessageBox::information(this, tr("提示"),
        tr("本文档含有签章。保存修改后，文档中的签章将不能再通过验证（显示为文档已被修改）。\n是否仍然保存？"),
        MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Question);
    // A yes is remembered and the question is not put again while it stands; after a no, the next
    // asking call puts it anew.
    m_sealBreakAgreed = answer == MXMessageBox::Yes;
    return m_sealBreakAgreed;
}

void OfdChildFrame::updateSignBtn()
{
    // A window without settings counts as allowed, so the buttons stay usable. The settings are
    // passed under the key "enabled_if", while EnableTools uses "enabled_enableTool" for the same
    // property.
    const MXSetting *settings = setting();
    const QString vote = QStringLiteral("enabled_if");
    const QString enabled = QStringLiteral("enabled");
    updateControlProp(QStringLiteral("stamp_button_sign"), vote, !settings || settings->d_sealsign, enabled);
    updateControlProp(QStringLiteral("stamp_button_sign"), QStringLiteral("checkable"), true, QString());
    updateControlProp(
        QStringLiteral("stamp_button_cross_page_sign"), vote, !settings || settings->d_crosssign, enabled);
    updateControlProp(QStringLiteral("stamp_button_cross_page_sign"), QStringLiteral("checkable"), true, QString());
    updateControlProp(
        QStringLiteral("stamp_button_batch_verify"), vote, !settings || settings->d_verifysign, enabled);
}

// --- Seal commands ---------------------------------------------------------------------

bool OfdChildFrame::refuseChangedDocument()
{
    // True means the seal command must stop, and the user has then been told to save first.
    if (!getDocChanged())
        return false;
    OESPluginManager::showMessage(this, tr("提示"), tr("文档已经修改，请先保存然后签章"));
    return true;
}

// The caller must have checked that a document is open, as it is used here without a test. Null
// means confirmSealing said no; otherwise the service stays owned by this window.
MXSign *OfdChildFrame::prepareSealCommand()
{
    MXDocument *doc = getDoc();
    MXSign *sign = signService();
    // The service learns the page count before a seal dialog of either kind is opened.
    sign->setPageCount(doc->getPageCount());
    return sign->confirmSealing(doc) ? sign : nullptr;
}

void OfdChildFrame::triggeredSignStamp()
{
    MXFRAME_INFO("OfdChildFrame::triggeredSignStamp", QStringLiteral("盖章"));
    // The order matters: the check for changes comes last, so its message appears only when there
    // is a document and a view to seal.
    if (!getDoc() || !getView() || refuseChangedDocument())
        return;
    MXSign *sign = prepareSealCommand();
    if (sign && sign->ShowSign()) {
        if (stSignature *record = sign->getSignData(QString())) {
            // No seal is placed yet. The view receives the chosen seal's data and the tool is
            // switched, leaving the placing to what follows in the view.
            getView()->setSimpleSign(record);
            setTools(4, 5);
        }
    }
    // Also reached when the dialog was cancelled or the sealing not confirmed, so the buttons are
    // brought up to date in those cases too.
    updateMouseBtn();
}

void OfdChildFrame::triggeredCrossSignStamp()
{
    if (!getDoc() || !getView() || refuseChangedDocument())
        return;
    MXSign *sign = prepareSealCommand();
    if (sign && sign->ShowCrossSign()) {
        // The same path as triggeredSignStamp, but with the cross-page data and another tool.
        getView()->setSimpleSign(sign->getCrossSignData());
        setTools(6, 6);
    }
    updateMouseBtn();
}

// --- Verification ----------------------------------------------------------------------

void OfdChildFrame::makeOpeningCheck()
{
    // The pages do not draw a seal's state: those just painted stay.
    m_openingCheck = new MXOpeningSealCheck(getView(), [this]() { autoVerifySign(false); }, this);
    // The signatures view shows the states: it never shows them unchecked.
    if (m_navi) {
        // Naming this window as the context ends the connection when the window goes, so the
        // lambda cannot run on a deleted object.
        connect(m_navi, &MXNaviPanel::viewAboutToShow, this, [this](int index) {
            if (index == kSignaturesView)
                ensureSealsChecked();
        });
    }
}

void OfdChildFrame::armOpeningCheck(bool sealed)
{
    // Without a seal there is nothing to wait for.
    if (m_openingCheck && sealed)
        m_openingCheck->arm();
}

bool OfdChildFrame::ensureSealsChecked()
{
    // False means that no waiting check was run here; recheckSeals then starts the verification
    // itself.
    return m_openingCheck && m_openingCheck->runNow();
}

void OfdChildFrame::recheckSeals()
{
    // Verifying reloads the seal components and makes the provider of the
    // check the current one.  The provider a seal was just placed with, and
    // the seal list read for it, are put back for what follows: the signals
    // name a seal by its place in that list.
    OESPluginManager *providers = m_sign ? m_sign->pluginManager() : nullptr;
    // The provider is kept by name in a copy, because its index or a pointer into the list may no
    // longer fit after the components are reloaded.
    std::string current;
    bool listed = false;
    if (providers) {
        const std::vector<stOESInfo *> all = providers->GetVecOesInfo();
        const int index = providers->curOESIndex();
        // An index outside the list, such as -1, leaves the name empty, and nothing is restored
        // afterwards.
        if (index >= 0 && index < int(all.size())) {
            current = all[size_t(index)]->providerName;
            // Remembers whether the seal list had been read, so that it is read again only where
            // it was there before.
            listed = !all[size_t(index)]->sealList.empty();
        }
    }
    // A pending opening check verifies the document as it now is.
    if (!ensureSealsChecked())
        autoVerifySign(false);
    if (!providers || current.empty())
        return;
    int position = -1;
    // A provider that can no longer be found is not selected; the one chosen by the verification
    // then stays current.
    if (providers->findProvider(current, &position) && position >= 0)
        providers->SetCurOESInfoFlag(position);
    if (listed)
        providers->LoadAllSealList(this, false, QString());
}

MXOpeningSealCheck *OfdChildFrame::openingSealCheck() const
{
    return m_openingCheck;
}

// Verifies the seals without showing a result dialog. With redraw false the pages keep what is
// painted, while the thumbnails are refreshed in both cases.
void OfdChildFrame::autoVerifySign(bool redraw)
{
    MXFRAME_INFO("OfdChildFrame::autoVerifySign", QStringLiteral("OfdChildFrame::autoVerifySign"));
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    // Nothing to verify: no component needs to be read.
    if (!seals || seals->getSignCount() == 0)
        return;
    MXSign *sign = signService();
    // The service must accept the provider first; if it does not, the seals keep the state they
    // had.
    if (!sign->VerifySign(QLatin1String(kOpeningProvider), 0))
        return;
    QVector<stOESinterface *> components;
    sign->getallOESList(components);
    seals->autoVerifySign(components);
    // getallOESList hands over objects the caller has to delete. They must live until the manager
    // has finished with them, so they go only now.
    qDeleteAll(components);
    MXDocViewScene *view = getView();
    if (view && redraw)
        view->updateView(-1);
    if (m_navi)
        m_navi->updateThumbnailView();
}

void OfdChildFrame::triggeredBatchVerify()
{
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!seals)
        return;
    MXSign *sign = signService();
    // Unlike autoVerifySign, the user's command names no fixed provider here, and the rows it
    // collects are shown in a dialog.
    if (!sign->VerifySign(QString(), 0))
        return;
    QVector<stOESinterface *> components;
    sign->getallOESList(components);
    QVector<stVerifySignData *> rows;
    seals->batchVerifySign(sign->defaultProvider(), components, rows);
    qDeleteAll(components);
    // Pages and thumbnails are refreshed before the dialog opens, so the new verdicts are already
    // visible behind it.
    if (MXDocViewScene *view = getView())
        view->updateView(-1);
    if (m_navi)
        m_navi->updateThumbnailView();
    sign->ShowBatchVeriftyDlg(rows);
    // The dialog took the rows it was shown; none are left but when it was not.
    qDeleteAll(rows);
}

// --- The seal menu ---------------------------------------------------------------------

void OfdChildFrame::onRightSignMenu(QPoint pos, QString provider)
{
    // The menu is kept between clicks, so the settings are applied anew each time it opens.
    // ShowDeleteSign decides whether the revoke entry is seen, d_deletesign whether it can be
    // chosen.
    const MXSetting *settings = setting();
    QMenu *menu = signMenu();
    if (m_revokeSignAction) {
        m_revokeSignAction->setVisible(!settings || settings->ShowDeleteSign);
        m_revokeSignAction->setEnabled(!settings || settings->d_deletesign);
    }
    const QList<QAction *> actions = menu->actions();
    // The first two entries are the local and the online verification, and both follow the one
    // setting d_verifysign.
    for (int i = 0; i < 2 && i < actions.size(); ++i)
        actions.at(i)->setEnabled(!settings || settings->d_verifysign);
    // The click has to be recorded before the menu opens, since onRightSignMenuEvent works from
    // m_annotPage and m_annotPos. If that fails, no menu appears.
    if (!rememberRightClick(pos))
        return;
    // The entries carry only a command number; the provider of the clicked seal travels to the
    // handler as the menu's object name.
    menu->setObjectName(provider);
    menu->exec(pos);
}

void OfdChildFrame::onRightSignMenuEvent()
{
    // The command comes from the menu entry that sent the signal. Called directly, there is no
    // sender and the method does nothing.
    auto *action = qobject_cast<QAction *>(sender());
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!action || !seals || !view)
        return;
    MXSign *sign = signService();
    const int command = action->data().toInt();
    const QString provider = m_signMenu->objectName();
    // Copied before any dialog or event loop runs, so a later right click cannot move the place
    // being checked.
    const QPoint point = wholePixels(m_annotPos);
    if (command == 1 || command == 2) {
        const bool online = command == 2;
        if (!sign->VerifySign(provider, online ? 1 : 0))
            return;
        // The provider's data is set on the view first, because the verifying calls below read it
        // back through getSimpleSign.
        view->setSimpleSign(sign->getSignData(provider));
        // Copied like the point: the online check waits in an event loop, during which m_annotPage
        // could change.
        const int page = m_annotPage;
        void *record = nullptr;
        if (!online) {
            record = seals->verifySignature(page, point, view->getSimpleSign(), false);
        } else {
            // The online check has three steps: the question is prepared here, asked on another
            // thread, and its answer applied back here. When there is no question to ask, the
            // manager is called directly with its online flag set.
            std::shared_ptr<MXOnlineQuestion> question =
                seals->prepareOnlineCheck(page, point, view->getSimpleSign());
            // Stopped by the user, or the window went meanwhile: no verdict.
            if (question && !askOnline(question))
                return;
            // While the wait ran, the document may have been closed or replaced. The manager
            // pointer is used again only if the window's present document still has the same one.
            if (!getDoc() || getDoc()->getSignatureManager() != seals)
                return;
            record = question ? seals->verifySignatureAnswered(page, point, view->getSimpleSign(), question)
                              : seals->verifySignature(page, point, view->getSimpleSign(), true);
        }
        // Without a record no property dialog opens, but the view and thumbnails below are
        // refreshed all the same.
        if (record)
            onVerifySignData(record);
        view->updateView(-1);
        if (m_navi)
            m_navi->updateThumbnailView();
        MXFRAME_INFO("OfdChildFrame::onRightSignMenuEvent", online ? QStringLiteral("菜单在线验章")
                                                                   : QStringLiteral("菜单验章"));
    } else if (command == 3) {
        if (!sign->DeleteSign(provider))
            return;
        view->setSimpleSign(sign->getSignData(provider));
        // Raised only around the deletion, so the change signal it causes is not taken for an edit
        // that breaks the remaining seals.
        m_sealOperation = true;
        seals->deleteSignature(m_annotPage, point, view->getSimpleSign());
        m_sealOperation = false;
        view->updateView(-1);
        MXFRAME_INFO("OfdChildFrame::onRightSignMenuEvent", QStringLiteral("删除印章"));
    }
}

bool OfdChildFrame::askOnline(const std::shared_ptr<MXOnlineQuestion> &question)
{
    // The question waits on the network on a thread of its own, which
    // shares it: stopped, the window lets go of the answer at once and the
    // thread ends within the bound of one request.
    QPointer<OfdChildFrame> alive(this);
    // The lambda holds its own share of the question, so the question outlives this function if
    // the user stops waiting. The thread has no parent: closing the window must not destroy a
    // QThread that is still running, which Qt treats as fatal.
    QThread *asker = QThread::create([question]() { question->ask(); });
    // Nobody waits for a stopped thread, so it removes itself when it ends.
    connect(asker, &QThread::finished, asker, &QObject::deleteLater);
    // The box is the window's: it goes with the window should a script
    // close the window meanwhile.
    QPointer<QProgressDialog> wait = new QProgressDialog(tr("正在在线验证签章，请稍候……"), tr("停止"), 0, 0, this);
    wait->setObjectName(QStringLiteral("onlineCheckWait"));
    wait->setWindowTitle(tr("在线验证"));
    wait->setWindowModality(Qt::ApplicationModal);
    // Shows the box at once instead of after Qt's default delay. The range 0 to 0 makes it a busy
    // indicator without a percentage.
    wait->setMinimumDuration(0);
    // The box must neither reset nor close by itself; this function deletes it when the loop ends.
    wait->setAutoReset(false);
    wait->setAutoClose(false);
    QEventLoop loop;
    bool answered = false;
    // With the loop as context, the lambda runs on the window's thread, so answered needs no lock.
    // The connection also dies with the loop: a thread finishing after this function has returned
    // cannot reach its local variables.
    connect(asker, &QThread::finished, &loop, [&answered, &loop]() {
        answered = true;
        loop.quit();
    });
    // Stopping the check or losing the box ends the loop but leaves answered false, which the
    // caller takes as no verdict.
    connect(wait.data(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    connect(wait.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    // Started only after the connections are made, so even an immediate answer is not missed.
    asker->start();
    wait->show();
    loop.exec();
    // If the window was closed meanwhile, the box went with it and the pointer is null, for which
    // delete does nothing.
    delete wait.data();
    // The window itself may be gone after the loop. Members must not be touched before this test,
    // and the caller has to return at once on false.
    if (!alive)
        return false;
    if (!answered)
        MXFRAME_INFO("OfdChildFrame::askOnline", QStringLiteral("the online check was stopped"));
    return answered;
}

void OfdChildFrame::onVerifySignData(void *record)
{
    if (!record)
        return;
    signService()->ShowPropertyDlg(record);
}

// --- The signature manager's reports ----------------------------------------------------

bool OfdChildFrame::sealIndexOf(const QString &signName, int *index)
{
    // An empty list gives false, and the callers then emit no signal. A name missing from a filled
    // list still gives true with index -1, so receivers must expect -1.
    QStringList names;
    signService()->GetSealList(names);
    if (names.isEmpty())
        return false;
    *index = names.indexOf(signName);
    return true;
}

void OfdChildFrame::onAddSignatureSuccess(QString signName)
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    // Both results are cleared first, so an earlier seal's outcome cannot be read as this one's.
    m_sealSaved = false;
    m_sealSaveFailed = false;
    // Three ways follow: a local file is saved in place, a document with a save address is
    // uploaded, and one with neither is only marked as changed.
    if (QUrl::fromUserInput(doc->originFileName()).isLocalFile()) {
        m_sealSaved = doc->save();
        m_sealSaveFailed = !m_sealSaved;
        if (m_sealSaveFailed) {
            // The seal is in the document, not in its file: closing must ask.
            m_sealOperation = true;
            doc->changeDocStatus(true);
            m_sealOperation = false;
            // During scripted sealing no question is put to the user; the failure remains readable
            // in m_sealSaveFailed.
            if (!m_scriptedSealing)
                offerSaveAsAfterSealing();
        }
    } else if (!saveUrl().isEmpty() && m_frame) {
        m_frame->saveFileToOfficeServer(QFileInfo(currentFile()).fileName(), saveUrl());
        m_sealSaved = true;
    } else {
        // Marking the document as changed sends the change signal. The flag keeps
        // noteChangeToSignedDocument from counting the new seal itself as damage to the seals.
        m_sealOperation = true;
        doc->changeDocStatus(true);
        m_sealOperation = false;
    }
    int index = -1;
    if (sealIndexOf(signName, &index))
        emit OnAddSignature(index);
    // The new seal, and the earlier ones it may have changed, get their
    // verdicts now rather than "未验证" until the next check.  (After the
    // seal's place in the service's list was read: verifying chooses the
    // service's current provider.)
    recheckSeals();
}

void OfdChildFrame::offerSaveAsAfterSealing()
{
    MXDocument *doc = getDoc();
    const QString why = doc ? MXUtil_reasonText(doc->saveError()) : QString();
    MXFRAME_INFO("OfdChildFrame::offerSaveAsAfterSealing",
        QStringLiteral("the sealed document was not saved: %1").arg(why));
    // The reason is added only when there is one; otherwise the sentence simply ends with a full
    // stop.
    const QString text = tr("印章已加到文档中，但文档保存失败") + (why.isEmpty() ? tr("。") : tr("：") + why)
        + QLatin1Char('\n') + tr("是否另存为其他文件？不保存则关闭文档时印章将丢失。");
    if (!OESPluginManager::askQuestion(this, tr("保存失败"), text) || !m_frame)
        return;
    // saveFileAs is not told which window to save, so it is called only if this one is still
    // active after the question.
    if (m_frame->activeMdiChild() == this)
        m_frame->saveFileAs();
}

void OfdChildFrame::onDeleteSignatureSuccess(QString signName)
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    // Only a document that is not a local file and has a save address is sent out here; a local
    // file is not written by this slot.
    if (!QUrl::fromUserInput(doc->originFileName()).isLocalFile() && !saveUrl().isEmpty() && m_frame) {
        // The upload is named after the last part of the save address's path: "/files/a.ofd" gives
        // "a.ofd".
        const QString name = QUrl(saveUrl()).path().section(QLatin1Char('/'), -1);
        m_frame->saveFileToOfficeServer(name, saveUrl());
    }
    int index = -1;
    if (sealIndexOf(signName, &index))
        emit OnDelSignature(index);
}

void OfdChildFrame::onVeritySignatureSuccess(QString signName, bool verify)
{
    // Only a window without a service loads one here, so that the seal list can be read for the
    // index; an existing service is used as it is.
    if (!m_sign) {
        signService()->Load();
        m_signLoaded = true;
    }
    int index = -1;
    if (sealIndexOf(signName, &index))
        emit OnModSignature(index, verify);
}

// Both carry refusals (a seal covered by a later one, a seal that could not
// be read or applied): they are failure boxes, titled "错误", which shows
// the error picture.
void OfdChildFrame::onVeritySignatureFail(QString message)
{
    OESPluginManager::showMessage(this, tr("错误"), message);
}

void OfdChildFrame::onAddSignatureFail(QString message)
{
    OESPluginManager::showMessage(this, tr("错误"), message);
}

// --- Embedding operations --------------------------------------------------------------

bool OfdChildFrame::ShowSignDlg(int kind)
{
    MXFRAME_INFO("OfdChildFrame::ShowSignDlg", QStringLiteral("OfdChildFrame::ShowSignDlg: %1").arg(kind));
    // True says that the kind is known and its command was run, not that a seal was placed or
    // verified: a cancelled dialog gives true as well.
    switch (kind) {
    case 0: triggeredCrossSignStamp(); return true;
    case 1: triggeredSignStamp(); return true;
    case 2: triggeredBatchVerify(); return true;
    default: return false;
    }
}

bool OfdChildFrame::EnableTools(QString toolNames, int enabled)
{
    MXFRAME_INFO("OfdChildFrame::EnableTools",
        QStringLiteral("OfdChildFrame::EnableTools: toolNames(%1) Enabled(%2)").arg(toolNames).arg(enabled));
    MXSetting *settings = setting();
    // Names are separated by semicolons. Each state is stored in the settings, if there are any,
    // and applied to the control straight away. Only the value 1 enables; 0 or 2 disables.
    for (const QString &name : toolNames.split(QLatin1Char(';'))) {
        if (settings)
            settings->toolStates.insert(name, enabled);
        updateControlProp(name, QStringLiteral("enabled_enableTool"), enabled == 1, QStringLiteral("enabled"));
    }
    return true;
}

bool OfdChildFrame::DestroySignature()
{
    MXFRAME_INFO("OfdChildFrame::DestroySignature", QStringLiteral("OfdChildFrame::DestroySignature"));
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    // Tests the service without creating it: if none was set up in this window, nothing is removed
    // and the call fails.
    if (!m_sign || !seals)
        return false;
    QVector<stOESinterface *> components;
    m_sign->getallOESList(components);
    // Keeps the changes made by the removal from being recorded as edits that break seals.
    m_sealOperation = true;
    seals->deleteAllSignature(components);
    m_sealOperation = false;
    qDeleteAll(components);
    if (MXDocViewScene *view = getView())
        view->updateView(-1);
    // Seals of providers that are not loaded stay: that is no success.
    return seals->getSignCount() == 0;
}

QString OfdChildFrame::SignatureItem(int index)
{
    // Index -1 lists the document's signatures without a filter; another index lists only those
    // made with the seal at that place in the service's list. The document is verified as a whole
    // either way, and the rows are filtered afterwards by seal id.
    MXFRAME_INFO("OfdChildFrame::SignatureItem", QStringLiteral("OfdChildFrame::SignatureItem index %1").arg(index));
    MXDocument *doc = getDoc();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!seals)
        return QString();
    MXSign *sign = signService();
    // Loaded once per service; setSignService clears the mark when it puts in another.
    if (!m_signLoaded) {
        sign->Load();
        m_signLoaded = true;
    }
    QString wantedId;
    if (index != -1) {
        OESPluginManager *manager = sign->pluginManager();
        // The seal lists are read before the index is looked up, since the index counts places in
        // them.
        if (manager)
            manager->LoadAllSealList(this, false, QString());
        stSeal *seal = nullptr;
        if (!sign->GetSealImage(index, &seal) || !seal)
            return QString();
        // The id is copied out because the seal belongs to this method and is deleted right after.
        // A failed lookup returned an empty text above, without even the header.
        wantedId = QString::fromStdString(seal->sealId);
        delete seal;
    }
    QVector<stOESinterface *> components;
    sign->getallOESList(components);
    QVector<stVerifySignData *> rows;
    seals->batchVerifySign(sign->defaultProvider(), components, rows);
    qDeleteAll(components);
    // Frees the rows however the method is left. The deleter removes only the entries, as the
    // vector itself lives on the stack; it must be declared after rows so that it runs while they
    // still exist.
    const std::unique_ptr<QVector<stVerifySignData *>, void (*)(QVector<stVerifySignData *> *)> owned(
        &rows, [](QVector<stVerifySignData *> *list) { qDeleteAll(*list); });
    if (MXDocViewScene *view = getView())
        view->updateView(-1);
    if (m_navi)
        m_navi->updateThumbnailView();

    OESPluginManager *manager = sign->pluginManager();
    // Read after the verification, so it is the provider current at this point whose functions
    // read the seals below.
    stOESWrapper *functions = manager ? manager->GetCurOES() : nullptr;
    QString text = MXSealItemXml::header();
    // Without a component to read the seals with, the list stays empty.
    for (const stVerifySignData *row : functions ? rows : QVector<stVerifySignData *>()) {
        MXSealItemXml::SealFacts facts;
        // Reading the seal and checking the signature are separate results: a seal can be readable
        // although its signature did not pass.
        const bool read = MXSealItemXml::readSeal(functions, row->sealData, row->sealDataLen, &facts);
        // A signature that could not be checked is listed all the same, as
        // not intact, when no particular seal was asked for.
        const bool uncheckable = row->state() == VERIFY_STATE_CANNOT_CHECK && wantedId.isEmpty();
        // A row whose seal cannot be read is dropped, unless it is one that could not be checked
        // and no particular seal was asked for. Such a row goes on with the facts as readSeal left
        // them.
        if (!read && !uncheckable)
            continue;
        if (!wantedId.isEmpty() && facts.sealId != wantedId)
            continue;
        const QString date = MXSignPropertyDlg::formatSignTime(row->signDate);
        // A signature counts as intact only if its seal was read and it passed: an unreadable one
        // is listed as not intact whatever its verified field says.
        text += MXSealItemXml::item(facts, date, read && row->verified);
    }
    return text + MXSealItemXml::footer();
}

void OfdChildFrame::on_appmenu_setting_clicked()
{
    MXSign *sign = signService();
    // Loaded anew on each call, even if already marked as loaded, so the settings dialog offers
    // the providers as they are now.
    sign->Load();
    m_signLoaded = true;
    QVector<stOESinterface *> components;
    sign->getallOESList(components);
    QStringList providers;
    // The names are collected while the components still exist; they are deleted before the dialog
    // opens, which needs only the names.
    for (const stOESinterface *component : qAsConst(components))
        providers << component->providerName;
    qDeleteAll(components);
    if (MXSetting *settings = setting())
        settings->showAppSet(this, providers);
}
