// What a saved template shows in any OFD reader: for each field its grey
// frame and the label the canvas shows (its value, or "type:@DataRef"),
// pictures that have a value, and the real code of a generated QR code,
// drawn from the field records into one appearance layer per page.  The
// designer hides these layers while it shows the fields itself.
#ifndef TEMPLATEAPPEARANCE_H
#define TEMPLATEAPPEARANCE_H

#include "MXDocLayerUnit.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class MXDocFormManager;
class QDomElement;

class TemplateAppearance
{
public:
    // Largest picture value drawn into the appearance.
    static constexpr int maxPictureSide = 20000;

    // The units of every page with fields, from the records' texts.
    static QMap<int, QList<MXDocLayerUnit>> build(const QStringList &records, int pageCount);
    // Replaces the appearance of the manager's document with that of the
    // records the manager holds now (form page 1); false when refused.
    static bool write(MXDocFormManager *forms, int pageCount);

    // The label the canvas shows for a record.
    static QString label(const QDomElement &record);

private:
    static void addField(const QDomElement &record, int pageCount, QMap<int, QList<MXDocLayerUnit>> *pages);
};

#endif // TEMPLATEAPPEARANCE_H
