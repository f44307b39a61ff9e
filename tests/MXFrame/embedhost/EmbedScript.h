#ifndef EMBEDSCRIPT_H
#define EMBEDSCRIPT_H

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// A host script: one line per call, in the order the host makes them.
//
//   # a comment; blank lines are skipped
//   OPERATION [ARGS] -> ANSWER [SIGNAL ...]
//   @DIRECTIVE [TEXT]
//
// ARGS is a JSON array; each element is converted to the type of the
// operation's parameter at its place, as a page's script values are ("12"
// for an int is 12, 0 for a bool is false, 3 for a QString is "3").  The
// operation is chosen by its name and number of parameters.  Texts may
// name the work folder as $WORK and the samples folder as $SAMPLES.
//
// ANSWER is one of
//   a JSON value       the answer equals it (numbers to 1e-4; "text" exact)
//   void               the operation answers nothing
//   *                  any answer
//   ~nonempty          a text that is not empty
//   ~match:"REGEX"     a text the regular expression finds a match in
//   ~atleast:N         a number not below N
//   ~picture-changed   any answer; the active window's page view shows
//                      something else afterwards
//
// SIGNALS are the frame's signals the call must emit, in order, each by
// name ("OnPageNoChange") or with its arguments ("OnAddSignature(0)"); a
// signal repeated at once counts once.  Without "*" among them, any other
// signal is a failure.
//
// Directives:
//   @samples            the script needs the samples folder (exit 77 without)
//   @copy NAME          copies the sample NAME into the work folder
//   @picture NAME W H   writes a W x H PNG picture NAME into the work folder
//   @seals NAME PIN     a seal component with one seal NAME behind PIN
//   @printer            print jobs go to a printer that records
//   @box ANSWER         later modal boxes are answered: "确定", "取消", "是",
//                       "否" or "reject"; "none": any box is a failure
//   @exists PATH        PATH exists and is not empty (a check of its own)
//   @pending REASON     the next call is skipped, and REASON is printed
struct ScriptStep
{
    enum Kind { Call, Directive };
    enum Answer { Exact, Void, Any, Check };

    int line = 0;
    QString text;
    Kind kind = Call;
    QString name;
    QString directiveText;
    QJsonArray args;
    Answer answer = Any;
    QJsonValue value;
    QString check;
    QString checkArg;
    QStringList signalNames;
    bool otherSignals = false;
};

namespace EmbedScript {

// The steps of the script text; a line that cannot be read adds an entry
// "line N: why" to errors.
QList<ScriptStep> parse(const QString &text, QStringList *errors);

} // namespace EmbedScript

#endif // EMBEDSCRIPT_H
