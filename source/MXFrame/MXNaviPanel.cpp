/*
 * Runs a dock panel that shows one of several views, chosen on a tool bar at its side. Factories
 * are registered under a number before a panel is made; the panel copies them and builds a view
 * only when it is needed. m_current is the chosen number, and it may point to a view that is not
 * built yet, as while the stack is collapsed. Much of the code therefore decides between building
 * a view, which also fills it, and refilling one that exists.
 */
#include "MXNaviPanel.h"

#include "MXButton.h"
#include "MXDocViewScene.h"
#include "MXCustomTagView.h"
#include "MXPanelToolBar.h"
#include "MXPanelView.h"
#include "MXThumbNailView.h"
#include "MXScale.h"

#include <QEvent>
#include <QMap>
#include <QPalette>
#include <QStackedWidget>

namespace {

// The modifications view has no button of its own.
const int kModificationsView = 8;

// A static inside a function is made on first use, so views can register from static initializers
// whatever the order in which their source files are initialized.
QMap<int, MXNaviPanel::ViewFactory> &factories()
{
    static QMap<int, MXNaviPanel::ViewFactory> registered;
    return registered;
}

} // namespace

// Registering a number again replaces its factory, and an empty factory takes the number out.
// Panels that already exist keep the copy they made.
void MXNaviPanel::registerView(int index, const ViewFactory &factory)
{
    if (index < 0 || index >= ViewCount)
        return;
    if (factory)
        factories().insert(index, factory);
    else
        factories().remove(index);
}

MXNaviPanel::MXNaviPanel(
    MXDocViewScene *scene, const QString &title, QWidget *parent, Qt::WindowFlags flags)
    : MXPanel(title, parent, flags)
{
    // No context menu of the dock, and no title bar.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_content = new QWidget;
    setWidget(m_content);
    m_content->installEventFilter(this);
    setTitleBarWidget(new QWidget(this));

    m_toolBar = new MXPanelToolBar(m_content);
    connect(m_toolBar, &MXPanelToolBar::toolBarClicked, this, &MXNaviPanel::on_toolbar_clicked);
    m_stack = new QStackedWidget(m_content);
    m_stack->installEventFilter(this);

    // Only the buttons now: each view is built when first needed.
    m_scene = scene;
    // A copy, so that buildView() can drop a factory for this panel alone.
    m_factories = factories();
    for (int i = 0; i < ViewCount; ++i) {
        const bool present = m_factories.contains(i);
        // The lowest registered number becomes the current one: with 5, 7 and 8 registered, that
        // is 5. With none, m_current stays negative, which is what hasViews() tests.
        if (present && m_current < 0)
            m_current = i;
        if (MXButton *button = m_toolBar->button(i))
            button->setVisible(present && i != kModificationsView);
    }
    m_stack->setVisible(true);
    if (m_current >= 0)
        m_toolBar->setCheckStatus(m_current);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    setMinimumWidth(MXUtil_scalePixel(230) + m_toolBar->width());
    setMaximumWidth(MXUtil_scalePixel(600));
    setContentsMargins(0, 0, 0, MXUtil_scalePixel(10));
}

MXPanelToolBar *MXNaviPanel::toolBar() const
{
    return m_toolBar;
}

bool MXNaviPanel::hasViews() const
{
    return m_current >= 0;
}

// Numbers out of range give null, so callers can pass m_current even when the panel has no views.
MXPanelView *MXNaviPanel::builtView(int index) const
{
    return index >= 0 && index < ViewCount ? m_views[index] : nullptr;
}

MXPanelView *MXNaviPanel::view(int index)
{
    if (MXPanelView *built = builtView(index))
        return built;
    return index >= 0 && index < ViewCount && m_factories.contains(index) ? buildView(index) : nullptr;
}

// The caller must have checked that the number is in range and has a factory, as view() does.
MXPanelView *MXNaviPanel::buildView(int index)
{
    MXPanelView *made = m_factories.value(index)(m_scene);
    // A factory that makes nothing is dropped, so the number counts as unregistered from here on
    // and is not tried again.
    if (!made) {
        m_factories.remove(index);
        return nullptr;
    }
    // Stored before fillView() runs, because setThumbnailPage() finds the view through
    // builtView(); stored later, new thumbnails would miss the current page.
    m_views[index] = made;
    connect(made, &MXPanelView::closeBtnClicked, this, &MXNaviPanel::closePanel);
    m_stack->addWidget(made);
    // A view built for another number joins the stack without coming to the front, unless it is
    // the first one there, which QStackedWidget shows by itself.
    if (index == m_current)
        m_stack->setCurrentWidget(made);
    if (auto *tags = qobject_cast<MXCustomTagView *>(made)) {
        // A negative value means that nothing was set so far, and the view keeps its own default.
        if (m_exportEnabled >= 0)
            tags->setExportEnabled(m_exportEnabled == 1);
        if (m_importEnabled >= 0)
            tags->setImportEnabled(m_importEnabled == 1);
    }
    fillView(index, made);
    return made;
}

void MXNaviPanel::fillView(int index, MXPanelView *shown)
{
    // Sent before the filling, so that a directly connected slot can still prepare what
    // onUpdateContent() will read.
    emit viewAboutToShow(index);
    shown->onUpdateContent();
    if (index == 1 && m_scene)
        setThumbnailPage(m_scene->curPageNo(), QPointF());
}

int MXNaviPanel::currentIndex() const
{
    return m_current;
}

bool MXNaviPanel::isPanelOpen() const
{
    // isVisibleTo() leaves out whether the panel itself is on screen: it tells open from collapsed
    // even while the dock is hidden.
    return m_stack->isVisibleTo(this);
}

void MXNaviPanel::OnUpdateContent()
{
    // A view not built yet fills itself when it is first shown.
    if (MXPanelView *shown = builtView(m_current))
        shown->onUpdateContent();
}

void MXNaviPanel::showView(int index)
{
    if (index < 0 || index >= ViewCount || !m_factories.contains(index))
        return;
    m_current = index;
    m_toolBar->setCheckStatus(index);
    // Collapsed, or not on screen yet, the panel shows no view: the view
    // is built and filled when the stack is shown.
    MXPanelView *shown = builtView(index);
    // isVisible() asks for the stack to be really on screen. When it gets there, its Show event
    // calls showView() again with m_current.
    if (!m_stack->isVisible() && !shown)
        return;
    // A view built now is filled as it is built.
    if (shown)
        fillView(index, shown);
    else
        shown = view(index);
    if (shown)
        m_stack->setCurrentWidget(shown);
}

void MXNaviPanel::setDefaultNavi(int index)
{
    // Hides the whole dock, unlike setPanelVisible(false), which leaves the tool bar in place.
    if (index == -1) {
        setVisible(false);
        return;
    }
    showView(index);
}

void MXNaviPanel::setPanelVisible(bool open)
{
    const int bar = m_toolBar->width();
    if (open) {
        setMinimumWidth(MXUtil_scalePixel(230));
        setMaximumWidth(MXUtil_scalePixel(600));
    } else {
        setMinimumWidth(bar);
        setMaximumWidth(bar + MXUtil_scalePixel(8));
    }
    // Showing the stack can send the Show event that builds the current view, so m_current must be
    // right before this call.
    m_stack->setVisible(open);
}

void MXNaviPanel::on_toolbar_clicked(int index)
{
    // The click may have moved the check mark already, so a refused number puts it back on the
    // current view.
    if (index < 0 || index >= ViewCount || !m_factories.contains(index)) {
        m_toolBar->setCheckStatus(m_current);
        return;
    }
    // Opening builds the clicked view, not the one current before; a view
    // built on opening is filled then, not a second time here.
    const bool built = builtView(index) != nullptr;
    m_current = index;
    m_toolBar->setCheckStatus(index);
    if (!m_stack->isVisibleTo(this))
        emit openPanel();
    setPanelVisible(true);
    // A view that existed before the click is refilled and brought to the front. One built by the
    // Show event a moment ago is skipped. One still unbuilt, because the stack was already open
    // and no Show event came, is built now.
    if (built || !builtView(index))
        showView(index);
}

void MXNaviPanel::on_closeConnect_clicked()
{
    setPanelVisible(false);
}

void MXNaviPanel::updateThumbnailView()
{
    if (MXPanelView *thumbnails = builtView(1))
        thumbnails->onUpdateContent();
}

void MXNaviPanel::setThumbnailPage(long page, QPointF pos)
{
    // Without a built thumbnail view the cast gives null and the page is not kept: fillView() asks
    // the scene for it later.
    if (auto *thumbnails = qobject_cast<MXThumbNailView *>(builtView(1)))
        thumbnails->onPageJump(page, pos);
}

bool MXNaviPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The content widget has no layout: the bar and the stack are placed
    // by hand whenever it changes size.
    if (watched == m_content && event->type() == QEvent::Resize)
        placeChildren();
    // The current view is built when the user first sees the stack.
    if (watched == m_stack && event->type() == QEvent::Show && !builtView(m_current))
        showView(m_current);
    // Both events are only watched here; the base class decides whether they go on to the widget.
    return MXPanel::eventFilter(watched, event);
}

void MXNaviPanel::placeChildren()
{
    const int bar = m_toolBar->width();
    const int gap = MXUtil_scalePixel(6);
    m_toolBar->setGeometry(0, 0, bar, m_content->height());
    // With a bar of 40, a gap of 6 and a content width of 300, the stack starts at 46 and is 254
    // wide. A content narrower than 46 gives width 0, not a negative one.
    m_stack->setGeometry(bar + gap, 0, qMax(0, m_content->width() - bar - gap), m_content->height());
}

void MXNaviPanel::setExportEnabled(bool enabled)
{
    // Kept as 1 or 0 for buildView() to pass on to a tag view made later; one that exists gets the
    // setting at once.
    m_exportEnabled = enabled ? 1 : 0;
    if (auto *tags = qobject_cast<MXCustomTagView *>(builtView(3)))
        tags->setExportEnabled(enabled);
}

void MXNaviPanel::setImportEnabled(bool enabled)
{
    // Remembered for a later tag view in the same way as the export setting.
    m_importEnabled = enabled ? 1 : 0;
    if (auto *tags = qobject_cast<MXCustomTagView *>(builtView(3)))
        tags->setImportEnabled(enabled);
}
