/*
 * Edits the fields of one open form page through the engine and keeps a parallel list of them.
 * loadTemplate() collects the handles, getField() fetches a text by position on first request, and
 * changes read every unread text first, because they may shift those positions. close() shows
 * hidden layers again before it drops the list and the page.
 */
#ifndef MXDOCFORMMANAGER_OFD_H
#define MXDOCFORMMANAGER_OFD_H

#include "MXDocFormManager.h"
#include "MXDocImplLink.h"

#include <QList>
#include <QPair>
#include <QString>

#include <stdint.h>

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocFormManager_Ofd : public MXDocFormManager, public MXDocImplLink
{
public:
    MXDocFormManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocFormManager_Ofd() override;

    bool loadTemplate(int n) override;
    int getFieldCount() override;
    QString getField(int index) override;
    bool changeField(int index, const QString &xml) override;
    bool addField(const QString &xml) override;
    bool deleteField(int index) override;
    void close() override;
    bool hasOpenPage() const { return m_form != nullptr; }
    bool replaceAppearance(const QMap<int, QList<MXDocLayerUnit>> &pages) override;
    void setAppearanceVisible(bool visible) override;

protected:
    struct Field
    {
        // Null when the engine refused an added record or no page was open; the row stays listed.
        void *handle; // the engine's
        QString text; // the field's XML, once read
        bool read;
    };
    void *m_form = nullptr; // the template page open in the engine
    QList<Field> m_fields;
    bool m_appearanceHidden = false;

private:
    void readAllFields();
    bool writeUnit(int page, uint32_t layer, const MXDocLayerUnit &unit);
};

#endif // MXDOCFORMMANAGER_OFD_H
