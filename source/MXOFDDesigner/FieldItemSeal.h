// The seal field (type 4, record "SealBox"): where a seal goes, with the
// seal's ID and the names of its node in the semantic tree and of its
// metadata entry.  Its picture comes from the seal, so the sheet does not
// let the user choose one.
#ifndef FIELDITEMSEAL_H
#define FIELDITEMSEAL_H

#include "FieldItemPicture.h"

class FieldItemSeal : public FieldItemPicture
{
    Q_OBJECT
public:
    explicit FieldItemSeal(MXDocViewScene *canvas);

    int typeId() const override { return 4; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;
    void setDefaultTagName() override;

protected:
    void initProperties() override;
};

#endif // FIELDITEMSEAL_H
