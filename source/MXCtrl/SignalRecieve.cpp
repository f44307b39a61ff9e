/*
 * Connects the signals of one target to method indexes of this object and unpacks each delivery in
 * qt_metacall, with no slots declared. setupDynamicConnections sets the target, its meta-object
 * and the index map that qt_metacall relies on.
 */
#include "SignalRecieve.h"

#include <QMetaMethod>

SignalRecieve::SignalRecieve(QObject *parent)
    : QObject(parent)
{
}

SignalRecieve::~SignalRecieve() = default;

void SignalRecieve::setRecieveFunc(RecieveFunc func)
{
    m_func = std::move(func);
}

void SignalRecieve::setupDynamicConnections(QObject *obj)
{
    if (!obj)
        return;
    // A target already destroyed has cleared this pointer and taken its connections with it.
    if (m_target)
        QObject::disconnect(m_target, nullptr, this, nullptr);
    m_target = obj;
    m_targetMeta = obj->metaObject();
    m_indexMap.clear();
    if (!m_targetMeta)
        return;
    // Counting from 0 and not from methodOffset() brings in the inherited signals.
    for (int i = 0; i < m_targetMeta->methodCount(); ++i) {
        if (m_targetMeta->method(i).methodType() != QMetaMethod::Signal)
            continue;
        m_indexMap.insert(i, i);
        // The receiving index is the signal's own index, so qt_metacall can
        // name the signal without a table of slots.
        QMetaObject::connect(obj, i, this, i, Qt::DirectConnection | Qt::UniqueConnection);
    }
}

int SignalRecieve::qt_metacall(QMetaObject::Call call, int id, void **argv)
{
    if (!m_target || !m_targetMeta)
        return 0;
    if (call != QMetaObject::InvokeMetaMethod)
        return id;
    const auto it = m_indexMap.constFind(id);
    if (it == m_indexMap.constEnd())
        return id;
    const QMetaMethod method = m_targetMeta->method(it.value());
    const QString signature = QString::fromLatin1(method.methodSignature());
    QList<void *> values;
    const int count = method.parameterCount();
    values.reserve(count);
    // argv[0] is reserved for a return value, so for clicked(bool) the flag's pointer is argv[1]
    // and becomes values[0].
    for (int k = 0; k < count; ++k)
        values.append(argv[k + 1]);
    if (m_func)
        m_func(signature, values);
    return id;
}
