// mxpageview's seal controls: the "seal" and "cross-page seal" tool buttons,
// "Seal from file…" (a seal file of a store, its PIN asked in a dialog), the
// repeat toggle, and the seal gestures of --play.
#ifndef MXPAGEVIEW_SEALTOOLS_H
#define MXPAGEVIEW_SEALTOOLS_H

#include "MXSealRecords.h"
#include "sealfile.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class MXDocument;
class MXDocViewScene;

class SealTools : public QObject
{
    Q_OBJECT
public:
    // The tool buttons join `tools` as ids 4 and 6; the others go into
    // `row`.  A finished seal tool checks the hand (id 0) again.
    SealTools(MXDocViewScene *view, MXDocument *doc, QButtonGroup *tools, QHBoxLayout *row,
              std::function<void(const QString &)> say);

    // Loads the seal of a seal file (or a seal's folder); the PIN comes
    // from MIRVEX_SEAL_PIN (read once and removed from the environment; a
    // wrong one fails the load), else from the dialog.
    bool loadSeal(const QString &path);
    // "Seal from file…": a file chooser, then loadSeal; then the given tool.
    bool chooseSeal(int tool);
    // Picks tool 4 or 6, asking for a seal first when none is loaded.
    void pickTool(int tool);
    // The line that shows the last seal message, for the caller to place.
    QLabel *statusLine() const { return m_status; }
    // Repeated placement: the seal tool stays until a right click.
    void setRepeat(bool repeat);

    // Plays "seal: steps" or "cross: steps" (gestures.h steps after the
    // tool is picked); false for a gesture of another kind.
    bool play(const QString &gesture, QPoint *pointer);

private:
    bool askPin(bool retry, QByteArray *pin);
    void applySeal();
    void report(const QString &line);

    MXDocViewScene *m_view;
    MXDocument *m_doc;
    QButtonGroup *m_tools;
    std::function<void(const QString &)> m_say;
    SealFile m_file;
    std::unique_ptr<stCrossSignature> m_record;
    QLabel *m_status = nullptr;
    QAbstractButton *m_repeat = nullptr;
    bool m_pinFromEnvironment = false;
};

#endif // MXPAGEVIEW_SEALTOOLS_H
