#ifndef MXSTYLUSSWITCH_H
#define MXSTYLUSSWITCH_H

#include "MXFrame_global.h"

#include <QObject>
#include <QVector>

// Tells the desktop's touch-event service on the system bus whether the
// stylus is to write ("SetStylusEnable").  Nothing here ever waits for the
// bus: whether the service has an owner is asked once per process, without
// blocking, and until the answer arrives the requests queue in order; each
// call is sent without waiting for a reply, which is never read.  Without a
// system bus or without the service nothing is sent.
class MXFRAME_EXPORT MXStylusSwitch : public QObject
{
    Q_OBJECT
public:
    static MXStylusSwitch *instance();

    // One "SetStylusEnable" call per request.
    void setStylusEnable(bool enable);
    // Calls sent so far in this process.
    int sentCount() const { return m_sent; }

private:
    explicit MXStylusSwitch(QObject *parent = nullptr);
    void askOwner();
    void onOwnerAnswer(bool owned);
    void send(bool enable);

    enum class Owner { Unknown, Asking, Present, Absent };
    Owner m_owner = Owner::Unknown;
    QVector<bool> m_queued;
    int m_sent = 0;
};

#endif // MXSTYLUSSWITCH_H
