// FieldItem: the attributes every field record carries.
#include "FieldItem.h"

#include "FieldRecord.h"

#include "MXDocument.h"

#include <QDomElement>

void FieldItem::toXml(QDomDocument &, QDomElement &element)
{
    // Written from m_id itself, while the other attributes come from the property map or the pixel
    // geometry.
    element.setAttribute(QStringLiteral("ID"), QString::number(m_id));
    element.setAttribute(QStringLiteral("DataRef"), property(QStringLiteral("DataRef")).toString());
    const QRectF mm = rectPxToMM(QRectF(m_x, m_y, m_width, m_height));
    element.setAttribute(QStringLiteral("Boundary"), FieldRecord::fourNumbers(mm.x(), mm.y(), mm.width(), mm.height()));
    const QRectF margins = property(QStringLiteral("Padding")).toRectF();
    // The property holds four margins (left, top, right, bottom) in the x, y, width and height of
    // a QRectF, but the record holds the inner rectangle. A 50 by 20 mm field with margins 2, 1,
    // 3, 1 is written as 2, 1, 45, 18.
    element.setAttribute(QStringLiteral("Padding"),
                         FieldRecord::fourNumbers(margins.x(), margins.y(), mm.width() - margins.x() - margins.width(),
                                                  mm.height() - margins.y() - margins.height()));
    for (const char *name : {"Visible", "Printable", "NoFill", "SaveAsAnnot", "AnnotVisible", "FixedNode"}) {
        const QString key = QString::fromLatin1(name);
        element.setAttribute(key, FieldRecord::boolText(property(key).toBool()));
    }
    element.setAttribute(QStringLiteral("ZIndex"), QString::number(property(QStringLiteral("ZIndex")).toInt()));
    // Page 1 records stay as they always were; other pages say where the
    // field lies, or it would come back on the first page.
    if (m_page > 1)
        element.setAttribute(QStringLiteral("Page"), QString::number(m_page));
}

void FieldItem::fromXml(QDomElement &element)
{
    // With no document at hand the record is read as if there were one page. The page is taken
    // over before the properties are set.
    MXDocument *doc = document();
    const FieldRecord::Base base = FieldRecord::readBase(element, doc ? doc->getPageCount() : 1);
    m_page = base.page;
    setProperty(QStringLiteral("ID"), base.id);
    setProperty(QStringLiteral("DataRef"), base.dataRef);
    setProperty(QStringLiteral("FixedNode"), base.fixedNode);
    // The record is in millimetres and the field works in pixels, the reverse of the conversion in
    // toXml().
    setProperty(QStringLiteral("Boundary"), rectMMToPx(base.boundary));
    // When the padding could not be read, the field keeps the margins it already has.
    if (base.paddingRead)
        setProperty(QStringLiteral("Padding"), base.padding);
    setProperty(QStringLiteral("Visible"), base.visible);
    setProperty(QStringLiteral("Printable"), base.printable);
    setProperty(QStringLiteral("ZIndex"), base.zIndex);
    setProperty(QStringLiteral("NoFill"), base.noFill);
    setProperty(QStringLiteral("SaveAsAnnot"), base.saveAsAnnot);
    setProperty(QStringLiteral("AnnotVisible"), base.annotVisible);
}
