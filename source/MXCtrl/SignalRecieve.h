#ifndef SIGNALRECIEVE_H
#define SIGNALRECIEVE_H

#include "MXCtrl_global.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Receives every signal of one object and hands each emission on as the
// signal's normalised signature ("clicked(bool)") and one pointer per
// argument.  The pointers belong to the emitter and are valid only while the
// emission is delivered: a receiver reads the values then and keeps none.
//
// The class carries no Q_OBJECT on purpose: its method indexes are the
// target's signal indexes, and every delivery arrives at the qt_metacall
// override below.  Connections are direct; queued delivery cannot work,
// because the argument pointers die with the emission.
class MXCTRL_EXPORT SignalRecieve : public QObject
{
public:
    using RecieveFunc = std::function<void(QString, QList<void *>)>;

    explicit SignalRecieve(QObject *parent = nullptr);
    ~SignalRecieve() override;

    // Replaces the function that receives the emissions.  Until one is set,
    // emissions are received and dropped.
    void setRecieveFunc(RecieveFunc func);

    // Makes `obj` the target and connects all its signals, inherited ones
    // and every defaulted-argument form included.  A null object keeps the
    // current target; a new one ends the connections to the old one.
    void setupDynamicConnections(QObject *obj);

    QObject *target() const { return m_target; }

    int qt_metacall(QMetaObject::Call call, int id, void **argv) override;

private:
    QPointer<QObject> m_target;
    // The target's class as it was when connected: a target that is being
    // destroyed no longer reports its own class.
    const QMetaObject *m_targetMeta = nullptr;
    RecieveFunc m_func;
    // Receiving method index -> the target's method index (the same number).
    QMap<int, int> m_indexMap;
};

#endif // SIGNALRECIEVE_H
