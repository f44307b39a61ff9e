#ifndef STDOUTCAPTURE_H
#define STDOUTCAPTURE_H

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Collects what the code under test writes to standard output (the ASN.1
// and certificate code report their faults there), or to another stream of
// the process given by its descriptor (2: standard error).
class StdoutCapture
{
public:
    explicit StdoutCapture(int descriptor = 1)
        : m_descriptor(descriptor)
    {
        std::fflush(nullptr);
        m_file.open();
        m_saved = dup(m_descriptor);
        dup2(m_file.handle(), m_descriptor);
    }
    ~StdoutCapture() { take(); }
    // What was written so far; the capture goes on.
    QByteArray sofar()
    {
        if (m_saved < 0)
            return m_text;
        std::fflush(nullptr);
        // Read through a file of its own: the capture's shares its offset
        // with the stream, which must keep writing at the end.
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray take()
    {
        if (m_saved < 0)
            return m_text;
        std::fflush(nullptr);
        dup2(m_saved, m_descriptor);
        ::close(m_saved);
        m_saved = -1;
        m_file.seek(0);
        m_text = m_file.readAll();
        return m_text;
    }

private:
    int m_descriptor;
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_text;
};

#endif // STDOUTCAPTURE_H
