#ifndef MXFIXEDCHILDFRAME_H
#define MXFIXEDCHILDFRAME_H

#include "MXChildFrame.h"

#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QVariant>

class MXDocViewScene;
class MXDocument;
class MXFixedChildFramePrivate;
class MXDocCustomTag;
class MXPanel;
class MXRibbonBar;
class QCloseEvent;
class QEvent;

// The permissions a document frame writes into its document, and the
// document property behind each (updatePerms): edit "PermsEdit", annotate
// "PermsAnnot", export "PermsExport", seal "PermsSignature", watermark
// "PermsWatermark", screen capture "PrintScreen" (booleans) and print
// "PermsPrint" (the text "allowed,count", allowed being 1 or 0).
// Any int is a value of the type, so a number from outside can be refused.
enum enPermsType : int {
    PERMS_EDIT = 0,
    PERMS_ANNOT = 1,
    PERMS_EXPORT = 2,
    PERMS_SIGNATURE = 3,
    PERMS_WATERMARK = 4,
    PERMS_PRINTSCREEN = 5,
    PERMS_PRINT = 6
};

// Base of every tab frame that shows a fixed-layout document (the OFD and
// PDF windows, the template designer).  It holds one tab's document, page
// view, navigation panel and ribbon bar; opens through the document
// registry; names the tab; saves through the derived window's saveFile();
// writes permissions; pushes control states to the ribbon by object name;
// and answers the embedding calls of the main frame.  An embedding call a
// window does not implement answers that nothing was done (false, -1, 0 or
// empty), never success.
//
// The derived window creates the view, panel and ribbon and hands them over
// with setView(), setNaviPanel() and setRibbonBar(), then loads, and is
// stacked by MXMainWindow::initFrameAndBar().
class MXMODULEMANAGER_EXPORT MXFixedChildFrame : public MXChildFrame
{
    Q_OBJECT
public:
    // The parts of the ribbon that updateRibbons(mask) refreshes.  The base
    // asks for Perms after a permission or read-only change and for Save
    // after the save right changed; the main window asks for All whenever it
    // shows a document frame.
    enum RibbonPart {
        RibbonMouseTools = 0x1,
        RibbonSave = 0x2,
        RibbonZoom = 0x4,
        RibbonPages = 0x8,
        RibbonReadMode = 0x10,
        RibbonPerms = 0x20,
        RibbonSeals = 0x40,
        RibbonSeparator = 0x80,
        RibbonAll = 0xffff
    };

    MXFixedChildFrame(MXMainWindow *mainWindow, bool myCloudFile);
    // Takes the document out of the registry (which deletes it later).
    ~MXFixedChildFrame() override;

    MXDocument *getDoc() const;
    MXDocViewScene *getView() const;
    MXRibbonBar *ribbonBar() const;
    MXPanel *getNaviPanel() const;
    // The address the derived window saves to; the base never reads it.
    void setSaveUrl(const QString &url);
    QString saveUrl() const;

    // --- Loading, saving and names --------------------------------------

    // The tab's tool tip and the key MXMainWindow::findChildFrame compares:
    // a local path without "docIndex"/"docVersion" followed by their marks,
    // a web document's server file name with the marks, a cloud file's
    // "fileName" item.  Empty without a document.
    QString currentFile() override;
    bool close() override;
    // A document with changes not yet saved.
    bool hasUnsavedChanges() override;
    // Opens path through the registry (the document already open under
    // exactly that text, or a new one).  False when it could not be opened.
    virtual bool loadFile(const QString &path);
    // Adopts a document the caller opened (a downloaded or cloud one).
    virtual bool loadCloudFile(MXDocument *doc);
    // Writes the document to its own file when it has unsaved changes;
    // false (and nothing written) when it has none.
    virtual bool save();
    // Writes the document to path; false for an empty path.
    virtual bool saveAs(QString path);
    // The hook that really writes; a window that cannot write answers
    // false, and so does the base.
    virtual bool saveFile(const QString &path);
    // Asks about unsaved changes; the base has nothing to ask.
    bool maybeSave();
    virtual void showNaviPanel(bool show);
    // The tab text and the main window's title: the document's "Title"
    // when it asks for it (a web document only once it has arrived), else
    // the file name with the marks of currentFile().
    virtual QString currentFileName();

    // --- Embedding calls that a document window implements --------------

    virtual QString SelectedBookMarkName();
    // The view's screen lock and full-screen reading; false or nothing
    // without a view.
    virtual bool LockScreen();
    virtual bool UnLockScreen();
    bool isLockScreen();
    void switchFullScreenRead(int mode);
    virtual QString ContentText();
    virtual int CursorState();
    virtual bool EnableTools(QString toolNames, int enabled);
    virtual bool ShowSignDlg(int kind);
    virtual bool EnablePages(QString pages, bool visible, QString text);
    virtual void FullSize();
    virtual void SmallSize();
    virtual bool GotoPreviousScreen();
    virtual bool GotoNextScreen();
    virtual bool WebSetScrollBarPos(int x, int y);
    virtual bool SetSelectState(int state);
    virtual bool GotoFirstPage();
    virtual bool GotoLastPage();
    virtual bool GotoPreviousPage();
    virtual bool GotoNextPage();
    virtual bool WebPrint(int copies, QString printerName, QString pageArea, bool showDialog);
    // Seal calls answer the index of the new seal, or -1.
    virtual int CreateSignature(int pageNo, QString sealId, int x, int y, QString a, QString b);
    virtual bool SeriesSignature(
        int startPageNo, int a, int b, QString c, int d, QString e, QString f);
    virtual bool FastSeriesSignature(
        int startPageNo, int a, int b, QString c, int d, QString e, QString f, int g);
    virtual int CreateStraddleSignature(
        int a, QString b, QString c, int d, int e, QString f, QString g);
    virtual bool DestroySignature();
    virtual QString SignatureItem(int index);
    virtual int GetPageSize(int page, int which);
    virtual int GotoBookMark(QString name);
    virtual bool WateMark(int a, int b, QString c, int d, int e, int f, bool g, int h, int i);
    virtual bool InsertImageExt(
        int a, int b, int c, int d, int e, QString f, bool g, float h, int i);
    virtual bool PrintWaterMark(QString a, QString b, int c, int d, int e, int f, int g);
    virtual void FindFirst();
    virtual void FindNext();
    virtual QString SearchText(QString text);
    virtual QString GetTextPosition(int pageNo, QString text, bool a, int b);
    virtual void SetPostilPenColor();
    virtual void SetPostilPenWidth(int width);
    virtual QString GetBookMarks();
    virtual float FileSize();
    virtual bool SetCoordinate(QString text);
    virtual QString GetCoordinate();
    virtual bool SetDisplaySignName(QString name);
    virtual void setExportEnabled(bool enabled);
    virtual void setImportEnabled(bool enabled);
    virtual void loadRibbonBar();
    // Refreshes the ribbon parts whose RibbonPart bits are set; the base
    // has no ribbon of its own and does nothing.
    virtual void updateRibbons(int mask);

    // --- Names of multi-document references -----------------------------

    // "(文档:index+1)" for a "docIndex" item and "(版本:version)" for a
    // "docVersion" item of url, in that order; a value that is not a
    // number counts as 0.
    static QString getDocVerAndIndexString(QString url);
    // url without "docIndex" and "docVersion" (and the "?" or "&" they
    // leave), followed by getDocVerAndIndexString(url).  A local path keeps
    // its text as written; only a web address goes through QUrl.
    static QString toDocVerAndIndexString(QString url);
    // The document's file name without "docIndex" and "docVersion"; empty
    // without a document.
    QString getFilePath();
    // The reference of one document (and version) of the file `name`
    // names: its "docIndex" and "docVersion" items replaced by the given
    // ones, each left out when below 0.  The text of a local path is kept
    // ("100%.ofd" stays); a web address goes through QUrl.
    static QString docReference(const QString &name, int docIndex, int docVersion);
    // The integer value of item `key` ("docIndex", "docVersion") of `name`,
    // or `fallback` without one.
    static int docItem(const QString &name, const QString &key, int fallback);

    // --- Rights and permissions -----------------------------------------

    // Writes the permission into the document and refreshes the
    // permission-dependent controls; count is the number of prints allowed
    // (print only).  A kind outside enPermsType writes nothing but still
    // refreshes.
    void updatePerms(enPermsType type, bool allowed, int count);
    void setDocumentReadOnly(bool readOnly);
    bool SaveRight() const;
    void setSaveRight(int right);
    bool PrintRight() const;
    void setPrintRight(int right);

    // The property of the first ribbon control named objectName; invalid
    // when there is none (or the name is empty).
    QVariant getControlProp(QString objectName, QString property);
    // Enables or disables the first widget below parent named objectName.
    void updateToolEnabled(QString objectName, bool enabled, QObject *parent);

    // --- Zoom, pages and metadata ---------------------------------------

    // Zoom in percent (150 for 1.5); 1.0 without a document.  A percent
    // outside 10 .. 6400 (or NaN) changes nothing.
    void setZoomRadio(float percent);
    float getZoomRadio();
    int getPageCount();
    // The view's current page; 0 without a view.
    int getCurPageNo();
    // Goes to the start of page; false without a view.
    bool jumpToPage(int page);
    // The embedding page's simple search: the next hit of text from the
    // view's current page on (neither whole word nor match case), scrolled
    // to its first glyph.  Asked again from the hit's page, it goes on to
    // the following hit.  Nothing without a document or a view.
    void search(QString text);
    void setMetaData(const QString &name, const QString &value);
    QString getMetaData(const QString &name);
    // The text of a tag of the document's semantic tree named by a path of
    // tag names joined by "/" from the top level ("eInvoice/Buyer/BuyerName"):
    // the text of the deepest tag the path reaches; empty without a document
    // or when its first name matches nothing.
    QString getTaggedText(const QString &path);
    // The first child of parent named exactly name (its text in text), or
    // null (text unchanged); null for a null parent.
    MXDocCustomTag *findCustomTag(MXDocCustomTag *parent, QString name, QString &text);
    // Signatures the document's signature manager lists; 0 without a document
    // or for a kind without signatures.
    int GetDocSignsCount();
    // The seal id that sealing then requires of the chosen seal (empty: any).
    void setSealId(const QString &id);

    // --- Trace watermarks, bar codes and export -------------------------

    // Adds one on-screen trace watermark (and, with "printable" 1, its
    // printed twin) described by the "parameter" elements of xml.
    void addTrackInfo(const QString &xml);
    // Removes every on-screen and printed watermark.
    void clearTrackInfo();
    // Stamps into the document, as a watermark at the top-left corner of
    // page pageNo moved by (x, y), the PDF417 bar code of imgFile (isBarCode)
    // or the picture file imgFile.  A picture that does not load adds
    // nothing.
    void addBarCode(QString imgFile, int pageNo, int x, int y, int width, int height, int alpha,
        bool isBarCode, int rotate);
    // Places a text box of one line at (x, y) of page pageNo (page
    // pixels), in the font family and size (points, a decimal number) and
    // the colour given by name ("red", "#0000ff"), sized to the text.
    // Nothing without a document and a page view, or for a size that is
    // not a positive number.
    void addTextAnnot(int pageNo, QString text, QString fontName, QString fontSize, int x, int y, QString color);
    // Exports the pages of the page-range text by the suffix of path: "pdf"
    // to path ("all" standing for every page), "txt" to the text of the
    // pages in UTF-8 (a line break between lines and between pages; false
    // and no file when they have no text; an existing file is replaced
    // whole, never left half written), "png", "jpg", "bmp" or "tiff"
    // to one picture per page named 000001.<suffix>, ... in path's folder.
    // Pictures never replace a file: when one of the names exists nothing
    // is written.  False for any other suffix, an empty page list, or when
    // a page cannot be written (the pictures already written are removed).
    bool exportFile(QString path, int, int, QString pages, int);

signals:
    void OnAddSignature(int index);
    void OnDelSignature(int index);
    void OnModSignature(int index, bool effect);

protected:
    void setView(MXDocViewScene *view);
    void setNaviPanel(MXPanel *panel);
    void setRibbonBar(MXRibbonBar *bar);
    bool getDocChanged() const;
    void setDocChanged(bool changed);
    // Whether the last save went through saveAs() (read by saveFile()).
    bool isSavingAs() const;
    bool isLoading() const;
    // With an empty property, sets the property `name` of every ribbon
    // control named objectName to value.  Otherwise `name` is a reason and
    // value its boolean vote for `property`, which becomes the conjunction
    // of all votes given for it (MXRibbonControl::setWidgetProperty).
    void updateControlProp(QString objectName, QString name, QVariant value, QString property);

    void closeEvent(QCloseEvent *event) override;
    // Keeps the view as large as the central widget it watches.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DECLARE_PRIVATE_D(m_d, MXFixedChildFrame)
    QScopedPointer<MXFixedChildFramePrivate> m_d;
};

#endif // MXFIXEDCHILDFRAME_H
