#ifndef OFDCHILDFRAME_H
#define OFDCHILDFRAME_H

#include "MXFrame_global.h"
#include "MXFixedChildFrame.h"

#include <QList>
#include <QString>

class MXFrame;
class UILoad;

// The tab window of one OFD document: a ribbon from "ribbon/ribbon_ofd.xml"
// over the page view.  This form holds the controls that work now: the
// application menu's open, recent documents, close and exit, the
// quick-access open button, and on the "开始" tab zoom steps, actual size,
// fit width, fit page and the four page moves.  Ctrl+O opens the open
// dialog, Ctrl+Tab shows the next tab.
class MXFRAME_EXPORT OfdChildFrame : public MXFixedChildFrame
{
    Q_OBJECT
public:
    OfdChildFrame(MXFrame *frame, bool myCloudFile);

    // Loads the ribbon, then the document through the registry.  A local
    // document is shown at once; on failure "文件打开失败" is shown.
    bool loadFile(const QString &path) override;
    bool loadCloudFile(MXDocument *doc) override;
    // Refused while the document is still being opened; otherwise the
    // document leaves the registry and the window may go.
    bool close() override;
    void loadRibbonBar() override;

    MXFrame *frame() const;

public slots:
    // The ribbon loader's controlSignal: the command by the control's
    // object name, run only for its exact signature.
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
    void on_appmenu_openmenu_local_clicked();
    void on_appmenu_historyfile_clicked(QString fileName);
    void on_appmenu_close_clicked();
    void on_appmenu_exit_clicked();
    void on_change_item_index();

private:
    void connectDocument();
    void reportLoadFailure(const QString &text);

    MXFrame *m_frame = nullptr;
    UILoad *m_loader = nullptr;
};

#endif // OFDCHILDFRAME_H
