#ifndef PDFCHILDFRAME_H
#define PDFCHILDFRAME_H

#include "MXFrame_global.h"
#include "MXFixedChildFrame.h"
#include "MXViewRibbon.h"

#include <QList>
#include <QString>

class MXFrame;
class UILoad;

// The tab window of one PDF document, a reader only: a ribbon from
// "ribbon/ribbon_pdf.xml" (zoom, pages, reading modes, full-screen
// reading) over the page view, which shows no context menu.  It cannot
// save; Ctrl+Tab shows the next tab and F1 the user manual.
class MXFRAME_EXPORT PdfChildFrame : public MXFixedChildFrame
{
    Q_OBJECT
public:
    PdfChildFrame(MXFrame *frame, bool myCloudFile);

    bool loadFile(const QString &path) override;
    bool loadCloudFile(MXDocument *doc) override;
    // Writes nothing: PDF documents are only read.
    bool saveFile(const QString &path) override;
    void loadRibbonBar() override;
    // Zoom, pages and reading modes; the full refresh also the ribbon's
    // visibility, the page count and the tool-state votes.  Nothing before
    // a downloaded document is there.
    void updateRibbons(int mask) override;

public slots:
    void onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values);

private slots:
    void onDocLoadFinished();
    void onOpenError();
    void onOpenURLError();

    void onScaleUp();
    void onScaleDown();
    void onZoomBox(int which);
    void onScaleChange(QString objName);
    void triggeredShowRate(int type);
    void triggeredShowMode(int mode);
    void updateZoom();
    void updatePageBtn();
    void onGotoAction();
    void onMoveTool();
    void onFullScreenRead();
    void on_appmenu_helpmenu_manual_clicked();
    void triggeredHeadPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    void triggeredTailPage();
    void on_change_item_index();
    void triggeredPrint();

private:
    bool finishLoad(bool ok, bool local);
    void reportLoadFailure(const QString &text);
    void votePrint();

    MXFrame *m_frame = nullptr;
    UILoad *m_loader = nullptr;
    MXViewRibbon m_ribbon;
};

#endif // PDFCHILDFRAME_H
