// mxinstance-probe [--id ID] [--timeout MS] [--uid UID] [--time] [MESSAGE ...]
//
// One start of a program built on MXSingleApplication, for the channel's
// tests.  The first start of an id prints "primary <socket path>" and then
// one line "message <hex of the UTF-8 bytes>" per message it receives, until
// it is killed.  A later start sends its messages (the empty one without
// any), prints "sent <index> ok" or "sent <index> failed" for each and exits
// with 0, as the program does; with --time each such line is followed by
// "took <ms>", the time the send itself took, so that tests can bound it
// without counting the process start of a loaded machine.  A start that may not use the channel prints
// "alone" and exits.  --uid (for a process started by root) runs the probe
// as that user, so that the tests can meet a peer of another user.

#include "MXSingleApplication.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QString id = QStringLiteral("mirvex test probe");
    int timeout = 5000;
    bool timed = false;
    QStringList messages;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--id" && i + 1 < argc)
            id = QString::fromUtf8(argv[++i]);
        else if (arg == "--timeout" && i + 1 < argc)
            timeout = QByteArray(argv[++i]).toInt();
        else if (arg == "--uid" && i + 1 < argc) {
            const uid_t uid = uid_t(QByteArray(argv[++i]).toUInt());
            if (setgid(uid) != 0 || setuid(uid) != 0) {
                say("cannot become the user");
                return 1;
            }
            // The leak checker inspects the process; a changed user would
            // forbid it.
            prctl(PR_SET_DUMPABLE, 1);
        }
        else if (arg == "--time")
            timed = true;
        else
            messages << QString::fromUtf8(arg);
    }

    MXSingleApplication app(id, argc, argv);
    if (app.isRunning()) {
        return app.handOver(messages, timeout, [timed](int i, bool ok, qint64 ms) {
            say("sent " + QByteArray::number(i) + (ok ? " ok" : " failed"));
            if (timed)
                say("took " + QByteArray::number(ms));
        });
    }
    if (app.serverName().isEmpty()) {
        say("alone");
        return 0;
    }
    QObject::connect(&app, &MXSingleApplication::messageReceived, [](const QString &message) {
        say("message " + message.toUtf8().toHex());
    });
    say("primary " + app.serverName().toUtf8());
    return app.exec();
}
