#ifndef MXPANELVIEW_H
#define MXPANELVIEW_H

#include "MXFrame_global.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class MXDocViewScene;
class MXDocument;
class MXPushButton;
class MXTreeWidget;
class QLabel;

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

    // The page view's document, or null.
    MXDocument *document() const;
    // Whether the document lets the user edit it ("PermsEdit"); granted
    // without a document.
    bool editAllowed() const;
    // editAllowed(), telling the user "当前文档不允许编辑" when it is not.
    bool mayEdit();
    // An information box with one OK button.
    void notice(const QString &text, const QString &title = QStringLiteral("提示"));
    // The box of a failure, titled "错误" with the error picture:
    // something the user asked for did not happen.
    void failure(const QString &text, const QString &title = QStringLiteral("错误"));
    // A small picture button of the view's tool row: a 12 x 12 (scaled)
    // picture padded 4 (scaled) on every side in a one-pixel frame, square,
    // white, grey under the mouse.
    MXPushButton *makeButton(const QString &picture, const QString &toolTip);
    // A theme picture as an icon; an empty icon without a theme.
    static QIcon themeIcon(const QString &name);
    // The grey title of a view, `maxHeight` (unscaled) high at most.
    QLabel *makeTitle(const QString &text, int maxHeight);
    // A one-column tree with a hidden header.
    MXTreeWidget *makeTree(const QString &header);
    // The common placement: title at the top left, `body` below it from
    // `top` (scaled) down to the bottom, the close button's margin left.
    void placeTitleAndBody(QLabel *title, QWidget *body, int top);
    // Places the view's tool buttons, given right to left, on one row at
    // `top` (unscaled), 24 (scaled) apart, all of them left of the close
    // button's column.
    void placeToolRow(const QList<QWidget *> &rightToLeft, int top);
    // Where the close button starts.
    int closeLeft() const;

private:
    QPointer<MXDocViewScene> m_scene;
    MXPushButton *m_closeButton = nullptr;
};

#endif // MXPANELVIEW_H
