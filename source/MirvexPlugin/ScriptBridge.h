#ifndef SCRIPTBRIDGE_H
#define SCRIPTBRIDGE_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class ScriptBridgeRelay;

// What a page script may do with one object: call its public slots by name,
// read and write its properties, and hear its signals.  Only the members
// that the class `exposed` declares itself are reachable (from its method
// and property offsets on), never those of its bases: a page must not reach
// QWidget::close() or QObject::deleteLater() and pull the widget away from
// under the browser.
//
// Values come in and go out as the few kinds a script has: bool, int, double
// and text (a QVariant of those types; an invalid QVariant is "no value").
// Every refusal is an error text, never a crash; the caller hands it to the
// script as an exception.
class ScriptBridge : public QObject
{
    Q_OBJECT
public:
    // target must be an `exposed` (or derived from it); the bridge does not
    // own it and stops answering when it goes.
    ScriptBridge(QObject *target, const QMetaObject *exposed, QObject *parent = nullptr);
    ~ScriptBridge() override;

    QObject *target() const;

    bool hasMethod(const QString &name) const;
    bool hasProperty(const QString &name) const;
    // The names of the methods, then of the properties, each once.
    QStringList memberNames() const;

    // Calls the public slot of that name that takes exactly args.size()
    // arguments, each converted to its declared type.  result is invalid
    // for a slot without a value.
    bool invoke(const QString &name, const QVariantList &args, QVariant *result, QString *error);
    bool readProperty(const QString &name, QVariant *value, QString *error) const;
    bool writeProperty(const QString &name, const QVariant &value, QString *error);

    // A script value as the declared type `type` (a QMetaType id): int from
    // an int or a finite double within range (truncated), double from either
    // number, bool from a bool, text from a text.
    static bool convertArgument(const QVariant &value, int type, QVariant *out, QString *error);

signals:
    // Every signal of the exposed class, by its name, with its arguments.
    void scriptEvent(const QString &name, const QVariantList &args);

private:
    friend class ScriptBridgeRelay;
    void relaySignal(int slot, void **argv);

    QPointer<QObject> m_target;
    const QMetaObject *m_exposed;
    ScriptBridgeRelay *m_relay = nullptr;
    // Signal method indexes of the exposed class, by relay slot.
    QVector<int> m_signals;
};

#endif // SCRIPTBRIDGE_H
