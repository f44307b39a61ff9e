#ifndef MXCLOUDFILEWIDGET_H
#define MXCLOUDFILEWIDGET_H

#include "MXFrame_global.h"
#include "MXUserInfoManager.h"

#include <QList>
#include <QWidget>

class QListWidget;

// The start page's "我的云文档" list: the logged-in user's OFD and PDF
// documents of the cloud service (other kinds are left out), one row each
// with its type picture, name, date and size.  It reloads when the user
// logs in or out and when the start page asks; a click asks the frame to
// open the document.
class MXFRAME_EXPORT MXCloudFileWidget : public QWidget
{
    Q_OBJECT
public:
    MXCloudFileWidget(MXUserInfoManager *client, QWidget *parent);

    QListWidget *list() const { return m_list; }
    // The documents shown, in row order.
    QList<MXUserInfoManager::CloudFileInfo> files() const { return m_files; }

signals:
    void openCloudFile(QString fileID, QString fileName);

public slots:
    // Rebuilds the list from the service: the count, then every document
    // in one page.  A call while a load waits for the service is ignored.
    void loadData();

private:
    void init();
    void addRow(const MXUserInfoManager::CloudFileInfo &file);
    void onRowClicked(int row);

    MXUserInfoManager *m_client = nullptr;
    QListWidget *m_list = nullptr;
    QList<MXUserInfoManager::CloudFileInfo> m_files;
    bool m_loading = false;
};

#endif // MXCLOUDFILEWIDGET_H
