// The main frame and tab frames of mxshell: a main window base with its
// application bar wired as the reader's main frame wires it, document
// windows for OFD and PDF files, and simple frames that stand for any other
// path.
#ifndef SHELLFRAMES_H
#define SHELLFRAMES_H

#include "MXChildFrame.h"
#include "MXMainWindow.h"

#include <QMainWindow>

class MXNavigationBar;
class QCheckBox;

// A tab frame for one path: a label with the path, and the controls to try
// closing by hand (refuse, then confirm or cancel later).
class ShellDocumentFrame : public MXChildFrame
{
    Q_OBJECT
public:
    ShellDocumentFrame(MXMainWindow *window, const QString &path);

    QString currentFile() override;
    bool close() override;

private:
    QString m_path;
    QCheckBox *m_refuse = nullptr;
};

class ShellFrame : public MXMainWindow
{
    Q_OBJECT
public:
    explicit ShellFrame(QMainWindow *top);

    // Shows document tab index as a click on it does; -1 the home page.
    void selectTab(int index);
    // How document windows start: where their export button writes (empty:
    // ask), and whether each gets the trace watermark and loses the right
    // to print as soon as it is open.
    void setDocumentOptions(const QString &exportFolder, bool watermark, bool denyPrint);

public slots:
    bool openFile(const QString &filePath) override;

private slots:
    void onAddClicked(MXNavigationBar *naviBar);

private:
    void connectTitleBar();
    void fillHomePage();
    bool openDocument(const QString &path);

    int m_newCount = 0;
    QString m_exportFolder;
    bool m_watermark = false;
    bool m_denyPrint = false;
};

// The frameless top-level window; closing it asks every tab's frame.
class ShellWindow : public QMainWindow
{
    Q_OBJECT
public:
    ShellWindow();

    ShellFrame *frame() const { return m_frame; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ShellFrame *m_frame = nullptr;
};

// One line on standard output (flushed), so a person sees what a click
// delivered and a script can read it.
void shellLog(const QString &line);

#endif // SHELLFRAMES_H
