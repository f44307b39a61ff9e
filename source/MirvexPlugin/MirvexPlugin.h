#ifndef MIRVEXPLUGIN_H
#define MIRVEXPLUGIN_H

#include "MXPluginAccess.h"
#include "PluginQuota.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class MXFrame;

// The reader inside a web page: one widget per embedded object of the type
// "application/mirvex", holding a whole main frame in plug-in mode.  Its
// public slots are the page's script methods, its properties the script
// properties and its signals the events sent to the page element (see
// ScriptBridge and NpGlue); members of the Qt base classes are not part of
// that interface.
//
// Nearly every method hands the call on to the frame operation of the same
// name.  Without a frame (the theme could not be loaded) every method does
// nothing and answers 0, false or an empty text.  Methods that take a file
// path from the page accept only paths the user picked in the plug-in's
// own file dialogs, or paths below the installation's "[Plugin] folder"
// (MXPluginAccess); the others answer false.
class MirvexPlugin : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("ClassID", "{5a22176d-118f-4185-9653-9f98958a6df8}")
    Q_CLASSINFO("InterfaceID", "{2df735ba-da4f-4fb7-8f35-b8dfbf8cfd9a}")
    Q_CLASSINFO("EventsID", "{449de213-f8bd-4d2e-a2cf-eab407c03245}")
    Q_CLASSINFO("MIME", "application/mirvex:xxx:Mirvex plugin")
    Q_CLASSINFO("DefaultProperty", "text")
    // The text parameters that hold a file path, and those that hold a web
    // address (or a path): the script bridge bounds each by its kind.
    Q_CLASSINFO("PathArguments", "fileName srcFile dstFile dstFileName strSrcPath strDestPath image imgFile")
    Q_CLASSINFO("AddressArguments", "strURL url strOpenURL strSaveURL docName")
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString SelectedBookMarkName READ SelectedBookMarkName)
    Q_PROPERTY(int SaveRight READ SaveRight WRITE setSaveRight)
    Q_PROPERTY(int PrintRight READ PrintRight WRITE setPrintRight)
    Q_PROPERTY(bool PrintStatus READ PrintStatus)
    Q_PROPERTY(bool EditStatus READ EditStatus)
    Q_PROPERTY(int isOpen READ isOpen)
    Q_PROPERTY(QString ContentText READ ContentText)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(int CursorState READ CursorState WRITE setCursorState)
    Q_PROPERTY(int DocumentModified READ DocumentModified)

public:
    explicit MirvexPlugin(QWidget *parent = nullptr);
    ~MirvexPlugin() override;

    // The embedded frame; null after a failed theme load.
    MXFrame *frame() const;
    QString text() const;
    // The page may name files below the configured folder and those picked
    // in the plug-in's own dialogs.
    MXPluginAccess &access() { return m_access; }

    // Property readers (the frame's answers; 0 or empty without a frame).
    QString SelectedBookMarkName() const;
    int SaveRight() const;
    int PrintRight() const;
    bool PrintStatus() const;
    bool EditStatus() const;
    int isOpen() const;
    QString ContentText() const;
    QString Version() const;
    int CursorState() const;
    int DocumentModified() const;

    // What the script methods setMetaData, addTrackInfo and addTextAnnot
    // do, telling whether it was done: false without a document, or when
    // the document has taken all that a page may add of that kind
    // (PluginQuota; each refusal is logged).
    bool storeMetaData(const QString &id, const QString &val);
    bool storeTrackInfo(const QString &xmlParam);
    bool storeTextAnnot(int pageNo, const QString &text, const QString &font, const QString &fontSize, int x,
        int y, const QString &color);
    // The same for addBarCode (true once handed to the document window),
    // and what WateMark and InsertImageExt answer.
    bool storeBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode, int rotate);
    // A file a page names, as a local path ("file:" addresses too).
    static QString pageLocalPath(const QString &path);

public slots:
    // --- The plug-in itself ---------------------------------------------------
    int initPlugin();
    void about();
    void setText(const QString &text);
    QString getPluginVersion();
    void setPluginVisible(bool visible);

    // --- Documents ------------------------------------------------------------
    // Opens a path or address; the read-only switch follows only a
    // successful opening (a failed one leaves the document shown before as
    // it was).
    bool openFile(const QString &strURL, bool bReadOnly);
    bool saveFile(const QString &strURL);
    bool opencloudFileBySaveUrl(const QString &strOpenURL, const QString &strSaveURL);
    bool saveFileToOfficeServer(const QString &fileName, const QString &strURL);
    bool closeFile();
    bool WebOpenUrlFile(const QString &url);
    bool WebClose();
    bool WebSaveLocal();
    bool WebOpenLocal();
    // The paths these two dialogs give may later be named by the page.
    QString WebSaveLocalDialog();
    QString WebOpenLocalDialog();
    bool WebSaveLocalFile(const QString &fileName);
    bool WebOpenLocalFile(const QString &fileName);
    bool WebDownLoadFile(const QString &url, const QString &fileName);
    QString WebGetFilePath();
    QString getFilePath();
    double FileSize();
    bool exportFile(const QString &dstFileName, int fontTrimflag, int resolution, const QString &pageDesc,
        int layerFlag);
    bool OFD2PDF(const QString &srcFile, const QString &dstFile, int trimFlag, const QString &pageInfo,
        double resolution);
    int convertDocument(const QString &strSrcPath, const QString &strDestPath);

    // --- Printing, rights and user interface ----------------------------------
    bool printFile(const QString &docName, bool bGray);
    bool WebPrint(int copies, const QString &printerName, const QString &pageArea, bool showDlg);
    bool PrintWaterMark(const QString &strContent, const QString &strFName, int nFSize, int nFRColor,
        int nFGColor, int nFBColor, int nRoate);
    void setCompositeVisible(const QString &strCompName, bool bVisible);
    void setCompositeEnable(const QString &compName, bool bEnable);
    void setViewPreference(const QString &key, const QString &value);
    bool EnableTools(const QString &toolNames, int Enabled);
    bool EnablePages(const QString &pages, bool visible, const QString &prohitText);
    void setDocumentReadOnly(bool readOnly);
    void setReaderMode(int iMode);
    void setSaveRight(int iRight);
    void setPrintRight(int iRight);
    void setCursorState(int state);
    bool SetSelectState(int state);
    void FullSize();
    void SmallSize();
    void switchFullScreenRead();
    bool LockScreen();
    bool UnLockScreen();
    void SetPostilPenColor();
    void SetPostilPenWidth(int width);

    // --- View, navigation, bookmarks, coordinates and search -----------------
    void setZoomRadio(double zoomValue);
    double getZoomRadio();
    int getPageCount();
    int getCurPageNo();
    void jumpToPage(int index);
    bool GotoFirstPage();
    bool GotoLastPage();
    bool GotoPreviousPage();
    bool GotoNextPage();
    bool GotoPreviousScreen();
    bool GotoNextScreen();
    bool WebSetScrollBarPos(int xPos, int yPos);
    int GetPageSize(int pageNo, int index);
    void jumpToBookmark(const QString &name);
    int GotoBookMark(const QString &name);
    QString GetBookMarks();
    bool SetCoordinate(const QString &value);
    QString GetCoordinate();
    void search(const QString &str);
    QString SearchText(const QString &text);
    void FindNext();
    QString GetTextPosition(int pageNo, const QString &text, bool casesensitive, int PType);
    QString getTaggedText(const QString &tagId);

    // --- User, seal id, metadata, trace and log --------------------------------
    bool setUserName(const QString &userName);
    QString getUserName();
    void setSealId(const QString &sealId);
    // These three answer nothing, as the page's scripts know them; what the
    // page may add to a document is bounded (see storeMetaData below).
    void setMetaData(const QString &id, const QString &val);
    QString getMetaData(const QString &id);
    void setLogSrvURL(const QString &url);
    void addTrackInfo(const QString &xmlParam);
    void clearTrackInfo();
    QString getLogFilePath();

    // --- Signing: each seal asks the user first --------------------------------
    int CreateSignature(int index, const QString &pwd, int pageNo, int mode, const QString &pos,
        const QString &area);
    bool SeriesSignature(int startPageNo, int endPageNo, int index, const QString &pwd, int mode,
        const QString &pos, const QString &area);
    bool FastSeriesSignature(int startPageNo, int endPageNo, int index, const QString &pwd, int mode,
        const QString &pos, const QString &area, int referencePoint);
    int CreateStraddleSignature(int signIndex, const QString &pwd, const QString &pos, int isBialteral,
        int EvenOrOdd, const QString &strRate, const QString &area);
    bool DestroySignature();
    QString SignatureNames();
    QString SignatureItem(int index);
    int GetKeyCount();
    int GetDocSignsCount();
    bool SetDisplaySignName(const QString &value);
    bool ShowSignDlg(int type);
    bool containSignatures();

    // --- Content ---------------------------------------------------------------
    void addTextAnnot(int pageNo, const QString &text, const QString &font, const QString &fontSize, int x,
        int y, const QString &color);
    void addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode, int rotate);
    void addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode);
    void addBarCode(const QString &imgFile, int pageNo, int x, int y, int width, int height, int alpha);
    bool WateMark(int startPage, int endPage, const QString &text, int nstork, int fontSize, int rotate,
        bool back, int x, int y);
    bool InsertImageExt(int pageNo, int x, int y, int width, int height, const QString &image, bool tback,
        double dTran, int rotate);

signals:
    void OnOpen();
    void OnClose();
    void OnAddSignature(int index);
    void OnDelSignature(int index);
    void OnModSignature(int index, bool effect);
    void OnPageNoChange(QString status);
    void OnPrintStart();
    void OnPluginLoadFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initFrame();
    // True when the page may name this file; logs the refusal (never the
    // path: page arguments stay out of the log).
    bool isPagePathAllowed(const QString &path, const char *operation) const;
    // The same for what may be a web address: http and https pass, any
    // other text (a path, a "file:" address) is a path to check.
    bool isPageAddressAllowed(const QString &address, const char *operation) const;
    // Asks the user whether the page may go on with a seal operation.
    bool userAllowsSealing(const QString &question);

    QString m_text;
    QPointer<MXFrame> m_frame;
    MXPluginAccess m_access;
    // The tool names the page has switched (EnableTools): the frame keeps
    // each, so their number and length are bounded here.
    static constexpr int kMaxToolNames = 1024;
    static constexpr int kMaxToolNameLength = 128;
    QSet<QString> m_toolNames;
    // What the page has added to each document, bounded.
    PluginQuota m_quota;
    QSet<const void *> m_quotaWatched;
    // The document the calls go to (the active window's), or null; it is
    // forgotten by the quota when it goes.
    const void *quotaDocument();
    // Logs a refusal of `call`: every one, so that nothing a page adds is
    // lost without a word.
    static void noteRefusal(const char *call, const QString &bound);
    // Whether the active document takes one more mark of `bytes`; a
    // refusal is noted for `call`.
    bool markFits(const void *doc, const char *call, qint64 bytes);
};

#endif // MIRVEXPLUGIN_H
