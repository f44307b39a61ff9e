#ifndef MXNAVIPANEL_H
#define MXNAVIPANEL_H

#include "MXFrame_global.h"
#include "MXPanel.h"

#include <QMap>
#include <QPointF>

#include <functional>

class MXDocViewScene;
class MXPanelToolBar;
class MXPanelView;
class QStackedWidget;

// The navigation dock of an OFD window: a narrow tool bar of picture
// buttons at its left and, beside it, one navigation view at a time.  The
// views are numbered as the tool bar's buttons are: 0 outline, 1
// thumbnails, 2 bookmarks, 3 semantic tree, 4 annotations, 5 layers, 6
// signatures, 7 documents, 8 modifications (no button; reached only by
// setDefaultNavi), 9 attachments.
//
// Each kind of view makes itself known with registerView(); a panel takes
// the views registered when it is built, one per index, and hides the
// buttons of the others.  A view is only built when it is first needed: shown
// in the open panel, or asked for with view().  Until then its button shows
// and nothing of it costs time or memory.  The window owns the open or
// collapsed state:
// closePanel() (a view's close button) and openPanel() (a button clicked
// while collapsed) ask it to toggle, and it answers with setPanelVisible().
class MXFRAME_EXPORT MXNaviPanel : public MXPanel
{
    Q_OBJECT
public:
    static const int ViewCount = 10;
    using ViewFactory = std::function<MXPanelView *(MXDocViewScene *)>;

    // Makes `factory` the maker of view `index` (0 to 9) for the panels
    // built from now on; an empty factory takes the registration back.
    static void registerView(int index, const ViewFactory &factory);

    MXNaviPanel(MXDocViewScene *scene, const QString &title, QWidget *parent,
        Qt::WindowFlags flags = Qt::WindowFlags());

    // Refreshes the view shown now.
    void OnUpdateContent() override;
    // Shows view `index` and refreshes it, open or collapsed as the panel
    // is; -1 hides the whole dock.  An index below -1 (the settings' "the
    // document decides"), above 9, or of a view the panel lacks changes
    // nothing.
    void setDefaultNavi(int index);
    // Opens the panel to its full width range or collapses it to the tool
    // bar.
    void setPanelVisible(bool open);
    bool isPanelOpen() const;
    // Whether the panel holds any view at all (without one the window
    // keeps the dock hidden).
    bool hasViews() const;
    // View `index`, built (and filled) now when it was not yet; null when
    // the panel lacks it.
    MXPanelView *view(int index);
    // View `index` when it is built already; null otherwise.
    MXPanelView *builtView(int index) const;
    int currentIndex() const;
    MXPanelToolBar *toolBar() const;
    // Refreshes the thumbnails after the pages' pictures changed; nothing
    // without that view.
    virtual void updateThumbnailView();
    // Makes the page's thumbnail row current and moves its frame; nothing
    // without the thumbnail view.
    virtual void setThumbnailPage(long page, QPointF pos);
    // The semantic tree's export and import buttons (each also needs its
    // frame switch); nothing without that view.
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);

signals:
    void closePanel();
    void openPanel();
    // View `index` is about to be filled (built, or refreshed to be shown):
    // the window brings first what the view reports up to date.
    void viewAboutToShow(int index);

public slots:
    void on_toolbar_clicked(int index);
    void on_closeConnect_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MXPanelView *buildView(int index);
    // Refreshes a view about to be seen.
    void fillView(int index, MXPanelView *shown);
    void showView(int index);
    void placeChildren();

    QWidget *m_content = nullptr;
    MXPanelToolBar *m_toolBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    MXDocViewScene *m_scene = nullptr;
    QMap<int, ViewFactory> m_factories;
    MXPanelView *m_views[ViewCount] = {};
    int m_current = -1;
    // The semantic tree's button states last asked for (-1 never), kept
    // for when the view is built.
    int m_exportEnabled = -1;
    int m_importEnabled = -1;
};

#endif // MXNAVIPANEL_H
