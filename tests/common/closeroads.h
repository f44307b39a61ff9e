// Closing the program's window as a person does while a progress window
// is over it: the program's window, the tab's close icon, the caption's
// close button, clicks made as a mouse makes them, and the progress window
// shown over a window.
#ifndef CLOSEROADS_H
#define CLOSEROADS_H

#include "xserverinput.h"

#include "MXFrame.h"
#include "MXMainWindow.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MainWindow.h"
#include "MXNavigationBar.h"
#include "MXScale.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "TitleDelegate.h"

#include <QEvent>
#include <QListWidget>
#include <QProgressDialog>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The program's own window, shown, 1200 x 800; null when it could not be.
inline std::unique_ptr<MainWindow> makeProgramWindow()
{
    // The last frame of a process takes the theme with it when it goes.
    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        return nullptr;
    auto shown = std::make_unique<MainWindow>();
    shown->resize(1200, 800);
    shown->show();
    if (!QTest::qWaitForWindowExposed(shown.get(), 120000))
        return nullptr;
    return shown;
}

inline QProgressDialog *shownProgress(QWidget *in)
{
    for (QProgressDialog *progress : in->findChildren<QProgressDialog *>())
        if (progress->isVisible())
            return progress;
    return nullptr;
}

// A click at `at` of `on` as a person makes it: on an X display the X
// server moves its pointer there and clicks (the window under the pointer
// gets it, as it gets a mouse's); elsewhere a press and release delivered
// to the top-level window, as the platform delivers a mouse's.  Either way
// the toolkit drops the click when a modal window is over that window (a
// click sent to the widget itself would not be dropped).  False when the
// X server refused.
inline bool clickAsAPerson(QWidget *on, QPoint at)
{
    if (MirvexTest::onXDisplay())
        return MirvexTest::clickOnXScreen(on->mapToGlobal(at));
    QWidget *top = on->window();
    const QPoint inTop = on->mapTo(top, at);
    QTest::mouseMove(top->windowHandle(), inTop);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, inTop);
    return true;
}

// Clicks the close icon drawn on the tab of `frame`.
inline bool clickTabClose(MXMainWindow *main, QWidget *frame)
{
    MXNavigationBar *strip = main->titleBar()->naviBar();
    auto *list = strip->findChild<QListWidget *>(QStringLiteral("tabList"));
    for (int row = 0; list && row < strip->getTabCount(); ++row) {
        if (strip->getItem(row)->getChildFrame() == frame) {
            const QRect cell = list->visualItemRect(list->item(row));
            return clickAsAPerson(list->viewport(), TitleDelegate::closeRect(cell).center());
        }
    }
    return false;
}

// Clicks the cross drawn at the caption's top right.
inline bool clickCaptionClose(MXMainWindow *main)
{
    MXTitleBar *caption = main->titleBar();
    return clickAsAPerson(caption, QPoint(caption->width() - MXUtil_scalePixel(13), MXUtil_scalePixel(13)));
}

// Closes by `road` as a person does: "tab" the tab's close icon of
// `frame`, "caption" the caption's close button, anything else the window
// manager's close; false when it could not be sent.
inline bool closeBy(const QString &road, MainWindow *shown, QWidget *frame)
{
    if (road == QLatin1String("tab"))
        return clickTabClose(shown->frame(), frame);
    if (road == QLatin1String("caption"))
        return clickCaptionClose(shown->frame());
    return MirvexTest::sendWindowManagerClose(shown);
}

// The tab, or for the caption's and the window manager's close the whole
// window, is gone.
inline bool closedBy(const QString &road, MainWindow *shown)
{
    if (road == QLatin1String("tab"))
        return shown->frame()->titleBar()->naviBar()->getTabCount() == 0;
    return !shown->isVisible();
}

// Calls back on every event of one type that a watched object gets.
class EventHook : public QObject
{
public:
    EventHook(QObject *watched, QEvent::Type type, std::function<void()> call)
        : m_type(type), m_call(std::move(call))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_call();
        return false;
    }

private:
    const QEvent::Type m_type;
    const std::function<void()> m_call;
};

} // namespace

#endif // CLOSEROADS_H
