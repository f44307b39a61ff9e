// The designer window: construction, opening and creating templates,
// saving, and the close prompt.  Ribbon commands and control states are in
// TemplateDesignChildFrameRibbon.cpp.

#include "TemplateDesignChildFrame.h"

#include "InputFromFileDialog.h"
#include "InputFromImgDialog.h"
#include "MXFieldListPanel.h"
#include "MXFieldPropertyPanel.h"
#include "PreviewSourceSelectDialog.h"
#include "TemplateAppearance.h"
#include "TemplateConvertJob.h"
#include "TemplateDesignScene.h"

#include "Log.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXFileDialog.h"
#include "MXGlobalManager.h"
#include "MXMainWindow.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QTimer>
#include <QUndoStack>

#include <sys/stat.h>

namespace {

QString emptyName()
{
    return TemplateDesignChildFrame::tr("模板设计器");
}

} // namespace

TemplateDesignChildFrame::TemplateDesignChildFrame(MXMainWindow *mainWindow)
    : MXFixedChildFrame(mainWindow, false)
{
    m_undoStack = new QUndoStack(this);
    m_undoAction = m_undoStack->createUndoAction(this, QStringLiteral("undo"));
    m_redoAction = m_undoStack->createRedoAction(this, QStringLiteral("redo"));
    connect(m_undoStack, &QUndoStack::canRedoChanged, this, &TemplateDesignChildFrame::onCanRedoChanged);
    connect(m_undoStack, &QUndoStack::canUndoChanged, this, &TemplateDesignChildFrame::onCanUndoChanged);

    // The canvas follows the central widget's size (the base's filter).
    auto *central = new QWidget(this);
    central->installEventFilter(this);
    m_canvas = new TemplateDesignScene(this, central);
    setView(m_canvas);
    setCentralWidget(central);
    connect(m_canvas, &TemplateDesignScene::fieldEditFinished, this, &TemplateDesignChildFrame::updateMouseBtn);
    makeDocks();
    makeShortcuts();
}

TemplateDesignChildFrame::~TemplateDesignChildFrame()
{
    if (m_conversion)
        m_conversion->stop();
    // The stack and the canvas go with the base's children, after this
    // class: their last signals (the stack's clear) must not reach it.
    disconnect(m_undoStack, nullptr, this, nullptr);
    disconnect(m_canvas, nullptr, this, nullptr);
}

void TemplateDesignChildFrame::makeDocks()
{
    m_fieldList = new MXFieldListPanel(tr("域列表"), m_canvas);
    m_fieldList->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_fieldList->setFloating(false);
    m_fieldList->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, m_fieldList);
    m_fieldProperty = new MXFieldPropertyPanel(tr("域属性"), m_canvas);
    m_fieldProperty->setAllowedAreas(Qt::RightDockWidgetArea);
    m_fieldProperty->setFloating(false);
    m_fieldProperty->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::RightDockWidgetArea, m_fieldProperty);
}

void TemplateDesignChildFrame::showEvent(QShowEvent *event)
{
    MXFixedChildFrame::showEvent(event);
    // The keys work while the focus is in this window: a tab just opened
    // or brought forward takes the focus, or Ctrl+O would wait for a click.
    QWidget *focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus))
        m_canvas->setFocus(Qt::OtherFocusReason);
}

void TemplateDesignChildFrame::makeShortcuts()
{
    // Active only while this window is the shown tab (its widgets hold the
    // focus), so two designer tabs never compete for the keys.
    const struct {
        QKeySequence keys;
        void (TemplateDesignChildFrame::*run)();
    } keys[] = {
        {QKeySequence(Qt::CTRL + Qt::Key_O), &TemplateDesignChildFrame::onOpenaction},
        {QKeySequence(Qt::CTRL + Qt::Key_S), &TemplateDesignChildFrame::onSaveaction},
        {QKeySequence(Qt::CTRL + Qt::Key_Z), &TemplateDesignChildFrame::onUndo},
        {QKeySequence(Qt::CTRL + Qt::Key_Y), &TemplateDesignChildFrame::onRedo},
    };
    for (const auto &key : keys) {
        auto *shortcut = new QShortcut(key.keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, key.run);
        m_shortcuts << shortcut;
    }
}

QString TemplateDesignChildFrame::currentFile()
{
    return getDoc() ? getDoc()->fileName() : emptyName();
}

QString TemplateDesignChildFrame::currentFileName()
{
    return getDoc() ? MXFixedChildFrame::currentFileName() : emptyName();
}

bool TemplateDesignChildFrame::loadFile(const QString &path)
{
    // A window keeps the one document it has.
    if (getDoc())
        return false;
    if (!MXFixedChildFrame::loadFile(path))
        return false;
    takeDocument();
    return true;
}

bool TemplateDesignChildFrame::loadCloudFile(MXDocument *doc)
{
    if (getDoc() || !doc || !MXFixedChildFrame::loadCloudFile(doc))
        return false;
    takeDocument();
    return true;
}

void TemplateDesignChildFrame::takeDocument()
{
    MXDocument *doc = getDoc();
    connect(doc, &MXDocument::scaleChanged, this, &TemplateDesignChildFrame::updateZoom, Qt::UniqueConnection);
    connect(doc, &MXDocument::docModifyed, this, &TemplateDesignChildFrame::onDocContentChanged,
            Qt::UniqueConnection);
    onDocLoadFinished();
}

void TemplateDesignChildFrame::onDocLoadFinished()
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    m_canvas->loadDoc(doc);
    m_canvas->changeReadMode(0);
    m_canvas->changeZoomMode(4);
    m_canvas->initFinished();
    updateRibbons(0xffff);
    if (m_canvas->isTemplateRefused()) {
        // Told once the window shows its pages, not from inside the
        // loading that a caller is still waiting on.
        const QString text = m_canvas->templateRefusal();
        QTimer::singleShot(0, this, [this, text]() {
            MXMessageBox::information(this, QStringLiteral("错误"), text, MXMessageBox::Ok, MXMessageBox::Information);
        });
    }
    const QString name = currentFileName();
    MXMainWindow *main = mainWindow();
    if (!main)
        return;
    main->setWindowTitle(name.isEmpty() ? emptyName() : name);
    MXTitleBar *title = main->titleBar();
    if (MXTitleBarTabItem *item = title ? title->naviBar()->findItem(this) : nullptr)
        item->setText(name.isEmpty() ? emptyName() : tr("模板设计器—") + name);
}

void TemplateDesignChildFrame::onDocContentChanged(bool changed)
{
    // save() and close() go by the flag, with or without a tab.
    setDocChanged(changed);
    MXMainWindow *main = mainWindow();
    MXTitleBar *title = main ? main->titleBar() : nullptr;
    if (title) {
        MXNavigationBar *tabs = title->naviBar();
        if (MXTitleBarTabItem *item = tabs->findItem(this)) {
            item->setChanged(changed);
            for (QAbstractItemView *list : tabs->findChildren<QAbstractItemView *>())
                list->viewport()->update();
        }
    }
    updateSaveAction();
}

void TemplateDesignChildFrame::showError(const QString &text)
{
    MXMessageBox::information(this, tr("错误"), text, MXMessageBox::Ok, MXMessageBox::Information);
}

void TemplateDesignChildFrame::onOpenaction()
{
    const QString path = getOpenFileName(this, "打开模板文件", MXGlobalManager::instance()->lastFileDialogPath(),
                                         tr("模板文档(*.ofd)"), nullptr);
    if (!path.isEmpty())
        openTemplate(path);
}

void TemplateDesignChildFrame::openTemplate(const QString &path)
{
    if (!MXDocManager::isTemplateDoc(path)) {
        showError(tr("不是模板文件，请选择模板文件或重新创建模板文件！"));
        return;
    }
    if (getDoc()) {
        emit openNewFile(path, false);
        return;
    }
    if (MXDocManager::instance()->getDoc(path)) {
        if (MXMainWindow *main = mainWindow())
            main->setActiveSubWindow(main->findChildFrame(path));
        return;
    }
    loadFile(path);
}

void TemplateDesignChildFrame::onFromImgaction()
{
    InputFromImgDialog dialog(this);
    if (dialog.doModel() == QDialog::Accepted)
        createTemplate(dialog.sourceFilePath(), dialog.saveFilePath());
}

void TemplateDesignChildFrame::onFromFileaction()
{
    InputFromFileDialog dialog(this);
    if (dialog.doModel() == QDialog::Accepted)
        createTemplate(dialog.sourceFilePath(), dialog.saveFilePath());
}

bool TemplateDesignChildFrame::isSameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

bool TemplateDesignChildFrame::isOpenDocument(const QString &path)
{
    MXDocManager *registry = MXDocManager::instance();
    if (registry->getDoc(path))
        return true;
    const QList<MXDocument *> documents = registry->documents();
    for (MXDocument *doc : documents) {
        const QString name = doc ? doc->fileName() : QString();
        if (!name.isEmpty() && !doc->isUrl() && isSameFile(name, path))
            return true;
    }
    return false;
}

bool TemplateDesignChildFrame::createTemplate(const QString &source, const QString &target)
{
    // The engine would write over a file a window is showing: refused
    // before anything is written.
    if (isSameFile(source, target) || isOpenDocument(target)) {
        showError(tr("不能覆盖源文件或已打开的文件！"));
        return false;
    }
    // The conversion runs on a worker while this window stays live; the
    // window closing stops it and goes at once.
    if (m_conversion)
        return false;
    TemplateConvertJob job(source, target);
    m_conversion = &job;
    m_closedWhileConverting = false;
    const QPointer<TemplateDesignChildFrame> self(this);
    const TemplateConvertJob::Outcome outcome = job.runWithProgress(this, closePassage(this));
    if (!self)
        return false;
    m_conversion = nullptr;
    if (outcome == TemplateConvertJob::Stopped) {
        Log::instance()->info(QStringLiteral("designer: making %1 from %2 stopped").arg(target, source));
        return false;
    }
    // Done before the close could stop it: the file is whole, but the
    // window is going, and nothing more is said or opened in it.
    if (m_closedWhileConverting) {
        Log::instance()->info(QStringLiteral("designer: %1 made from %2 as its window closed").arg(target, source));
        return false;
    }
    if (outcome == TemplateConvertJob::Failed) {
        Log::instance()->warn(QStringLiteral("designer: converting %1 to %2 failed: %3")
                                  .arg(source, target, job.errorString()));
        showError(tr("文件转换失败！"));
        return false;
    }
    // The engine leaves a source's seals and signatures out of a template:
    // they could hold for no filled document.  The user hears it once.
    if (job.sourceSignatures() > 0)
        MXMessageBox::information(this, tr("提示"), tr("源文档中的签章和签名不会带入模板。"), MXMessageBox::Ok,
                                  MXMessageBox::Information);
    // A page the engine could not read in its time (a hostile PDF) is in
    // the template as far as it went: the user hears which.
    const QList<QPair<int, QString>> partly = job.partlyWritten();
    if (!partly.isEmpty()) {
        Log::instance()->warn(QStringLiteral("designer: %1 made from %2 in part: page %3: %4")
                                  .arg(target, source)
                                  .arg(partly.first().first)
                                  .arg(partly.first().second));
        MXMessageBox::information(this, tr("提示"),
                                  tr("模板已创建，但第%1页不完整。").arg(MXUtil_pageListText(partly, 5)),
                                  MXMessageBox::Ok, MXMessageBox::Warning);
    }
    if (getDoc()) {
        emit openNewFile(target, true);
        return true;
    }
    loadFile(target);
    if (!getDoc()) {
        showError(tr("文件转换失败！"));
        return false;
    }
    getDoc()->changeDocStatus(true);
    return true;
}

void TemplateDesignChildFrame::onPreviewaction()
{
    if (getDocChanged()) {
        MXMessageBox::information(this, tr("提示"), tr("文档已经修改，请先保存然后预览"), MXMessageBox::Ok,
                                  MXMessageBox::Information);
        return;
    }
    if (m_canvas->topLevelFieldCount() == 0) {
        showError(tr("当前没有域，请先添加域！"));
        return;
    }
    MXDocument *doc = getDoc();
    PreviewSourceSelectDialog dialog(mainWindow(), doc ? doc->fileName() : QString(), m_canvas->topLevelFields());
    dialog.doModel();
}

void TemplateDesignChildFrame::onSaveaction()
{
    save();
}

bool TemplateDesignChildFrame::saveFile(const QString &)
{
    MXDocument *doc = getDoc();
    if (!doc)
        return false;
    // A seal the template still carries (one made before seals were left
    // out) would break with this save and stand on every filled document:
    // written only with the user's word.
    if (!m_sealBreakAgreed && doc->getSignatureManager() && doc->getSignatureManager()->getSignCount() > 0) {
        const int answer = MXMessageBox::information(this, tr("提示"),
            tr("本模板含有签章，保存后签章将不能再通过验证，由模板填写的文档也将带有无效的签章。"
               "建议从无签章的文档重新创建模板。是否仍然保存？"),
            MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Question);
        if (answer != MXMessageBox::Yes)
            return false;
        m_sealBreakAgreed = true;
    }
    // A record the store refuses must not let the save report success
    // with fields missing from the file.
    if (!m_canvas->saveFields()) {
        showError(tr("保存失败！"));
        return false;
    }
    // Other readers show the fields through their appearance; a part the
    // engine refuses leaves the rest of the save alone.
    if (!TemplateAppearance::write(doc->getFormManager(), doc->getPageCount()))
        Log::instance()->warn(QStringLiteral("designer: the fields' appearance of %1 is incomplete").arg(doc->fileName()));
    if (!doc->save()) {
        showError(tr("保存失败！"));
        return false;
    }
    return true;
}

bool TemplateDesignChildFrame::close()
{
    // A template being made from here is stopped: nothing is written and
    // the window goes without waiting for the conversion's page.
    if (m_conversion) {
        m_closedWhileConverting = true;
        m_conversion->stop();
    }
    MXDocument *doc = getDoc();
    if (!doc)
        return true;
    if (!getDocChanged()) {
        MXDocManager::instance()->close(doc->fileName());
        return true;
    }
    if (m_closeQuestion) {
        m_closeQuestion->raise();
        m_closeQuestion->activateWindow();
        return false;
    }
    auto *box = new MXMessageBox(this);
    m_closeQuestion = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(true);
    box->setText(tr("提示"), tr("是否保存对文件") + doc->fileName() + tr("的修改?"));
    box->setStandardButtons(MXMessageBox::Yes | MXMessageBox::No | MXMessageBox::Cancel);
    box->setButtonText(MXMessageBox::Yes, tr("保存"));
    box->setButtonText(MXMessageBox::No, tr("不保存"));
    box->setButtonText(MXMessageBox::Cancel, tr("取消"));
    box->setIcon(MXMessageBox::Information);
    // The answer is acted on once the box has finished emitting: saving may
    // ask more in loops of their own, which would free the box under its
    // own signal when the answer came from outside any event loop, and
    // closing deletes the box's parent.
    connect(box, &QDialog::finished, this, [this, box]() {
        const int answer = box->getStandardButtons();
        m_closeQuestion.clear();
        QMetaObject::invokeMethod(this, [this, answer]() { onCloseFile(answer); }, Qt::QueuedConnection);
    });
    box->show();
    return false;
}

void TemplateDesignChildFrame::onCloseFile(int answer)
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    bool go = false;
    switch (answer) {
    case MXMessageBox::Yes:
        // A save that failed keeps the window and its changes: closing
        // now would lose them.
        go = save();
        break;
    case MXMessageBox::No:
        go = true;
        break;
    default:
        break;
    }
    if (go) {
        setDocChanged(false);
        MXDocManager::instance()->close(doc->fileName());
    }
    if (MXMainWindow *main = mainWindow())
        main->sureCloseFile(this, go);
    else if (go)
        deleteLater();
}
