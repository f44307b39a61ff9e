// The text-like fields: a value shown as text with a font, a colour, an
// alignment, letter spacing and wrapping, the names of the field's node in
// the semantic tree and of its metadata entry, and an in-place editor on
// a double click.
#ifndef FIELDITEMSTRING_H
#define FIELDITEMSTRING_H

#include "FieldItem.h"

#include <QMap>

class FieldItemString : public FieldItem
{
    Q_OBJECT
public:
    explicit FieldItemString(MXDocViewScene *canvas);

    QMap<QString, int> basicPropertyTypes() const override;
    QMap<QString, int> advancedPropertyTypes() const override;
    QMap<QString, int> extendedPropertyTypes() const override;

    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

    void setDefaultDataName() override;
    void setDefaultTagName() override;

    bool mouseDoubleClickEvent(QMouseEvent *event) override;

    // The alignment flag of a horizontal or vertical index (0 outside).
    static int horizontalFlag(int index);
    static int verticalFlag(int index);

public slots:
    void editFinished();

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
    void propertyChanged(const QString &name, const QVariant &value) override;
};

#endif // FIELDITEMSTRING_H
