#ifndef MIRVEXPLUGIN_H
#define MIRVEXPLUGIN_H

#include "MXPluginAccess.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class MXFrame;

// The reader inside a web page: one widget per embedded object of the type
// "application/mirvex", holding a whole main frame in plug-in mode.  Its
// public slots are the page's script methods, its properties the script
// properties and its signals the events sent to the page element (see
// ScriptBridge and NpGlue); members of the Qt base classes are not part of
// that interface.
//
// Nearly every method hands the call on to the frame operation of the same
// name.  Without a frame (the theme could not be loaded) every method does
// nothing and answers 0, false or an empty text.  Methods that take a file
// path from the page accept only paths the user picked in the plug-in's
// own file dialogs, or paths below the installation's "[Plugin] folder"
// (MXPluginAccess); the others answer false.
class MirvexPlugin : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("ClassID", "{5a22176d-118f-4185-9653-9f98958a6df8}")
    Q_CLASSINFO("InterfaceID", "{2df735ba-da4f-4fb7-8f35-b8dfbf8cfd9a}")
    Q_CLASSINFO("EventsID", "{449de213-f8bd-4d2e-a2cf-eab407c03245}")
    Q_CLASSINFO("MIME", "application/mirvex:xxx:Mirvex plugin")
    Q_CLASSINFO("DefaultProperty", "text")
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit MirvexPlugin(QWidget *parent = nullptr);
    ~MirvexPlugin() override;

    // The embedded frame; null after a failed theme load.
    MXFrame *frame() const;
    QString text() const;
    // The page may name files below the configured folder and those picked
    // in the plug-in's own dialogs.
    MXPluginAccess &access() { return m_access; }

public slots:
    // --- The plug-in itself ---------------------------------------------------
    int initPlugin();
    void about();
    void setText(const QString &text);
    QString getPluginVersion();
    void setPluginVisible(bool visible);

    // --- Documents ------------------------------------------------------------
    bool saveFile(const QString &strURL);
    bool saveFileToOfficeServer(const QString &fileName, const QString &strURL);
    bool closeFile();
    bool WebOpenLocal();
    int convertDocument(const QString &strSrcPath, const QString &strDestPath);

    // --- Printing -------------------------------------------------------------
    bool printFile(const QString &docName, bool bGray);

    // --- Entries kept for pages written for earlier versions; no effect ---
    void setReaderMode(int iMode);
    void jumpToBookmark(const QString &name);
    bool containSignatures();

signals:
    void OnOpen();
    void OnClose();
    void OnAddSignature(int index);
    void OnDelSignature(int index);
    void OnModSignature(int index, bool effect);
    void OnPageNoChange(QString status);
    void OnPluginLoadFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initFrame();
    // True when the page may name this file; logs the refusal (never the
    // path: page arguments stay out of the log).
    bool isPagePathAllowed(const QString &path, const char *operation) const;

    QString m_text;
    QPointer<MXFrame> m_frame;
    MXPluginAccess m_access;
};

#endif // MIRVEXPLUGIN_H
