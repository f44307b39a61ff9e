// The page view's input: which tool gets each mouse event, the cursors,
// hover switching among the browse tools, the right-button menus, the
// screen lock and full-screen reading.

#include "MXDocViewScene.h"

#include "MXDocAnnotManager.h"
#include "MXDocActionManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocViewAnnot.h"
#include "MXDocViewModAnnot.h"
#include "MXDocViewScene_p.h"
#include "MXDocViewSignature.h"
#include "MXDocViewText.h"
#include "MXDocument.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <mutex>

namespace {

// Tools 7 to 10 mark text once the button is let go. mouseReleaseEvent gets the highlight subtype
// as tool - 7, so tool 8 gives subtype 1; the range and the tools' order must keep in step with
// that subtraction.
bool isMarkupTool(int tool)
{
    return tool >= 7 && tool <= 10;
}

// Falls back to the plain shape when there is no theme, the theme names no picture, or the picture
// is not on disk. The hot spot is the picture's top left corner, so the artwork has to point
// there.
QCursor themeCursor(const char *name, Qt::CursorShape fallback)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    const QString picture = theme ? theme->resource(QString::fromLatin1(name)) : QString();
    if (!picture.isEmpty() && QFileInfo::exists(picture))
        return QCursor(QPixmap(picture), 0, 0);
    return QCursor(fallback);
}

} // namespace

// Called by the program to pick a tool and by the hover test to switch among 0, 1 and 2. The
// handlers below also call it with the current tool just to refresh the cursor. A number outside
// the list is stored too and shows the arrow.
void MXDocViewScene::setTool(int tool)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->mouseTool = tool;
    switch (tool) {
    case 0:
        // A dragOrigin of (0, 0) stands for no drag. Callers therefore set or clear it before
        // setTool(0); the other way round the hand would show the previous state.
        viewport()->setCursor(d->dragOrigin != QPoint(0, 0) ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case 1:
        viewport()->setCursor(themeCursor("annotplugin/annot_hover.png", Qt::ArrowCursor));
        break;
    case 2:
        viewport()->setCursor(Qt::PointingHandCursor);
        break;
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
        viewport()->setCursor(Qt::IBeamCursor);
        break;
    case 4:
    case 6: {
        // Without a seal the cursor stays as it was.
        QCursor seal;
        if (d->signatureTool->sealCursor(seal))
            viewport()->setCursor(seal);
        break;
    }
    case 5:
        setDrawingCursor();
        break;
    default:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    }
    // Runs on each call, even when the tool stays the same, so a hover test or a cursor refresh
    // also reaches a text annotation being typed.
    d->annotTool->finishedTextAnnot(false);
}

// With no document, manager or style the test fails and the themed picture is used, so a missing
// style is not an error. It does not check d itself: setTool has done so before calling.
void MXDocViewScene::setDrawingCursor()
{
    Q_D(MXDocViewScene);
    MXDocument *doc = d->document.data();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    stAnnotation *style = annots ? annots->getAnnotationArg() : nullptr;
    if (style && (style->type == ANNOT_TEXT || style->type == ANNOT_NOTE_BOX))
        viewport()->setCursor(Qt::CrossCursor);
    else
        viewport()->setCursor(themeCursor("annotplugin/annot_mouse.png", Qt::CrossCursor));
}

bool MXDocViewScene::hitAnnotation(const QPoint &pos)
{
    Q_D(MXDocViewScene);
    // Blanked before the early return, so that a miss or a point off the pages does not leave the
    // mark of an earlier hit behind.
    d->hoveredAnnot = stAnnotMark();
    const int page = getPageNoByPos(pos);
    MXDocument *doc = d->document.data();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    if (page < 1 || !annots)
        return false;
    const QPointF physical = clientViewPosTophysicalPagePos(page, QPointF(pos));
    return annots->hasAnnot(QPointF(qRound(physical.x()), qRound(physical.y())), page, d->hoveredAnnot);
}

// Picks the browse tool from what lies under the pointer, first match wins: a seal gives 1, a link
// or other action 2, an annotation 1, anything else 0. A seal lying over an annotation thus leaves
// hoveredAnnot blank.
void MXDocViewScene::updateMousePointer(const QPoint &pos)
{
    Q_D(MXDocViewScene);
    d->hoveredAnnot = stAnnotMark();
    const int page = getPageNoByPos(pos);
    MXDocument *doc = d->document.data();
    if (page < 1 || !doc || d->documentClosed) {
        // Off the pages there is nothing to ask the managers, so the engine lock is not needed;
        // the test still counts as made.
        ++d->hoverTests;
        setTool(0);
        return;
    }
    const QPointF physical = clientViewPosTophysicalPagePos(page, QPointF(pos));
    const QPoint point(qRound(physical.x()), qRound(physical.y()));
    // The managers take the document's engine lock themselves; taken here
    // first only when it is free, so that the pointer never waits for a
    // worker reading a page.  Held, the test is made again shortly.
    std::unique_lock<QRecursiveMutex> engine(*doc->engineMutex(), std::try_to_lock);
    // When a worker holds the engine, the tool and cursor stay as they are, the position is kept
    // for the retry, and the test is not counted. With hoverWaits set by flushHover this branch is
    // skipped and the lock below is waited for.
    if (!engine.owns_lock() && !d->hoverWaits) {
        d->hoverPos = pos;
        d->hoverRetry.start();
        return;
    }
    if (!engine.owns_lock())
        engine.lock();
    // The answer is about to be known, so a retry still pending from an earlier busy moment would
    // only repeat the test.
    d->hoverRetry.stop();
    ++d->hoverTests;
    MXDocSignatureManager *seals = doc->getSignatureManager();
    if (seals && seals->hasSign(page, point)) {
        setTool(1);
        return;
    }
    MXDocActionManager *actions = doc->getActionManager();
    if (actions && actions->hasAction(QPointF(point), page)) {
        setTool(2);
        return;
    }
    MXDocAnnotManager *annots = doc->getAnnotManager();
    if (annots && annots->hasAnnot(QPointF(point), page, d->hoveredAnnot)) {
        setTool(1);
        return;
    }
    setTool(0);
}

// Brings the tool up to date before a press is handed out. If the pointer moved onto a link and
// the button went down before the hover timer fired, tool 0 becomes 2 here, and the press follows
// the link instead of starting a drag. With neither timer running there is nothing to catch up on.
void MXDocViewScene::flushHover(const QPoint &pos)
{
    Q_D(MXDocViewScene);
    if (!d->hoverTimer.isActive() && !d->hoverRetry.isActive())
        return;
    d->hoverTimer.stop();
    d->hoverRetry.stop();
    d->hoverPos = pos;
    // Lets updateMousePointer block on the engine lock, since a press needs the answer now and
    // cannot be put off to a retry. Cleared right after, so that ordinary hovering goes on without
    // waiting.
    d->hoverWaits = true;
    hoverTurn();
    d->hoverWaits = false;
}

// The state is checked again because it can change between the move that started the timer and
// this turn. Without the test a late hover would replace a tool picked meanwhile, say 3, with a
// browse tool, or break into a drag.
void MXDocViewScene::hoverTurn()
{
    Q_D(MXDocViewScene);
    if (d->locked)
        return;
    const int tool = d->mouseTool;
    if ((tool == 0 && d->dragOrigin == QPoint(0, 0)) || tool == 1 || tool == 2)
        updateMousePointer(d->hoverPos);
}

// Returns true once a menu signal was sent, and callers then leave the event alone. A seal is
// asked for before an annotation, so where both lie under the pointer the seal's menu comes up.
bool MXDocViewScene::popRightMenu(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (event->button() != Qt::RightButton)
        return false;
    const int page = getPageNoByPos(event->pos());
    MXDocument *doc = d->document.data();
    if (page < 1 || !doc || d->documentClosed)
        return false;
    const QPointF physical = clientViewPosTophysicalPagePos(page, QPointF(event->pos()));
    const QPoint point(qRound(physical.x()), qRound(physical.y()));
    MXDocSignatureManager *seals = doc->getSignatureManager();
    if (seals && seals->hasSign(page, point)) {
        // Cleared before the signal: a receiver may run its menu inside the emit, and a move
        // arriving with the origin still set would drag the pages.
        d->dragOrigin = QPoint(0, 0);
        emit rightSignMenu(event->globalPos(), seals->getProviderName(page, point));
        return true;
    }
    MXDocAnnotManager *annots = doc->getAnnotManager();
    d->hoveredAnnot = stAnnotMark();
    if (annots && annots->hasAnnot(physical, page, d->hoveredAnnot)) {
        d->dragOrigin = QPoint(0, 0);
        emit rightAnnotMenu(event->globalPos());
        return true;
    }
    return false;
}

void MXDocViewScene::keyPressEvent(QKeyEvent *event)
{
    Q_D(MXDocViewScene);
    // Keys go to the drawing tool first, and what it does not take falls through to the scroll
    // area, which scrolls on the arrow and page keys.
    if (d && !d->locked && d->mouseTool == 5 && d->annotTool->keyPressEvent(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MXDocViewScene::mousePressEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked)
        return;
    // A press acts on what is under it, not on a hover still waiting.
    flushHover(event->pos());
    // Read after flushHover, which may have changed the tool; a copy taken earlier could send the
    // press to the wrong one.
    switch (d->mouseTool) {
    case 0:
        d->textTool->clear();
        // Set before setTool(0) so that the closed hand shows. Whichever button is pressed starts
        // the drag; for the right one the menu waits for the release, while tools 1, 2 and 3 show
        // theirs on the press.
        d->dragOrigin = event->pos();
        setTool(0);
        if (event->button() == Qt::LeftButton)
            d->modAnnotTool->mousePressEvent(event);
        break;
    case 1:
    case 2: {
        if (popRightMenu(event))
            break;
        if (event->button() == Qt::RightButton) {
            emit contextMenu();
            d->dragOrigin = QPoint(0, 0);
            break;
        }
        if (event->button() != Qt::LeftButton)
            break;
        if (d->mouseTool == 1) {
            // Tested afresh at the press position, because tool 1 also stands for a seal. A press
            // on a seal with no annotation there takes the other branch.
            if (hitAnnotation(event->pos())) {
                d->modAnnotTool->mousePressEvent(event);
            } else {
                // A click beside every annotation lets the selection go.
                d->modAnnotTool->unSelectedAnnot();
                viewport()->update();
            }
            break;
        }
        const int page = getPageNoByPos(event->pos());
        MXDocument *doc = d->document.data();
        MXDocActionManager *actions = doc && !d->documentClosed ? doc->getActionManager() : nullptr;
        if (page < 1 || !actions)
            break;
        const QPointF physical = clientViewPosTophysicalPagePos(page, QPointF(event->pos()));
        // Kept as a list of its own, since an action may jump to another page or ask the user a
        // question before the next one runs. The question runs an event loop, which is why d_ptr
        // is looked at again afterwards.
        const QList<MXDocActionManager::ActionInfo> list = actions->getAction(physical, page);
        for (const MXDocActionManager::ActionInfo &action : list)
            doAction(action);
        // A jump moves the pages under a still pointer: what lies under it
        // now picks the cursor (and the tool) without waiting for a move.
        if (!list.isEmpty() && d_ptr) {
            d_ptr->hoverPos = event->pos();
            if (!d_ptr->hoverTimer.isActive())
                d_ptr->hoverTimer.start();
        }
        break;
    }
    case 3:
        if (!popRightMenu(event))
            d->textTool->mousePressEvent(event);
        break;
    case 4:
        d->signatureTool->mousePressEvent(event);
        break;
    case 5:
        d->annotTool->mousePressEvent(event);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        if (event->button() == Qt::LeftButton)
            d->textTool->mousePressEvent(event);
        break;
    default:
        break;
    }
}

void MXDocViewScene::mouseMoveEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked)
        return;
    const int tool = d->mouseTool;
    if (tool == 0 && d->dragOrigin != QPoint(0, 0)) {
        // Dragging the pages with the mouse.
        const QPoint delta = d->dragOrigin - event->pos();
        // The bars move against the pointer so that the page follows it: from x 100 to x 90 the
        // delta is 10 and the bar goes up by 10. The origin then moves along, making the next
        // delta a single step, not the whole way since the press.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + delta.y());
        d->dragOrigin = event->pos();
        d->modAnnotTool->mouseMoveEvent(event);
    } else if (tool == 0 || tool == 1 || tool == 2) {
        // The newest position is stored on each move, but a running timer is not restarted. A
        // pointer in constant motion is thus still tested, at the place it has reached when the
        // timer fires.
        d->hoverPos = event->pos();
        if (!d->hoverTimer.isActive())
            d->hoverTimer.start();
        d->modAnnotTool->mouseMoveEvent(event);
    } else if (tool == 3 || isMarkupTool(tool)) {
        d->textTool->mouseMoveEvent(event);
    } else if (tool == 5) {
        d->annotTool->mouseMoveEvent(event);
    } else if (tool == 4 || tool == 6) {
        d->signatureTool->mouseMoveEvent(event);
    }
}

void MXDocViewScene::mouseReleaseEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked)
        return;
    // Read once, because receivers of the menu signals and the tools called below may switch
    // d->mouseTool, while the markup subtype must come from the tool that made the selection.
    const int tool = d->mouseTool;
    switch (tool) {
    case 0:
        if (!popRightMenu(event) && event->button() == Qt::RightButton) {
            // The drag ends before the signal, so that the open hand is back and no page moves
            // while the menu is up.
            d->dragOrigin = QPoint(0, 0);
            setTool(0);
            emit contextMenu();
        }
        d->dragOrigin = QPoint(0, 0);
        setTool(0);
        d->modAnnotTool->mouseReleaseEvent(event);
        break;
    case 1:
    case 2:
        d->modAnnotTool->mouseReleaseEvent(event);
        break;
    case 3:
    case 7:
    case 8:
    case 9:
    case 10: {
        d->textTool->mouseReleaseEvent(event);
        MXDocument *doc = d->document.data();
        if (!isMarkupTool(tool) || !doc || d->documentClosed)
            break;
        // The run still belongs to the text tool. Its page span and the annotation are both taken
        // from it before clear() is called.
        MXTextInfo *run = d->textTool->getHighlightText();
        // Nothing selected: nothing to mark and nothing to render again.
        if (!run)
            break;
        int first = 0;
        int last = 0;
        for (const MXTextInfo *node = run; node; node = node->next) {
            const int page = int(node->pageNo);
            // Zero means no page seen yet, as pages count from 1. Glyphs on pages 4, 3, 5 give
            // first 4, 3, 3 and last 4, 4, 5, so pages 3 to 5 are drawn again.
            first = first ? qMin(first, page) : page;
            last = qMax(last, page);
        }
        if (MXDocAnnotManager *annots = doc->getAnnotManager())
            annots->addHighLightAnnot(run, enAnnotHighlightSubtype(tool - 7));
        d->textTool->clear();
        // Only the pages the run spans change; the other blocks stay.
        if (first > 0)
            d->updateView(first, last);
        break;
    }
    case 4:
    case 6:
        d->signatureTool->mouseReleaseEvent(event);
        break;
    case 5:
        d->annotTool->mouseReleaseEvent(event);
        break;
    default:
        break;
    }
}

void MXDocViewScene::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    // A locked view ignores double clicks like every other mouse input.
    if (d && !d->locked && event->button() == Qt::LeftButton)
        d->annotTool->mouseDoubleClickEvent(event);
}

void MXDocViewScene::wheelEvent(QWheelEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked || !d->document)
        return;
    // An exact match: Ctrl together with Shift scrolls instead of zooming.
    if (event->modifiers() == Qt::ControlModifier) {
        const QPoint angle = event->angleDelta();
        // Some wheels and modifier keys report the turn on the horizontal axis, so that one counts
        // when the vertical is zero.
        const int delta = angle.y() ? angle.y() : angle.x();
        if (delta == 0)
            return;
        float zoom = d->document->getScale();
        // One event is one step of 0.1, however large its delta: 1.0 becomes 1.1 or 0.9. The
        // limits are those gotoDestination and gotoBookmark apply to a document's zoom.
        zoom = delta > 0 ? zoom + 0.1f : zoom - 0.1f;
        if (zoom <= 0.1f)
            zoom = 0.1f;
        if (zoom > 64.0f)
            zoom = 64.0f;
        // Modes 1 to 3 fit the page to the view; 4 goes with a scale given outright, as for an xyz
        // bookmark, and is set before the scale.
        d->changeZoomMode(4);
        d->document->setScale(zoom);
        return;
    }
    if (d->mouseTool == 0) {
        // Scrolling ends a drag under way; later moves count as hovering until the next press.
        d->dragOrigin = QPoint(0, 0);
        setTool(0);
    } else if (d->mouseTool == 3) {
        d->textTool->wheelEvent(event);
    }
    QAbstractScrollArea::wheelEvent(event);
    d->annotTool->finishedTextAnnot(false);
}

bool MXDocViewScene::LockScreen()
{
    Q_D(MXDocViewScene);
    if (!d)
        return false;
    // Just a flag, which the mouse handlers and hoverTurn look at on entry. Tool, cursor and
    // selection stay as they are.
    d->locked = true;
    return true;
}

bool MXDocViewScene::UnLockScreen()
{
    Q_D(MXDocViewScene);
    if (!d)
        return false;
    d->locked = false;
    return true;
}

bool MXDocViewScene::isLockScreen()
{
    Q_D(MXDocViewScene);
    return d && d->locked;
}

// The window flag is the whole state: switchFullScreenRead sets it and exitFullScreenRead drops
// it, so other code that changes the view's flags changes this answer too.
bool MXDocViewScene::isFullScreenRead()
{
    return windowFlags().testFlag(Qt::Window);
}

// A second call leaves full screen, whatever the mode. Mode 1 asks for another screen than the
// view's own; other modes stay on the one it is on.
void MXDocViewScene::switchFullScreenRead(int mode)
{
    if (isFullScreenRead()) {
        exitFullScreenRead();
        return;
    }
    // The screen that holds the view: where its middle is, else where its
    // window is (a window across two screens belongs to one of them only).
    QScreen *screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
    if (!screen) {
        if (QWindow *handle = window()->windowHandle())
            screen = handle->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    // From the first screen to the second, from any other to the first: with three screens, a view
    // on the third goes to the first. With a single screen mode 1 changes nothing.
    if (mode == 1 && screens.size() > 1)
        screen = screens.indexOf(screen) == 0 ? screens.at(1) : screens.at(0);
    if (!screen)
        return;
    // Makes the view a window of its own while it keeps its parent, which exitFullScreenRead needs
    // to put it back. Changing the flags hides the widget, hence the show() below.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    const QRect geometry = screen->geometry();
    // The native window is made on the chosen screen before it is shown.
    create();
    if (QWindow *handle = windowHandle())
        handle->setScreen(screen);
    setGeometry(geometry);
    show();
    // Set again because the window system may place or size the window itself as it is shown.
    setGeometry(geometry);
    activateWindow();
}

void MXDocViewScene::exitFullScreenRead()
{
    if (!isFullScreenRead())
        return;
    // Without Qt::Window the view is a child of its parent again. This too hides it, so it has to
    // be shown anew.
    setWindowFlags(Qt::FramelessWindowHint);
    showNormal();
    QWidget *parent = parentWidget();
    if (parent)
        resize(parent->size());
    setFocus(Qt::OtherFocusReason);
    move(0, 0);
    // A view in a layout goes back to the place the layout gives it, beside
    // its siblings, not over them.
    if (QLayout *layout = parent ? parent->layout() : nullptr) {
        // activate() alone does nothing while the layout believes it is up to date, and the resize
        // and move above would then stand.
        layout->invalidate();
        layout->activate();
    }
    window()->activateWindow();
}

// Takes ownership of the tools handed in. A null argument, or the tool already in use, keeps the
// current one; otherwise the old tool is deleted, and pointers got from textTool() or
// signatureTool() before the call no longer hold.
void MXDocViewScene::replaceTools(MXDocViewText *text, MXDocViewSignature *seal, MXDocViewAnnot *draw,
                                  MXDocViewModAnnot *modify)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    auto swap = [this](auto *&current, auto *replacement) {
        if (!replacement || replacement == current)
            return;
        delete current;
        current = replacement;
        current->setParent(this);
    };
    swap(d->textTool, text);
    swap(d->signatureTool, seal);
    swap(d->annotTool, draw);
    swap(d->modAnnotTool, modify);
    connectTools();
}

// Passes the tools' signals on as the view's own, so that receivers connect to the view and need
// not notice when replaceTools changes a tool. A deleted tool's connections go with it.
void MXDocViewScene::connectTools()
{
    Q_D(MXDocViewScene);
    // UniqueConnection: tools kept by replaceTools are not connected twice.
    connect(d->signatureTool, &MXDocViewSignature::SignFinished, this, &MXDocViewScene::SignFinished,
            Qt::UniqueConnection);
    connect(d->annotTool, &MXDocViewAnnot::annotFinished, this, &MXDocViewScene::annotFinished,
            Qt::UniqueConnection);
    connect(d->annotTool, &MXDocViewAnnot::addLinkAnnot, this, &MXDocViewScene::addLinkAnnot,
            Qt::UniqueConnection);
}

MXDocViewText *MXDocViewScene::textTool() const
{
    return d_ptr ? d_ptr->textTool : nullptr;
}

void MXDocViewScene::setSimpleSign(const stSignature *sign)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->signatureTool->setSimpleSign(sign);
    // The cursor is drawn from the seal, so setting the tool again makes the new one show at once.
    // If it yields no cursor, the old one stays.
    if (d->mouseTool == 4 || d->mouseTool == 6)
        setTool(d->mouseTool);
}

void MXDocViewScene::setSimpleSign(const stCrossSignature *sign)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->signatureTool->setSimpleSign(sign);
    if (d->mouseTool == 4 || d->mouseTool == 6)
        setTool(d->mouseTool);
}

stSignature *MXDocViewScene::getSimpleSign()
{
    Q_D(MXDocViewScene);
    return d ? d->signatureTool->getSimpleSign() : nullptr;
}

MXDocViewSignature *MXDocViewScene::signatureTool() const
{
    return d_ptr ? d_ptr->signatureTool : nullptr;
}

// Counts tests that were carried out, including those off the pages. One put off because the
// engine was busy counts when it is finally made.
int MXDocViewScene::hoverTestCount() const
{
    return d_ptr ? d_ptr->hoverTests : 0;
}
