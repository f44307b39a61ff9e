/*
 * Plays a parsed script against a live MXFrame: it calls public slots through the meta-object and
 * judges the answers, signals and boxes that result. run() hands each step to directive(), which
 * prepares files, seals, a printer or a box answer, or to call(), which finds the slot, invokes it
 * and compares. Signals collect in m_signals through connections made in the constructor, while a
 * timer answers modal boxes that block a running call. call() clears the collected signals and box
 * errors before invoking, so the comparison starts fresh for each step.
 */
#include "EmbedRunner.h"

#include "mainframetest.h"
#include "printtest.h"
#include "signtest.h"

#include "MXButton.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMap>
#include <QMetaMethod>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

// What some directives set up, kept for the run.
struct EmbedRunner::Fixtures
{
    // Each pointer stays null until its directive runs: seals fills the first two, printer the
    // third.
    std::unique_ptr<SignTest::Components> components;
    std::unique_ptr<SignTest::SealStore> store;
    std::unique_ptr<PrintTest::RecorderBackend> printer;
};

namespace {

// Milliseconds: the longest compareSignals() waits for the expected signals of one call.
const int kCeiling = 30000;

void say(const QString &text)
{
    // Flushed line by line, so the output so far is not lost if a later call hangs or crashes.
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// A page's value as the parameter type wants it, the way a script engine
// converts: numbers truncate to int, texts are read as numbers, anything
// becomes text.
QVariant convert(const QJsonValue &value, int type)
{
    // The variant must hold exactly the parameter's type, because invoke() hands its raw storage
    // to the slot.
    switch (type) {
    case QMetaType::Int:
        // Text goes through double, so "12.7" gives 12 and text that is no number gives 0.
        if (value.isString())
            return int(value.toString().trimmed().toDouble());
        if (value.isBool())
            return value.toBool() ? 1 : 0;
        return int(std::trunc(value.toDouble()));
    case QMetaType::Float:
    case QMetaType::Double: {
        double number = value.toDouble();
        if (value.isString()) {
            bool ok = false;
            // Text that does not parse becomes NaN, not 0 as for int, except the word Infinity.
            number = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                number = value.toString().trimmed() == QLatin1String("Infinity") ? INFINITY : NAN;
        } else if (value.isBool()) {
            number = value.toBool() ? 1 : 0;
        }
        return type == QMetaType::Float ? QVariant(float(number)) : QVariant(number);
    }
    case QMetaType::Bool:
        // Any non-empty text is true, even "false" and "0".
        if (value.isString())
            return !value.toString().isEmpty();
        if (value.isDouble())
            return value.toDouble() != 0 && !std::isnan(value.toDouble());
        return value.toBool();
    default:
        if (value.isString())
            return value.toString();
        if (value.isBool())
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // Seventeen digits keep a double's exact value, so 0.1 is written as 0.10000000000000001.
        if (value.isDouble())
            return QString::number(value.toDouble(), 'g', 17);
        return QString();
    }
}

QString jsonText(const QJsonValue &value)
{
    // The value is wrapped in a list because a QJsonDocument is built from a list or an object;
    // cutting off the brackets turns [true] into true.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QJsonValue toJson(const QVariant &answer)
{
    switch (int(answer.type())) {
    case QMetaType::Bool: return answer.toBool();
    case QMetaType::Int: return answer.toInt();
    case QMetaType::Float: return double(answer.toFloat());
    case QMetaType::Double: return answer.toDouble();
    default: return answer.toString();
    }
}

QMetaMethod findOperation(const QMetaObject *meta, const QString &name, int argc)
{
    // A script gives no parameter types, so the first public slot with this name and count wins.
    // Default arguments work too, since the meta-object lists a shorter form of the slot for each
    // one left out.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public
            && QString::fromLatin1(method.name()) == name && method.parameterCount() == argc)
            return method;
    }
    return QMetaMethod();
}

} // namespace

EmbedRunner::EmbedRunner(MXFrame *frame, const QString &workDir, const QString &samplesDir)
    : m_frame(frame)
    , m_work(workDir)
    , m_samples(samplesDir)
    , m_fixtures(new Fixtures)
{
    connect(frame, &MXFrame::OnOpen, this, [this]() { m_signals << QStringLiteral("OnOpen"); });
    connect(frame, &MXFrame::OnClose, this, [this]() { m_signals << QStringLiteral("OnClose"); });
    connect(frame, &MXFrame::OnPrintStart, this, [this]() { m_signals << QStringLiteral("OnPrintStart"); });
    // The argument becomes part of the text, so a script can expect the bare name or, say,
    // OnPageNoChange(3).
    connect(frame, &MXFrame::OnPageNoChange, this,
        [this](QString page) { m_signals << QStringLiteral("OnPageNoChange(%1)").arg(page); });
    connect(frame, &MXFrame::OnAddSignature, this,
        [this](int index) { m_signals << QStringLiteral("OnAddSignature(%1)").arg(index); });
    connect(frame, &MXFrame::OnDelSignature, this,
        [this](int index) { m_signals << QStringLiteral("OnDelSignature(%1)").arg(index); });
    connect(frame, &MXFrame::OnModSignature, this, [this](int index, bool effect) {
        m_signals << QStringLiteral("OnModSignature(%1,%2)").arg(index).arg(effect ? "true" : "false");
    });
    // A modal box blocks the slot that opened it, and with it call(). The box's own event loop
    // still fires this timer, which is how the box gets its answer.
    m_boxPoll.setInterval(20);
    connect(&m_boxPoll, &QTimer::timeout, this, &EmbedRunner::answerBox);
    m_boxPoll.start();
}

EmbedRunner::~EmbedRunner()
{
    // The backend holds a bare pointer to the recorder in m_fixtures, so it is cleared before the
    // members are destroyed.
    MXPrinterBackend::setSystemReplacement(nullptr);
}

void EmbedRunner::record(bool ok, const QString &what)
{
    // For results that belong to no script step; fail() also prints the step's line and text.
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    say(QStringLiteral("FAIL %1").arg(what));
}

void EmbedRunner::fail(const ScriptStep &step, const QString &why)
{
    ++failed;
    say(QStringLiteral("FAIL line %1: %2\n     %3").arg(step.line).arg(step.text, why));
}

QString EmbedRunner::expand(const QString &text) const
{
    // With /tmp/w as work folder, $WORK/a.ofd becomes /tmp/w/a.ofd; each occurrence is replaced,
    // wherever it stands.
    QString expanded = text;
    expanded.replace(QLatin1String("$WORK"), m_work);
    expanded.replace(QLatin1String("$SAMPLES"), m_samples);
    return expanded;
}

void EmbedRunner::run(const QList<ScriptStep> &steps)
{
    for (const ScriptStep &step : steps) {
        if (step.kind == ScriptStep::Directive) {
            directive(step);
        } else if (m_skipNext) {
            // Directives leave the mark alone, so pending applies to the next call however many
            // directives stand between. The skipped call counts as neither passed nor failed.
            m_skipNext = false;
            say(QStringLiteral("skip line %1: %2").arg(step.line).arg(step.text));
        } else {
            call(step);
        }
    }
}

void EmbedRunner::directive(const ScriptStep &step)
{
    // With the wrong number of words, copy, picture and seals match no branch and fail as unknown.
    // Only exists adds to passed; the setup directives count just when they fail.
    const QStringList words = step.directiveText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (step.name == QLatin1String("samples"))
        return;
    if (step.name == QLatin1String("copy") && words.size() == 1) {
        const QString target = m_work + QLatin1Char('/') + words.first();
        // QFile::copy() does not overwrite, so an earlier copy has to go first. The new one takes
        // over the sample's permissions, hence the owner's write permission is set afterwards.
        QFile::remove(target);
        const bool copied = QFile::copy(m_samples + QLatin1Char('/') + words.first(), target)
            && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!copied)
            fail(step, QStringLiteral("the sample could not be copied"));
    } else if (step.name == QLatin1String("picture") && words.size() == 3) {
        if (!MainFrameTest::writePicture(m_work + QLatin1Char('/') + words.at(0),
                QSize(words.at(1).toInt(), words.at(2).toInt())))
            fail(step, QStringLiteral("the picture could not be written"));
    } else if (step.name == QLatin1String("seals") && words.size() == 2) {
        // A second seals directive replaces both fixtures. The store is made only after the
        // component is installed, so a failed installation is reported once.
        m_fixtures->components.reset(new SignTest::Components);
        m_fixtures->store.reset(new SignTest::SealStore);
        if (!SignTest::installLibrary(QStringLiteral(OES_LIBRARY), m_fixtures->components->folder("mirvex")))
            fail(step, QStringLiteral("the seal component could not be installed"));
        else if (!m_fixtures->store->make(m_work, words.at(0), words.at(1)))
            fail(step, QStringLiteral("no seal store: %1").arg(m_fixtures->store->error));
    } else if (step.name == QLatin1String("printer")) {
        m_fixtures->printer.reset(new PrintTest::RecorderBackend);
        MXPrinterBackend::setSystemReplacement(m_fixtures->printer.get());
    } else if (step.name == QLatin1String("box") && !step.directiveText.isEmpty()) {
        // Stays in force for later boxes until another box directive changes it.
        m_boxAnswer = step.directiveText;
    } else if (step.name == QLatin1String("exists")) {
        const QFileInfo file(expand(step.directiveText));
        // An empty file counts as absent, so an export that merely created its target fails.
        if (file.exists() && file.size() > 0)
            ++passed;
        else
            fail(step, QStringLiteral("no file %1").arg(file.filePath()));
    } else if (step.name == QLatin1String("pending")) {
        m_skipNext = true;
        say(QStringLiteral("pending line %1: %2").arg(step.line).arg(step.directiveText));
    } else {
        fail(step, QStringLiteral("unknown directive"));
    }
}

bool EmbedRunner::invoke(const QMetaMethod &method, const QJsonArray &args, QVariant *answer)
{
    // QGenericArgument keeps only pointers, so the values must live until the slot returns. Nine
    // is the longest parameter list in operationList(); entries left empty end the argument list.
    QVariant values[9];
    QGenericArgument generic[9];
    // The type names must outlive the call.
    const QList<QByteArray> types = method.parameterTypes();
    for (int i = 0; i < args.size() && i < 9; ++i) {
        QJsonValue arg = args.at(i);
        if (arg.isString())
            arg = expand(arg.toString());
        values[i] = convert(arg, method.parameterType(i));
        generic[i] = QGenericArgument(types.at(i).constData(), values[i].constData());
    }
    // An invalid variant stands for void, and compareAnswer() recognises it by isValid().
    if (method.returnType() == QMetaType::Void) {
        *answer = QVariant();
        return method.invoke(m_frame, Qt::DirectConnection, generic[0], generic[1], generic[2], generic[3],
            generic[4], generic[5], generic[6], generic[7], generic[8]);
    }
    *answer = QVariant(method.returnType(), nullptr);
    // The variant already holds a default value of the answer type, and the slot's answer is
    // written straight into that storage.
    const QGenericReturnArgument back(method.typeName(), answer->data());
    return method.invoke(m_frame, Qt::DirectConnection, back, generic[0], generic[1], generic[2], generic[3],
        generic[4], generic[5], generic[6], generic[7], generic[8]);
}

void EmbedRunner::call(const ScriptStep &step)
{
    const QMetaMethod method = findOperation(m_frame->metaObject(), step.name, step.args.size());
    if (!method.isValid()) {
        fail(step, QStringLiteral("no operation %1 with %2 parameters").arg(step.name).arg(step.args.size()));
        return;
    }
    // Must be drawn before the call changes the page; other checks don't need it and skip the
    // rendering.
    const QImage before = step.check == QLatin1String("picture-changed") ? pagePicture() : QImage();
    m_signals.clear();
    m_boxErrors.clear();
    QVariant answer;
    if (!invoke(method, step.args, &answer)) {
        fail(step, QStringLiteral("the call could not be made"));
        return;
    }
    QString why;
    // The order matters: waiting for signals runs the event loop, so box errors are read last and
    // include boxes that open during the wait.
    bool ok = compareAnswer(step, answer, before, &why);
    if (ok)
        ok = compareSignals(step, &why);
    if (ok && !m_boxErrors.isEmpty()) {
        ok = false;
        why = QStringLiteral("unexpected box: %1").arg(m_boxErrors.join(QStringLiteral(" | ")));
    }
    if (ok)
        ++passed;
    else
        fail(step, why);
}

bool EmbedRunner::compareAnswer(const ScriptStep &step, const QVariant &answer, const QImage &before, QString *why)
{
    const QJsonValue got = answer.isValid() ? toJson(answer) : QJsonValue();
    *why = QStringLiteral("answered %1").arg(answer.isValid() ? jsonText(got) : QStringLiteral("void"));
    switch (step.answer) {
    case ScriptStep::Any:
        return true;
    case ScriptStep::Void:
        return !answer.isValid();
    case ScriptStep::Exact:
        // The tolerance is relative, but never below 0.0001: an expected 200 allows 0.02, an
        // expected 0.5 allows 0.0001. It is needed because a float answer of 1.2 widens to about
        // 1.2000000477.
        if (step.value.isDouble() && got.isDouble())
            return std::fabs(step.value.toDouble() - got.toDouble())
                <= 1e-4 * std::max(1.0, std::fabs(step.value.toDouble()));
        if (step.value.isString())
            return got == QJsonValue(expand(step.value.toString()));
        // The types must agree as well: true does not equal 1.
        return got == step.value;
    case ScriptStep::Check:
        break;
    }
    const QString text = got.isString() ? got.toString() : QString();
    if (step.check == QLatin1String("nonempty"))
        return !text.isEmpty();
    // The pattern may match anywhere in the text; matching all of it takes anchors in the script.
    if (step.check == QLatin1String("match"))
        return QRegularExpression(step.checkArg).match(text).hasMatch();
    if (step.check == QLatin1String("atleast"))
        return got.isDouble() && got.toDouble() >= step.checkArg.toDouble();
    if (step.check == QLatin1String("picture-changed")) {
        const QImage after = pagePicture();
        *why += QStringLiteral(", the page picture did not change");
        // A null picture, as when no document is open, fails the check.
        return !before.isNull() && !after.isNull() && before != after;
    }
    *why = QStringLiteral("unknown check ~%1").arg(step.check);
    return false;
}

bool EmbedRunner::compareSignals(const ScriptStep &step, QString *why)
{
    // A wanted name with a bracket must match arguments and all; a bare OnPageNoChange accepts any
    // page.
    const auto matches = [](const QString &seen, const QString &wanted) {
        return wanted.contains(QLatin1Char('(')) ? seen == wanted
                                                 : seen.section(QLatin1Char('('), 0, 0) == wanted;
    };
    // Wait for the expected signals, then take what else is pending.
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    while (clock.elapsed() < kCeiling) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Recounted from the start each round, in order and with gaps allowed: A C is found in A B
        // C. With nothing expected the loop ends after one round, while a missing signal costs the
        // full wait.
        found = 0;
        for (const QString &seen : qAsConst(m_signals)) {
            if (found < step.signalNames.size() && matches(seen, step.signalNames.at(found)))
                ++found;
        }
        if (found == step.signalNames.size())
            break;
    }
    // Gives signals that follow just behind the expected ones a chance to arrive, so the strict
    // comparison below sees them.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Only neighbours are merged: A A B A becomes A B A.
    QStringList collapsed;
    for (const QString &seen : qAsConst(m_signals)) {
        if (collapsed.isEmpty() || collapsed.last() != seen)
            collapsed << seen;
    }
    *why = QStringLiteral("signals [%1], expected [%2]")
               .arg(collapsed.join(QLatin1Char(' ')), step.signalNames.join(QLatin1Char(' ')));
    if (found < step.signalNames.size())
        return false;
    if (step.otherSignals)
        return true;
    // Nothing may come before the first expected signal, and later extras must match the one last
    // found. Expecting OnOpen OnPageNoChange accepts OnOpen, OnPageNoChange(1), OnPageNoChange(2),
    // because the third still matches the second name.
    int next = 0;
    for (const QString &seen : qAsConst(collapsed)) {
        if (next < step.signalNames.size() && matches(seen, step.signalNames.at(next)))
            ++next;
        else if (next == 0 || !matches(seen, step.signalNames.at(next - 1)))
            return false;
    }
    return true;
}

// The active window's current page as the document draws it.
QImage EmbedRunner::pagePicture() const
{
    MXFixedChildFrame *window = m_frame->activeMdiChild();
    MXDocument *doc = window ? window->getDoc() : nullptr;
    const int page = window ? qMax(1, window->getCurPageNo()) : 0;
    if (!doc)
        return QImage();
    const QSize size = doc->getPageSize(page);
    std::unique_ptr<QImage> picture(doc->renderPageArea(page, QRectF(QPointF(0, 0), QSizeF(size)), 1.0f, 0));
    // The returned copy shares the pixels by reference count, so it stays valid after the rendered
    // image is deleted.
    return picture ? *picture : QImage();
}

void EmbedRunner::answerBox()
{
    QWidget *modal = QApplication::activeModalWidget();
    // The box stays the active modal widget until the queued answer runs, so without this test the
    // next tick could answer it twice.
    if (!modal || modal == m_lastBox)
        return;
    m_lastBox = modal;
    QStringList lines;
    for (QLabel *label : modal->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            lines << label->text();
    }
    const QString text = modal->windowTitle() + QLatin1String(": ") + lines.join(QLatin1Char(' '));
    say(QStringLiteral("box %1 -> %2").arg(text, m_boxAnswer));
    // With none a box is an error of the step, yet it is still answered below, because the blocked
    // call could not return otherwise.
    if (m_boxAnswer == QLatin1String("none"))
        m_boxErrors << text;
    if (auto *box = qobject_cast<MXMessageBox *>(modal)) {
        static const QMap<QString, const char *> names{{QStringLiteral("确定"), "OkBtn"},
            {QStringLiteral("是"), "YesBtn"}, {QStringLiteral("否"), "NoBtn"}, {QStringLiteral("取消"), "CancelBtn"}};
        // An answer outside the table, such as none, falls back to OkBtn.
        MXButton *button = box->findChild<MXButton *>(QLatin1String(names.value(m_boxAnswer, "OkBtn")));
        // Queued so that this slot returns before the box closes; with the box as context, the
        // click is dropped if the box is destroyed first.
        if (button && m_boxAnswer != QLatin1String("reject"))
            QTimer::singleShot(0, box, [box, button]() { box->on_btn_clicked(button); });
        else
            QTimer::singleShot(0, box, &QWidget::close);
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            // The shortcut mark is removed, so a button labelled "&Save" is found by the answer
            // Save.
            if (button->text().remove(QLatin1Char('&')) == m_boxAnswer) {
                QTimer::singleShot(0, button, &QAbstractButton::click);
                return;
            }
        }
        // No button carries the answer, so the dialog is rejected to let the blocked call go on.
        QTimer::singleShot(0, dialog, &QDialog::reject);
        return;
    }
    QTimer::singleShot(0, modal, &QWidget::close);
}
