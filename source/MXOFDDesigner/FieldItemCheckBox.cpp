/*
 * Builds a tickable box on top of the string field by keeping two properties in step: the boolean
 * "Checked" and its text form in "Value". The sheet slot and fromXml() both derive the text from
 * the boolean. Saving has two parts: toXml() writes each box's attributes, and
 * handOverCheckMarkFont() gives the font bytes to the document once for a whole list of fields.
 */
#include "FieldItemCheckBox.h"

#include "FieldPictureRecord.h"
#include "FieldRecord.h"
#include "FieldResources.h"

#include "Log.h"
#include "MXDocument.h"
#include "QtProperty.h"

#include <QDomElement>

FieldItemCheckBox::FieldItemCheckBox(MXDocViewScene *canvas)
    : FieldItemString(canvas)
{
    // A box reopened from a record draws with the font it names.
    FieldResources::registerCheckMarkFont();
    // The values come before the sheet is built. Both calls belong in this constructor because
    // only here do the virtual calls reach this class's overrides.
    initProperties();
    buildPropertyTree();
}

QMap<QString, int> FieldItemCheckBox::advancedPropertyTypes() const
{
    // "Font" stays in the list although createPropertyBrowser() drops it by its type.
    return {{QStringLiteral("Checked"), QVariant::Bool},       {QStringLiteral("Font"), QVariant::Font},
            {QStringLiteral("FontColor"), QVariant::Color},    {QStringLiteral("Alignment"), QVariant::Int},
            {QStringLiteral("类型"), QVariant::String},          {QStringLiteral("CustomTagName"), QVariant::String},
            {QStringLiteral("CustomDataName"), QVariant::String}};
}

void FieldItemCheckBox::initProperties()
{
    // The base goes first so that its defaults cannot replace the two below, which must agree with
    // each other.
    FieldItemString::initProperties();
    m_values.insert(QStringLiteral("Checked"), false);
    m_values.insert(QStringLiteral("Value"), QStringLiteral("false"));
}

void FieldItemCheckBox::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    // The mark's font is fixed: the sheet offers none.
    if (type == QVariant::Font)
        return;
    FieldItemString::createPropertyBrowser(name, type, parent);
}

void FieldItemCheckBox::propertyValueChanged(QtProperty *entry, bool val)
{
    // Tested here too, because the code after the base call would run even if the base slot had
    // turned the change away.
    if (m_updating)
        return;
    FieldItemString::propertyValueChanged(entry, val);
    if (entry->propertyName() == QLatin1String("Checked")) {
        // A separate setProperty() call, so while recording the text gets an undo command of its
        // own when it differs.
        setProperty(QStringLiteral("Value"), FieldRecord::boolText(val));
        repaintCanvas();
    }
}

void FieldItemCheckBox::toXml(QDomDocument &doc, QDomElement &element)
{
    const bool checked = property(QStringLiteral("Checked")).toBool();
    element.setAttribute(QStringLiteral("Checked"), FieldRecord::boolText(checked));
    element.setAttribute(QStringLiteral("Symbol"), QStringLiteral("√"));
    FieldItemString::toXml(doc, element);
    // Set after the base has written its attributes: setAttribute() replaces an existing value, so
    // these two hold whatever the base wrote.
    element.setAttribute(QStringLiteral("WordWrap"), QStringLiteral("false"));
    element.setAttribute(QStringLiteral("ChangeSize"), QStringLiteral("false"));
    // Only the record: the font goes into the document once per save
    // (handOverCheckMarkFont), not once per box.
    if (checked && !FieldResources::checkMarkFont().isEmpty()) {
        element.setAttribute(QStringLiteral("FontName"), FieldPictureRecord::checkMarkFontName());
        element.setAttribute(QStringLiteral("GlyphsIndex"), QString::number(FieldPictureRecord::checkMarkGlyph()));
    }
}

void FieldItemCheckBox::fromXml(QDomElement &element)
{
    // One reading feeds both properties, so they agree before the base reads its part of the
    // record.
    const bool checked = FieldPictureRecord::readChecked(element);
    setProperty(QStringLiteral("Checked"), checked);
    setProperty(QStringLiteral("Value"), FieldRecord::boolText(checked));
    FieldItemString::fromXml(element);
}

// Returns -1 when there is nothing to hand over (no document or no ticked box), 0 when the font
// has no data or the document did not take it, and otherwise the font's resource ID. One ticked
// box is enough, so the search stops at the first and skips null entries.
int FieldItemCheckBox::handOverCheckMarkFont(MXDocument *doc, const QList<FieldItem *> &fields)
{
    bool ticked = false;
    for (FieldItem *field : fields) {
        if (field && field->typeId() == 7 && field->property(QStringLiteral("Checked")).toBool()) {
            ticked = true;
            break;
        }
    }
    if (!doc || !ticked)
        return -1;
    const QByteArray font = FieldResources::checkMarkFont();
    // toXml() makes the same test, so a record does not get the mark's font name and glyph when
    // there are no bytes to go with them.
    if (font.isEmpty())
        return 0;
    const int id = doc->addFontResource(FieldPictureRecord::checkMarkFontName(), font.constData(), font.size());
    if (id == 0)
        MXLOG_WARN(QStringLiteral("FieldItemCheckBox: the document did not take the check-mark font; ticked boxes "
                                  "show their mark only where the font is installed"));
    return id;
}
