// mxpageview --annot: a side panel that chooses the view's tool and the
// annotation style (kind, stroke colour, width, creator), prints what the
// annotation manager and the view report, and saves a copy for the reopen
// check.  --play runs mouse gestures through the real view for grabs.
#ifndef MXPAGEVIEW_ANNOTPANEL_H
#define MXPAGEVIEW_ANNOTPANEL_H

#include "MXDocDefine.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;
class QSpinBox;
class QLineEdit;
class MXDocument;
class MXDocViewScene;

class AnnotPanel : public QWidget
{
    Q_OBJECT
public:
    AnnotPanel(MXDocViewScene *view, MXDocument *doc, std::function<void(const QString &)> say,
               QWidget *parent = nullptr);
    ~AnnotPanel() override;

    // Plays gestures separated by "/", each "KIND: steps" (draws with that
    // kind) or "s: steps" (the selection tool).  Steps, separated by ";":
    // "p x,y", "m x,y", "r x,y" (left press, move, release), "R x,y" (right
    // click), "d x,y" (double click) in page 1's view pixels, "t TEXT"
    // (typed into the open editor, "\n" for a new line), "b" and "i" (bold
    // and italic in the editor), "c #RRGGBB" and "w N" (stroke colour and
    // width).
    void play(const QString &script);

private:
    void chooseColour();
    void saveAs();
    void applyTool();
    void step(const QString &text);

    MXDocViewScene *m_view;
    MXDocument *m_doc;
    std::function<void(const QString &)> m_say;
    stAnnotation m_style;
    QComboBox *m_tool = nullptr;
    QComboBox *m_kind = nullptr;
    QPushButton *m_colour = nullptr;
    QSpinBox *m_width = nullptr;
    QLineEdit *m_creator = nullptr;
};

#endif // MXPAGEVIEW_ANNOTPANEL_H
