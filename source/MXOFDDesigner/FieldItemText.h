// The text field (type 0, record "TextBox"): a text-like field with
// layout rules that choose the font by the length of its text.
#ifndef FIELDITEMTEXT_H
#define FIELDITEMTEXT_H

#include "FieldItemString.h"

class FieldItemText : public FieldItemString
{
    Q_OBJECT
public:
    explicit FieldItemText(MXDocViewScene *canvas);

    int typeId() const override { return 0; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

    // The text the "Layout" entry shows.
    static QString layoutEntryText() { return QStringLiteral("布局查看与编辑"); }

protected:
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
};

#endif // FIELDITEMTEXT_H
