// The control elements of a ribbon group: each creates one MXRibbonControl,
// sets the content widget's properties from the attributes, wires the
// control's signal to the loader and adds it to the group.

#include "UILoad.h"

#include "MXRibbonControl.h"
#include "MXRibbonGroup.h"
#include "MXScale.h"
#include "UILoadAttributes.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

using namespace UILoadAttributes;

namespace {

// "left", "right", "center" in any capitalisation; anything else sets none.
bool alignmentOf(const QDomElement &element, int *alignment)
{
    // Returns true only when a value was recognised; otherwise *alignment is left as it was, so
    // callers test the result and keep the widget's own alignment. Left and right carry no
    // vertical flag, while Qt::AlignCenter centres both ways.
    const QString align = text(element, "align");
    if (align.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        *alignment = Qt::AlignLeft;
    else if (align.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        *alignment = Qt::AlignRight;
    else if (align.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        *alignment = Qt::AlignCenter;
    else
        return false;
    return true;
}

// A step below 1 would leave the field without a usable step.
int integerStep(const QDomElement &element)
{
    // An absent or malformed step arrives here as 0 and becomes 1, as does "-5"; "10" stays 10.
    const int step = number(element, "step");
    return step < 1 ? 1 : step;
}

} // namespace

// Common first half of the control builders: makes the control under the group and names it by the
// element's id, the name on which windows dispatch. It neither connects nor places the control;
// addToGroup() does that once the builder has set the properties. The kind is an int because
// buildDateTime() chooses it at run time.
MXRibbonControl *UILoad::newControl(int kind, const QDomElement &element, MXRibbonGroup *group)
{
    auto *control = new MXRibbonControl(MXRibbonControl::ControlType(kind), group);
    control->setObjectName(text(element, "id"));
    const QString tips = text(element, "tips");
    if (!tips.isEmpty() && control->contentWidget())
        control->contentWidget()->setToolTip(tips);
    return control;
}

// Common last half of the control builders. Connecting only here, after the initial text, check
// state and values are set, keeps a sendSignal caused by those settings from reaching the loader
// as if the user had acted.
void UILoad::addToGroup(MXRibbonControl *control, MXRibbonGroup *group)
{
    connect(control, &MXRibbonControl::sendSignal, this, &UILoad::onRibonControlSignal);
    group->addControl(control);
}

void UILoad::buildButton(QDomElement &element, QObject *parent)
{
    // An element whose parent object is not a group builds nothing; the other control builders
    // follow the same rule.
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    const int colSpan = number(element, "colSpan");
    // Absence has to be tested apart from the number: number() gives 0 for an absent attribute,
    // and 0 is Qt::ToolButtonIconOnly, a style a description may ask for.
    const int style = text(element, "btnStyle").isEmpty() ? int(Qt::ToolButtonTextUnderIcon)
                                                          : number(element, "btnStyle");
    MXRibbonControl *control = newControl(MXRibbonControl::ToolButton, element, group);
    // 0 stands for "not given" and keeps the control's own column span.
    if (colSpan != 0)
        control->setColSpan(colSpan);
    // Runs after colSpan so that the style has the last word: colSpan="3" with btnStyle="0" ends
    // at one column. With btnStyle="2", text beside the icon, neither branch applies and the three
    // columns stay.
    if (style == Qt::ToolButtonTextUnderIcon)
        control->setRowSpan(4); // a large button
    else if (style == Qt::ToolButtonIconOnly)
        control->setColSpan(1);
    control->setWidgetProperty("checkable", flag(element, "checkable"));
    control->setWidgetProperty("text", text(element, "text"));
    control->setWidgetProperty("icon", icon(element));
    control->setWidgetProperty("toolButtonStyle", style);
    addToGroup(control, group);
}

void UILoad::buildPushButton(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    MXRibbonControl *control = newControl(MXRibbonControl::PushButton, element, group);
    control->setWidgetProperty("text", text(element, "text"));
    // Must come before "checked", because Qt ignores setChecked() on a button that is not
    // checkable. So checked="true" alone leaves the button unchecked.
    control->setWidgetProperty("checkable", flag(element, "checkable"));
    control->setWidgetProperty("checked", flag(element, "checked"));
    control->setWidgetProperty("icon", icon(element));
    addToGroup(control, group);
}

// Check boxes and radio buttons: checkable unless "checkable" says false.
void UILoad::buildCheckBox(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    const bool radio = element.tagName() == QLatin1String("MXRibbonControlRadioButton");
    // flag() would not do here, since it reads an absent attribute as false. Only "false" in some
    // capitalisation turns this off; an absent or unknown value leaves it on.
    const bool checkable
        = text(element, "checkable").compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    MXRibbonControl *control
        = newControl(radio ? MXRibbonControl::RadioButton : MXRibbonControl::CheckBox, element, group);
    control->setWidgetProperty("text", text(element, "text"));
    control->setWidgetProperty("checkable", checkable);
    control->setWidgetProperty("checked", flag(element, "checked"));
    control->setWidgetProperty("icon", icon(element));
    addToGroup(control, group);
}

void UILoad::buildComboBox(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    MXRibbonControl *control = newControl(MXRibbonControl::ComboBox, element, group);
    const int colSpan = number(element, "colSpan");
    if (colSpan != 0)
        control->setColSpan(colSpan);
    // The cast relies on the ComboBox kind having a QComboBox as its content widget, so the two
    // must change together.
    auto *combo = static_cast<QComboBox *>(control->contentWidget());
    // The inner widget gets a name of its own, so that a search by name tells it from the control:
    // id "size" gives "size_comboBox".
    combo->setObjectName(text(element, "id") + QLatin1String("_comboBox"));
    // "a,,b," is four entries: empty parts are entries too.
    combo->addItems(text(element, "items").split(QLatin1Char(','), Qt::KeepEmptyParts));
    // Needs the entries in place, as an index set on an empty combo box selects nothing. An absent
    // currentIndex reads as 0 and picks the first entry; one past the end, or "-1", leaves none
    // selected.
    combo->setCurrentIndex(number(element, "currentIndex"));
    combo->setEditable(flag(element, "editable"));
    addToGroup(control, group);
}

// Spin boxes and sliders.
void UILoad::buildSpinBox(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    const bool slider = element.tagName() == QLatin1String("MXRibbonControlSlider");
    MXRibbonControl *control
        = newControl(slider ? MXRibbonControl::Slider : MXRibbonControl::SpinBox, element, group);
    // The range goes in before the value, which Qt clamps to the range in force. With max="500"
    // and value="200", setting the value first would cut it to 99, the widget's default maximum.
    // Absent limits read as 0, so leaving out both gives the range 0 to 0.
    control->setWidgetProperty("minimum", number(element, "min"));
    control->setWidgetProperty("maximum", number(element, "max"));
    control->setWidgetProperty("value", number(element, "value"));
    control->setWidgetProperty("singleStep", integerStep(element));
    addToGroup(control, group);
}

void UILoad::buildDoubleSpinBox(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    float step = fraction(element, "step");
    // An absent, malformed or zero step becomes 1.0, since a step of 0 would make the arrows do
    // nothing; "0.25" is kept.
    if (step == 0.0f)
        step = 1.0f;
    // At least one decimal place is shown: an absent "decimal" or "0" gives 1, so 5 appears as
    // 5.0.
    int decimals = number(element, "decimal");
    if (decimals < 1)
        decimals = 1;
    MXRibbonControl *control = newControl(MXRibbonControl::DoubleSpinBox, element, group);
    control->setWidgetProperty("minimum", double(fraction(element, "min")));
    control->setWidgetProperty("maximum", double(fraction(element, "max")));
    control->setWidgetProperty("value", double(fraction(element, "value")));
    control->setWidgetProperty("singleStep", double(step));
    static_cast<QDoubleSpinBox *>(control->contentWidget())->setDecimals(decimals);
    addToGroup(control, group);
}

void UILoad::buildFontComboBox(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    // Only the id and the tips are read from the element; the list of fonts is the widget's own.
    addToGroup(newControl(MXRibbonControl::FontComboBox, element, group), group);
}

void UILoad::buildProgressBar(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    MXRibbonControl *control = newControl(MXRibbonControl::ProgressBar, element, group);
    // The range comes first because QProgressBar ignores a value outside its range instead of
    // clamping it: value="150" with max="200" would be lost against the default maximum of 100. If
    // both limits are absent the range is 0 to 0, which Qt shows as a busy indicator.
    control->setWidgetProperty("minimum", number(element, "min"));
    control->setWidgetProperty("maximum", number(element, "max"));
    control->setWidgetProperty("value", number(element, "value"));
    control->setWidgetProperty("textVisible", true);
    control->setWidgetProperty("alignment", int(Qt::AlignCenter));
    addToGroup(control, group);
}

void UILoad::buildLabel(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    MXRibbonControl *control = newControl(MXRibbonControl::Label, element, group);
    control->setWidgetProperty("text", text(element, "text"));
    // The 0 is only a starting value and never reaches the widget, because the property is set
    // only when alignmentOf() recognised the attribute.
    int alignment = 0;
    if (alignmentOf(element, &alignment))
        control->setWidgetProperty("alignment", alignment);
    addToGroup(control, group);
}

void UILoad::buildImage(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    // A picture is a Label control that shows a pixmap instead of text.
    MXRibbonControl *control = newControl(MXRibbonControl::Label, element, group);
    control->setWidgetProperty("pixmap", MXUtil_loadPixmap(imagePath(element)));
    // With autoFill the pixmap is stretched to the label's size without keeping its proportions;
    // otherwise it is drawn at its own size.
    control->setWidgetProperty("scaledContents", flag(element, "autoFill"));
    addToGroup(control, group);
}

void UILoad::buildLineEdit(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    MXRibbonControl *control = newControl(MXRibbonControl::LineEdit, element, group);
    control->setWidgetProperty("text", text(element, "text"));
    control->setWidgetProperty("readOnly", flag(element, "readOnly"));
    int alignment = 0;
    if (alignmentOf(element, &alignment))
        control->setWidgetProperty("alignment", alignment);
    addToGroup(control, group);
}

// Date and time, date, and time fields: the value is read with the field's
// own display format; a value that does not parse leaves the field as made.
void UILoad::buildDateTime(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    const QString tag = element.tagName();
    const QString format = text(element, "format");
    // These defaults serve the date and time field. The tag branches must change the kind, the
    // property name and the type of the value together, because line by line below the property is
    // set on whichever widget the kind created.
    int kind = MXRibbonControl::DateTimeEdit;
    const char *property = "dateTime";
    QVariant value;
    if (tag == QLatin1String("MXRibbonControlDate")) {
        kind = MXRibbonControl::DateEdit;
        property = "date";
        value = QDate::fromString(text(element, "date"), format);
    } else if (tag == QLatin1String("MXRibbonControlTime")) {
        kind = MXRibbonControl::TimeEdit;
        property = "time";
        // For example, format "hh:mm" reads "09:30" as half past nine, while "9.30" gives an
        // invalid QTime.
        value = QTime::fromString(text(element, "time"), format);
    } else {
        value = QDateTime::fromString(text(element, "dateTime"), format);
    }
    MXRibbonControl *control = newControl(kind, element, group);
    control->setWidgetProperty("displayFormat", format);
    control->setWidgetProperty("readOnly", flag(element, "readOnly"));
    control->setWidgetProperty(QLatin1String(property), value);
    addToGroup(control, group);
}

// A button in the group that carries a menu; the menu's actions are not
// wired: a window that needs one finds it by name and connects it.
void UILoad::buildMenu(QDomElement &element, QObject *parent)
{
    auto *group = qobject_cast<MXRibbonGroup *>(parent);
    if (!group)
        return;
    // The group makes both button and menu, so newControl() and addToGroup() are not used and
    // "tips" is not read. Unlike in buildButton(), an absent btnStyle means 0, icon only.
    QMenu *menu = group->addMenu(text(element, "text"), icon(element),
        Qt::ToolButtonStyle(number(element, "btnStyle")));
    if (!menu)
        return;
    menu->setObjectName(text(element, "id"));
    // Passing the menu as parent is what lets buildMenuAction() accept the child elements;
    // builders that need a group build nothing under it.
    loadNode(&element, menu);
}

void UILoad::buildMenuAction(QDomElement &element, QObject *parent)
{
    auto *menu = qobject_cast<QMenu *>(parent);
    if (!menu)
        return;
    // The menu owns the action it creates, so the action goes when the menu does.
    QAction *action = menu->addAction(icon(element), text(element, "text"));
    action->setObjectName(text(element, "id"));
}
