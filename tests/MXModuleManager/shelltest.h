// Helpers of the shell's tests: a top-level window holding a main window
// wired as the reader's main frame wires it, tab frames whose answers the
// test chooses, the test plug-ins and a catcher of warning lines.
#ifndef SHELLTEST_H
#define SHELLTEST_H

#include "MXApplicationBar.h"
#include "MXChildFrame.h"
#include "MXMainWindow.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"

#include <QCloseEvent>
#include <QFile>
#include <QMainWindow>
#include <QStringList>
#include <QtGlobal>

#include <functional>

#include <sys/stat.h>

namespace ShellTest {

// A tab frame for a path.  close() counts its calls, runs onClose (which
// may answer through sureCloseFile from inside) and then answers `agrees`,
// reading its own members after onClose so that a frame deleted meanwhile
// is caught by the address sanitizer.
class TestFrame : public MXChildFrame
{
public:
    TestFrame(MXMainWindow *window, const QString &path, bool agrees = true)
        : MXChildFrame(window, false)
        , path(path)
        , agrees(agrees)
    {
    }

    QString currentFile() override { return path; }
    bool close() override
    {
        ++closeCalls;
        if (onClose)
            onClose(this);
        return agrees;
    }
    bool hasUnsavedChanges() override { return changed; }

    QString path;
    bool agrees = true;
    bool changed = false;
    int closeCalls = 0;
    std::function<void(TestFrame *)> onClose;
};

class TestMainWindow : public MXMainWindow
{
public:
    explicit TestMainWindow(QMainWindow *top)
        : MXMainWindow(top)
    {
        auto *bar = new MXApplicationBar(this);
        setApplicationBar(bar);
        addToolBar(Qt::TopToolBarArea, bar);
        MXTitleBar *title = bar->titleBar();
        connect(title, &MXTitleBar::closeBtnClicked, this, &TestMainWindow::onCloseBtnClicked);
        connect(title, &MXTitleBar::restoreBtnClicked, this, &TestMainWindow::onRestoreBtnClicked);
        connect(title, &MXTitleBar::minBtnClicked, this, &TestMainWindow::onMinBtnClicked);
        connect(title, &MXTitleBar::needShowNormal, this, &TestMainWindow::showNormal);
        connect(title, &MXTitleBar::needShowMaxizied, this, &TestMainWindow::showMaximized);
        connect(title, &MXTitleBar::needSaveWindowPos, this, &TestMainWindow::saveWindowPos);
        MXNavigationBar *strip = title->naviBar();
        connect(strip, &MXNavigationBar::homeClicked, this, &TestMainWindow::on_home_clicked);
        connect(strip, &MXNavigationBar::tabSelectedChanged, this,
            &TestMainWindow::on_tab_selected_changed);
        connect(strip, &MXNavigationBar::tabRemovedChanged, this,
            &TestMainWindow::on_tab_removed_changed, Qt::DirectConnection);
        on_home_clicked();
    }

    bool openFile(const QString &filePath) override
    {
        opened << filePath;
        return true;
    }

    MXNavigationBar *strip() { return titleBar()->naviBar(); }

    using MXMainWindow::on_home_clicked;
    using MXMainWindow::on_tab_selected_changed;
    using MXMainWindow::onRestoreBtnClicked;
    using MXMainWindow::saveWindowPos;
    using MXMainWindow::showMaximized;
    using MXMainWindow::showNormal;

    QStringList opened;
};

// The frameless top-level window; its close asks the main window.
class TopWindow : public QMainWindow
{
public:
    TopWindow()
        : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        main = new TestMainWindow(this);
        setCentralWidget(main);
    }

    TestMainWindow *main = nullptr;
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        if (main->closeWindow())
            event->accept();
        else
            event->ignore();
    }
};

// The built test plug-ins: "page", "plain", "null" and "noentry".
inline QString builtPlugin(const QString &variant)
{
    return QStringLiteral(MIRVEX_TEST_PLUGIN_DIR "/mxtestplugin_%1.so").arg(variant);
}

// Copies a built test plug-in to target with the given mode.
inline bool installPlugin(const QString &variant, const QString &target, mode_t mode = 0755)
{
    QFile::remove(target);
    return QFile::copy(builtPlugin(variant), target)
        && ::chmod(QFile::encodeName(target).constData(), mode) == 0;
}

// Collects the warning lines written while it lives (the loader's lines on
// standard error).
class WarningCatcher
{
public:
    WarningCatcher()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && s_lines)
            s_lines->append(message);
    }

    QtMessageHandler m_previous = nullptr;
    static inline QStringList *s_lines = nullptr;
};

} // namespace ShellTest

#endif // SHELLTEST_H
