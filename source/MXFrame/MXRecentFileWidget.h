#ifndef MXRECENTFILEWIDGET_H
#define MXRECENTFILEWIDGET_H

#include "MXFrame_global.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

class MXRecentFileManager;
class MXRecentItemWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The start page's list of documents opened lately, in three groups
// ("今天", "7天内", "更早"), each newest first with a heading that clears
// the group.  The list belongs to the suite's recent-file manager; this page
// shows it, follows its signals and asks it to remove entries.  Rows are
// found by path, never by counting, so dates out of order (a clock set
// back, entries from the future) never take the wrong row away.
class MXFRAME_EXPORT MXRecentFileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MXRecentFileWidget(QWidget *parent = nullptr);

    // Fills the groups from the manager, grouping by dates against today
    // (the current date unless given), and starts following the manager.
    void loadData();
    void loadData(const QDate &today);

    QTreeWidget *tree() const { return m_tree; }
    // The group item: 0 today, 1 within seven days, 2 earlier.
    QTreeWidgetItem *group(int index) const;
    // The paths of a group's rows, top to bottom.
    QStringList groupPaths(int index) const;
    // The row showing path, or null.
    QTreeWidgetItem *findRow(const QString &path) const;
    MXRecentItemWidget *rowWidget(QTreeWidgetItem *row) const;

signals:
    void openRecentFile(QString file);

private slots:
    void onFileItemClicked(QTreeWidgetItem *item);
    void deleteHistory_Today();
    void deleteHistory_seven();
    void deleteHistory_other();
    void onHistoryAdd(int index);
    void onHistoryDelete(int index);
    void onHistoryUpdate(int oldIndex, int newIndex);

private:
    void init();
    // A row for manager entry index, put into group at position.
    QTreeWidgetItem *insertRow(int index, QTreeWidgetItem *group, int position);
    void clearGroup(int index, const QString &question);
    void dropRow(QTreeWidgetItem *row);
    MXRecentFileManager *manager() const;

    QTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_groups[3] = {nullptr, nullptr, nullptr};
    bool m_following = false;
};

#endif // MXRECENTFILEWIDGET_H
