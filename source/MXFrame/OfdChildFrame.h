#ifndef OFDCHILDFRAME_H
#define OFDCHILDFRAME_H

#include "MXFrame_global.h"
#include "MXFixedChildFrame.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>

class MXAnnotPanel;
class MXFixedDocViewScene;
class MXFrame;
class MXNaviPanel;
class MXSetting;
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
    bool saveFile(const QString &path) override;
    // Commits waiting pen strokes, then: refused while the document is
    // still being opened; a changed document is saved without a word
    // (IsSaveDocBeforeClose) or the user is asked, and the answer arrives
    // later through onCloseFile().  True when the window may go now.
    bool close() override;
    void loadRibbonBar() override;
    void showNaviPanel(bool open) override;
    void updateRibbons(int mask) override;
    void FullSize() override;
    void SmallSize() override;

    MXFrame *frame() const;
    MXFixedDocViewScene *docView() const;
    MXNaviPanel *naviPanel() const;
    MXAnnotPanel *annotPanel() const;
    bool isNaviOpen() const;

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
    // The view's link tool drew an area: the link dialog, then the link.
    void onAddLinkAnnot(QVector<QPoint> points, int page);

private slots:
    void onDocLoadFinished();
    void onOpenError();
    void onOpenURLError();
    void onUploadURLError();
    void onCloseFile();
    void onValidityAnswered();

    void onScaleUp();
    void onScaleDown();
    void triggeredActualSize();
    void triggeredFitWidth();
    void triggeredFitPage();
    void triggeredHeadPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    void triggeredTailPage();
    void on_appmenu_openmenu_local_clicked();
    void on_appmenu_historyfile_clicked(QString fileName);
    void on_appmenu_save_clicked();
    void on_appmenu_saveas_clicked();
    void on_appmenu_close_clicked();
    void on_appmenu_exit_clicked();
    void on_change_item_index();
    // The link tool: the view draws link areas.
    void triggeredLinkTool();

private:
    MXSetting *setting() const;
    void buildMenus();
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
    // Saves in place (empty `path`) or as `path`; a read-only target is
    // written over only after the user agreed.
    bool saveWithConsent(MXDocument *doc, const QString &path);
    void reportSaveFailure();
    void askBeforeClose(bool canSave);
    bool releaseDocument();
    void voteDocumentControls(bool loaded);
    void updateSaveBtn();
    void updateFullRibbon();

    MXFrame *m_frame = nullptr;
    UILoad *m_loader = nullptr;
    MXNaviPanel *m_navi = nullptr;
    QMenu *m_annotMenu = nullptr;
    QMenu *m_annotContextMenu = nullptr;
    MXAnnotPanel *m_annotPanel = nullptr;
    bool m_naviOpen = false;
    bool m_settingUp = true;
    int m_annotPage = 0;
    QPointF m_annotPos;
    // The last failed save has told the user already.
    bool m_saveReported = false;
};

#endif // OFDCHILDFRAME_H
