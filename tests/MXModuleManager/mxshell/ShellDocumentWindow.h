// mxshell's document window: an OFD or PDF document in a document frame
// with its page view and a small ribbon that drives the frame's print
// control, permissions, trace watermarks and export.
#ifndef SHELLDOCUMENTWINDOW_H
#define SHELLDOCUMENTWINDOW_H

#include "MXFixedChildFrame.h"

#include <QList>
#include <QString>

class UILoad;

class ShellDocumentWindow : public MXFixedChildFrame
{
    Q_OBJECT
public:
    // exportFolder: where the export button writes (empty: ask).
    ShellDocumentWindow(MXMainWindow *window, const QString &exportFolder);

    // Whether a path is a document this window shows: an existing file
    // that starts as an OFD package or a PDF does.
    static bool showsDocument(const QString &path);

    bool loadFile(const QString &path) override;
    void updateRibbons(int mask) override;

    // What the ribbon's buttons do, also reachable from the command line.
    void addTraceWatermark();
    void setPrintDenied(bool denied);

private:
    void onControl(QObject *control, const QString &signature);
    void exportCurrentPage();
    void zoomBy(float factor);

    UILoad *m_loader = nullptr;
    QString m_exportFolder;
    // The document kinds keep no permissions of their own yet: until they
    // do, the window remembers the print permission it last wrote.
    bool m_printDenied = false;
};

#endif // SHELLDOCUMENTWINDOW_H
