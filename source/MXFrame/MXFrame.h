#ifndef MXFRAME_H
#define MXFRAME_H

#include "MXFrame_global.h"
#include "MXMainWindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class HomeChildFrame;
class MXDocPanel;
class MXFindDialog;
class MXNavigationBar;
class MXSetting;
class MXUserInfoManager;
class MXHttpFile;
class QMenu;
class QDragEnterEvent;
class QDropEvent;

// Library entry points of the frame, called by the first frame of a process
// when it is built and by the last one when it goes: the second closes the
// event log.
MXFRAME_EXPORT bool MXFrame_Initialize();
MXFRAME_EXPORT void MXFrame_Uninitialize();

// The reader's main frame: the shell's main window with the application bar,
// the home page with the plug-ins, and the roads by which documents reach a
// tab (the command line and later starts, the open dialog, the tab strip's
// "+" button, drops): OFD and PDF files open in document windows by their
// first bytes, JPG, PNG and BMP pictures in picture windows.
//
// The program's top-level window creates one frame; the browser plug-in
// creates frames in plug-in mode inside its own widget.  The library state
// (event log, utility managers) lives from the first frame of a process to
// the destruction of the last.
class MXFRAME_EXPORT MXFrame : public MXMainWindow
{
    Q_OBJECT
public:
    MXFrame(QWidget *parent, bool pluginMode);
    ~MXFrame() override;

    bool isPluginMode() const;
    // The frame's application settings; every window reads them here.
    MXSetting *getSetting() const;
    // Frames alive in the process.
    static int frameCount();

    // The find dialog, made with the frame and kept for its life.
    MXFindDialog *getFindDlg() const;
    // The account and cloud client of the frame.
    MXUserInfoManager *getUserInfoMng() const;

    void showTitle(bool show);
    // Shows or hides the navigation panel of every document window.
    void showNavigator(bool show);

    // A local path (with optional "docIndex" and "docVersion" items): shows
    // the tab that has it already, else opens it in the window its first
    // bytes (or, for pictures, its suffix) call for.  Every refusal is told
    // to the user once; false then.
    bool openLocalFile(const QString &filePath);
    // True when head holds at least 10 bytes and begins as the document kind
    // of suffix ("ofd": "PK", "pdf": "%PDF-") says.  The path is not read.
    bool checkFileFormat(QString filePath, QString suffix, QByteArray *head);
    // A web address: shows the tab that has it already; otherwise the
    // registry starts its download and the window its kind calls for shows
    // it as it arrives.  An address that gives no document, or a kind no
    // window shows, is refused once; false then.
    bool openCloudFile(QString url);
    // The user manual shipped below the program folder, in a tab as any
    // local file (a missing manual is refused as a missing file is).
    static QString userManualPath();
    bool openUserManual();
    // Closes the current document window's tab; false when the current tab
    // is the home page or a picture, or its window refuses.
    bool closeFile();
    // The open dialog, as the embedding interface asks for it.
    bool WebOpenLocal();
    // Every document window of the tab stack saves its document (save()),
    // in stack order; the auto-save timer calls it.
    void saveFileAll();
    // Prints every page of the document at `docName` on the default
    // printer without a dialog (`grey` for grey levels); true when sheets
    // went to the printer.
    bool printFile(const QString &docName, bool grey);

    // --- Saving (MXFrameSaving.cpp) ------------------------------------------

    // The active document window saves in place; nothing without one.
    void saveFile();
    // The active document window saves as filePath; false without one.
    // Tab and title stay as they are.
    bool saveFile(const QString &filePath);
    // The save dialog for the active OFD window, which then saves under
    // the chosen name and takes it as tab text, tip and title.  False
    // without one, for a PDF window (it writes no OFD file), when the
    // document may not be exported, or when no name was chosen.
    bool saveFileAs();
    // Hands the active window's document to an office server: a document
    // that came from the web is saved as a copy named fileName (its last
    // part only) in a private temporary folder and uploaded to strURL; any
    // other goes to the window's own save hook with strURL.
    bool saveFileToOfficeServer(QString fileName, QString strURL);
    // The name the save dialog gives for window, after the checks of
    // saveFileAs(); empty when refused or cancelled.
    QString chooseSaveAsName(MXFixedChildFrame *window);
    // Tab text, tip and top-level title after window took a new name.
    void retitleWindow(MXFixedChildFrame *window);

    // --- Tab menu (MXFrameTabMenu.cpp) ---------------------------------------
    // Takes the window's tab away (the window goes with it).
    void removeWindowTab(MXFixedChildFrame *window);
    // A document that failed to load: the error is shown, the file leaves
    // the recent list and its window's tab goes.
    void dropFailedWindow(MXFixedChildFrame *window, const QString &text);

    // The context menu of document tab index (0-based): copy the name or
    // path, open the folder, close this, all, the others, those to its
    // right or left.  The caller owns it.
    QMenu *makeTabMenu(int index);

public slots:
    // A web address goes to openCloudFile(), anything else to
    // openLocalFile().
    bool openFile(const QString &filePath) override;
    // The open dialog: OFD and PDF files, several at once.  True when at
    // least one opened.
    bool openFile();
    // The tab strip's right click: the tab menu at the mouse pointer.
    void on_tab_custom_context_menu(int index);
    // Opens favourite index and goes to its page when the favourite names
    // one the document has ("全部页" opens where the document opens).
    void onOpenFavoriteFile(int index);
    // "远程文件": opens the address typed there; false when cancelled or
    // empty.
    bool openCloud();

signals:
    // A document window was stacked with its tab (not for pictures).
    void OnOpen();
    // A window left the tab stack.
    void OnClose();
    // The current page of the active document's view, as its text.
    void OnPageNoChange(QString status);
    // Relayed from the OFD windows: a seal added, removed or verified; the
    // index is the seal name's position in the current provider's list.
    void OnAddSignature(int index);
    void OnDelSignature(int index);
    void OnModSignature(int index, bool effect);

public:
    // While collecting, the error texts that opening would show in a box
    // are kept instead, for a caller that opens many paths in a row and
    // shows each kind of failure once (see takeReports()).
    void setCollectingReports(bool collecting);
    // The home page's "文档" page.
    MXDocPanel *docPanel() const;
    // The texts kept since the last call, in their order.
    QStringList takeReports();
    // Shows an error text in the box opening uses.
    void report(const QString &text);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_add_clicked(MXNavigationBar *naviBar);
    // The office-server upload ended; its temporary copy goes.
    void fileUploadFinished();
    void fileUploadError();
    // A document of the start page's cloud list, in a window marked as a
    // cloud document and named fileName; its token travels as a header.
    void onOpenMyCloudFile(QString fileID, QString fileName);
    // The account logged out: the tabs of cloud documents close.
    void onAccountLogout();

private:
    void connectTitleBar();
    void addDocPanel(HomeChildFrame *home);
    bool openDocumentWindow(const QString &filePath, const QString &suffix);
    // A new OFD or PDF window ("ofd" or anything else: PDF).
    MXFixedChildFrame *newFixedWindow(const QString &suffix, bool myCloud);
    // A loaded window gets its tab, its page signal and OnOpen; false when
    // the shell refuses the window.
    bool showFixedWindow(MXFixedChildFrame *window, const QString &name, const QString &suffix);
    bool openPicture(const QString &barePath);
    // The picture window of a web address: it shows its server's file name,
    // so the shell's search by path does not find it.
    MXChildFrame *findWebPicture(const QString &url);
    // The fixed-layout window of document tab index, or null.
    MXFixedChildFrame *tabWindow(int index) const;
    // Asks the tabs from `from` on to close, up to (not including) `stop`
    // (-1: the last tab); a tab that refuses stays and the next is asked.
    // Returns where the tab that was at `stop` is now.
    int closeTabs(int from, int stop);
    // Removes an office-server upload's temporary copy and the upload.
    void dropUpload(MXHttpFile *upload);

    MXSetting *m_setting = nullptr;
    MXDocPanel *m_docPanel = nullptr;
    MXFindDialog *m_findDlg = nullptr;
    MXUserInfoManager *m_userInfo = nullptr;
    bool m_pluginMode = false;
    bool m_collectingReports = false;
    QStringList m_reports;
    static int g_ref;
};

#endif // MXFRAME_H
