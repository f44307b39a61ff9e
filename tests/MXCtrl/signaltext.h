// Reads the argument pointers of a forwarded signal as text, for the tests
// and the gallery's log: "toggled(bool) true", "cursorPositionChanged(int,int)
// 1 2".  Must be called while the signal is being delivered: the pointers
// belong to the emitter and die with the emission.
#ifndef SIGNALTEXT_H
#define SIGNALTEXT_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace SignalText {

inline QStringList parameterTypes(const QString &signature)
{
    const int open = signature.indexOf('(');
    const int close = signature.lastIndexOf(')');
    if (open < 0 || close <= open + 1)
        return QStringList();
    return signature.mid(open + 1, close - open - 1).split(',');
}

inline QString format(const QString &signature, const QList<void *> &values)
{
    const QStringList types = parameterTypes(signature);
    QString text = signature;
    for (int i = 0; i < values.size(); ++i) {
        const int id = i < types.size() ? QMetaType::type(types.at(i).toLatin1()) : 0;
        if (id == QMetaType::UnknownType || !values.at(i)) {
            text += " ?";
            continue;
        }
        const QVariant value(id, values.at(i));
        text += ' ' + (value.canConvert<QString>() ? value.toString() : QString::fromLatin1(value.typeName()));
    }
    return text;
}

} // namespace SignalText

#endif // SIGNALTEXT_H
