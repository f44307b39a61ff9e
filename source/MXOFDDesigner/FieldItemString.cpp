/*
 * Holds a text field's value, font, colour, alignment and spacing, shows them on the sheet, saves
 * and loads them, and lets the user type the value on the canvas. Alignment is kept twice, as two
 * list indices and as the combined Qt flags; the indices are what is saved and loaded, and the
 * flags are worked out again whenever an index changes. Names that need a special entry are caught
 * here before the base class sees them, both when the sheet is built and when a value changes. The
 * defaults must be in the value map before the sheet is built.
 */
#include "FieldItemString.h"

#include "FieldRecord.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXValueLine.h"
#include "QtCompoundPropertyManagers.h"

#include <QDomElement>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace {

// The position in this list is the stored Horizontal index, so the order must match
// horizontalFlag() and the index worked out in createPropertyBrowser().
const QStringList &horizontalTexts()
{
    static const QStringList texts{QStringLiteral("左对齐"), QStringLiteral("水平居中"), QStringLiteral("右对齐"),
                                   QStringLiteral("两端对齐")};
    return texts;
}

// Bound in the same way to the Vertical index and verticalFlag().
const QStringList &verticalTexts()
{
    static const QStringList texts{QStringLiteral("上对齐"), QStringLiteral("垂直居中"), QStringLiteral("下对齐")};
    return texts;
}


} // namespace

FieldItemString::FieldItemString(MXDocViewScene *canvas)
    : FieldItem(canvas)
{
}

// An index outside 0 to 3 gives 0, which adds no horizontal bit when the flags are combined.
int FieldItemString::horizontalFlag(int index)
{
    static const int flags[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    return index >= 0 && index < 4 ? flags[index] : 0;
}

int FieldItemString::verticalFlag(int index)
{
    static const int flags[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    return index >= 0 && index < 3 ? flags[index] : 0;
}

QMap<QString, int> FieldItemString::basicPropertyTypes() const
{
    QMap<QString, int> types = FieldItem::basicPropertyTypes();
    types.insert(QStringLiteral("SaveAsFreeText"), QVariant::Bool);
    return types;
}

// The type matters only for names that createPropertyBrowser() passes on to the base class.
// Alignment, 类型 and LetterSpacing are picked out by name, so LetterSpacing gets a decimal entry
// although it is listed as Int.
QMap<QString, int> FieldItemString::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItem::advancedPropertyTypes();
    types.insert(QStringLiteral("Value"), QVariant::String);
    types.insert(QStringLiteral("Font"), QVariant::Font);
    types.insert(QStringLiteral("FontColor"), QVariant::Color);
    types.insert(QStringLiteral("WordWrap"), QVariant::Bool);
    types.insert(QStringLiteral("Alignment"), QVariant::Int);
    types.insert(QStringLiteral("类型"), QVariant::String);
    types.insert(QStringLiteral("LetterSpacing"), QVariant::Int);
    types.insert(QStringLiteral("CustomTagName"), QVariant::String);
    types.insert(QStringLiteral("CustomDataName"), QVariant::String);
    return types;
}

// The base class makes no entry for Rect; both names depend on the override of
// createPropertyBrowser() below.
QMap<QString, int> FieldItemString::extendedPropertyTypes() const
{
    QMap<QString, int> types = FieldItem::extendedPropertyTypes();
    types.insert(QStringLiteral("ExtendSize"), QVariant::Rect);
    types.insert(QStringLiteral("ExtendPadding"), QVariant::Rect);
    return types;
}

// Writes straight into the value map, as there are no sheet entries to update yet. The base
// defaults go in first, so a value inserted here wins over one of the same name.
void FieldItemString::initProperties()
{
    FieldItem::initProperties();
    m_values.insert(QStringLiteral("SaveAsFreeText"), false);
    m_values.insert(QStringLiteral("Value"), QString());
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    m_values.insert(QStringLiteral("Font"), font);
    m_values.insert(QStringLiteral("FontColor"), QColor(Qt::black));
    m_values.insert(QStringLiteral("WordWrap"), true);
    // The same setting as the two indices below, where 1 is the centre in both lists; a change to
    // one default needs the other changed too.
    m_values.insert(QStringLiteral("Alignment"), int(Qt::AlignHCenter | Qt::AlignVCenter));
    m_values.insert(QStringLiteral("Horizontal"), 1);
    m_values.insert(QStringLiteral("Vertical"), 1);
    m_values.insert(QStringLiteral("类型"), QStringLiteral("Text"));
    m_values.insert(QStringLiteral("LetterSpacing"), 0);
    m_values.insert(QStringLiteral("CustomTagName"), QString());
    m_values.insert(QStringLiteral("CustomDataName"), QString());
    m_values.insert(QStringLiteral("ExtendSize"), QRect(0, 0, 0, 0));
    m_values.insert(QStringLiteral("ExtendPadding"), QRect(0, 0, 0, 0));
}

void FieldItemString::setDefaultDataName()
{
    // Reads m_id at the call, so the ID has to be set before; ID 7 gives "元数据名称_7".
    setProperty(QStringLiteral("CustomDataName"), QStringLiteral("元数据名称_%1").arg(m_id));
}

void FieldItemString::setDefaultTagName()
{
    setProperty(QStringLiteral("CustomTagName"), QStringLiteral("语义树节点名称_%1").arg(m_id));
}

// Writes the text attributes and a Color child, then lets the base class add the common ones.
// Horizontal and Vertical are the source of the alignment; the combined Alignment is not written.
void FieldItemString::toXml(QDomDocument &doc, QDomElement &element)
{
    element.setAttribute(QStringLiteral("SaveAsFreeText"), FieldRecord::boolText(property(QStringLiteral("SaveAsFreeText")).toBool()));
    element.setAttribute(QStringLiteral("Value"), property(QStringLiteral("Value")).toString());
    const QFont font = property(QStringLiteral("Font")).value<QFont>();
    element.setAttribute(QStringLiteral("FontName"), font.family());
    element.setAttribute(QStringLiteral("FontSize"), QString::number(font.pointSize()));
    // Any style but the normal one counts as italic, so oblique is saved as italic.
    element.setAttribute(QStringLiteral("Italic"), FieldRecord::boolText(font.style() != QFont::StyleNormal));
    // The record knows two weights. On QFont's scale Normal is 50 and gives 400; everything from
    // 51 up, such as Medium at 57, gives 700 and comes back as bold.
    element.setAttribute(QStringLiteral("Weight"), font.weight() < 51 ? QStringLiteral("400") : QStringLiteral("700"));
    const QColor colour = property(QStringLiteral("FontColor")).value<QColor>();
    QDomElement colourElement = doc.createElement(QStringLiteral("Color"));
    // Opaque red becomes the Value "255 0 0" with the Alpha 255.
    colourElement.setAttribute(QStringLiteral("Value"),
                               QStringLiteral("%1 %2 %3").arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    colourElement.setAttribute(QStringLiteral("Alpha"), QString::number(colour.alpha()));
    element.appendChild(colourElement);
    element.setAttribute(QStringLiteral("WordWrap"), FieldRecord::boolText(property(QStringLiteral("WordWrap")).toBool()));
    const int h = horizontalFlag(property(QStringLiteral("Horizontal")).toInt());
    // Left is also the answer for an index out of range, whose flag is 0; the vertical case falls
    // back to Top in the same way.
    element.setAttribute(QStringLiteral("HorizontalAlign"), h == Qt::AlignRight     ? QStringLiteral("Right")
                                                            : h == Qt::AlignHCenter ? QStringLiteral("Center")
                                                            : h == Qt::AlignJustify ? QStringLiteral("Distributed")
                                                                                    : QStringLiteral("Left"));
    const int v = verticalFlag(property(QStringLiteral("Vertical")).toInt());
    element.setAttribute(QStringLiteral("VerticalAlign"), v == Qt::AlignBottom    ? QStringLiteral("Bottom")
                                                          : v == Qt::AlignVCenter ? QStringLiteral("Middle")
                                                                                  : QStringLiteral("Top"));
    // The field's spacing is scaled by pointInMM for the record and written with up to six
    // significant digits.
    element.setAttribute(QStringLiteral("LetterSpacing"),
                         QString::number(property(QStringLiteral("LetterSpacing")).toDouble() * FieldRecord::pointInMM, 'g', 6));
    element.setAttribute(QStringLiteral("CustomTagName"),
                         FieldRecord::writtenTagName(property(QStringLiteral("CustomTagName")).toString()));
    element.setAttribute(QStringLiteral("CustomDataName"), property(QStringLiteral("CustomDataName")).toString());
    FieldItem::toXml(doc, element);
}

void FieldItemString::fromXml(QDomElement &element)
{
    const FieldRecord::Text text = FieldRecord::readText(element);
    setProperty(QStringLiteral("SaveAsFreeText"), text.saveAsFreeText);
    setProperty(QStringLiteral("Value"), text.value);
    // Kept as values of their own besides going into the font below; toXml() reads only the font.
    setProperty(QStringLiteral("Italic"), text.italic);
    setProperty(QStringLiteral("Weight"), text.weight);
    QFont font(text.fontName);
    font.setItalic(text.italic);
    // The fraction is dropped: a size of 10.5 becomes 10.
    font.setPointSize(int(text.fontSize));
    // Splits at 700, so the 400 and 700 that toXml() writes come back as Normal and Bold.
    font.setWeight(text.weight < 700 ? QFont::Normal : QFont::Bold);
    setProperty(QStringLiteral("Font"), font);
    // Three cases: a record without a colour gives black, a readable colour is taken, and one that
    // is there but could not be read leaves the present colour alone.
    if (!text.hasColor)
        setProperty(QStringLiteral("FontColor"), QColor(Qt::black));
    else if (text.colorRead)
        setProperty(QStringLiteral("FontColor"), text.color);
    setProperty(QStringLiteral("WordWrap"), text.wordWrap);
    // Only the indices are set here; propertyChanged() derives Alignment from them.
    setProperty(QStringLiteral("Horizontal"), text.horizontal);
    setProperty(QStringLiteral("Vertical"), text.vertical);
    setProperty(QStringLiteral("LetterSpacing"), text.letterSpacing);
    setProperty(QStringLiteral("CustomTagName"), text.customTagName);
    setProperty(QStringLiteral("CustomDataName"), text.customDataName);
    // A size of zero by zero becomes an empty rectangle; any other is converted to pixels and
    // rounded to whole numbers.
    setProperty(QStringLiteral("ExtendSize"), text.extendSize.isNull() ? QRect() : rectMMToPx(text.extendSize).toRect());
    if (text.extendPaddingRead)
        setProperty(QStringLiteral("ExtendPadding"), text.extendPadding.toRect());
    FieldItem::fromXml(element);
}

// Decides by name first and leaves the type to the base class. The branches here add their entry
// to the parent at the end, whereas the base class adds its own, hence the early return.
void FieldItemString::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    const QVariant value = property(name);
    QtProperty *entry = nullptr;
    if (name == QLatin1String("类型")) {
        entry = m_readOnlyStringManager->addProperty(name);
        m_readOnlyStringManager->setValue(entry, value.toString());
    } else if (name == QLatin1String("Alignment")) {
        // A heading without a value of its own. The choices are the two enumerations under it,
        // which propertyChanged() finds by the names Horizontal and Vertical.
        entry = m_groupManager->addProperty(name);
        const int flags = value.toInt();
        QtProperty *horizontal = m_enumManager->addProperty(QStringLiteral("Horizontal"));
        // The names must come before the value, since the manager refuses an index it has no name
        // for.
        m_enumManager->setEnumNames(horizontal, horizontalTexts());
        // The reverse of horizontalFlag(). For the default, centred both ways, the left, right and
        // justify bits are clear and the centre bit is set, so the index is 1. Flags with no
        // horizontal bit give -1, which the manager ignores, leaving the first name selected.
        const int h = flags & Qt::AlignLeft      ? 0
                      : flags & Qt::AlignRight   ? 2
                      : flags & Qt::AlignJustify ? 3
                      : flags & Qt::AlignHCenter ? 1
                                                 : -1;
        m_enumManager->setValue(horizontal, h);
        entry->addSubProperty(horizontal);
        QtProperty *vertical = m_enumManager->addProperty(QStringLiteral("Vertical"));
        m_enumManager->setEnumNames(vertical, verticalTexts());
        // Centre is the fallback here, so flags without a vertical bit also show as centred.
        m_enumManager->setValue(vertical, flags & Qt::AlignTop ? 0 : flags & Qt::AlignBottom ? 2 : 1);
        entry->addSubProperty(vertical);
    } else if (name == QLatin1String("ExtendPadding")) {
        entry = m_rectManager->addProperty(name);
        const QList<QtProperty *> parts = entry->subProperties();
        const char *const labels[] = {"left", "top", "right", "bottom"};
        for (int i = 0; i < parts.size() && i < 4; ++i)
            parts.at(i)->setPropertyName(QString::fromLatin1(labels[i]));
        m_rectManager->setValue(entry, value.toRect());
    } else if (name == QLatin1String("ExtendSize")) {
        entry = m_rectManager->addProperty(name);
        m_rectManager->setValue(entry, value.toRect());
    } else if (name == QLatin1String("LetterSpacing")) {
        entry = m_doubleManager->addProperty(name);
        m_doubleManager->setValue(entry, value.toDouble());
    } else {
        FieldItem::createPropertyBrowser(name, type, parent);
        return;
    }
    parent->addSubProperty(entry);
}

// Handles the names whose entries the base class would not find, and passes on the rest.
void FieldItemString::propertyChanged(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("Horizontal") || name == QLatin1String("Vertical")) {
        if (QtProperty *entry = findProperty(name, m_enumManager))
            m_enumManager->setValue(entry, value.toInt());
        // Both indices are read back from the stored values, so the changed one must be stored
        // before this runs. Horizontal 2 with Vertical 1 gives AlignRight | AlignVCenter, or 0x02
        // | 0x80 = 0x82.
        const int flags = horizontalFlag(property(QStringLiteral("Horizontal")).toInt()) |
                          verticalFlag(property(QStringLiteral("Vertical")).toInt());
        // This does not come round again: Alignment takes the base class path, and its entry is a
        // heading that is in none of the managers searched there.
        setProperty(QStringLiteral("Alignment"), flags);
        repaintCanvas();
        return;
    }
    // The default is the integer 0, for which the base class would search the integer managers,
    // but the entry is in the double manager.
    if (name == QLatin1String("LetterSpacing")) {
        if (QtProperty *entry = findProperty(name, m_doubleManager))
            m_doubleManager->setValue(entry, value.toDouble());
        repaintCanvas();
        return;
    }
    // The base class has no case for rectangles of whole numbers, so these two would never reach
    // the sheet.
    if (name == QLatin1String("ExtendSize") || name == QLatin1String("ExtendPadding")) {
        if (QtProperty *entry = findProperty(name, m_rectManager))
            m_rectManager->setValue(entry, value.toRect());
        return;
    }
    FieldItem::propertyChanged(name, value);
}

// Opens a line editor over the field and returns true; without a document, or for a click outside
// the boundary, it returns false and does nothing. The editor's text reaches the field only
// through editFinished().
bool FieldItemString::mouseDoubleClickEvent(QMouseEvent *event)
{
    MXDocument *doc = document();
    if (!doc || !hitsBoundary(event->pos()))
        return false;
    // A value line: the toolkit's own kept 32,767 characters of a longer
    // value and wrote them back when the edit finished.
    QLineEdit *edit = MXValueLine::create(m_canvas->viewport());
    // The editor is a child of the viewport, so it is placed in view coordinates, one pixel larger
    // than the field on each side.
    edit->setGeometry(viewRect().adjusted(-1, -1, 1, 1));
    MXValueLine::put(edit, property(QStringLiteral("Value")).toString());
    edit->show();
    // The editor needs the focus, because losing it is one of the ways an edit finishes; Return is
    // the other.
    edit->setFocus(Qt::OtherFocusReason);
    connect(edit, &QLineEdit::editingFinished, this, &FieldItemString::editFinished);
    return true;
}

void FieldItemString::editFinished()
{
    // The editor is not kept in a member, so it is known only as the sender of the signal; a
    // direct call finds none and does nothing.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        return;
    // Hiding moves the focus away, which finishes the edit once more.
    disconnect(edit, nullptr, this, nullptr);
    setProperty(QStringLiteral("Value"), MXValueLine::value(edit));
    repaintCanvas();
    edit->hide();
    // Deleted later and not at once, as this slot runs inside a signal of the same editor.
    edit->deleteLater();
}
