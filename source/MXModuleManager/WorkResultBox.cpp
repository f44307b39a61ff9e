#include "WorkResultBox.h"

#include "MXChildFrame.h"
#include "MXScale.h"
#include "ProgressCover.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace {

// Ends the box's wait once the window under it is hidden by its close; a
// window minimised is hidden by the window system (spontaneously) and keeps
// its box.
class WindowGoing : public QObject
{
public:
    WindowGoing(QWidget *window, QEventLoop *loop)
        : m_window(window), m_loop(loop)
    {
        if (m_window)
            m_window->installEventFilter(this);
    }
    ~WindowGoing() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            m_loop->quit();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QEventLoop *m_loop;
};

} // namespace

void MXTellWorkResult(QWidget *over, const QString &title, const QString &text, MXMessageBox::Icons icon)
{
    // On the heap behind a guard: the box goes with the window it is in
    // when that window closes.
    QPointer<MXMessageBox> box = new MXMessageBox(over, title, text, MXMessageBox::Ok, icon);
    box->setTitleFontRec(MXUtil_scalePixel(22), MXUtil_scalePixel(15));
    QEventLoop loop;
    QObject::connect(box.data(), &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    {
        const WindowGoing going(over ? over->window() : nullptr, &loop);
        const ProgressCover cover(over, box, MXChildFrame::closePassage(over));
        box->showOver();
        loop.exec();
    }
    delete box.data();
}
