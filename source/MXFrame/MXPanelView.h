#ifndef MXPANELVIEW_H
#define MXPANELVIEW_H

#include "MXFrame_global.h"

#include <QPointer>
#include <QWidget>

class MXDocViewScene;
class MXPushButton;

// Base of the views of the navigation panel (outline, thumbnails, bookmarks
// and the others).  It gives each view the page view it shows and a small
// close button at its top right; the view places its own title and
// controls and calls this resizeEvent() last.
//
// onUpdateContent() rebuilds what the view shows from the page view's
// document as it is now; the panel calls it when the view becomes current
// and whenever the window asks the panel to refresh.  Without a document
// the view shows nothing.
class MXFRAME_EXPORT MXPanelView : public QWidget
{
    Q_OBJECT
public:
    explicit MXPanelView(MXDocViewScene *scene, QWidget *parent = nullptr);

    virtual void onUpdateContent() = 0;
    MXDocViewScene *scene() const;
    MXPushButton *closeButton() const;

signals:
    void closeBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<MXDocViewScene> m_scene;
    MXPushButton *m_closeButton = nullptr;
};

#endif // MXPANELVIEW_H
