#ifndef MXDOCPANEL_H
#define MXDOCPANEL_H

#include "MXFrame_global.h"

#include <QString>
#include <QWidget>

class MXCloudFileWidget;
class MXFavoritesWidget;
class MXFrame;
class MXRecentFileWidget;
class QAbstractButton;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The home page's "文档" page: a pane of buttons ("最近", "本地收藏夹",
// "我的云文档", "打开本地文档", "打开远程文档") beside a stack of the
// document lists.  The panel opens
// nothing itself: its signals tell the main frame what the user asked for.
class MXFRAME_EXPORT MXDocPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MXDocPanel(MXFrame *frame);

    QStackedWidget *stack() const { return m_stack; }
    MXRecentFileWidget *recentList() const { return m_recent; }
    MXFavoritesWidget *favoritesList() const { return m_favorites; }
    MXCloudFileWidget *cloudList() const { return m_cloud; }
    // The list button that is on.
    QAbstractButton *currentButton() const { return m_current; }

signals:
    void openRecentFile(QString file);
    void openLocalFile();
    void openFavoriteFile(int index);
    void openRemoteFile();
    void openCloudFile(QString fileID, QString fileName);

private slots:
    void recentBtnClicked();
    void favoriteBtnClicked();
    // Shows the cloud list and reloads it, at every click.
    void cloudBtnClicked();
    void openHelpFile();

private:
    void initDocPanel();
    QToolButton *addPaneButton(const QString &text, const QString &icon, bool checkable);
    void switchTo(int page, QAbstractButton *button);

    QVBoxLayout *m_pane = nullptr;
    QStackedWidget *m_stack = nullptr;
    QAbstractButton *m_current = nullptr;
    QAbstractButton *m_recentBtn = nullptr;
    QAbstractButton *m_favoriteBtn = nullptr;
    QAbstractButton *m_cloudBtn = nullptr;
    MXCloudFileWidget *m_cloud = nullptr;
    MXRecentFileWidget *m_recent = nullptr;
    MXFavoritesWidget *m_favorites = nullptr;
    MXFrame *m_frame = nullptr;
};

#endif // MXDOCPANEL_H
