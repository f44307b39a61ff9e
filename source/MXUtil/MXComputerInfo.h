#ifndef MXCOMPUTERINFO_H
#define MXCOMPUTERINFO_H

#include "MXUtil_global.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// Describes the machine and sends the program's start report to the cloud
// service.  On Linux the processor and disk identities are not read, so the
// machine code is empty.
//
// The start report goes out only when the per-user "Config.ini" switches it
// on ("Mirvex/StartReportEnabled"); its address is the setting
// "Mirvex/StartReportAddress", by default the cloud service's own.
class MXUTIL_EXPORT MXComputerInfo : public QObject
{
    Q_OBJECT
public:
    explicit MXComputerInfo(QObject *parent = nullptr);
    ~MXComputerInfo() override;

    // Created on the first call and kept until the process ends.
    static MXComputerInfo *instance();

    QString getCPUID();
    QString getDiskInfo(int index);
    static QString osVersion();
    // getCPUID() followed by getDiskInfo(0).
    QString getMachineCode();

    // Runs a program and returns its standard output with the last word of
    // the command, line ends and surplus blanks taken out.  The command is
    // split into the program and its arguments and run directly, never
    // through a shell.
    QString getWMIC(const QString &command);
    QString getWMIC(const QString &program, const QStringList &arguments);

    // Sends the start report and waits up to 4 s; true when an answer (also
    // an error) came in time.  False at once when the report is switched off.
    bool reportStartMsg();

    static QString defaultReportAddress();

protected slots:
    void replyFinished(QNetworkReply *reply);

private:
    // Owned by the constructor's parent when there is one, else by this object.
    QPointer<QNetworkAccessManager> m_network;
};

#endif // MXCOMPUTERINFO_H
