#ifndef MXWATERMARKDIALOG_H
#define MXWATERMARKDIALOG_H

#include "MXWatermarkDialogBase.h"

#include <QPixmap>

class QButtonGroup;
class QRadioButton;
class QWidget;

// "水印": composes a text or picture watermark, shows it on page 1 and adds
// it to the document, to the screen or to printouts, over or under the
// content.  The creator recorded is the user's name (setCreator; the home
// folder's name until one is set).
class MXFRAME_EXPORT MXWaterMarkDialog : public MXWatermarkDialogBase
{
    Q_OBJECT
public:
    explicit MXWaterMarkDialog(MXDocViewScene *scene);
    ~MXWaterMarkDialog() override;

    stWatermarkParam currentRecord() const override;
    void setCreator(const QString &creator) { m_creator = creator; }
    // The login name: the last part of the home folder's path.
    static QString homeUserName();

    // Reads a picture for the picture kind: false, and the picture kept,
    // for a file that is not a regular file (a FIFO is never waited on),
    // cannot be read, is not a picture, or is larger than 10,000 pixels on
    // a side (checked before it is decoded); *why then names the file and
    // says why, in words for the user.  A GIF gives its first frame.
    bool loadPicture(const QString &path, QString *why = nullptr);

private slots:
    void slotLoadBtnClicked();
    void slotWatermarkTypeChanged(int id);
    void slotDrawColorChanged(int index);

private:
    void createWindow();
    void initSetCtrl(QVBoxLayout *column, QWidget *parent);
    void initPreviewCtrl(QVBoxLayout *column, QWidget *parent);
    void createConnects();
    void updateOkButton();

    QButtonGroup *m_kinds = nullptr;
    QWidget *m_textPage = nullptr;
    QWidget *m_picturePage = nullptr;
    QComboBox *m_color = nullptr;
    int m_colorIndex = 0;
    QLabel *m_pictureState = nullptr;
    QComboBox *m_scale = nullptr;
    Placement m_picturePlacement;
    QComboBox *m_layer = nullptr;
    QPixmap m_picture;
    int m_kind = 0;
};

#endif // MXWATERMARKDIALOG_H
