#ifndef MXWATERMARKDIALOGBASE_H
#define MXWATERMARKDIALOGBASE_H

#include "MXDialog.h"
#include "MXDocDefine.h"
#include "MXFrame_global.h"

#include <QColor>
#include <QImage>
#include <QString>

class MXDocViewRenderQueue;
class MXDocViewScene;
class MXDocument;
struct MXDocViewRenderJob;
class MXPageView;
class QBoxLayout;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;

// What the two dialogs that compose a watermark share: the text controls
// (content, font, size, transparency), the placement controls (layout and
// angle, alignment and offsets), the page range, the watermark type, the
// preview of page 1 and the OK button "添加水印".
//
// The preview draws the very record that OK hands to the document's
// watermark manager, with the document's own watermark drawing, so that it
// shows the result.  The page under it is drawn as the page view draws its
// blocks, on a worker of the dialog's own (a page of 100,000 paths took
// seconds, and the window waited): the preview shows it once it arrives,
// a picture of a size the preview no longer has is dropped, and a dialog
// that closes stops its drawing and no other.  OK adds first and closes only when the manager took
// the watermark; a text longer than a watermark takes is refused with a
// message before anything is added.
class MXFRAME_EXPORT MXWatermarkDialogBase : public MXDialog
{
    Q_OBJECT
public:
    explicit MXWatermarkDialogBase(MXDocViewScene *scene);
    ~MXWatermarkDialogBase() override;

    // The record OK would hand over now.
    virtual stWatermarkParam currentRecord() const = 0;
    // The manager's list the watermark goes to (0 document, 1 running,
    // 2 print).
    int watermarkType() const;
    // Page 1 with the watermark, before it is fitted into the frame, and
    // the zoom it was drawn at; null until the page's picture arrived.
    QImage previewImage() const { return m_shown; }
    float previewScale() const { return m_previewScale; }

protected:
    void showEvent(QShowEvent *event) override;

    // The controls that place a watermark on the page.
    struct Placement
    {
        QComboBox *layout = nullptr;
        QSpinBox *angle = nullptr;
        QComboBox *hAlign = nullptr;
        QSpinBox *hOffset = nullptr;
        QComboBox *vAlign = nullptr;
        QSpinBox *vOffset = nullptr;
    };

    // The central widget, with the dialogs' margins, holding one row: the
    // settings column, a stretch, the preview column.
    QHBoxLayout *createCentralRow();
    // Widgets, all children of `parent`; object names let a caller find
    // them.  `layoutEntry` is the layout entry selected at start.
    void createTextControls(QWidget *parent);
    Placement createPlacement(QWidget *parent, const QString &prefix, int layoutEntry);
    void createRangeControls(QWidget *parent);
    QComboBox *createCombo(QWidget *parent, const QString &name, int width);
    // A row: the caption 80 pixels wide, right-aligned, then the widgets
    // and a closing stretch.
    static QHBoxLayout *addRow(QBoxLayout *column, const QString &caption, const QList<QWidget *> &widgets);
    void addPlacementRows(QBoxLayout *column, const Placement &placement);
    void addTransparencyRow(QBoxLayout *column);
    // The caption "预览" and the page, between stretches.
    void addPreview(QBoxLayout *column, QWidget *parent);
    // The row of "添加水印", pushed right.
    void addOkRow(QBoxLayout *column, QWidget *parent);
    // Connects the shared controls and draws the first preview.
    void connectShared();
    void connectPlacement(const Placement &placement);

    // Fills the text fields and the fields every record has.
    void fillTextRecord(stWatermarkParam &record) const;
    void fillPlacement(stWatermarkParam &record, const Placement &placement) const;
    QString pagesText() const;

    MXDocViewScene *m_scene = nullptr;
    MXDocument *m_doc = nullptr;
    QColor m_textColor;
    QString m_creator;

    QComboBox *m_content = nullptr;
    QComboBox *m_font = nullptr;
    QComboBox *m_size = nullptr;
    QSlider *m_slider = nullptr;
    QComboBox *m_transparency = nullptr;
    Placement m_textPlacement;
    QComboBox *m_type = nullptr;
    QComboBox *m_range = nullptr;
    QLineEdit *m_pages = nullptr;
    MXPageView *m_preview = nullptr;
    QPushButton *m_ok = nullptr;

protected slots:
    void redraw();

private slots:
    void slotPixResize();
    void onPageDrawn(const MXDocViewRenderJob &job, const QImage &image);
    void slotOkClicked();
    void slotSliderMoved(int value);
    void slotTransChanged(int index);
    void slotPageRangeChanged(int index);

private:
    bool checkText(const stWatermarkParam &record);
    bool checkPages();
    // Asks the worker for page 1 of `page` physical size at `zoom`, unless
    // that picture is the one shown or on its way.
    void askForPage(QSize page, float zoom);
    // Stops the page's drawing under way, without waiting for it; a later
    // request starts a new worker.
    void stopPageDrawing();

    MXDocViewRenderQueue *m_pageQueue = nullptr;
    quint64 m_pageGeneration = 0;
    QSize m_wantedPage;
    float m_wantedZoom = 0.0f;
    bool m_finished = false;
    QImage m_page;
    QImage m_shown;
    float m_previewScale = 0.0f;
};

#endif // MXWATERMARKDIALOGBASE_H
