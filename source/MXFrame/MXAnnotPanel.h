#ifndef MXANNOTPANEL_H
#define MXANNOTPANEL_H

#include "MXFrame_global.h"
#include "MXDocDefine.h"

#include <QColor>
#include <QSize>
#include <QWidget>

class MXFrame;
class QComboBox;
class QLabel;
class QPushButton;
class QSignalMapper;
class QSlider;

// The small panel of the annotation pop-up menu of an OFD window.  It owns
// the window's current annotation style: page 0 sets line width and
// transparency, page 1 the line colour.  Every choice changes the record in
// place; the annotation manager and the view's tools read it at their next
// annotation.  The record lives as long as the panel and never moves.
//
// The record is there from construction; the controls are built when the
// panel is first polished (shown, or asked for with ensurePolished()), so a
// window that never opens the pop-up pays only for the record.  The panel
// starts without a parent: the pop-up menu that shows it takes it.
class MXFRAME_EXPORT MXAnnotPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MXAnnotPanel(MXFrame *frame);
    ~MXAnnotPanel() override;

    QSize sizeHint() const override;
    // Kinds 0 to 13; others are ignored.
    void setAnnotType(enAnnotType type);
    // 0 width and transparency, 1 colour; other values do nothing.
    void UpdateAnnotPanel(int page);
    // The record; its creator is what the record holds (the window fills it
    // from the frame's user name).
    stAnnotation *getAnnotSetting();
    virtual void OnUpdateContent();

public slots:
    // 1 red, 2 black, 3 blue, 4 green, 6 the colour dialog; the alpha stays.
    void on_selected_textcolor(int nIndex);
    void setSizeIndex(int nValue);
    void setSizeValue(int nIndex);
    void setTransIndex(int nValue);
    void setTransValue(int nIndex);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The colour dialog; an invalid colour when it was cancelled.
    virtual QColor chooseColour();

private:
    QLabel *makeLabel(const QString &text);
    QPushButton *makeColourButton(const QString &style);
    // Builds the controls once, showing the record as it is now.
    void ensureWidgets();
    void buildWidgets();
    void connectWidgets();
    void showPage();
    void closeHolder();

    MXFrame *m_frame;
    QSize m_sizeHint;
    stAnnotation *m_style;
    // The page UpdateAnnotPanel() asked for last, shown once built.
    int m_page = 0;
    QLabel *m_widthLabel = nullptr;
    QSlider *m_widthSlider = nullptr;
    QComboBox *m_widthBox = nullptr;
    QLabel *m_transLabel = nullptr;
    QSlider *m_transSlider = nullptr;
    QComboBox *m_transBox = nullptr;
    QLabel *m_colourLabel = nullptr;
    QPushButton *m_red = nullptr;
    QPushButton *m_black = nullptr;
    QPushButton *m_blue = nullptr;
    QPushButton *m_green = nullptr;
    QLabel *m_spacer = nullptr;
    QPushButton *m_palette = nullptr;
    QSignalMapper *m_mapper = nullptr;
};

#endif // MXANNOTPANEL_H
