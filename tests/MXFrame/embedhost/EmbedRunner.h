#ifndef EMBEDRUNNER_H
#define EMBEDRUNNER_H

#include "EmbedScript.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class MXFrame;
class MXPrinterBackend;
class QMetaMethod;

// Runs a host script against a frame, as a page would through the plug-in:
// each call by its name, its arguments converted to the parameters' types,
// its answer and the frame's signals compared with the script's.  Modal
// boxes that come up during a call are answered as the script says.
class EmbedRunner : public QObject
{
public:
    EmbedRunner(MXFrame *frame, const QString &workDir, const QString &samplesDir);
    ~EmbedRunner() override;

    // Runs every step; mismatches are printed as they are found.
    void run(const QList<ScriptStep> &steps);
    // A check outside the script (the interface check) failed or passed.
    void record(bool ok, const QString &what);

    int passed = 0;
    int failed = 0;

private:
    void directive(const ScriptStep &step);
    void call(const ScriptStep &step);
    QString expand(const QString &text) const;
    // The answer (invalid for void) and whether the call was made.
    bool invoke(const QMetaMethod &method, const QJsonArray &args, QVariant *answer);
    bool compareAnswer(const ScriptStep &step, const QVariant &answer, const QImage &before, QString *why);
    bool compareSignals(const ScriptStep &step, QString *why);
    QImage pagePicture() const;
    void answerBox();
    void fail(const ScriptStep &step, const QString &why);

    MXFrame *m_frame;
    QString m_work;
    QString m_samples;
    QStringList m_signals;
    QStringList m_boxErrors;
    QString m_boxAnswer = QStringLiteral("none");
    QTimer m_boxPoll;
    QPointer<QWidget> m_lastBox;
    bool m_skipNext = false;
    struct Fixtures;
    std::unique_ptr<Fixtures> m_fixtures;
};

#endif // EMBEDRUNNER_H
