// The embedded document field (type 5, record "OFDBox"): a picture-like
// field whose "FixedType" names the kind of fixed-layout document it holds.
#ifndef FIELDITEMOFD_H
#define FIELDITEMOFD_H

#include "FieldItemPicture.h"

class FieldItemOFD : public FieldItemPicture
{
    Q_OBJECT
public:
    explicit FieldItemOFD(MXDocViewScene *canvas);

    int typeId() const override { return 5; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
};

#endif // FIELDITEMOFD_H
