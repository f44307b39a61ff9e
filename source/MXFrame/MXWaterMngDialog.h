#ifndef MXWATERMNGDIALOG_H
#define MXWATERMNGDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

class MXDocViewScene;
class MXDocument;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// "水印管理": a watermark list beside an information panel, and
// "删除水印", which deletes every watermark written into the document
// (those on screen and in print stay) and shows the pages again.
class MXFRAME_EXPORT MXWaterMngDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXWaterMngDialog(MXDocViewScene *scene);
    ~MXWaterMngDialog() override;

public slots:
    void slotWatermarkDelete();
    void onWatermarkItemClicked(QListWidgetItem *item);

private:
    void initCtrl();
    void initListCtrl(QHBoxLayout *row, QWidget *parent);
    void initPreviewCtrl(QHBoxLayout *row, QWidget *parent);
    void initConnects();

    QPushButton *m_delete = nullptr;
    QListWidget *m_list = nullptr;
    MXDocViewScene *m_scene = nullptr;
    MXDocument *m_doc = nullptr;
    QListWidgetItem *m_clicked = nullptr;
};

#endif // MXWATERMNGDIALOG_H
