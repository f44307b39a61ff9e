#ifndef EMBEDINTERFACE_H
#define EMBEDINTERFACE_H

#include <QStringList>

struct QMetaObject;

// What a host may call on the main frame: the operations with their
// answer types and parameters, and the signals it relays to the page.
namespace EmbedInterface {

// "bool jumpToPage(int)", ...: 103 entries.
QStringList operationList();
// "OnOpen()", ...: 7 entries.
QStringList signalList();
// One line per operation that is missing, not a public slot or answers
// another type, and per missing signal; empty when all are there.
QStringList check(const QMetaObject &meta);

} // namespace EmbedInterface

#endif // EMBEDINTERFACE_H
