#ifndef MYTHREAD_H
#define MYTHREAD_H

#include "MXFrame_global.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The worker of one update check: once the manager has handed over the
// server's base address and the check's private folder, it compares the
// address with the configuration, fetches the product list (it must answer
// 200) and then its signature into the folder, and reports by queued
// signals.  The whole check ends after the time-out, good or not.  The
// object and its slots live on the GUI thread; the flags they set are
// atomic and the addresses are written before the request flag is raised.
class MXFRAME_EXPORT MyThread : public QThread
{
    Q_OBJECT
public:
    MyThread();
    ~MyThread() override;

    // Ends the check as soon as possible (no result is sent then).
    void closeThread();

    // Set before start(): the configuration file, the list's name prefix
    // and the whole check's time limit in milliseconds.
    void setConfigPath(const QString &path) { m_configPath = path; }
    void setListPrefix(const QString &prefix) { m_prefix = prefix; }
    void setTimeout(int msecs) { m_timeout = msecs; }

    // Why the list could not be fetched, as a person reads it, or empty
    // when the network failed on the way; read it once the worker has
    // ended.
    QString failureText() const { return m_failure; }

    // The local names of the list and its signature in the folder.
    static QString listFileName();
    static QString signatureFileName();

signals:
    // The list was fetched (true) or not.
    void emitResultsignal(bool fetched);
    // The configured base address differs from the one handed over.
    void emitResultUrl(QString url);

public slots:
    // Base address and download folder, in this order.
    void slotFunc(QList<QString> sList);
    void slotFuncCheckUrl();
    // The manager's verdict on the fetched list (only recorded).
    void slotFuncContinue(bool bFlag);

protected:
    void run() override;

private:
    void CheckUrl();
    bool RequestXml();
    bool fetch(const QString &url, const QString &fileName, int msecs);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_request{false};
    std::atomic<bool> m_checkUrl{false};
    std::atomic<bool> m_continue{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
    QString m_url;
    QString m_folder;
    QString m_configPath;
    QString m_prefix = QStringLiteral("GR_");
    int m_timeout = 60000;
    QString m_failure;
};

#endif // MYTHREAD_H
