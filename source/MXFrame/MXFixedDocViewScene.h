#ifndef MXFIXEDDOCVIEWSCENE_H
#define MXFIXEDDOCVIEWSCENE_H

#include "MXFrame_global.h"
#include "MXDocViewScene.h"

#include <QColor>
#include <QMap>
#include <QString>

class MXFrame;
class MXSetting;
class MXPenInput;
class QMenu;
class QTabletEvent;

// The page view of the OFD and PDF windows: the scrolling page view plus
// the page background, handwriting with a pen or the mouse (committed as
// one handwriting annotation a second after the last stroke), hover tips
// with coordinates or annotation details, the desktop's stylus switch, and
// the right-click menu whose entries reach the window as codes:
// 1 zoom in, 2 zoom out, 3 single page, 4 single page continuous, 5 actual
// size, 6 fit width, 7 rotate clockwise, 8 rotate anticlockwise,
// 9 full-screen reading, 10 leave full-screen reading, 11 clear all
// annotations.
//
// Handwriting mode: tool 5, a document, and a current annotation style of
// the handwriting kind.
//
// The settings reach the view through its three setters; the frame calls
// them from its settings when it builds the view and when they change.
class MXFRAME_EXPORT MXFixedDocViewScene : public MXDocViewScene
{
    Q_OBJECT
public:
    MXFixedDocViewScene(MXFrame *frame, QWidget *parent = nullptr);
    ~MXFixedDocViewScene() override;

    MXFrame *getMainFrame() const;
    MXPenInput *penInput() const;
    bool isHandWritingMode();

    // The settings the view reads: the page background colour
    // ("DefaultpPageBG", "#a0a0a0" until set), the coordinate tip
    // ("IsShowMousePos", off until set) and the tool-state map (ribbon id
    // to state, 0 disables the menu entry of the same job).
    void setPageBackground(const QColor &colour);
    QColor pageBackground() const;
    void setShowMousePos(bool show);
    void setToolStates(const QMap<QString, int> &states);
    // Takes the background and the coordinate tip from the settings; a
    // colour text that is no colour keeps the current background.
    void applySetting(const MXSetting *setting);

    // The hover tip for a viewport position.
    void showCoordinate(QPoint pos);
    // The text showCoordinate() shows; empty when it hides the tip, null
    // when it leaves the shown tip as it is (no page there).
    QString coordinateText(QPoint pos);

    void setTool(int tool) override;
    void loadDoc(MXDocument *doc) override;
    // Also commits the pen strokes still waiting (saving comes next).
    void finishenAnnotAction() override;
    // Commits the pen strokes still waiting at once (before the window
    // closes); a stroke in progress ends first.
    void commitPendingStrokes();
    // Everything typed or drawn that is not an annotation yet becomes one
    // (a window about to close asks about it as about any change): the
    // pen strokes, and a text or note box being typed unless it is empty.
    void commitPendingInput();

    // The context menu as createContextMenu() shows it; the caller owns it.
    QMenu *makeContextMenu();

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void viewAboutToChange() override;

private slots:
    void createContextMenu();
    void commitStrokes();
    void onScrolled();

private:
    // Tool 5 without a document: the view's input is dropped.
    bool isInertDrawing();
    QString annotationTip(const stAnnotMark &mark) const;
    bool menuEntryEnabled(const QString &ribbonId) const;

    MXPenInput *m_pen;
    MXFrame *m_frame;
    bool m_finishRequested = false;
    QColor m_background = QColor(0xa0, 0xa0, 0xa0);
    bool m_showMousePos = false;
    QMap<QString, int> m_toolStates;
    QPoint m_lastScroll;
};

#endif // MXFIXEDDOCVIEWSCENE_H
