// mxembedhost: a host that drives the reader as the browser plug-in does,
// without its user interface, from a script (see EmbedScript.h).
//
//   mxembedhost SCRIPT [--samples DIR] [--grab PNG]
//
// The frame is made in plug-in mode inside a plain widget.  Before the
// script runs, the frame's meta-object must hold every operation and signal
// of the interface.  Prints each mismatch and "N passed, M failed"; exits
// with 0 when all passed, 1 otherwise, 77 when the script needs the samples
// folder and it is absent, 2 when the script cannot be read.

#include "EmbedInterface.h"
#include "EmbedRunner.h"
#include "EmbedScript.h"

#include "MXFrame.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

QString option(const QStringList &args, const QString &name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QString defaultSamples()
{
    const QString dir = qEnvironmentVariable("MIRVEX_SAMPLES");
    return QDir(dir.isEmpty() ? QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples") : dir).absolutePath();
}

bool needsSamples(const QList<ScriptStep> &steps)
{
    for (const ScriptStep &step : steps) {
        if (step.kind == ScriptStep::Directive && step.name == QLatin1String("samples"))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The frame's settings, recent lists and log go to a home of our own.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mxembedhost SCRIPT [--samples DIR] [--grab PNG]\n");
        return 2;
    }
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 2;
    }
    QStringList errors;
    const QList<ScriptStep> steps = EmbedScript::parse(QString::fromUtf8(file.readAll()), &errors);
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "%s\n", errors.join(QLatin1Char('\n')).toUtf8().constData());
        return 2;
    }
    QString samples = option(args, QStringLiteral("--samples"));
    if (samples.isEmpty())
        samples = defaultSamples();
    if (needsSamples(steps) && !QDir(samples).exists()) {
        std::printf("SKIP: the samples folder %s is absent\n", qPrintable(samples));
        return 77;
    }
    QDir().mkpath(home.path() + QStringLiteral("/work"));

    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    auto *host = new QWidget;
    host->resize(1100, 760);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new MXFrame(host, true);
    layout->addWidget(frame);
    host->show();

    int passed = 0;
    int failed = 0;
    {
        EmbedRunner runner(frame, home.path() + QStringLiteral("/work"), samples);
        const QStringList problems = EmbedInterface::check(*frame->metaObject());
        runner.record(problems.isEmpty(), problems.join(QStringLiteral("\n     ")));
        runner.run(steps);
        const QString grab = option(args, QStringLiteral("--grab"));
        if (!grab.isEmpty())
            runner.record(host->grab().save(grab), QStringLiteral("cannot write %1").arg(grab));
        passed = runner.passed;
        failed = runner.failed;
    }
    // The frame before its host, as the plug-in lets them go.
    delete frame;
    delete host;
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
