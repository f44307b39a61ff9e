#ifndef MXRIBBONSYSTEMMENU_H
#define MXRIBBONSYSTEMMENU_H

#include "MXCtrl_global.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPixmap>

#include <functional>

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

    // The entries, the content built first if it waits.
    QList<MXSystemAction *> entries();

    // Content made when the menu is first shown or asked for one of its
    // entries (or by the ribbon's idle pass), not when the window is made.
    void setContentBuilder(std::function<void()> build);
    bool isContentBuilt() const { return !m_build; }
    void buildContent();
    // The entry, pop-up entry or recent page of that id, content built.
    QWidget *entry(const QString &id);
    // Enables or disables what `id` names; before the content is built the
    // last state given per id is kept and made right after it.
    void setEntryEnabled(const QString &id, bool enabled);

    void setVisible(bool visible) override;

private:
    // Grows the menu to what its column and pages need at least: a menu of
    // three entries still shows the recent page's rows.
    void fitContent();

    QList<MXSystemAction *> m_entries;
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_row = nullptr;
    std::function<void()> m_build;
    QList<QPair<QString, bool>> m_pendingEnabled;
};

#endif // MXRIBBONSYSTEMMENU_H
