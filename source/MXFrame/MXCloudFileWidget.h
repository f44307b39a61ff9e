#ifndef MXCLOUDFILEWIDGET_H
#define MXCLOUDFILEWIDGET_H

#include "MXFrame_global.h"
#include "MXUserInfoManager.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QListWidget;

// The start page's "我的云文档" list: the logged-in user's OFD and PDF
// documents of the cloud service (other kinds are left out), one row each
// with its type picture, name, date and size.  It reloads when the user
// logs in or out and when the start page asks; a click asks the frame to
// open the document.  However many documents the service lists, the list
// shows the first kShownLimit, and builds its rows a batch at a time
// between the window's events, so that a long answer never freezes it; a
// last row tells how many were left out.
class MXFRAME_EXPORT MXCloudFileWidget : public QWidget
{
    Q_OBJECT
public:
    MXCloudFileWidget(MXUserInfoManager *client, QWidget *parent);

    static constexpr int kShownLimit = 500;
    // Largest page asked of the service.
    static constexpr int kRequestLimit = 2000;

    QListWidget *list() const { return m_list; }
    // Whether rows are still being added.
    bool isBuilding() const { return !m_waiting.isEmpty(); }
    // The documents shown, in row order (with those still being added).
    QList<MXUserInfoManager::CloudFileInfo> files() const { return m_files; }

    // The name a row shows: the record's name without the "." that a
    // record without a type ends in ("五页." shows "五页").
    static QString shownName(const QString &fileName);
    // The kind (suffix: "ofd", "pdf", ...) that the bytes of document
    // `fileID` showed when it was opened: a row whose name has no suffix
    // takes its picture from it, now and after a reload.
    void setKindFound(const QString &fileID, const QString &suffix);

signals:
    void openCloudFile(QString fileID, QString fileName);

public slots:
    // Rebuilds the list from the service: the count, then every document
    // in one page.  A call while a load waits for the service is ignored.
    void loadData();

private:
    void init();
    void addRow(const MXUserInfoManager::CloudFileInfo &file);
    // Adds the next batch of waiting rows; the next one follows after the
    // window's pending events.
    void addBatch(int generation);
    void onRowClicked(int row);

    MXUserInfoManager *m_client = nullptr;
    QListWidget *m_list = nullptr;
    QList<MXUserInfoManager::CloudFileInfo> m_files;
    QList<MXUserInfoManager::CloudFileInfo> m_waiting;
    QHash<QString, QString> m_kindsFound; // document id -> suffix
    int m_leftOut = 0;
    int m_generation = 0;
    bool m_loading = false;
};

#endif // MXCLOUDFILEWIDGET_H
