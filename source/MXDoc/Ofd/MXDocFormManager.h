#ifndef MXDOCFORMMANAGER_H
#define MXDOCFORMMANAGER_H

#include "MXDoc_global.h"

#include <QObject>
#include <QString>

class MXDocument;

// Template form fields of an OFD document: the texts of a form page's
// fields, in the engine's order.  Each text belongs to the template
// designer; the manager never looks inside it.
class MXDOC_EXPORT MXDocFormManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocFormManager(MXDocument *doc);
    ~MXDocFormManager() override;

    MXDocument *document() const { return m_doc; }

    // Opens form page n (closing one open before) and reads its fields;
    // false when the document has no such page.
    virtual bool loadTemplate(int n) = 0;
    virtual int getFieldCount() = 0;
    // "" for an index outside the list.
    virtual QString getField(int index) = 0;
    // False, changing nothing, when the engine refuses the text.
    virtual bool changeField(int index, const QString &xml) = 0;
    // Always true: the designer's list and this one stay parallel.
    virtual bool addField(const QString &xml) = 0;
    virtual bool deleteField(int index) = 0;
    // Releases the template page held open in the engine, if any.
    virtual void close() = 0;

protected:
    MXDocument *m_doc;
};

#endif // MXDOCFORMMANAGER_H
