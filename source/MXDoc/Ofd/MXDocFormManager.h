#ifndef MXDOCFORMMANAGER_H
#define MXDOCFORMMANAGER_H

#include "MXDoc_global.h"
#include "MXDocLayerUnit.h"

#include <QList>
#include <QMap>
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

    // The fields' appearance that other readers show: the layers the
    // store lists go, and one new layer per page of `pages` (page number
    // to its units) is written and listed instead.  False when the engine
    // refused a part (logged); what was written stays listed.
    virtual bool replaceAppearance(const QMap<int, QList<MXDocLayerUnit>> &pages);
    // Shows or hides the listed appearance layers on screen only (a display
    // state, never saved): the designer hides them while it shows the
    // fields itself.
    virtual void setAppearanceVisible(bool visible);

protected:
    MXDocument *m_doc;
};

#endif // MXDOCFORMMANAGER_H
