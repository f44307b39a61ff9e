#ifndef SCRIPTBRIDGE_H
#define SCRIPTBRIDGE_H

#include <QMetaMethod>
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
//
// A text argument carries at most what its kind can use: a file path
// PATH_MAX bytes, a web address kMaxAddressBytes, any other text (names,
// passwords, page lists, short markup) kMaxTextBytes, all counted in UTF-8
// as the page hands them over.  The exposed class names its path and
// address parameters in the class infos "PathArguments" and
// "AddressArguments" (parameter names, separated by spaces).
class ScriptBridge : public QObject
{
    Q_OBJECT
public:
    // target must be an `exposed` (or derived from it); the bridge does not
    // own it and stops answering when it goes.
    ScriptBridge(QObject *target, const QMetaObject *exposed, QObject *parent = nullptr);
    ~ScriptBridge() override;

    QObject *target() const;

    static constexpr qint64 kMaxTextBytes = 16 * 1024;
    static constexpr qint64 kMaxPathBytes = 4096;
    static constexpr qint64 kMaxAddressBytes = 32 * 1024;

    bool hasMethod(const QString &name) const;
    bool hasProperty(const QString &name) const;
    // The names of the methods, then of the properties, each once.
    QStringList memberNames() const;

    // Calls the public slot of that name that takes exactly args.size()
    // arguments, each converted to its declared type.  result is invalid
    // for a slot without a value.
    bool invoke(const QString &name, const QVariantList &args, QVariant *result, QString *error);
    // The most UTF-8 bytes argument `index` of the method invoke() would
    // call for (name, count) may hold; a method that does not exist gets
    // the short-text bound.
    qint64 textLimit(const QString &name, int count, int index) const;
    // The same for the value written to a property.
    qint64 propertyTextLimit(const QString &name) const;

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
    // The public slot invoke() calls for (name, count); invalid when there
    // is none, and counts then lists the argument counts name takes.
    QMetaMethod scriptMethod(const QString &name, int count, QList<int> *counts = nullptr) const;
    qint64 textLimitOf(const QByteArray &parameter) const;
    void relaySignal(int slot, void **argv);

    QPointer<QObject> m_target;
    const QMetaObject *m_exposed;
    ScriptBridgeRelay *m_relay = nullptr;
    // Signal method indexes of the exposed class, by relay slot.
    QVector<int> m_signals;
};

#endif // SCRIPTBRIDGE_H
