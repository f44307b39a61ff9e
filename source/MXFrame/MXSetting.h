#ifndef MXSETTING_H
#define MXSETTING_H

#include "MXFrame_global.h"

#include <QDomNode>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class MXFrame;
class QTimer;
class QWidget;

// The application settings of one main frame.  Readers take the public
// members directly (through MXFrame::getSetting()); nothing is cached
// elsewhere.
//
// The stored members live in the "AppSet" section of "config.xml", in five
// groups found by their position among the section's child elements (an
// element named "Network", the web transfer settings, never counts):
//   1 display:   PageLayout, DefaultZoomMode, DefaultZoomPercent, DefaultpPageBG
//   2 general:   SaveDocIntervalEnable, SaveDocIntervalMin, IsSaveDocBeforeClose,
//                IsShowMousePos, AutoLineReaderEnable, AutoLineReaderSize,
//                IsFullScreenInOther
//   3 signature: CheckSignOnOpen, CheckSignOnPrint, ShowDeleteSign
//   4 servers:   AuthAddress, ResAddress, gzAddress ("ServerSet" when made here)
//   5 log:       Enable, the event log switch (read only)
// Inside a group a setting is the child element of its name; its first
// child text holds the value: integers in decimal, booleans "0"/"1" (any
// non-zero number reads true), the colour and the addresses as text.  A
// missing or malformed value reads as 0, false or empty.
//
// The other members are run-time switches of the embedding interface and
// the application bar, and the default seal provider; they start at their
// defaults with every frame and are never stored.
//
// Values outside what the settings dialog offers are kept as read, and
// guarded where they are used: see the "...InUse" functions.
class MXFRAME_EXPORT MXSetting : public QObject
{
    Q_OBJECT
public:
    // Reads the configuration manager's "AppSet" section (switching the
    // event log) and starts the auto-save timer when it is on.  frame may
    // be null: nothing is then applied or saved.
    explicit MXSetting(MXFrame *frame);
    ~MXSetting() override;

    // --- Stored in "AppSet" ---------------------------------------------

    // Reading mode a document opens in: 0 single page continuous,
    // 1 single page, 2 two pages continuous, 3 two pages.
    int PageLayout = 0;
    // Zoom mode a document opens in: 0 actual size, 1 fit width,
    // 2 fit height, 3 fit page, 4 custom.
    int DefaultZoomMode = 0;
    int DefaultZoomPercent = 100;
    // Background of the page view, "#" and six hexadecimal digits.
    QString DefaultpPageBG = QStringLiteral("#a0a0a0");
    bool SaveDocIntervalEnable = false;
    int SaveDocIntervalMin = 5;
    // The page view shows the pointer's page coordinates (0 or 1).
    int IsShowMousePos = 0;
    // With several screens, full-screen reading uses another one (0 or 1).
    int IsFullScreenInOther = 0;
    bool IsSaveDocBeforeClose = true;
    // Kept and written back; nothing acts on them.
    bool AutoLineReaderEnable = false;
    int AutoLineReaderSize = 20;
    bool CheckSignOnOpen = true;
    bool CheckSignOnPrint = true;
    bool ShowDeleteSign = true;

    // Repeating; each timeout saves every document window of the frame.
    QTimer *autoSaveTimer = nullptr;

    // What the settings dialog may change and cancelling gives back.
    struct Snapshot
    {
        int PageLayout = 0;
        int DefaultZoomMode = 0;
        int DefaultZoomPercent = 100;
        QString DefaultpPageBG;
        bool SaveDocIntervalEnable = false;
        int SaveDocIntervalMin = 5;
        bool IsSaveDocBeforeClose = true;
        bool AutoLineReaderEnable = false;
        int AutoLineReaderSize = 20;
        bool CheckSignOnOpen = true;
        bool CheckSignOnPrint = true;
        bool ShowDeleteSign = true;
    };
    Snapshot snapshot;

    // --- Run-time only ---------------------------------------------------

    // Provider of the seal component used by default.
    QString defaultSealProvider = QStringLiteral("mirvex");

    // Base addresses of the authentication, resource and login servers
    // (stored; an empty stored text reads as the build's default).
    QString AuthAddress;
    QString ResAddress;
    QString gzAddress;
    // Base address of the cloud document service (run-time only: taken
    // from installedCloudAddress() when the settings are made).
    QString CloudAddress;

    // Commands the embedding page may switch off.
    bool f_open = true;
    bool f_import = true;
    bool f_export = true;
    bool f_save = true;
    bool f_saveas = true;
    bool f_print = true;
    bool f_close = true;
    bool f_exit = true;
    bool d_sealsign = true;
    bool d_crosssign = true;
    bool d_verifysign = true;
    bool d_deletesign = true;

    bool ribbonBarVisible = true;
    bool w_statusbar = true;
    bool w_navigator = true;
    // Navigation view a document opens with: -1 none, 0 outline,
    // 1 thumbnails, 2 bookmarks, 3 semantic tree, -2 the document decides.
    int navigatorView = -2;
    // State per ribbon control id, given while no document window is open.
    QMap<QString, int> toolStates;

    MXFrame *frame = nullptr;

    // --- Section ---------------------------------------------------------

    // Reads the section; a null node changes nothing.  Switches the event
    // log by group 5's "Enable" (off without it).
    void loadAppSet(QDomNode &appSet);
    // Writes the members back into the section in place (not to disk).
    // Only IsShowMousePos, IsFullScreenInOther, the fourth group (after
    // exactly three groups) and its addresses are created when missing;
    // "Enable" is never written.
    void saveAppSet(const QDomNode &appSet);

    // Built-in server addresses (the build's MIRVEX_AUTH_URL,
    // MIRVEX_RES_URL, MIRVEX_LOGIN_URL; empty unless the build sets them).
    static QString defaultAuthAddress();
    static QString defaultResAddress();
    static QString defaultLoginAddress();
    // Base address of the cloud document service as installed: "[Cloud]
    // base" of the program folder's "Config.ini", else the build's
    // MIRVEX_CLOUD_URL.
    static QString installedCloudAddress();

    // --- Values as used ----------------------------------------------------

    // PageLayout, or 0 outside 0..3.
    int pageLayoutInUse() const;
    // DefaultZoomMode, or 0 outside 0..4.
    int zoomModeInUse() const;
    // DefaultZoomPercent as a factor, held to 10 % .. 6400 %.
    float zoomScaleInUse() const;
    // Milliseconds between auto-saves; 0 (no auto-save) when it is off or
    // the interval is not a positive number of minutes.
    int autoSaveIntervalInUse() const;

    // --- Actions -----------------------------------------------------------

    // Starts the auto-save timer when auto-save is on; otherwise nothing.
    void initApp();
    // Stops the timer and starts it again as the settings say.
    void syncAutoSaveTimer();
    // The active document window takes zoom, reading mode and zoom mode,
    // and refreshes its zoom, reading-mode and background controls.
    void changedCurDoc();
    void save();
    void restore();
    // The settings dialog over parent with the seal providers' names.
    // Accepted: applied to the active document and written to the
    // per-user "config.xml".  Otherwise the snapshot comes back and the
    // timer follows it; the mouse-position, full-screen and address
    // settings and the provider keep what the dialog set, in memory.
    void showAppSet(QWidget *parent, const QStringList &providers);

    // True while an auto-save runs.
    bool isAutoSaving() const { return m_autoSaving; }

public slots:
    // Saves every document window of the frame; a tick that comes while a
    // save still runs (a message box's loop) is skipped.
    void slotDocSaveTime();

private:
    bool m_autoSaving = false;
};

#endif // MXSETTING_H
