// The QR code field (type 6, record "BarcodeBox").  "Generator" says where
// the code's picture comes from: 0 ("无") a picture file in "Value", 1
// ("常规", stored "common") data typed into "Text", which the field keeps
// in "Value" as the Base64 of its UTF-8 bytes.  The generator of filled
// documents encodes that data; the canvas shows a placeholder for it.
#ifndef FIELDITEMQRCODE_H
#define FIELDITEMQRCODE_H

#include "FieldItemPicture.h"

class FieldItemQRCode : public FieldItemPicture
{
    Q_OBJECT
public:
    explicit FieldItemQRCode(MXDocViewScene *canvas);

    int typeId() const override { return 6; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

    using FieldItemPicture::propertyValueChanged;

public slots:
    void propertyValueChanged(QtProperty *property, int val) override;

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
    void propertyChanged(const QString &name, const QVariant &value) override;

private:
    // "Value" is chosen while the generator is 0, "Text" typed otherwise.
    void enableSourceEntries(int generator);
};

#endif // FIELDITEMQRCODE_H
