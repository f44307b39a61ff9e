// The number field (type 1, record "NumberBox"): a number value with a
// rounding mode and a display format that the generator applies.
#ifndef FIELDITEMNUM_H
#define FIELDITEMNUM_H

#include "FieldItemString.h"

class FieldItemNum : public FieldItemString
{
    Q_OBJECT
public:
    explicit FieldItemNum(MXDocViewScene *canvas);

    int typeId() const override { return 1; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

    static const QStringList &roundModeTexts();
    static const QStringList &formatTexts();

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
};

#endif // FIELDITEMNUM_H
