// The picture-like fields (image, seal, embedded document, QR code): a
// value that is the Base64 text of a picture file, its kind, a mask name, a
// format text, a tile mode and a caption text.  The kind, mask, format and
// tile mode are kept for the generator of filled documents.  A QR code made
// from data shows its real code, square and centred as the filled document
// draws it.
//
// The value's picture is decoded once per value and kept: painting runs on
// every scroll, and a value may be megabytes of text.
#ifndef FIELDITEMPICTURE_H
#define FIELDITEMPICTURE_H

#include "FieldItem.h"

class FieldItemPicture : public FieldItem
{
    Q_OBJECT
public:
    explicit FieldItemPicture(MXDocViewScene *canvas);

    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;
    void setDefaultDataName() override;
    void setDefaultTagName() override;

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
    void propertyChanged(const QString &name, const QVariant &value) override;
    QImage fieldPicture() override;
    bool pictureRefused() override;

private:
    QString m_pictureKey;
    QImage m_picture;
    bool m_pictureDecoded = false;
    bool m_pictureGenerated = false;
    bool m_pictureRefused = false;
};

#endif // FIELDITEMPICTURE_H
