// The date field (type 2, record "DateBox"): a date-time value with a
// display format that the generator applies.
#ifndef FIELDITEMDATE_H
#define FIELDITEMDATE_H

#include "FieldItemString.h"

class FieldItemDate : public FieldItemString
{
    Q_OBJECT
public:
    explicit FieldItemDate(MXDocViewScene *canvas);

    int typeId() const override { return 2; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

    static const QStringList &formatTexts();

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
};

#endif // FIELDITEMDATE_H
