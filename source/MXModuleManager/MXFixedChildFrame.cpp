#include "MXFixedChildFrame.h"
#include "MXFixedChildFrame_p.h"

#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXMainWindow.h"
#include "MXPanel.h"
#include "MXRibbonBar.h"
#include "MXRibbonSystemMenu.h"
#include "MXRibbonControl.h"
#include "MXShellLog_p.h"
#include "MXWebAddress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

namespace {

const QString kDocIndex = QStringLiteral("docIndex");
const QString kDocVersion = QStringLiteral("docVersion");

// A text with a scheme ("http:", "file:") is a URL and goes through QUrl;
// anything else is a path, whose text is kept as written: QUrl would read
// "100%.ofd" as a broken escape and give back "100%25.ofd".
bool isUrlText(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(text).hasMatch();
}

// The query items of a path text: everything after its first "?", split at
// "&", each item's key before its first "=".
struct PathQuery
{
    QString base;
    QStringList items;
    bool hasQuery = false;

    explicit PathQuery(const QString &text)
    {
        const int mark = text.indexOf(QLatin1Char('?'));
        base = mark < 0 ? text : text.left(mark);
        hasQuery = mark >= 0;
        if (hasQuery)
            items = text.mid(mark + 1).split(QLatin1Char('&'));
    }
    static QString keyOf(const QString &item) { return item.section(QLatin1Char('='), 0, 0); }
    bool has(const QString &key) const
    {
        for (const QString &item : items) {
            if (keyOf(item) == key)
                return true;
        }
        return false;
    }
    QString value(const QString &key) const
    {
        for (const QString &item : items) {
            if (keyOf(item) == key)
                return item.section(QLatin1Char('='), 1);
        }
        return QString();
    }
};

bool hasItem(const QString &text, const QString &key, QString *value)
{
    if (isUrlText(text)) {
        const QUrlQuery query {QUrl(text)};
        if (!query.hasQueryItem(key))
            return false;
        *value = query.queryItemValue(key);
        return true;
    }
    const PathQuery query(text);
    if (!query.has(key))
        return false;
    *value = query.value(key);
    return true;
}

void chopOneSeparator(QString &text)
{
    if (text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('&')))
        text.chop(1);
}

// text without its "docIndex" and "docVersion" items.
QString withoutDocItems(const QString &text)
{
    QString result;
    if (isUrlText(text)) {
        QUrl url(text);
        QUrlQuery query(url);
        query.removeAllQueryItems(kDocIndex);
        query.removeAllQueryItems(kDocVersion);
        url.setQuery(query);
        result = url.toString();
    } else {
        const PathQuery query(text);
        QStringList kept;
        for (const QString &item : query.items) {
            const QString key = PathQuery::keyOf(item);
            if (key != kDocIndex && key != kDocVersion)
                kept << item;
        }
        result = query.base;
        if (!kept.isEmpty())
            result += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    }
    chopOneSeparator(result);
    return result;
}

QString myCloudFileName(const QString &fileName)
{
    return QUrlQuery(QUrl(fileName)).queryItemValue(QStringLiteral("fileName"), QUrl::FullyDecoded);
}

} // namespace

// --- Private ------------------------------------------------------------------

MXDocWatermarkManager *MXFixedChildFramePrivate::watermarksForView() const
{
    if (!doc || !view)
        return nullptr;
    return doc->getWatermarkManager();
}

void MXFixedChildFramePrivate::repaint(int page, bool refreshPanel)
{
    if (view)
        view->updateView(page);
    if (refreshPanel && naviPanel)
        naviPanel->OnUpdateContent();
}

// --- Life -----------------------------------------------------------------------

MXFixedChildFrame::MXFixedChildFrame(MXMainWindow *mainWindow, bool myCloudFile)
    : MXChildFrame(mainWindow, myCloudFile)
    , m_d(new MXFixedChildFramePrivate)
{
    // The window's shortcuts need the focus somewhere in the window: the
    // program's frame is a sub-window, and Qt matches a window shortcut
    // under it only while the focus lies inside it.  A focused widget that
    // goes away (the name editor of a new bookmark) leaves the focus
    // nowhere; the page view takes it then, once the deletion is over.
    m_d->focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now || !old || !isAncestorOf(old))
            return;
        QTimer::singleShot(0, this, [this]() {
            MXDocViewScene *view = getView();
            if (view && isVisible() && !QApplication::focusWidget() && window()->isActiveWindow())
                view->setFocus(Qt::OtherFocusReason);
        });
    });
}

MXFixedChildFrame::~MXFixedChildFrame()
{
    Q_D(MXFixedChildFrame);
    // The window's widgets go after this part of it: their focus changes
    // are none of its business.
    QObject::disconnect(d->focusWatch);
    if (!d->doc)
        return;
    // Only the registry's own document of that name: an adopted document may
    // share the name of one that another frame shows.
    const QString name = d->doc->fileName();
    MXDocManager *registry = MXDocManager::instance();
    if (registry->getDoc(name) == d->doc)
        registry->close(name);
}

MXDocument *MXFixedChildFrame::getDoc() const
{
    return m_d->doc;
}

MXDocViewScene *MXFixedChildFrame::getView() const
{
    return m_d->view;
}

MXRibbonBar *MXFixedChildFrame::ribbonBar() const
{
    return m_d->ribbonBar;
}

MXPanel *MXFixedChildFrame::getNaviPanel() const
{
    return m_d->naviPanel;
}

void MXFixedChildFrame::setView(MXDocViewScene *view)
{
    m_d->view = view;
}

void MXFixedChildFrame::setNaviPanel(MXPanel *panel)
{
    m_d->naviPanel = panel;
}

void MXFixedChildFrame::setRibbonBar(MXRibbonBar *bar)
{
    if (m_d->ribbonBar)
        disconnect(m_d->ribbonBar, &MXRibbonBar::pageBuilt, this, nullptr);
    m_d->ribbonBar = bar;
    // Property sets wait for a tab built late by themselves; the zoom
    // boxes, whose text and validator are set on the widget, are refreshed.
    if (bar)
        connect(bar, &MXRibbonBar::pageBuilt, this, [this]() { updateRibbons(RibbonZoom); });
}

void MXFixedChildFrame::setSaveUrl(const QString &url)
{
    m_d->saveUrl = url;
}

QString MXFixedChildFrame::saveUrl() const
{
    return m_d->saveUrl;
}

bool MXFixedChildFrame::getDocChanged() const
{
    return m_d->docChanged;
}

void MXFixedChildFrame::setDocChanged(bool changed)
{
    m_d->docChanged = changed;
}

bool MXFixedChildFrame::isSavingAs() const
{
    return m_d->savingAs;
}

bool MXFixedChildFrame::isLoading() const
{
    return m_d->loading;
}

// --- Loading and saving -----------------------------------------------------------

bool MXFixedChildFrame::loadFile(const QString &path)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::loadFile",
        QStringLiteral("MXFixedChildFrame::loadFile: %1").arg(MXDoc_addressForLog(path)));
    d->loading = true;
    d->doc = MXDocManager::instance()->open(path);
    d->loading = false;
    return d->doc != nullptr;
}

bool MXFixedChildFrame::loadCloudFile(MXDocument *doc)
{
    m_d->doc = doc;
    return doc != nullptr;
}

bool MXFixedChildFrame::save()
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::save", QStringLiteral("MXFixedChildFrame::save"));
    if (!d->doc)
        return false;
    // A text box being typed belongs to what is saved.
    if (d->view)
        d->view->finishenAnnotAction();
    d->savingAs = false;
    if (!d->docChanged)
        return false;
    return saveFile(d->doc->fileName());
}

bool MXFixedChildFrame::saveAs(QString path)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::saveAs",
        QStringLiteral("MXFixedChildFrame::saveAs: %1").arg(MXDoc_addressForLog(path)));
    if (path.isEmpty() || !d->doc)
        return false;
    if (d->view)
        d->view->finishenAnnotAction();
    d->savingAs = true;
    // A copy saved elsewhere is no longer the cloud list's file.
    setMyCloudFile(false);
    const QString before = d->doc->fileName();
    if (!saveFile(path))
        return false;
    // The window now shows the document under its new name: so does the
    // recent-file list.
    if (MXMainWindow *window = mainWindow(); window && d->doc && d->doc->fileName() != before)
        window->recordSavedAs(before, d->doc->fileName(),
            d->doc->fileFormat() == 1 ? QStringLiteral("pdf") : QStringLiteral("ofd"));
    return true;
}

bool MXFixedChildFrame::saveFile(const QString &)
{
    return false;
}

bool MXFixedChildFrame::close()
{
    return true;
}

bool MXFixedChildFrame::hasUnsavedChanges()
{
    return getDoc() && getDocChanged();
}

bool MXFixedChildFrame::maybeSave()
{
    return true;
}

void MXFixedChildFrame::closeEvent(QCloseEvent *event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

bool MXFixedChildFrame::eventFilter(QObject *watched, QEvent *event)
{
    Q_D(MXFixedChildFrame);
    QWidget *central = centralWidget();
    if (d->view && central && watched == central && event->type() == QEvent::Resize)
        d->view->resize(central->size());
    return MXChildFrame::eventFilter(watched, event);
}

// --- Names ------------------------------------------------------------------------

QString MXFixedChildFrame::getDocVerAndIndexString(QString url)
{
    QString marks;
    QString value;
    if (hasItem(url, kDocIndex, &value))
        marks += QStringLiteral("(文档:%1)").arg(value.toInt() + 1);
    if (hasItem(url, kDocVersion, &value))
        marks += QStringLiteral("(版本:%1)").arg(value.toInt());
    return marks;
}

QString MXFixedChildFrame::toDocVerAndIndexString(QString url)
{
    return withoutDocItems(url) + getDocVerAndIndexString(url);
}

QString MXFixedChildFrame::getFilePath()
{
    Q_D(MXFixedChildFrame);
    return d->doc ? withoutDocItems(d->doc->fileName()) : QString();
}

QString MXFixedChildFrame::docReference(const QString &name, int docIndex, int docVersion)
{
    const QString file = withoutDocItems(name);
    QList<QPair<QString, QString>> items;
    if (docIndex >= 0)
        items.append({kDocIndex, QString::number(docIndex)});
    if (docVersion >= 0)
        items.append({kDocVersion, QString::number(docVersion)});
    if (items.isEmpty())
        return file;
    if (isUrlText(file)) {
        QUrl url(file);
        QUrlQuery query(url);
        for (const auto &item : items)
            query.addQueryItem(item.first, item.second);
        url.setQuery(query);
        return url.toString();
    }
    QStringList texts;
    for (const auto &item : items)
        texts << item.first + QLatin1Char('=') + item.second;
    return file + (file.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + texts.join(QLatin1Char('&'));
}

int MXFixedChildFrame::docItem(const QString &name, const QString &key, int fallback)
{
    QString value;
    return hasItem(name, key, &value) ? value.toInt() : fallback;
}

QString MXFixedChildFrame::currentFile()
{
    Q_D(MXFixedChildFrame);
    if (!d->doc)
        return QString();
    const QString name = d->doc->fileName();
    if (isMyCloudFile())
        return myCloudFileName(name);
    if (d->doc->isUrl())
        return d->doc->cloudFileName() + getDocVerAndIndexString(name);
    return toDocVerAndIndexString(name);
}

QString MXFixedChildFrame::currentFileName()
{
    Q_D(MXFixedChildFrame);
    if (!d->doc)
        return QString();
    const QString name = d->doc->fileName();
    const bool local = !d->doc->isUrl();
    // A web document's title is known only once all of it has arrived.
    if (d->doc->getDocTabDisplay() == 1 && (local || d->doc->isDownloadCloudFileFinished()))
        return d->doc->getDocProperty(QStringLiteral("Title"), -1).toString();
    if (isMyCloudFile()) {
        // A cloud record without a type is named "name." : the name alone.
        QString shown = myCloudFileName(name);
        while (shown.size() > 1 && shown.endsWith(QLatin1Char('.')))
            shown.chop(1);
        return shown;
    }
    if (!local)
        return d->doc->cloudFileName() + getDocVerAndIndexString(name);
    return QFileInfo(withoutDocItems(name)).fileName() + getDocVerAndIndexString(name);
}

// --- Rights and permissions ------------------------------------------------------

void MXFixedChildFrame::updatePerms(enPermsType type, bool allowed, int count)
{
    Q_D(MXFixedChildFrame);
    MXSHELL_INFO("MXFixedChildFrame::updatePerms",
        QStringLiteral("MXFixedChildFrame::updatePerms: %1 %2 %3")
            .arg(int(type))
            .arg(allowed)
            .arg(count));
    if (!d->doc)
        return;
    static const char *const names[] = {"PermsEdit", "PermsAnnot", "PermsExport", "PermsSignature",
        "PermsWatermark", "PrintScreen"};
    if (type >= PERMS_EDIT && type <= PERMS_PRINTSCREEN)
        d->doc->setDocProperty(QLatin1String(names[type]), allowed, -1);
    else if (type == PERMS_PRINT)
        d->doc->setDocProperty(
            QStringLiteral("PermsPrint"), tr("%1,%2").arg(allowed ? 1 : 0).arg(count), -1);
    updateRibbons(RibbonPerms);
}

void MXFixedChildFrame::setDocumentReadOnly(bool readOnly)
{
    Q_D(MXFixedChildFrame);
    if (!d->doc)
        return;
    d->doc->setDocumentReadOnly(readOnly);
    updateRibbons(RibbonPerms);
}

bool MXFixedChildFrame::SaveRight() const
{
    return m_d->saveRight;
}

void MXFixedChildFrame::setSaveRight(int right)
{
    m_d->saveRight = right != 0;
    updateRibbons(RibbonSave);
}

bool MXFixedChildFrame::PrintRight() const
{
    return m_d->printRight;
}

void MXFixedChildFrame::setPrintRight(int right)
{
    m_d->printRight = right != 0;
}

// --- Ribbon helpers -----------------------------------------------------------------

void MXFixedChildFrame::updateControlProp(
    QString objectName, QString name, QVariant value, QString property)
{
    Q_D(MXFixedChildFrame);
    if (objectName.isEmpty() || !d->ribbonBar)
        return;
    d->ribbonBar->setControlProperty(objectName, name, value, property);
}

QVariant MXFixedChildFrame::getControlProp(QString objectName, QString property)
{
    Q_D(MXFixedChildFrame);
    if (objectName.isEmpty() || !d->ribbonBar)
        return QVariant();
    MXRibbonControl *control = d->ribbonBar->control(objectName);
    return control ? control->widgetProperty(property, false) : QVariant();
}

void MXFixedChildFrame::updateToolEnabled(QString objectName, bool enabled, QObject *parent)
{
    if (!parent)
        return;
    // The file menu may not have its entries yet; it keeps the state.
    if (auto *menu = qobject_cast<MXRibbonSystemMenu *>(parent)) {
        menu->setEntryEnabled(objectName, enabled);
        return;
    }
    if (QWidget *widget = parent->findChild<QWidget *>(objectName))
        widget->setEnabled(enabled);
}

// --- Zoom, pages and metadata --------------------------------------------------------

void MXFixedChildFrame::setZoomRadio(float percent)
{
    // A page asks for any number: outside the zoom range (NaN included)
    // the view keeps its scale instead of drawing nothing or running out
    // of memory.
    if (!(percent >= 10.0f && percent <= 6400.0f))
        return;
    if (MXDocument *doc = m_d->doc)
        doc->setScale(percent / 100.0f);
}

float MXFixedChildFrame::getZoomRadio()
{
    MXDocument *doc = m_d->doc;
    return doc ? doc->getScale() * 100.0f : 1.0f;
}

int MXFixedChildFrame::getPageCount()
{
    MXDocument *doc = m_d->doc;
    return doc ? doc->getPageCount() : 0;
}

int MXFixedChildFrame::getCurPageNo()
{
    MXDocViewScene *view = m_d->view;
    return view ? view->curPageNo() : 0;
}

bool MXFixedChildFrame::jumpToPage(int page)
{
    MXDocViewScene *view = m_d->view;
    if (!view)
        return false;
    view->gotoPage(page, QPoint(-1, -1));
    return true;
}

void MXFixedChildFrame::setMetaData(const QString &name, const QString &value)
{
    if (MXDocument *doc = m_d->doc)
        doc->setDocumentMetaData(name, value);
}

QString MXFixedChildFrame::getMetaData(const QString &name)
{
    MXDocument *doc = m_d->doc;
    return doc ? doc->getDocumentMetaData(name) : QString();
}

int MXFixedChildFrame::GetDocSignsCount()
{
    MXDocument *doc = m_d->doc;
    MXDocSignatureManager *signs = doc ? doc->getSignatureManager() : nullptr;
    return signs ? signs->getSignCount() : 0;
}

void MXFixedChildFrame::setSealId(const QString &id)
{
    MXDocument *doc = m_d->doc;
    if (MXDocSignatureManager *signs = doc ? doc->getSignatureManager() : nullptr)
        signs->setSealId(id);
}
