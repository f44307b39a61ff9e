#ifndef MXNAVIGATIONBAR_H
#define MXNAVIGATIONBAR_H

#include "MXCtrl_global.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

class MXTitleBarTabItem;
class QListWidget;
class QPushButton;
class TitleDelegate;

// The document tab strip in the lower band of the title bar: a checkable
// home button, one tab per open document and an add button.  Tabs share the
// width left to them, shrink down to their minimum width and then scroll
// behind previous and next buttons.
//
// Indices count the document tabs from 0; -1 means the home page.  Selecting
// from code never signals; user clicks and removals of the current tab do.
// tabRemovedChanged is a veto: it arrives with isClose false and the
// receiver sets it true, over a direct connection, to let the tab go.
class MXCTRL_EXPORT MXNavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit MXNavigationBar(QWidget *parent = nullptr);

    // Appends a tab and makes it current without a signal.
    MXTitleBarTabItem *addTab(QString text, QString tips, QString image);
    // Asks the veto, then takes the tab out.  When it was current, the next
    // tab (the previous one for the last tab, home for the only one) becomes
    // current and is announced once the tab is gone, with the index it has
    // then.  The item itself stays alive as a child of the strip.
    bool removeTab(MXTitleBarTabItem *item);
    bool removeTab(int index);

    // Null selects home.
    void selectedTab(MXTitleBarTabItem *item);
    // Indices outside the tabs (-1 included) are ignored.
    void selectedTabByIndex(int index);
    void selectedHome();

    int getTabCount();
    int curIndex();
    MXTitleBarTabItem *getItem(int index);
    MXTitleBarTabItem *findItem(QWidget *frame);
    // Where a tab, and the icon that closes it, show in the strip's
    // coordinates; empty for an item that is not a tab of the strip or that
    // is scrolled out of sight.
    QRect tabRect(MXTitleBarTabItem *item) const;
    QRect tabCloseRect(MXTitleBarTabItem *item) const;

    // A path shortened for display: its first maxLength - 13 characters,
    // "..." and the last 10 characters of the file name; unchanged when it
    // is short enough, maxLength is 11 or less, or the file name is shorter
    // than maxLength / 2.
    QString getFitWidthPath(const QString &path, const QString &fileName, int maxLength);

    // Places the home button, the tabs, the scroll buttons and the add
    // button, and sizes the tabs.
    void adjustTitleWidth();

signals:
    void homeClicked();
    void addClicked(MXNavigationBar *naviBar);
    void tabSelectedChanged(int index);
    void tabRemovedChanged(int index, bool &isClose);
    void tabCustomContextMenu(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onHomeBtnClicked();
    void onAddBtnClicked();
    void onPrevBtnClicked();
    void onNextBtnClicked();
    void onTabClicked(QModelIndex index);
    void onTitleCustomContextMenu(QPoint pos);
    void onTabTitleChanged();
    void onTabTipsChanged();

private:
    void initHomeBtn();
    void initTab();
    void initAddBtn();
    // Makes the tab current as a user's click does, and announces it.
    void activateTab(int row);

    int m_curIndex = -1;
    QPushButton *m_homeBtn = nullptr;
    QPushButton *m_addBtn = nullptr;
    QPushButton *m_prevBtn = nullptr;
    QPushButton *m_nextBtn = nullptr;
    QListWidget *m_tabList = nullptr;
    TitleDelegate *m_delegate = nullptr;
    QList<MXTitleBarTabItem *> m_items;
};

#endif // MXNAVIGATIONBAR_H
