// The check box field (type 7, record "CheckBox"): a text-like field whose
// value is the boolean "Checked", mirrored into "Value" as "true" or
// "false"; it shows U+2714 when ticked.
//
// A ticked box names the check-mark font "gou.ttf" and its glyph 5 in its
// record, so that a filled document shows the mark without the font being
// installed.  The font itself goes into the document once per save: the
// canvas calls handOverCheckMarkFont with the fields it writes.
#ifndef FIELDITEMCHECKBOX_H
#define FIELDITEMCHECKBOX_H

#include "FieldItemString.h"

class FieldItemCheckBox : public FieldItemString
{
    Q_OBJECT
public:
    explicit FieldItemCheckBox(MXDocViewScene *canvas);

    int typeId() const override { return 7; }
    QMap<QString, int> advancedPropertyTypes() const override;
    void toXml(QDomDocument &doc, QDomElement &element) override;
    void fromXml(QDomElement &element) override;

    // Hands the check-mark font to `doc` when any of `fields` is a ticked
    // box: the font resource's ID, 0 when the document refused it or the
    // font could not be read (both logged), -1 when no box is ticked.
    static int handOverCheckMarkFont(MXDocument *doc, const QList<FieldItem *> &fields);

    using FieldItemString::propertyValueChanged;

public slots:
    void propertyValueChanged(QtProperty *property, bool val) override;

protected:
    void initProperties() override;
    void createPropertyBrowser(const QString &propertyName, int type, QtProperty *parent) override;
};

#endif // FIELDITEMCHECKBOX_H
