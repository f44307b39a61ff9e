#ifndef PDFCHILDFRAME_H
#define PDFCHILDFRAME_H

#include "MXFrame_global.h"
#include "MXFixedChildFrame.h"

#include <QList>
#include <QString>

class MXFrame;
class UILoad;

// The tab window of one PDF document, a reader only: a ribbon from
// "ribbon/ribbon_pdf.xml" over the page view, with (in this form) zoom
// steps, actual size, fit width, fit page and the four page moves on its
// "开始" tab.  It cannot save; Ctrl+Tab shows the next tab.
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

public slots:
    void onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values);

private slots:
    void onDocLoadFinished();
    void onOpenError();
    void onOpenURLError();

    void onScaleUp();
    void onScaleDown();
    void triggeredActualSize();
    void triggeredFitWidth();
    void triggeredFitPage();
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
};

#endif // PDFCHILDFRAME_H
