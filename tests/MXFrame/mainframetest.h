// Fixtures of the main frame's tests: the default theme, a frame in a
// frameless top-level window, small real documents and pictures, and a
// catcher that reads and closes the message boxes the frame shows.
#ifndef MAINFRAMETEST_H
#define MAINFRAMETEST_H

#include "mirvextest.h"
#include "ofdbook.h"

#include "MXDocViewScene.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXUtil.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace MainFrameTest {

// A PDF of `pages` pages of 200 x 200 points, each with a filled box;
// `catalogExtras` go into the catalogue as they are ("/PageLayout /SinglePage").
inline QByteArray makePdf(int pages, const QByteArray &catalogExtras = QByteArray())
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R " + catalogExtras + " >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                + QByteArray::number(4 + 2 * i) + " 0 R >>";
        objects << MirvexTest::pdfStream("0 0 1 rg 10 10 100 100 re f");
    }
    return MirvexTest::assemblePdf(objects);
}

// A picture file; the format follows the suffix (JPEG for "jpg" in any
// case, PNG otherwise).
inline bool writePicture(const QString &path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 120));
    const bool jpeg = path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    return picture.save(path, jpeg ? "JPG" : "PNG");
}

// The main frame in a frameless top-level window, as the program holds it.
// The theme is selected first: the last frame of a process takes it along
// when it goes.
struct FrameWindow
{
    std::unique_ptr<QMainWindow> top;
    MXFrame *frame = nullptr;

    FrameWindow()
    {
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        top.reset(new QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint));
        frame = new MXFrame(top.get(), false);
        top->setCentralWidget(frame);
    }
    ~FrameWindow()
    {
        // The frame first, while the top-level window is whole.
        delete frame;
    }

    MXNavigationBar *tabs() const { return frame->titleBar()->naviBar(); }
    int tabCount() const { return tabs()->getTabCount(); }
    // The window of document tab index (the home page, when built, is not
    // a tab).
    QWidget *window(int index) const
    {
        MXTitleBarTabItem *item = tabs()->getItem(index);
        return item ? item->getChildFrame() : nullptr;
    }
    QWidget *current() const { return frame->frameStack()->currentWidget(); }
};

// Reads every modal message box the frame shows (its labels' texts, joined by
// line feeds) and closes it, so that opening roads that report run to
// their end.
class BoxCatcher : public QObject
{
public:
    BoxCatcher()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this]() { closeModal(); });
        m_poll.start();
    }

    QStringList texts;
    // The icon kind and the title of each box seen, in the same order.
    QList<int> icons;
    QStringList titles;

    // The texts seen so far, and forget them.
    QStringList take()
    {
        QStringList seen = texts;
        texts.clear();
        return seen;
    }

private:
    void closeModal()
    {
        MXMessageBox *modal = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        // A box that says how a print or an export ended is not modal
        // (MXTellWorkResult).
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<MXMessageBox *>(widget);
            if (!modal && box && box->isVisible() && box->windowModality() == Qt::NonModal)
                modal = box;
        }
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        QStringList lines;
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                lines << label->text();
        }
        texts << lines.join(QLatin1Char('\n'));
        icons << int(modal->icon());
        titles << modal->windowTitle();
        QTimer::singleShot(0, modal, &QWidget::close);
    }

    QTimer m_poll;
    QPointer<QWidget> m_last;
};

// Runs `act` on the first widget of that class that `current` (the active
// modal widget, the active pop-up) gives, once it is up.
template <class Widget>
inline void whenShown(QWidget *(*current)(), std::function<void(Widget *)> act)
{
    // Kept by the application, so that forgetWatchers() finds it.
    auto *poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("mx_test_when_shown"));
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, current, act]() {
        auto *widget = qobject_cast<Widget *>(current());
        if (!widget)
            return;
        poll->stop();
        poll->deleteLater();
        act(widget);
    });
    poll->start();
}

// Drops the watchers of whenShown() still waiting: one left from a test
// whose widget never came would act on a later test's widget with that
// test's gone locals.
inline void forgetWatchers()
{
    for (QTimer *poll : qApp->findChildren<QTimer *>(QStringLiteral("mx_test_when_shown"), Qt::FindDirectChildrenOnly))
        delete poll;
}

inline void onFileDialog(std::function<void(QFileDialog *)> act)
{
    whenShown<QFileDialog>(&QApplication::activeModalWidget, act);
}

inline void onPopupMenu(std::function<void(QMenu *)> act)
{
    whenShown<QMenu>(&QApplication::activePopupWidget, act);
}

// Opens `path` in the shown frame and waits until its window's view has
// the document; the window, or null.
inline MXFixedChildFrame *openShown(FrameWindow &shown, const QString &path)
{
    shown.top->resize(1000, 700);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()) || !shown.frame->openFile(path))
        return nullptr;
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    if (!window)
        return nullptr;
    const bool loaded = QTest::qWaitFor([window]() { return window->getView()->getDoc() != nullptr; }, 30000);
    return loaded ? window : nullptr;
}

} // namespace MainFrameTest

#endif // MAINFRAMETEST_H
