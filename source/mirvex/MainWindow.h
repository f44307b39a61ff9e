#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

class MXFrame;
class QAbstractNativeEventFilter;
class MXOpenQueue;

// The program's only top-level window: frameless and translucent, it paints
// its own shadow while restored and hosts one main frame that fills it (the
// frame's title bar is the caption, with the tab strip and the window
// buttons).  It opens the paths that the command line and later starts hand
// over (while a modal dialog is up they wait for it to close, so that the
// tab under it stays), and closes only when every document tab agrees.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    MXFrame *frame() const;
    // Where handed-over paths wait while one opens.
    MXOpenQueue *openQueue() const;
    // 0 while maximised, MXUtil_scalePixel(4) while restored.
    int shadowWidth() const;
    // Lays the frame out over the window: inset by the shadow, or whole.
    void resizeFrame();

signals:
    // The window should come to the front.
    void needToShow();

public slots:
    // One path from the command line or another start: the empty text only
    // raises the window; "/print ..." is not a path and is dropped.
    void handleMessage(QString message);
    void switchLayoutDirection();
    void WindMaximized(bool bMaxinized);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Opens a path with the frame's error boxes held back; gives their texts.
    QStringList openCollectingReports(const QString &path);
    // Another X client destroyed the window (not a close request, which
    // the window manager sends): closes as a close does, and shows the
    // window again, anew, when a tab refuses.
    void closeDestroyedWindow();

    MXFrame *m_frame = nullptr;
    MXOpenQueue *m_openQueue = nullptr;
    int m_shadowWidth = 0;
    // Between the blocked and unblocked notices: a window over this one
    // holds its input.
    bool m_blocked = false;
    // Tells of the window's X window destroyed by another client.
    std::unique_ptr<QAbstractNativeEventFilter> m_destroyWatch;
};

#endif // MAINWINDOW_H
