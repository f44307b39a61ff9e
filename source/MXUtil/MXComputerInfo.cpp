#include "MXComputerInfo.h"

#include "MXGlobalManager.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {
MXComputerInfo *_computerInfo = nullptr;

const int kCommandWaitMs = 30000;
const int kReportWaitMs = 4000;
const char kReportPath[] = "/api/service/signin/report";
const char kReportEnabledKey[] = "Mirvex/StartReportEnabled";
const char kReportAddressKey[] = "Mirvex/StartReportAddress";

QString cleanOutput(QString output, const QString &command)
{
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty())
        output.remove(words.last(), Qt::CaseInsensitive);
    output.remove(QLatin1Char('\r'));
    output.remove(QLatin1Char('\n'));
    return output.simplified();
}
// What the program wrote to its standard output within the wait; empty when
// it cannot start.
QString runProgram(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return QString();
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted())
        return QString();
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(kCommandWaitMs);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return output;
}
} // namespace

MXComputerInfo::MXComputerInfo(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(parent))
{
}

MXComputerInfo::~MXComputerInfo()
{
    if (m_network && !m_network->parent())
        delete m_network;
}

MXComputerInfo *MXComputerInfo::instance()
{
    if (!_computerInfo)
        _computerInfo = new MXComputerInfo();
    return _computerInfo;
}

QString MXComputerInfo::getCPUID()
{
    return QString();
}

QString MXComputerInfo::getDiskInfo(int)
{
    return QString();
}

QString MXComputerInfo::osVersion()
{
    return QStringLiteral("Linux");
}

QString MXComputerInfo::getMachineCode()
{
    return getCPUID() + getDiskInfo(0);
}

QString MXComputerInfo::getWMIC(const QString &command)
{
    QStringList arguments = QProcess::splitCommand(command);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    return cleanOutput(runProgram(program, arguments), command);
}

QString MXComputerInfo::getWMIC(const QString &program, const QStringList &arguments)
{
    const QString command = (QStringList(program) + arguments).join(QLatin1Char(' '));
    return cleanOutput(runProgram(program, arguments), command);
}

QString MXComputerInfo::defaultReportAddress()
{
    return QStringLiteral("https://cloud.mirvex.cn");
}

bool MXComputerInfo::reportStartMsg()
{
    // The report carries the machine's identity; it leaves the machine only
    // when the user's configuration asks for it.
    if (!m_network)
        return false;
    QSettings ini(MXGlobalManager::instance()->configData("Config.ini"), QSettings::IniFormat);
    if (!ini.value(kReportEnabledKey, false).toBool())
        return false;
    QString base = ini.value(kReportAddressKey, defaultReportAddress()).toString().trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QLatin1String(kReportPath));
    if (!url.isValid()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;

    // Written out by hand: an empty machine code must still give "source=".
    const QPair<const char *, QString> items[] = {
        {"appName", QStringLiteral("mirvex office")},
        {"appVersion", QStringLiteral("3.0.0.120")},
        {"source", getMachineCode()},
    };
    QByteArray body;
    for (const auto &item : items) {
        if (!body.isEmpty())
            body += '&';
        body += item.first;
        body += '=';
        body += QUrl::toPercentEncoding(item.second);
    }

    QNetworkRequest request(url);
    // The same label the network layer would give a bare POST body; set here
    // so that it does not warn about it.
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    connect(m_network, &QNetworkAccessManager::finished, this, &MXComputerInfo::replyFinished,
        Qt::UniqueConnection);
    QNetworkReply *reply = m_network->post(request, body);
    // A reply that comes after the wait is dropped when it ends.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);

    // Wait for this report's own answer: a late answer to an earlier report
    // must not count for this one.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end the wait up to 5% early.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(kReportWaitMs);
    if (reply->isFinished())
        return true;
    loop.exec();
    const bool answered = timer.isActive();
    timer.stop();
    return answered;
}

void MXComputerInfo::replyFinished(QNetworkReply *) { }
