/*
 * Extends the text-like field with layout rules: one more advanced property, the entry that stands
 * for it in the property tree, and its place in the record. m_layoutRules is the state that
 * reading and writing share. toXml turns it into a Layouts child and a ChangeSize flag before
 * handing on to the base class; fromXml fills it through FieldRecord::readLayouts, then lets the
 * base class read the same element.
 */
#include "FieldItemText.h"

#include "FieldRecord.h"

#include "QtPropertyManagers.h"

#include <QDomElement>

FieldItemText::FieldItemText(MXDocViewScene *canvas)
    : FieldItemString(canvas)
{
    // A virtual call made while the base constructor runs would not reach this class's overrides
    // of advancedPropertyTypes and createPropertyBrowser; from here on both are in place.
    initProperties();
    buildPropertyTree();
}

QMap<QString, int> FieldItemText::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItemString::advancedPropertyTypes();
    types.insert(QStringLiteral("Layout"), QVariant::Int);
    return types;
}

void FieldItemText::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    if (name != QLatin1String("Layout")) {
        FieldItemString::createPropertyBrowser(name, type, parent);
        return;
    }
    // The rules are edited in their own dialog; the entry only opens it.
    QtProperty *entry = m_layoutManager->addProperty(name);
    m_layoutManager->setValue(entry, layoutEntryText());
    parent->addSubProperty(entry);
}

void FieldItemText::toXml(QDomDocument &doc, QDomElement &element)
{
    if (m_layoutRules.isEmpty()) {
        element.setAttribute(QStringLiteral("ChangeSize"), QStringLiteral("false"));
    } else {
        // readLayouts takes the first Layouts child only, so an old one left in front of the new
        // would win at the next reading.
        const QDomElement old = element.firstChildElement(QStringLiteral("Layouts"));
        if (!old.isNull())
            element.removeChild(old);
        QDomElement layouts = doc.createElement(QStringLiteral("Layouts"));
        element.appendChild(layouts);
        for (const stLayoutRule &rule : qAsConst(m_layoutRules)) {
            QDomElement layout = doc.createElement(QStringLiteral("Layout"));
            layout.setAttribute(QStringLiteral("FontSize"), rule.FontSize);
            layout.setAttribute(QStringLiteral("CnLength"), QString::number(rule.CnLength));
            layout.setAttribute(QStringLiteral("WrapLength"), QString::number(rule.WrapLength));
            layout.setAttribute(QStringLiteral("WrapLineSpace"), rule.WrapLineSpace);
            layout.setAttribute(QStringLiteral("Min"), QString::number(rule.Min));
            layouts.appendChild(layout);
        }
        element.setAttribute(QStringLiteral("ChangeSize"), QStringLiteral("true"));
    }
    FieldItemString::toXml(doc, element);
}

void FieldItemText::fromXml(QDomElement &element)
{
    // Read rules join those the field holds; reading marks nothing.
    m_layoutRules.append(FieldRecord::readLayouts(element));
    FieldItemString::fromXml(element);
}
