#ifndef MXRIBBONSYSTEMMENU_H
#define MXRIBBONSYSTEMMENU_H

#include "MXCtrl_global.h"

#include <QList>
#include <QMenu>
#include <QPixmap>

class QHBoxLayout;
class QVBoxLayout;
class MXSystemAction;
class MXRibbonPageSystemPopup;
class MXRibbonPageSystemRecentFileList;

// The application's file menu: a column of owner-drawn entries, each with an
// icon and a text, an optional pop-up page per entry shown while the mouse
// is on it, and the recent-file page to the right of the column.  Its
// content is widgets in layouts, not menu actions; its look is the theme's
// "appmenu/menu.qss".
class MXCTRL_EXPORT MXRibbonSystemMenu : public QMenu
{
    Q_OBJECT
public:
    explicit MXRibbonSystemMenu(QWidget *parent = nullptr);

    using QMenu::addAction;
    // A new entry at the end of the column; choosing it closes the menu.
    MXSystemAction *addAction(const QPixmap &pixmap, QString text);
    // A pop-up page attached to `entry`; null when it is no entry.
    MXRibbonPageSystemPopup *addPageSystemPopup(const QString &title, QWidget *entry);
    MXRibbonPageSystemRecentFileList *addPageRecentFile(const QString &title);

    QList<MXSystemAction *> entries() const { return m_entries; }

private:
    // Grows the menu to what its column and pages need at least: a menu of
    // three entries still shows the recent page's rows.
    void fitContent();

    QList<MXSystemAction *> m_entries;
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_row = nullptr;
};

#endif // MXRIBBONSYSTEMMENU_H
