#ifndef OFDCHILDFRAME_H
#define OFDCHILDFRAME_H

#include "MXFrame_global.h"
#include "MXFixedChildFrame.h"
#include "MXViewRibbon.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <QString>

#include <memory>

class MXAnnotPanel;
class MXDocSignatureManager;
class MXFixedDocViewScene;
class MXFrame;
class MXNaviPanel;
class MXOnlineQuestion;
class MXOpeningSealCheck;
class MXSetting;
class MXSign;
struct stSignature;
struct stWatermarkParam;
class QAction;
class QMenu;
class UILoad;

// The tab window of one OFD document: a ribbon from "ribbon/ribbon_ofd.xml"
// over the page view, with the navigation dock at its left.
//
// A document is set up once it is there (at once for a local file, when its
// download ends for a web address): outside its validity period the window
// says so and closes; otherwise the view takes the settings' zoom and
// reading mode and then the document's own view preferences.  Changes mark
// the tab with "*" and enable the save items; Ctrl+S saves in place (a web
// document first to a local file the user names, which is then uploaded),
// Ctrl+Shift+S under a new name; closing a changed document asks first, and
// a save that fails keeps the window.
class MXFRAME_EXPORT OfdChildFrame : public MXFixedChildFrame
{
    Q_OBJECT
public:
    OfdChildFrame(MXFrame *frame, bool myCloudFile);
    ~OfdChildFrame() override;

    // Loads the ribbon, then the document through the registry.  A local
    // document is shown at once; on failure "文件打开失败" is shown.
    bool loadFile(const QString &path) override;
    bool loadCloudFile(MXDocument *doc) override;
    // A bookmark whose name is still being typed belongs to what a save
    // writes (the timer's saves leave the typing alone).
    bool save() override;
    bool saveAs(QString path) override;
    bool saveFile(const QString &path) override;
    // Commits waiting pen strokes, then: refused while the document is
    // still being opened; a changed document is saved without a word
    // (IsSaveDocBeforeClose) or the user is asked, and the answer arrives
    // later through onCloseFile().  True when the window may go now.
    bool close() override;
    // Waiting pen strokes count: close() makes them an annotation.
    bool hasUnsavedChanges() override;
    void loadRibbonBar() override;
    void showNaviPanel(bool open) override;
    // The semantic tree's import and export buttons follow these.
    void setExportEnabled(bool enabled) override;
    void setImportEnabled(bool enabled) override;
    void updateRibbons(int mask) override;
    void FullSize() override;
    void SmallSize() override;
    // 0 the move tool, 1 the select tool; true for any state.
    bool SetSelectState(int state) override;
    // The page moves of the embedding interface: true whether or not the
    // page changed.
    bool GotoFirstPage() override;
    bool GotoLastPage() override;
    bool GotoPreviousPage() override;
    bool GotoNextPage() override;

    // One group of controls each: the tool buttons, the reading-mode
    // buttons, the permission votes, the colour button's icon.
    void updateMouseBtn();
    void updateReadModeBtn();
    void updatePermsBtn();
    void updateAnnotColorSettingBtn();
    // A copy of picture whose pixels of alpha 101 or more take color (its
    // own alpha included); fainter pixels stay.
    static QPixmap changeColor(QColor color, const QPixmap &picture);
    // The window's tool: 0 move, 1 select, 2-4 and 8-21 the annotation
    // tools, 5 and 6 the seals, 7-11 text markup.
    int currentTool() const;

    MXFrame *frame() const;
    MXFixedDocViewScene *docView() const;
    MXNaviPanel *naviPanel() const;
    MXAnnotPanel *annotPanel() const;
    bool isNaviOpen() const;

    // --- Signatures ---------------------------------------------------------
    // The window's signing service, made on first use (not loaded).
    MXSign *signService();
    // Hands the window a signing service of the caller's (embedders and
    // tests with their own component manager); the window owns it.
    void setSignService(MXSign *sign);
    // (Re)connects the document's signature manager to the window; done on
    // loading, and again by whoever gives the document another manager.
    void connectSignatureManager();
    // The seal context menu, built when first asked for.
    QMenu *signMenu();
    // Verifies every signature (on opening with "CheckSignOnOpen", before
    // printing with "CheckSignOnPrint"), then redraws the pages unless
    // `redraw` is false.
    void autoVerifySign(bool redraw = true);
    // Runs the opening check of the seals now when it still waits for the
    // first page to be on screen; true when it ran.  Printing, saving and
    // the signatures view call it before they act on the seals' states.
    bool ensureSealsChecked();
    // Verifies every signature again once their states may have changed:
    // after a save that wrote changes into a signed document, and after a
    // seal was placed.  The signatures view follows the new states.
    void recheckSeals();
    // The opening check (its finished() tells when it ran).
    MXOpeningSealCheck *openingSealCheck() const;
    bool ShowSignDlg(int kind) override;
    // Enables (state 1) or disables the named controls, ";"-separated, and
    // keeps the states for windows opened later; always true.
    bool EnableTools(QString toolNames, int enabled) override;
    // Removes every signature; true when none remains.
    bool DestroySignature() override;
    // The signatures as XML, those of the current provider's seal at
    // `index` only (every one for -1); "" without a document or that seal.
    QString SignatureItem(int index) override;

    // Seal placement without the user: the seal at `index` of the current
    // provider's list, the key password `pwd` (only ever handed to the
    // provider's login), a position "x*y" as the seal's centre in page
    // pixels (mode 1) or in percent of the page (mode 2).  The document is
    // saved once the seal is on it; a failed save fails the call with
    // "保存失败！".  `area` is only logged.
    int CreateSignature(int index, QString pwd, int pageNo, int mode, QString pos, QString area) override;
    // The same seal on pages startPageNo..endPageNo (1 <= start <= end <=
    // page count); the fast form takes the position as the seal's top-left
    // corner when referencePoint is not 0.
    bool SeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode, QString pos,
        QString area) override;
    bool FastSeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode, QString pos,
        QString area, int referencePoint) override;
    // A cross-page seal: `isBialteral` 2 gives the first page's share in
    // `strRate`, otherwise it lists every page's share (percent, ",");
    // EvenOrOdd 1 all pages, 2 odd, 3 even.
    int CreateStraddleSignature(int signIndex, QString pwd, QString pos, int isBialteral, int EvenOrOdd,
        QString strRate, QString area) override;

    // The position of a seal given as "x*y"; false unless it has exactly
    // two parts (a part that is no number reads 0).
    static bool parseSealPoint(const QString &pos, QPoint *point);
    // The custom share list of a cross-page seal from whole percentages
    // ("30,70" gives "1-0.3,2-0.7"); empty with *error set to the message
    // when a share is outside 3 %..97 % or they do not add up to 100 %.
    static QString customShareList(const QStringList &shares, QString *error);

    // Whether a document with these validity bounds (invalid: no bound on
    // that side) may be read on `today`; both bounds belong to the period.
    static bool isWithinValidity(const QDate &start, const QDate &end, const QDate &today);
    // The document's view preferences turned into the view's terms: the
    // reading mode for a page layout and the zoom mode for a zoom mode
    // (-1: leave the view's), the navigation view for a page mode (-1:
    // none names one).
    static int readModeForLayout(int layout);
    static int zoomModeForDocument(int zoomMode);
    static int naviViewForPageMode(int pageMode);

public slots:
    // The ribbon loader's controlSignal: the command by the control's
    // object name, run only for its exact signature.
    void onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values);
    void onDocContentChanged(bool changed);
    void onRightAnnotMenu(QPoint pos);
    void onDelAnnotMenuEvent();
    void triggeredNaviPanel();
    void onMoveaction();
    void onSelectaction();
    // A shape drawn with one drag (line, rectangle, pen, ellipse, arrow,
    // masks) returns the window to the move tool, as the other tools do
    // when they finish.
    void onAnnotAdded();
    // The page view's context menu: 1 zoom in, 2 zoom out, 3 single page,
    // 4 single page continuous, 5 actual size, 6 fit width, 7 and 8 turn
    // right and left, 9 and 10 full-screen reading, 11 clear annotations.
    void onRightContextMenu(int index);
    // Applies the text of the zoom box objName.
    void onScaleChange(QString objName);
    // The view's link tool drew an area: the link dialog, then the link.
    void onAddLinkAnnot(QVector<QPoint> points, int page);
    // The seal commands: a seal, a cross-page seal, every seal verified.
    void triggeredSignStamp();
    void triggeredCrossSignStamp();
    void triggeredBatchVerify();
    // The view's right click on a seal: the seal menu.
    void onRightSignMenu(QPoint pos, QString provider);
    void onRightSignMenuEvent();
    void onVerifySignData(void *record);
    void onVeritySignatureFail(QString message);
    void onAddSignatureFail(QString message);
    void onAddSignatureSuccess(QString signName);
    void onDeleteSignatureSuccess(QString signName);
    void onVeritySignatureSuccess(QString signName, bool verify);
    void on_appmenu_setting_clicked();

private slots:
    void onDocLoadFinished();
    void onOpenError();
    void onOpenURLError();
    void onUploadURLError();
    void onCloseFile();
    void onValidityAnswered();

    void onScaleUp();
    void onScaleDown();
    void onZoomBox(int which);
    void triggeredShowRate(int type);
    void triggeredShowMode(int mode);
    void updateZoom();
    void updatePageBtn();
    void onGotoAction();
    void triggeredHeadPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    void triggeredTailPage();
    void triggeredRightTurn();
    void triggeredLeftTurn();
    void onFullScreenRead();
    // 1-3, 6, 11-20 an annotation tool, 7-10 text markup, 4 and 5 the
    // style pop-up on its width or colour page.
    void triggeredAnnotPanel(int nIndex);
    void triggeredClearAnnot();
    void triggeredWatermarkDialog();
    void triggeredAntiFakeDialog();
    void triggeredWatermarkMngDialog();
    void on_appmenu_export_clicked();
    void onTriggeredOFD2PDF();
    void on_appmenu_about_clicked();
    void on_appmenu_thanks_clicked();
    void on_appmenu_update_clicked();
    void on_appmenu_helpmenu_manual_clicked();
    void on_appmenu_openmenu_local_clicked();
    // "打开远程文档": the frame's remote-file dialog.
    void on_appmenu_openmenu_remote_clicked();
    void on_appmenu_historyfile_clicked(QString fileName);
    void on_appmenu_save_clicked();
    void on_appmenu_saveas_clicked();
    void on_appmenu_close_clicked();
    void on_appmenu_exit_clicked();
    void on_change_item_index();
    void on_appmenu_print_clicked();
    void on_appmenu_docproperty_clicked();
    void triggeredTextFind();

private:
    MXSetting *setting() const;
    void buildMenus();
    // The annotation style pop-up and the annotation context menu, built
    // when first shown.
    QMenu *annotMenu();
    QMenu *annotContextMenu();
    void buildDock();
    void makeShortcuts();
    void connectDocument();
    void reportLoadFailure(const QString &text);
    void removeOwnTab();
    bool checkValidity();
    void setUpView();
    void doVPerferences();
    void applyPageMode(int pageMode);
    bool saveWebDocument();
    // Pen strokes, a text box and a bookmark name still being typed
    // become what they stand for.
    void commitPendingInput();
    // Saves in place (empty `path`) or as `path`; a read-only target is
    // written over only after the user agreed.
    bool saveWithConsent(MXDocument *doc, const QString &path);
    // "保存失败！" with the file (the target of a save-as, else the
    // document's) and the reason the document gives.
    void reportSaveFailure(const QString &target = QString());
    void askBeforeClose(bool canSave);
    bool releaseDocument();
    void voteDocumentControls(bool loaded);
    void updateSaveBtn();
    void updateFullRibbon();
    void setTools(int viewTool, int windowTool);
    void openStylePopup(int page, const char *id);
    void buildSignMenu();
    // Keeps the page and the page position under a right click (the view's
    // global position); false outside every page.
    bool rememberRightClick(QPoint pos);
    // A changed document is saved before sealing: true (and the notice
    // shown) when it is changed.
    bool refuseChangedDocument();
    // The service readied for a seal command on the window's document,
    // or null when the user would rather not break the seals it holds.
    MXSign *prepareSealCommand();
    void updateSignBtn();
    // The position of the seal name in the current provider's list, -1
    // when absent; false when that list is empty (nothing to tell).
    bool sealIndexOf(const QString &signName, int *index);
    // The steps every scripted placement starts with; the filled record,
    // or null (the reason shown where there is one).
    stSignature *prepareScriptedSeal(int index, const QString &pwd);
    bool sealTopLeft(const stSignature *sign, int page, int mode, const QString &pos, bool centre,
        QPoint *topLeft);
    // Saves after a placement that the manager accepted, unless the
    // success slot did already; false (and "保存失败！") when it failed.
    bool saveAfterSealing();
    // A scripted placement: the seal added and the document saved; false
    // when either failed (the reason shown).
    bool addScriptedSeal(MXDocSignatureManager *seals, int page, QPoint topLeft, stSignature *record, int mode);
    // A seal placed by the user could not be saved: the document stays
    // changed (so that closing asks), the user is told why and may save
    // it under another name.
    void offerSaveAsAfterSealing();
    // Asks the online question off the GUI thread while a box with "停止"
    // waits; false when the user stopped it (or the window went).
    bool askOnline(const std::shared_ptr<MXOnlineQuestion> &question);
    // Follows the document's changed flag: a change to a signed document
    // that is not a seal placement or removal breaks its signatures.
    void noteChangeToSignedDocument(bool changed);
    // True when the changes may be written: nothing breaks a signature,
    // the user agreed before, or agrees now (asked unless `ask` is false).
    bool mayBreakSeals(bool ask);
    void makeOpeningCheck();
    // Arms the opening check when the document has seals (`sealed`, read
    // before the first render starts: counting them needs the engine).
    void armOpeningCheck(bool sealed);
    bool seriesSignature(int startPageNo, int endPageNo, int index, const QString &pwd, int mode,
        const QString &pos, bool centre);

    MXFrame *m_frame = nullptr;
    UILoad *m_loader = nullptr;
    MXNaviPanel *m_navi = nullptr;
    QMenu *m_annotMenu = nullptr;
    QMenu *m_annotContextMenu = nullptr;
    MXAnnotPanel *m_annotPanel = nullptr;
    MXViewRibbon m_ribbon;
    int m_tool = 0;
    bool m_naviOpen = false;
    bool m_settingUp = true;
    int m_annotPage = 0;
    QPointF m_annotPos;
    // The last failed save has told the user already.
    bool m_saveReported = false;
    MXSign *m_sign = nullptr;
    bool m_signLoaded = false;
    MXOpeningSealCheck *m_openingCheck = nullptr;
    QMenu *m_signMenu = nullptr;
    QAction *m_revokeSignAction = nullptr;
    // What the success slot made of the last placement: saved, or the save failed.
    bool m_sealSaved = false;
    bool m_sealSaveFailed = false;
    // A web page's placement is running: it reports a failed save itself.
    bool m_scriptedSealing = false;
    // A seal is being placed or removed: that change is the seals' own.
    bool m_sealOperation = false;
    // Unsaved changes made to a document that holds signatures, which
    // will no longer verify once written; and whether the user agreed to
    // write such changes (asked once a window).
    bool m_changeBreaksSeals = false;
    bool m_sealBreakAgreed = false;

public:
    // --- Scripting operations of the embedding page ------------------------
    // Texts come in fixed formats the page parses: decimals with six
    // significant digits (scriptNumber), rotations as 0, 90, 180 or 270.
    QString SelectedBookMarkName() override;
    QString ContentText() override;
    // 1 while the text selection tool is on, else 0.
    int CursorState() override;
    // Width (index 0) or height (1) of the page at the zoom shown, -1 for a
    // page outside the document; any other index gives the rotation.
    int GetPageSize(int pageNo, int index) override;
    // Kilobytes of the document's file, fraction kept.
    float FileSize() override;
    // {"BookMarks":[{"Parent":"","BookMark":"name"},...]}, keys in this
    // order, each name a JSON string.
    QString GetBookMarks() override;
    int GotoBookMark(QString name) override;
    // "page@left@top" per hit (page pixels at zoom 1), joined by ",".
    QString SearchText(QString text) override;
    // Shows the find dialog, as Ctrl+F does.
    void FindFirst() override;
    // "Page:p;X:x;Y:y": the first hit from pageNo on; PType non-zero gives
    // its first glyph's bottom-left corner, 0 the middle between the
    // top-left corners of its first and last glyphs.
    QString GetTextPosition(int pageNo, QString text, bool casesensitive, int PType) override;
    bool SetDisplaySignName(QString value) override;
    bool GotoPreviousScreen() override;
    bool GotoNextScreen() override;
    // Per bar: -3 middle, -2 end, -1 start, a positive value that value.
    bool WebSetScrollBarPos(int xPos, int yPos) override;
    // Six lines "Rotation=", "ZoomValue=", "CurrPageNo=", "ShowMode=",
    // "X=", "Y=": the view's top-left corner on the page at its top, in
    // page pixels at zoom 1.  SetCoordinate takes the same text back (X
    // and Y may be decimals); false, changing nothing, for another number
    // of lines, an empty or non-numeric value, a zoom outside 0.1..64, a
    // mode outside 0..5, a rotation that is no quarter turn or a page the
    // document does not have.
    QString GetCoordinate() override;
    bool SetCoordinate(QString value) override;
    // Hides the scroll bars and ignores mouse and wheel; false without a
    // document.  UnLockScreen shows the bars always again.
    bool LockScreen() override;
    bool UnLockScreen() override;
    bool EnablePages(QString pages, bool visible, QString prohitText) override;
    // A print job of its own: the dialog (showDlg, or no printer named) or
    // straight to the printer.  True when a print run started.
    bool WebPrint(int copies, QString printerName, QString pageArea, bool showDlg) override;
    // The pen of the annotation style pop-up; a cancelled colour dialog
    // keeps the colour.
    void SetPostilPenWidth(int width) override;
    void SetPostilPenColor() override;
    // A text on every printed page (the document does not change).
    bool PrintWaterMark(QString strContent, QString strFName, int nFSize, int nFRColor, int nFGColor,
        int nFBColor, int nRoate) override;
    // A text on pages startPage..endPage, written into the document.
    bool WateMark(int startPage, int endPage, QString text, int nstork, int fontSize, int rotate, bool back,
        int x, int y) override;
    // The picture file on page pageNo, written into the document; a side
    // of 0 keeps the picture's own, a side below 0 or above 10,000 pixels
    // is refused, and so is a file whose picture is larger.
    bool InsertImageExt(int pageNo, int x, int y, int width, int height, QString image, bool tback,
        float dTran, int rotate) override;

    struct ScriptCoordinate
    {
        int rotation = 0;
        double zoom = 1.0;
        int page = 1;
        int mode = 0;
        double x = 0.0;
        double y = 0.0;
    };
    // The coordinate text read and checked (the page is not).
    static bool parseCoordinate(const QString &value, ScriptCoordinate *out);
    static QString scriptNumber(double value);
    static int rotationDegrees(int rotation);
    static QString bookmarkList(const QStringList &names);
    // Anchor and offsets of a scripted watermark from x and y, -1 meaning
    // not given: centre, bottom centre (y up from the bottom), left middle,
    // or bottom left.
    static void placeScriptWatermark(int x, int y, stWatermarkParam *param);
    // The picture file at width x height (0: its own side), or null with
    // the reason.
    static QPixmap scriptPicture(const QString &path, int width, int height, QString *why);

private:
    QString scriptCreator() const;
    bool addScriptWatermark(const stWatermarkParam &param, int kind);
};

#endif // OFDCHILDFRAME_H
