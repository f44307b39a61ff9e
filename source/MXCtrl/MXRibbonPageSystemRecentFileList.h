#ifndef MXRIBBONPAGESYSTEMRECENTFILELIST_H
#define MXRIBBONPAGESYSTEMRECENTFILELIST_H

#include "MXCtrl_global.h"

#include <QLabel>

class QListWidget;

// The newest documents of the recent-file list (at most twenty), beside the
// system menu's entry column, each a button with its type icon, name and
// path.  The list takes the menu's height, at least five rows, and scrolls
// to the others by wheel and by the arrow, page, Home and End keys; Return
// or Enter opens the current row.  The page follows the recent-file list by
// itself.
class MXCTRL_EXPORT MXRibbonPageSystemRecentFileList : public QLabel
{
    Q_OBJECT
public:
    MXRibbonPageSystemRecentFileList(const QString &title, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    // What the title and five rows need: a label's own hint knows only its
    // text, and the menu sizes itself by this one.
    QSize minimumSizeHint() const override;

signals:
    void openRecentFile(QString file);

public slots:
    // Rebuilds the list now.
    void updateRecentFileActions();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onListItemClicked();
    void scheduleUpdate();

private:
    QLabel *m_title = nullptr;
    QListWidget *m_list = nullptr;
    bool m_updatePending = false;
};

#endif // MXRIBBONPAGESYSTEMRECENTFILELIST_H
