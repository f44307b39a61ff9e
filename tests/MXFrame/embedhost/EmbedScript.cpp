/*
 * Turns the text of a host script into a list of steps, line by line. Directive lines are split
 * where they stand, while call lines are read from left to right by helpers that share one
 * position: each moves it past what it took, so name, arguments, answer and signals must come in
 * that order. Failure travels up as false, and the call parser turns it into a reason that ends up
 * in the error list with the line's number. Nothing is executed here, and neither operation names
 * nor signal names are checked.
 */
#include "EmbedScript.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Where the JSON array or string that starts at `from` ends (one past its
// last character), or -1.
int jsonEnd(const QString &text, int from)
{
    // The caller must have found a quote or an opening bracket at `from`. Braces need no counting,
    // since brackets inside an object pair up among themselves.
    const QChar open = text.at(from);
    int depth = 0;
    bool inString = false;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // Steps over the escaped character, so that the \" in "a\"b" does not end the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            if (!inString && open == QLatin1Char('"'))
                return i + 1;
            continue;
        }
        // Brackets inside strings never get here: in ["a]",[1]] the depth goes 1, 2, 1, 0 and the
        // end is found at the last bracket.
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']') && --depth == 0)
            return i + 1;
    }
    return -1;
}

int skipSpaces(const QString &text, int at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

// A JSON string or a bare word starting at *at; *at moves past it.
bool readToken(const QString &text, int *at, QJsonValue *json, QString *word)
{
    *at = skipSpaces(text, *at);
    if (*at >= text.size())
        return false;
    if (text.at(*at) == QLatin1Char('"') || text.at(*at) == QLatin1Char('[')) {
        const int end = jsonEnd(text, *at);
        if (end < 0)
            return false;
        QJsonParseError error;
        // The token is wrapped in an array because QJsonDocument takes no bare string at the top
        // level; element 0 is then the token itself.
        const QJsonDocument doc
            = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text.mid(*at, end - *at)).toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return false;
        *json = doc.array().at(0);
        *at = end;
        // `word` stays untouched here. A bare word has at least one character, so callers tell the
        // two cases apart by an empty word.
        return true;
    }
    int end = *at;
    // A bare word ends at a space or where a JSON string begins
    // ("~match:" followed by its pattern).
    while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QLatin1Char('"'))
        ++end;
    *word = text.mid(*at, end - *at);
    *at = end;
    return true;
}

// Fills in the answer's kind and its value or check, and leaves *at at the signals.
bool readAnswer(const QString &text, int *at, ScriptStep *step)
{
    QJsonValue json;
    QString word;
    if (!readToken(text, at, &json, &word))
        return false;
    if (word.isEmpty()) {
        step->answer = ScriptStep::Exact;
        step->value = json;
        return true;
    }
    if (word == QLatin1String("void")) {
        step->answer = ScriptStep::Void;
        return true;
    }
    if (word == QLatin1String("*")) {
        step->answer = ScriptStep::Any;
        return true;
    }
    if (word.startsWith(QLatin1Char('~'))) {
        step->answer = ScriptStep::Check;
        const int colon = word.indexOf(QLatin1Char(':'));
        // For "~atleast:3" the colon is at 8, so 7 characters from 1 give "atleast"; without a
        // colon, -1 takes the whole rest.
        step->check = word.mid(1, colon < 0 ? -1 : colon - 1);
        if (colon < 0)
            return true;
        // The argument follows the colon: a JSON string or the rest of
        // the word.
        if (colon == word.size() - 1 && *at < text.size() && text.at(*at) == QLatin1Char('"')) {
            QJsonValue arg;
            QString none;
            if (!readToken(text, at, &arg, &none) || !arg.isString())
                return false;
            step->checkArg = arg.toString();
        } else {
            // The argument stays text here, "3" for "~atleast:3". One with spaces needs the quoted
            // form, as a bare word ends at the first space.
            step->checkArg = word.mid(colon + 1);
        }
        return true;
    }
    // What is left must be a JSON literal without quotes, such as 12, true or null; other words
    // fail to parse.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(word).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    step->answer = ScriptStep::Exact;
    step->value = doc.array().at(0);
    return true;
}

bool parseCall(const QString &text, ScriptStep *step, QString *why)
{
    int at = 0;
    while (at < text.size() && !text.at(at).isSpace())
        ++at;
    step->name = text.left(at);
    at = skipSpaces(text, at);
    if (at >= text.size() || text.at(at) != QLatin1Char('[')) {
        *why = QStringLiteral("arguments must be a JSON array");
        return false;
    }
    QJsonValue args;
    QString word;
    if (!readToken(text, &at, &args, &word) || !args.isArray()) {
        *why = QStringLiteral("the arguments are no JSON array");
        return false;
    }
    step->args = args.toArray();
    at = skipSpaces(text, at);
    if (!text.midRef(at).startsWith(QLatin1String("->"))) {
        *why = QStringLiteral("\"->\" and an answer must follow the arguments");
        return false;
    }
    at += 2;
    if (!readAnswer(text, &at, step)) {
        *why = QStringLiteral("the answer cannot be read");
        return false;
    }
    // The split is at spaces, so a signal given with arguments must have none inside it. In "-> *
    // OnPageNoChange *" the first star was already taken as the answer, and only the last one lets
    // other signals pass.
    const QStringList rest = text.mid(at).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : rest) {
        if (name == QLatin1String("*"))
            step->otherSignals = true;
        else
            step->signalNames << name;
    }
    return true;
}

} // namespace

namespace EmbedScript {

QList<ScriptStep> parse(const QString &text, QStringList *errors)
{
    QList<ScriptStep> steps;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return of a CRLF line end.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        ScriptStep step;
        step.line = i + 1;
        step.text = line;
        if (line.startsWith(QLatin1Char('@'))) {
            step.kind = ScriptStep::Directive;
            // "@picture a.png 10 20" gives the name "picture" and the text "a.png 10 20".
            step.name = line.mid(1).section(QLatin1Char(' '), 0, 0);
            step.directiveText = line.mid(1).section(QLatin1Char(' '), 1).trimmed();
            steps << step;
            continue;
        }
        QString why;
        // A bad line adds an error but no step, and reading goes on, so one pass reports all bad
        // lines. The caller must look at `errors` before running the steps.
        if (parseCall(line, &step, &why))
            steps << step;
        else
            *errors << QStringLiteral("line %1: %2").arg(i + 1).arg(why);
    }
    return steps;
}

} // namespace EmbedScript
