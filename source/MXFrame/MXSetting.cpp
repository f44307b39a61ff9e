/*
 * Keeps the program's settings as plain members, reads them from the configuration's section and
 * writes them back. Groups in that section are found by position, so reading and writing both go
 * through findGroups(). Members hold the numbers as read, and the ...InUse() methods turn them
 * into usable values. showAppSet() ties it together: save() takes a snapshot, the dialog edits
 * this object, then the values are either applied and written or put back by restore(). A timer
 * started from the same values saves the open files.
 */
#include "MXSetting.h"

#include "Log.h"
#include "MXConfigManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXSettingDialog.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <climits>

#ifndef MIRVEX_AUTH_URL
// The build may define each of the four addresses beforehand, and its definition then wins over
// the one here.
#define MIRVEX_AUTH_URL ""
#endif
#ifndef MIRVEX_RES_URL
#define MIRVEX_RES_URL ""
#endif
#ifndef MIRVEX_LOGIN_URL
#define MIRVEX_LOGIN_URL ""
#endif
#ifndef MIRVEX_CLOUD_URL
#define MIRVEX_CLOUD_URL ""
#endif

namespace {

// The web transfer settings share the section; they are read by name
// elsewhere and are never one of the numbered groups.
const char kNetworkGroup[] = "Network";

// The limits zoomScaleInUse() keeps to, as scales 0.1 and 64.
const int kMinZoomPercent = 10;
const int kMaxZoomPercent = 6400;

// The five groups of the section by position; a missing group is null.
struct Groups
{
    QDomElement at[5];
    int count = 0;
};

// Tag names other than the skipped one are not checked. Children A, Network, B give A at 0, B at 1
// and a count of 2; elements after the fifth group are ignored. The elements are handles on the
// document's own nodes, so writing through them changes the document.
Groups findGroups(const QDomNode &appSet)
{
    Groups groups;
    for (QDomElement e = appSet.firstChildElement(); !e.isNull() && groups.count < 5;
         e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String(kNetworkGroup))
            continue;
        groups.at[groups.count++] = e;
    }
    return groups;
}

// The text of the first child of the group's element of that name: a
// missing element, or one whose first child is not text, gives "".
QString readText(const QDomElement &group, const char *name)
{
    // Calls on a null element give null nodes, so a whole missing group reads as empty text
    // without a check here.
    const QDomNode first = group.firstChildElement(QLatin1String(name)).firstChild();
    if (first.isText())
        return first.nodeValue();
    return QString();
}

// Text that is not a number gives 0: " 12 " reads as 12, "abc" and a missing element as 0.
int readInt(const QDomElement &group, const char *name)
{
    return readText(group, name).trimmed().toInt();
}

// Only numbers count: "2" is true, while the word "true" reads as 0 and so is false.
bool readBool(const QDomElement &group, const char *name)
{
    return readInt(group, name) != 0;
}

// Replaces the value of the element's first child; an element without
// children keeps none.
void writeText(const QDomElement &group, const char *name, const QString &value)
{
    // On a missing element or child this does nothing, so an element that may be absent has to be
    // made with ensureElement() first.
    group.firstChildElement(QLatin1String(name)).firstChild().setNodeValue(value);
}

void writeInt(const QDomElement &group, const char *name, int value)
{
    writeText(group, name, QString::number(value, 10));
}

void writeBool(const QDomElement &group, const char *name, bool value)
{
    writeText(group, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// A new element with an empty text child, ready to take its value.
QDomElement makeElement(QDomElement parent, const char *name)
{
    // Made by the parent's document but not yet attached; the caller decides where it goes. The
    // empty text child matters because writeText() only changes a first child that is there.
    QDomDocument doc = parent.ownerDocument();
    QDomElement element = doc.createElement(QLatin1String(name));
    element.appendChild(doc.createTextNode(QString()));
    return element;
}

// Does nothing for a null group or when the element exists, even an empty one. The new element
// goes right after the one named by `after`, or last when no such name is given or found.
void ensureElement(QDomElement group, const char *name, const char *after = nullptr)
{
    if (group.isNull() || !group.firstChildElement(QLatin1String(name)).isNull())
        return;
    const QDomElement element = makeElement(group, name);
    const QDomElement anchor
        = after ? group.firstChildElement(QLatin1String(after)) : QDomElement();
    if (anchor.isNull())
        group.appendChild(element);
    else
        group.insertAfter(element, anchor);
}

// An address is written even into an element left empty (as shipped):
// the address typed in the dialog would be lost otherwise.  An empty
// address leaves such an element as it is.
void writeAddress(QDomElement group, const char *name, const QString &value)
{
    ensureElement(group, name);
    QDomElement element = group.firstChildElement(QLatin1String(name));
    if (!element.hasChildNodes() && !value.isEmpty())
        element.appendChild(element.ownerDocument().createTextNode(QString()));
    writeText(group, name, value);
}

QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

MXSetting::MXSetting(MXFrame *owner)
    : QObject(owner)
    , frame(owner)
{
    // The defaults come first, so that they stand when there is no configuration manager or its
    // section is null.
    AuthAddress = defaultAuthAddress();
    ResAddress = defaultResAddress();
    gzAddress = defaultLoginAddress();
    CloudAddress = installedCloudAddress();
    if (MXConfigManager *config = MXGlobalManager::instance()->configManager())
        loadAppSet(config->m_appSetNode);
    // initApp() uses the timer and the loaded values, so it has to come after both.
    autoSaveTimer = new QTimer(this);
    connect(autoSaveTimer, &QTimer::timeout, this, &MXSetting::slotDocSaveTime);
    initApp();
}

MXSetting::~MXSetting() = default;

QString MXSetting::defaultAuthAddress()
{
    return QStringLiteral(MIRVEX_AUTH_URL);
}

QString MXSetting::defaultResAddress()
{
    return QStringLiteral(MIRVEX_RES_URL);
}

QString MXSetting::defaultLoginAddress()
{
    return QStringLiteral(MIRVEX_LOGIN_URL);
}

QString MXSetting::installedCloudAddress()
{
    const QString file = MXGlobalManager::instance()->programPath() + QStringLiteral("/Config.ini");
    const QSettings installed(file, QSettings::IniFormat);
    // Trimmed before the test, so an entry of blanks only falls back to the built-in address as a
    // missing one does.
    return orDefault(installed.value(QStringLiteral("Cloud/base")).toString().trimmed(),
        QStringLiteral(MIRVEX_CLOUD_URL));
}

// --- Section ----------------------------------------------------------------------

void MXSetting::loadAppSet(QDomNode &appSet)
{
    // A null section leaves the members as they are. A section with missing groups does not: their
    // numbers become 0 and their switches false.
    if (appSet.isNull())
        return;
    const Groups groups = findGroups(appSet);
    const QDomElement &view = groups.at[0];
    // Numbers are taken unchecked. An out-of-range one stays in the member and is written back as
    // it was, while the ...InUse() methods give the value to work with.
    PageLayout = readInt(view, "PageLayout");
    DefaultZoomMode = readInt(view, "DefaultZoomMode");
    DefaultZoomPercent = readInt(view, "DefaultZoomPercent");
    DefaultpPageBG = readText(view, "DefaultpPageBG");

    const QDomElement &common = groups.at[1];
    SaveDocIntervalEnable = readBool(common, "SaveDocIntervalEnable");
    SaveDocIntervalMin = readInt(common, "SaveDocIntervalMin");
    IsSaveDocBeforeClose = readBool(common, "IsSaveDocBeforeClose");
    IsShowMousePos = readInt(common, "IsShowMousePos");
    AutoLineReaderEnable = readBool(common, "AutoLineReaderEnable");
    AutoLineReaderSize = readInt(common, "AutoLineReaderSize");
    IsFullScreenInOther = readInt(common, "IsFullScreenInOther");

    const QDomElement &sign = groups.at[2];
    CheckSignOnOpen = readBool(sign, "CheckSignOnOpen");
    CheckSignOnPrint = readBool(sign, "CheckSignOnPrint");
    ShowDeleteSign = readBool(sign, "ShowDeleteSign");

    const QDomElement &server = groups.at[3];
    // A missing or empty address gives the built-in one.
    AuthAddress = orDefault(readText(server, "AuthAddress"), defaultAuthAddress());
    ResAddress = orDefault(readText(server, "ResAddress"), defaultResAddress());
    gzAddress = orDefault(readText(server, "gzAddress"), defaultLoginAddress());

    // The fifth group acts on the log at once and is not kept in a member, so saveAppSet() does
    // not write it. When the group is missing, 0 is read and the log is switched off.
    Log::instance()->enable(readInt(groups.at[4], "Enable") != 0);
}

void MXSetting::saveAppSet(const QDomNode &appSet)
{
    if (appSet.isNull() || !appSet.isElement())
        return;
    // Not const, since the fourth entry may be filled in below.
    Groups groups = findGroups(appSet);
    const QDomElement &view = groups.at[0];
    writeInt(view, "PageLayout", PageLayout);
    writeInt(view, "DefaultZoomMode", DefaultZoomMode);
    writeInt(view, "DefaultZoomPercent", DefaultZoomPercent);
    writeText(view, "DefaultpPageBG", DefaultpPageBG);

    const QDomElement &common = groups.at[1];
    // Values can only be written into elements that exist, so these two are added when missing,
    // before the writes below.
    ensureElement(common, "IsShowMousePos", "IsSaveDocBeforeClose");
    ensureElement(common, "IsFullScreenInOther");
    writeBool(common, "SaveDocIntervalEnable", SaveDocIntervalEnable);
    writeInt(common, "SaveDocIntervalMin", SaveDocIntervalMin);
    writeBool(common, "IsSaveDocBeforeClose", IsSaveDocBeforeClose);
    writeInt(common, "IsShowMousePos", IsShowMousePos);
    writeBool(common, "AutoLineReaderEnable", AutoLineReaderEnable);
    writeInt(common, "AutoLineReaderSize", AutoLineReaderSize);
    writeInt(common, "IsFullScreenInOther", IsFullScreenInOther);

    const QDomElement &sign = groups.at[2];
    writeBool(sign, "CheckSignOnOpen", CheckSignOnOpen);
    writeBool(sign, "CheckSignOnPrint", CheckSignOnPrint);
    writeBool(sign, "ShowDeleteSign", ShowDeleteSign);

    // With exactly three groups, an element appended now becomes the fourth, which is where
    // loadAppSet() looks for the addresses. Its name plays no part in finding it.
    if (groups.count == 3) {
        QDomElement section = appSet.toElement();
        groups.at[3] = section.ownerDocument().createElement(QStringLiteral("ServerSet"));
        section.appendChild(groups.at[3]);
    } else if (groups.count < 3) {
        // A fourth group made now would be read as an earlier one next time.
        MXFRAME_INFO("MXSetting::saveAppSet",
            QStringLiteral("MXSetting::saveAppSet: AppSet holds %1 groups of 5; server addresses "
                           "not written")
                .arg(groups.count));
        return;
    }
    const QDomElement &server = groups.at[3];
    writeAddress(server, "AuthAddress", AuthAddress);
    writeAddress(server, "ResAddress", ResAddress);
    writeAddress(server, "gzAddress", gzAddress);
}

// --- Values as used ---------------------------------------------------------------

int MXSetting::pageLayoutInUse() const
{
    // Layouts 0 to 3 are used as they are; 7 or -1 gives 0.
    return PageLayout >= 0 && PageLayout <= 3 ? PageLayout : 0;
}

int MXSetting::zoomModeInUse() const
{
    return DefaultZoomMode >= 0 && DefaultZoomMode <= 4 ? DefaultZoomMode : 0;
}

float MXSetting::zoomScaleInUse() const
{
    // 150 gives 1.5; a missing setting reads as 0 and is raised to 10 percent, 0.1; 9999 is
    // lowered to 6400 percent, 64.
    return qBound(kMinZoomPercent, DefaultZoomPercent, kMaxZoomPercent) * 0.01f;
}

int MXSetting::autoSaveIntervalInUse() const
{
    // 0 stands for no automatic saving, which initApp() relies on.
    if (!SaveDocIntervalEnable || SaveDocIntervalMin <= 0)
        return 0;
    // Minutes to milliseconds: 5 gives 300000. The product is made in 64 bits because 40000
    // minutes would be 2400000000, more than an int holds; such values are cut to INT_MAX.
    return int(qMin<qint64>(qint64(SaveDocIntervalMin) * 60000, INT_MAX));
}

// --- Actions ----------------------------------------------------------------------

void MXSetting::initApp()
{
    // Only ever starts the timer. With saving switched off it leaves a running timer alone, which
    // is why syncAutoSaveTimer() stops it first.
    const int interval = autoSaveIntervalInUse();
    if (interval > 0)
        autoSaveTimer->start(interval);
}

void MXSetting::syncAutoSaveTimer()
{
    autoSaveTimer->stop();
    initApp();
}

void MXSetting::changedCurDoc()
{
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    MXDocument *doc = window ? window->getDoc() : nullptr;
    MXDocViewScene *view = window ? window->getView() : nullptr;
    // Done before the document check, so a fixed view takes the settings even when its window has
    // no document. The cast of a null view is null, so no window is fine too.
    if (auto *fixed = qobject_cast<MXFixedDocViewScene *>(view))
        fixed->applySetting(this);
    if (!doc || !view)
        return;
    // The checked values are used here, so an out-of-range setting does not reach the document or
    // the view.
    doc->setScale(zoomScaleInUse());
    view->changeReadMode(pageLayoutInUse());
    view->changeZoomMode(zoomModeInUse());
    window->updateRibbons(MXFixedChildFrame::RibbonZoom | MXFixedChildFrame::RibbonReadMode
        | MXFixedChildFrame::RibbonSeparator);
}

void MXSetting::save()
{
    // The fields listed here and in restore() have to match: one restored but not saved would come
    // back with an old or initial value.
    snapshot.PageLayout = PageLayout;
    snapshot.DefaultZoomMode = DefaultZoomMode;
    snapshot.DefaultZoomPercent = DefaultZoomPercent;
    snapshot.DefaultpPageBG = DefaultpPageBG;
    snapshot.SaveDocIntervalEnable = SaveDocIntervalEnable;
    snapshot.SaveDocIntervalMin = SaveDocIntervalMin;
    snapshot.IsSaveDocBeforeClose = IsSaveDocBeforeClose;
    snapshot.AutoLineReaderEnable = AutoLineReaderEnable;
    snapshot.AutoLineReaderSize = AutoLineReaderSize;
    snapshot.CheckSignOnOpen = CheckSignOnOpen;
    snapshot.CheckSignOnPrint = CheckSignOnPrint;
    snapshot.ShowDeleteSign = ShowDeleteSign;
}

void MXSetting::restore()
{
    PageLayout = snapshot.PageLayout;
    DefaultZoomMode = snapshot.DefaultZoomMode;
    DefaultZoomPercent = snapshot.DefaultZoomPercent;
    DefaultpPageBG = snapshot.DefaultpPageBG;
    SaveDocIntervalEnable = snapshot.SaveDocIntervalEnable;
    SaveDocIntervalMin = snapshot.SaveDocIntervalMin;
    IsSaveDocBeforeClose = snapshot.IsSaveDocBeforeClose;
    AutoLineReaderEnable = snapshot.AutoLineReaderEnable;
    AutoLineReaderSize = snapshot.AutoLineReaderSize;
    CheckSignOnOpen = snapshot.CheckSignOnOpen;
    CheckSignOnPrint = snapshot.CheckSignOnPrint;
    ShowDeleteSign = snapshot.ShowDeleteSign;
}

void MXSetting::showAppSet(QWidget *parent, const QStringList &providers)
{
    MXFRAME_INFO("MXSetting::showAppSet", QStringLiteral("MXSetting::showAppSet"));
    // The dialog is given this object to edit, so the snapshot has to be taken before it opens.
    save();
    int result = 0;
    {
        // The parent may go while the dialog runs its loop, and take the
        // dialog with it.
        QPointer<MXSettingDialog> dialog = new MXSettingDialog(providers, this, parent);
        result = dialog->doModel();
        // The pointer is null when the parent has already taken the dialog along, and deleting
        // null does nothing.
        delete dialog.data();
    }
    // Only a result of 1 keeps the changes; any other one, the initial 0 included, puts the old
    // values back.
    if (result == 1) {
        changedCurDoc();
        MXConfigManager *config = MXGlobalManager::instance()->configManager();
        // This changes the section in memory only; configSave() then writes it out. When that
        // fails, the new values still hold for this run and the failure is logged.
        saveAppSet(config->m_appSetNode);
        if (!config->configSave())
            MXFRAME_INFO("MXSetting::showAppSet",
                QStringLiteral("MXSetting::showAppSet: config.xml could not be written"));
        return;
    }
    // The section was not touched yet, so putting the members back is enough and nothing is
    // written.
    restore();
    // The dialog's auto-save box and interval moved the timer as the user
    // clicked; it follows the restored values again.
    syncAutoSaveTimer();
}

void MXSetting::slotDocSaveTime()
{
    // A save that asks the user spins a loop of its own, in which this
    // timer fires again.
    if (m_autoSaving || !frame)
        return;
    // The loop run by a save may also destroy this object along with its frame. The flag is reset
    // only when the object is still there, since writing to it otherwise would touch freed memory.
    QPointer<MXSetting> alive(this);
    m_autoSaving = true;
    frame->saveFileAll();
    if (alive)
        m_autoSaving = false;
}
