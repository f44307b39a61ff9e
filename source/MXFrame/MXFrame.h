#ifndef MXFRAME_H
#define MXFRAME_H

#include "MXFrame_global.h"
#include "MXMainWindow.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class HomeChildFrame;
class MXDocPanel;
class MXFirstShowBuilder;
class MXFindDialog;
class MXNavigationBar;
class MXSetting;
class MXUserInfoManager;
class MXHttpFile;
class MXSign;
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

    // The find dialog, made when first asked for and kept for the frame's
    // life.
    MXFindDialog *getFindDlg() const;
    // The account and cloud client of the frame.
    MXUserInfoManager *getUserInfoMng() const;

    Q_SLOT void showTitle(bool show);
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
    Q_SLOT bool closeFile();
    // The open dialog, as the embedding interface asks for it.
    Q_SLOT bool WebOpenLocal();
    // Every document window of the tab stack saves its document (save()),
    // in stack order; the auto-save timer calls it.
    void saveFileAll();
    // Prints every page of the document at `docName` on the default
    // printer without a dialog (`grey` for grey levels); true when sheets
    // went to the printer.
    Q_SLOT bool printFile(const QString &docName, bool grey);

    // --- Saving (MXFrameSaving.cpp) ------------------------------------------

    // The active document window saves in place; nothing without one.
    void saveFile();
    // The active document window saves as filePath; false without one.
    // Tab and title stay as they are.
    Q_SLOT bool saveFile(const QString &filePath);
    // The save dialog for the active OFD window, which then saves under
    // the chosen name and takes it as tab text, tip and title.  False
    // without one, for a PDF window (it writes no OFD file), when the
    // document may not be exported, or when no name was chosen.
    bool saveFileAs();
    // Hands the active window's document to an office server: a document
    // that came from the web is saved as a copy named fileName (its last
    // part only) in a private temporary folder and uploaded to strURL; any
    // other goes to the window's own save hook with strURL.
    Q_SLOT bool saveFileToOfficeServer(QString fileName, QString strURL);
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

    // --- Embedding interface (MXFrameEmbed*.cpp) ------------------------------
    // A host drives the reader through these slots: each writes its log line
    // and, for a document operation, asks the active document window; with
    // none it answers false, 0, 0.0 or the empty text ("MetaData" for
    // getMetaData, -1 for the two single seal calls).  showTitle, closeFile,
    // WebOpenLocal, printFile, saveFile and saveFileToOfficeServer above
    // belong to the set too.
public slots:
    bool WebOpenUrlFile(QString url);
    bool WebOpenLocalFile(QString fileName);
    // Opens the address and gives its window the address it saves to.
    bool opencloudFileBySaveUrl(QString strOpenURL, QString strSaveURL);
    // The open and save dialogs alone: the chosen path, or empty.
    QString WebOpenLocalDialog();
    QString WebSaveLocalDialog();
    // Starts downloading url into fileName; the transfer deletes itself
    // when it ends.
    bool WebDownLoadFile(QString url, QString fileName);
    bool WebSaveLocal();
    // saveFile(fileName), then the tab and title take the new name.
    bool WebSaveLocalFile(QString fileName);
    bool WebClose();
    QString getFilePath();
    QString WebGetFilePath();
    // 1 while the tab strip holds any tab (pictures too).
    int isOpen();
    int DocumentModified();
    float FileSize();
    bool exportFile(QString dstFileName, int fontTrimflag, int resolution, QString pageDesc, int layerFlag);
    bool OFD2PDF(QString srcFile, QString dstFile, int trimFlag, QString pageInfo, float resolution);

    // "w_menu"/"w_tool" (ribbon toggle and ribbon), "w_statusbar",
    // "w_navigator" (switch and the active window's panel), "w_title"
    // (the whole application bar).  Other names are only logged.
    void setCompositeVisible(const QString &strCompName, bool bVisible);
    // Sets the frame switch of that exact name and refreshes the active
    // window's controls it governs.
    void setCompositeEnable(const QString &compName, bool bEnable);
    // "navigator": "none", "outline", "thumbnail", "bookmark", "semanteme".
    void setViewPreference(const QString &key, const QString &value);
    // The active window's EnableTools; without one, every ";"-separated
    // name (empty ones too) enters the tool-state map with Enabled.
    bool EnableTools(QString toolNames, int Enabled);

    void setZoomRadio(float zoomValue);
    float getZoomRadio();
    void switchFullScreenRead();
    void FullSize();
    void SmallSize();
    bool LockScreen();
    bool UnLockScreen();
    bool SetSelectState(int state);
    bool setCursorState(int state);
    int CursorState();
    bool WebSetScrollBarPos(int xPos, int yPos);
    void SetPostilPenColor();
    void SetPostilPenWidth(int width);

    int getPageCount();
    int getCurPageNo();
    bool jumpToPage(int index);
    bool GotoFirstPage();
    bool GotoLastPage();
    bool GotoPreviousPage();
    bool GotoNextPage();
    bool GotoPreviousScreen();
    bool GotoNextScreen();
    int GetPageSize(int pageNo, int index);
    bool EnablePages(QString pages, bool visible, QString prohitText);

    void search(QString str);
    QString SearchText(QString text);
    // The find dialog for the active window; the dialog's next hit.
    void FindFirst();
    void FindNext();
    QString GetTextPosition(int pageNo, QString text, bool casesensitive, int PType);
    QString ContentText();
    QString getTaggedText(const QString &tagId);
    QString GetBookMarks();
    int GotoBookMark(QString name);
    QString SelectedBookMarkName();
    bool SetCoordinate(QString value);
    QString GetCoordinate();

    void setDocumentReadOnly(bool readOnly);
    // Writes the edit permission; whether the document had unsaved changes
    // before stays as it was.
    void setDocumentPermsEdit(bool flag);
    void setDocumentPermsAnnot(bool flag);
    void setDocumentPermsExport(bool flag);
    void setDocumentPermsSignature(bool flag);
    void setDocumentPermsWatermark(bool flag);
    void setDocumentPrintScreen(bool flag);
    void setDocumentPermsPrint(bool flag, int count);
    bool EditStatus();
    bool PrintStatus();
    int SaveRight();
    void setSaveRight(int iRight);
    int PrintRight();
    void setPrintRight(int iRight);
    void setMetaData(const QString &id, const QString &val);
    QString getMetaData(const QString &id);

    bool setUserName(const QString &userName);
    // The name given to setUserName, else the account's, else the name of
    // the home folder.
    QString getUserName();
    // The address the last frame uploads the event log to when it goes:
    // https, or http to a loopback host; anything else is refused.  In
    // plug-in mode it is kept in memory only, else in the per-user
    // "Config.ini" as "Mirvex/LogSrvURL".
    void setLogSrvURL(const QString &url);
    QString getLogFilePath();
    QString Version();

    void addTextAnnot(int pageNo, QString text, QString font, QString fontSize, int x, int y, QString color);
    void addBarCode(QString imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode, int rotate);
    void addTrackInfo(const QString &xmlParam);
    void clearTrackInfo();
    bool WateMark(int startPage, int endPage, QString text, int nstork, int fontSize, int rotate,
        bool back, int x, int y);
    bool InsertImageExt(int pageNo, int x, int y, int width, int height, QString image, bool tback,
        float dTran, int rotate);
    bool PrintWaterMark(QString strContent, QString strFName, int nFSize, int nFRColor, int nFGColor,
        int nFBColor, int nRoate);
    bool WebPrint(int copies, QString printerName, QString pageArea, bool showDlg);

    // Every document window of the tab stack takes the seal id.
    void setSealId(const QString &sealId);
    bool ShowSignDlg(int type);
    int CreateSignature(int index, QString pwd, int pageNo, int mode, QString pos, QString area);
    // Index -1: the seal command (ShowSignDlg(1)) instead.
    bool SeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode, QString pos,
        QString area);
    bool FastSeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode,
        QString pos, QString area, int referencePoint);
    int CreateStraddleSignature(int signIndex, QString pwd, QString pos, int isBialteral,
        int EvenOrOdd, QString strRate, QString area);
    bool DestroySignature();
    QString SignatureItem(int index);
    // The seal names of the current seal component, joined by ";".
    QString SignatureNames();
    // Distinct seal provider names that loaded.
    int GetKeyCount();
    int GetDocSignsCount();
    bool SetDisplaySignName(QString value);

signals:
    // A print run started (the frame's printFile and the windows' prints).
    void OnPrintStart();

public:
    // The one signing service of the frame (made on first use) behind
    // GetKeyCount and SignatureNames.
    MXSign *embedSign();

private:
    // The last frame of the process uploads the event log to the address
    // setLogSrvURL kept, if any.
    static void uploadEventLog(const QString &logPath);

    MXSign *m_embedSign = nullptr;
    QString m_userName;

protected:
    // The home page's document panel and plug-ins wait for its first showing.
    void homeBuilt(HomeChildFrame *home) override;
    // Neither the program's own manual nor, in the browser plug-in, the
    // page's documents belong to the user's recent-file list.
    bool keepsInRecentList(const QString &path) const override;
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
    // Marks a web address as being opened for as long as its request runs
    // (the frame may go away meanwhile: the download runs events).
    class OpeningMark
    {
    public:
        OpeningMark(MXFrame *frame, const QString &address)
            : m_frame(frame), m_address(address)
        {
            frame->m_openingAddresses.insert(address);
        }
        ~OpeningMark()
        {
            if (m_frame)
                m_frame->m_openingAddresses.remove(m_address);
        }
        OpeningMark(const OpeningMark &) = delete;
        OpeningMark &operator=(const OpeningMark &) = delete;

    private:
        QPointer<MXFrame> m_frame;
        QString m_address;
    };
    // Whether a request for the web address is under way (its download
    // runs events: a double click asks twice); such a request is left to
    // the first, which brings the tab forward, and shows no box.
    bool alreadyOpening(const QString &address) const;

    MXSetting *m_setting = nullptr;
    MXDocPanel *m_docPanel = nullptr;
    MXFirstShowBuilder *m_homeBuilder = nullptr;
    MXFindDialog *m_findDlg = nullptr;
    MXUserInfoManager *m_userInfo = nullptr;
    bool m_pluginMode = false;
    bool m_collectingReports = false;
    QStringList m_reports;
    // Web addresses whose opening has not ended.
    QSet<QString> m_openingAddresses;
    static int g_ref;
};

#endif // MXFRAME_H
