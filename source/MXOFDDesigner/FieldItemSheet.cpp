// FieldItem: the property sheet, its entries and the slots that turn
// sheet changes into property changes.
#include "FieldItem.h"

#include "FileSelectEditorFactor.h"
#include "LayoutEditorFactor.h"
#include "FieldHost.h"

#include "Log.h"

#include "MXDocViewScene.h"
#include "MXMessageBox.h"
#include "QtEditorFactories.h"
#include "QtTreePropertyBrowser.h"

// Needed before buildPropertyTree(), which puts its entries into these managers. They are children
// of the field and die with it. Each connected manager reports a change to the
// propertyValueChanged() overload for its value type.
void FieldItem::makeSheet()
{
    // The managers hold the entries and their values from the start; the
    // sheet's widget, a tree view per field, is made when it is first
    // shown (propertyBrowser()), so that a template of thousands of
    // fields does not build thousands of hidden views.
    m_boolManager = new QtBoolPropertyManager(this);
    m_intManager = new QtIntPropertyManager(this);
    // Entries here are for display only: this manager gets no editor factory in makeBrowser() and
    // no connection below. The read-only string manager works the same way.
    m_readOnlyIntManager = new QtIntPropertyManager(this);
    m_doubleManager = new QtDoublePropertyManager(this);
    m_stringManager = new QtStringPropertyManager(this);
    m_pictureManager = new QtStringPropertyManager(this);
    m_layoutManager = new QtStringPropertyManager(this);
    m_readOnlyStringManager = new QtStringPropertyManager(this);
    m_rectManager = new QtRectPropertyManager(this);
    m_rectFManager = new QtRectFPropertyManager(this);
    m_enumManager = new QtEnumPropertyManager(this);
    m_fontManager = new QtFontPropertyManager(this);
    m_colorManager = new QtColorPropertyManager(this);
    m_groupManager = new QtGroupPropertyManager(this);
    m_dateTimeManager = new QtDateTimePropertyManager(this);

    using F = FieldItem;
    connect(m_dateTimeManager, &QtDateTimePropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QDateTime &>::of(&F::propertyValueChanged));
    connect(m_boolManager, &QtBoolPropertyManager::valueChanged, this,
            QOverload<QtProperty *, bool>::of(&F::propertyValueChanged));
    connect(m_intManager, &QtIntPropertyManager::valueChanged, this,
            QOverload<QtProperty *, int>::of(&F::propertyValueChanged));
    connect(m_stringManager, &QtStringPropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QString &>::of(&F::propertyValueChanged));
    connect(m_rectManager, &QtRectPropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QRect &>::of(&F::propertyValueChanged));
    connect(m_rectFManager, &QtRectFPropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QRectF &>::of(&F::propertyValueChanged));
    // Enumerations report the index of the chosen name, so they share the int slot with the plain
    // numbers.
    connect(m_enumManager, &QtEnumPropertyManager::valueChanged, this,
            QOverload<QtProperty *, int>::of(&F::propertyValueChanged));
    connect(m_fontManager, &QtFontPropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QFont &>::of(&F::propertyValueChanged));
    // A chosen picture file arrives as a string and takes the same path as typed text.
    connect(m_pictureManager, &QtStringPropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QString &>::of(&F::propertyValueChanged));
    connect(m_doubleManager, &QtDoublePropertyManager::valueChanged, this,
            QOverload<QtProperty *, double>::of(&F::propertyValueChanged));
    connect(m_colorManager, &QtColorPropertyManager::valueChanged, this,
            QOverload<QtProperty *, const QColor &>::of(&F::propertyValueChanged));
}

// Returns null until buildPropertyTree() has set m_sheetTop. After that the first call makes the
// widget and later calls return the same one.
QtTreePropertyBrowser *FieldItem::propertyBrowser() const
{
    if (!m_browser && m_sheetTop)
        const_cast<FieldItem *>(this)->makeBrowser();
    return m_browser.data();
}

// Gives each editable manager the factory that makes its editors, then hangs the finished entry
// tree into the view. The factories are children of the browser and go with it, while the managers
// and their values belong to the field.
void FieldItem::makeBrowser()
{
    m_browser = new QtTreePropertyBrowser(m_canvas ? m_canvas.data() : nullptr);
    m_browser->setRootIsDecorated(false);
    m_browser->setHeaderVisible(false);
    m_browser->hide();
    QtTreePropertyBrowser *b = m_browser;
    auto *checkBoxes = new QtCheckBoxFactory(b);
    auto *spinBoxes = new QtSpinBoxFactory(b);
    auto *doubleSpinBoxes = new QtDoubleSpinBoxFactory(b);
    auto *lineEdits = new QtLineEditFactory(b);
    auto *enums = new QtEnumEditorFactory(b);
    b->setFactoryForManager(m_dateTimeManager, new QtDateTimeEditFactory(b));
    b->setFactoryForManager(m_boolManager, checkBoxes);
    b->setFactoryForManager(m_intManager, spinBoxes);
    b->setFactoryForManager(m_stringManager, lineEdits);
    // Rectangles, fonts and colours are edited through their parts, which live in sub-managers of
    // their own. Without a factory for the sub-manager the parts would be shown but could not be
    // changed.
    b->setFactoryForManager(m_rectManager->subIntPropertyManager(), spinBoxes);
    b->setFactoryForManager(m_rectFManager->subDoublePropertyManager(), doubleSpinBoxes);
    b->setFactoryForManager(m_enumManager, enums);
    b->setFactoryForManager(m_fontManager, new QtFontEditorFactory(b));
    b->setFactoryForManager(m_fontManager->subBoolPropertyManager(), checkBoxes);
    b->setFactoryForManager(m_fontManager->subEnumPropertyManager(), enums);
    b->setFactoryForManager(m_fontManager->subIntPropertyManager(), spinBoxes);
    b->setFactoryForManager(m_doubleManager, doubleSpinBoxes);
    b->setFactoryForManager(m_colorManager, new QtColorEditorFactory(b));
    b->setFactoryForManager(m_colorManager->subIntPropertyManager(), spinBoxes);
    // Picture values are chosen from files; the layout entry opens the
    // rule dialog.
    b->setFactoryForManager(m_pictureManager, new FileSelectEditorFactor(b));
    b->setFactoryForManager(m_layoutManager, new LayoutEditorFactor(b, this));
    b->addProperty(m_sheetTop);
}

// Turns the three type maps into headings with entries under one root. The managers must exist and
// the values must be filled in, since createPropertyBrowser() reads each value as it makes the
// entry.
void FieldItem::buildPropertyTree()
{
    // Setting up entries (enumeration names select their first name) is
    // no edit: the slots stay quiet until the sheet is built.
    const bool updating = m_updating;
    m_updating = true;
    QtProperty *top = m_groupManager->addProperty(QStringLiteral("属性"));
    const struct
    {
        const char *title;
        QMap<QString, int> types;
    } groups[] = {{"基础属性", basicPropertyTypes()},
                  {"高级属性", advancedPropertyTypes()},
                  {"扩展属性", extendedPropertyTypes()}};
    for (const auto &group : groups) {
        // A group without entries gets no heading.
        if (group.types.isEmpty())
            continue;
        QtProperty *heading = m_groupManager->addProperty(QString::fromUtf8(group.title));
        top->addSubProperty(heading);
        // QMap iterates in key order, so the entries under a heading are sorted by name, whatever
        // the order in which a class inserted them.
        for (auto it = group.types.constBegin(); it != group.types.constEnd(); ++it)
            createPropertyBrowser(it.key(), it.value(), heading);
    }
    // Set only when the tree is complete, because propertyBrowser() takes a non-null top as leave
    // to build the view.
    m_sheetTop = top;
    // Puts the earlier state back instead of clearing it, so that a call made during an edit does
    // not end that edit's quiet.
    m_updating = updating;
}

// Makes one entry in the manager for the type, gives it the field's present value and hangs it
// under the parent. A subclass overrides this for names that need another manager and passes the
// rest on.
void FieldItem::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    QtProperty *entry = nullptr;
    const QVariant value = property(name);
    switch (type) {
    case QVariant::Bool:
        entry = m_boolManager->addProperty(name);
        m_boolManager->setValue(entry, value.toBool());
        break;
    case QVariant::Int: {
        // ZIndex can be seen but not typed; propertyChanged() therefore has to look in the
        // read-only manager too.
        QtIntPropertyManager *manager = name == QLatin1String("ZIndex") ? m_readOnlyIntManager : m_intManager;
        entry = manager->addProperty(name);
        manager->setValue(entry, value.toInt());
        break;
    }
    case QVariant::String:
        entry = m_stringManager->addProperty(name);
        m_stringManager->setValue(entry, value.toString());
        break;
    case QVariant::RectF:
        entry = m_rectFManager->addProperty(name);
        // The rectangle of Padding carries four margins, so its parts, named for position and size
        // by the manager, are relabelled. Boundary keeps the manager's names.
        if (name == QLatin1String("Padding")) {
            const QList<QtProperty *> parts = entry->subProperties();
            const char *const labels[] = {"left", "top", "right", "bottom"};
            for (int i = 0; i < parts.size() && i < 4; ++i)
                parts.at(i)->setPropertyName(QString::fromLatin1(labels[i]));
        }
        m_rectFManager->setValue(entry, value.toRectF());
        break;
    case QVariant::Font: {
        entry = m_fontManager->addProperty(name);
        const QList<QtProperty *> parts = entry->subProperties();
        // Runs over a copy of the list, since removeSubProperty() changes the entry's own. The
        // three parts are taken off the sheet only; the font value still has them.
        for (QtProperty *part : parts) {
            const QString label = part->propertyName();
            if (label == QLatin1String("Underline") || label == QLatin1String("Strikeout") ||
                label == QLatin1String("Kerning"))
                entry->removeSubProperty(part);
        }
        m_fontManager->setValue(entry, value.value<QFont>());
        break;
    }
    case QVariant::Color:
        entry = m_colorManager->addProperty(name);
        m_colorManager->setValue(entry, value.value<QColor>());
        break;
    default:
        // A type without a case, such as Rect or Double, adds nothing to the sheet unless a
        // subclass handles the name first.
        return;
    }
    parent->addSubProperty(entry);
}

// Searches one manager by the displayed name, so a name must be unique within its manager. The
// parts of rectangles, fonts and colours belong to sub-managers and are not found here. Null means
// no manager or no such entry, and callers test for it.
QtProperty *FieldItem::findProperty(const QString &name, QtAbstractPropertyManager *manager) const
{
    if (!manager)
        return nullptr;
    const QSet<QtProperty *> entries = manager->properties();
    for (QtProperty *entry : entries) {
        if (entry->propertyName() == name)
            return entry;
    }
    return nullptr;
}

// Carries a field value to its sheet entry, the opposite way to propertyValueChanged(). A name
// without an entry is ignored. Setting an entry makes its manager emit valueChanged, which leads
// back to the slots; during a sheet edit beginEdit() turns that away.
void FieldItem::propertyChanged(const QString &name, const QVariant &value)
{
    // The type of the stored value picks the managers, not the type of the value passed in.
    const QVariant stored = property(name);
    switch (int(stored.type())) {
    case QVariant::Bool:
        if (QtProperty *entry = findProperty(name, m_boolManager))
            m_boolManager->setValue(entry, value.toBool());
        break;
    case QVariant::Int:
        // One type can live in several managers, so they are tried in turn. ZIndex, for example,
        // is in neither the int nor the enum manager and is found in the read-only one.
        if (QtProperty *entry = findProperty(name, m_intManager))
            m_intManager->setValue(entry, value.toInt());
        else if (QtProperty *entry = findProperty(name, m_enumManager))
            m_enumManager->setValue(entry, value.toInt());
        else if (QtProperty *entry = findProperty(name, m_readOnlyIntManager))
            m_readOnlyIntManager->setValue(entry, value.toInt());
        break;
    case QVariant::String:
        if (QtProperty *entry = findProperty(name, m_stringManager))
            m_stringManager->setValue(entry, value.toString());
        else if (QtProperty *entry = findProperty(name, m_readOnlyStringManager))
            m_readOnlyStringManager->setValue(entry, value.toString());
        else if (QtProperty *entry = findProperty(name, m_pictureManager))
            m_pictureManager->setValue(entry, value.toString());
        break;
    case QVariant::DateTime:
        if (QtProperty *entry = findProperty(name, m_dateTimeManager))
            m_dateTimeManager->setValue(entry, value.toDateTime());
        break;
    case QVariant::Double:
        if (QtProperty *entry = findProperty(name, m_doubleManager))
            m_doubleManager->setValue(entry, value.toDouble());
        break;
    case QVariant::RectF:
        if (QtProperty *entry = findProperty(name, m_rectFManager))
            m_rectFManager->setValue(entry, value.toRectF());
        break;
    case QVariant::Font:
        if (QtProperty *entry = findProperty(name, m_fontManager))
            m_fontManager->setValue(entry, value.value<QFont>());
        break;
    case QVariant::Color:
        if (QtProperty *entry = findProperty(name, m_colorManager))
            m_colorManager->setValue(entry, value.value<QColor>());
        break;
    default:
        break;
    }
}

// Opens a sheet edit, or returns false when one is running or the sheet is being built; the caller
// must then change nothing. Each true needs a matching endEdit(), or the slots would ignore all
// later input.
bool FieldItem::beginEdit()
{
    if (m_updating)
        return false;
    m_updating = true;
    return true;
}

void FieldItem::endEdit(const QString &name)
{
    // Emitted while the flag is still set, so a directly connected slot that changes further
    // entries does not start a second edit.
    emit propertyValueChanged(name);
    m_updating = false;
}

// Does the steps of sheetEdit() by hand, because FixedNode has to change a second entry before the
// edit is closed.
void FieldItem::propertyValueChanged(QtProperty *entry, bool val)
{
    if (!beginEdit())
        return;
    const QString name = entry->propertyName();
    setProperty(name, val);
    if (name == QLatin1String("WordWrap"))
        repaintCanvas();
    if (name == QLatin1String("FixedNode")) {
        // A fixed node has no data reference.
        if (QtProperty *dataRef = findProperty(QStringLiteral("DataRef"), m_stringManager)) {
            // Clearing FixedNode enables the entry again but does not bring back the reference
            // that was emptied when it was set.
            dataRef->setEnabled(!val);
            if (val)
                setProperty(QStringLiteral("DataRef"), QString());
        }
    }
    endEdit(name);
}

// The common path of the typed slots: store the value, repaint if it shows on the canvas, then
// announce the name. The list names the entries that need a repaint; with {"ID"}, a changed ID
// repaints and any other number does not.
void FieldItem::sheetEdit(QtProperty *entry, const QVariant &value, std::initializer_list<const char *> repainting)
{
    if (!beginEdit())
        return;
    const QString name = entry->propertyName();
    setProperty(name, value);
    // The repaint comes after the value is stored, so that the canvas draws the new one.
    for (const char *shown : repainting) {
        if (name == QLatin1String(shown))
            repaintCanvas();
    }
    endEdit(name);
}

// Returns true when the new ID was turned down and the entry put back, in which case the caller
// must not store it. During a running edit, for an unchanged ID, for other entries or without a
// host it returns false and the edit goes on.
bool FieldItem::refusesId(QtProperty *entry, int id)
{
    // A group links its members by ID: a second field with the same ID
    // would belong to two groups.
    FieldHost *h = host();
    if (m_updating || id == m_id || entry->propertyName() != QLatin1String("ID") || !h || !h->isIdTaken(this, id))
        return false;
    // The manager already holds the new number when its signal arrives, while m_id is still the
    // old one. If field 5 is given the taken ID 8, the entry goes back from 8 to 5; the flag keeps
    // that write from coming in as another edit.
    m_updating = true;
    m_intManager->setValue(entry, m_id);
    m_updating = false;
    MXLOG_INFO(QStringLiteral("field %1 keeps its ID: %2 is taken").arg(m_id).arg(id));
    // The message comes last because it runs its own event loop; the entry and the flag are
    // settled by then.
    MXMessageBox::information(m_canvas, QStringLiteral("错误"), QStringLiteral("域ID已存在！"));
    return true;
}

void FieldItem::propertyValueChanged(QtProperty *entry, int val)
{
    // Checked before sheetEdit(), which would store the number at once.
    if (refusesId(entry, val))
        return;
    sheetEdit(entry, val, {"ID"});
}

void FieldItem::propertyValueChanged(QtProperty *entry, const QString &val)
{
    sheetEdit(entry, val, {"Value"});
}

void FieldItem::propertyValueChanged(QtProperty *entry, const QRect &val)
{
    // Nothing held as a whole-number rectangle asks for a repaint here.
    sheetEdit(entry, val, {});
}

void FieldItem::propertyValueChanged(QtProperty *entry, const QRectF &val)
{
    // The sheet shows the boundary in millimetres; the field keeps pixels.
    const bool boundary = entry->propertyName() == QLatin1String("Boundary");
    // Only Boundary is converted. Padding passes unchanged, as its margins are kept in millimetres
    // and toXml() subtracts them from the size in millimetres.
    sheetEdit(entry, boundary ? rectMMToPx(val) : val, {"Boundary", "Padding"});
}

void FieldItem::propertyValueChanged(QtProperty *entry, const QFont &val)
{
    sheetEdit(entry, val, {"Font"});
}

void FieldItem::propertyValueChanged(QtProperty *entry, const QColor &val)
{
    sheetEdit(entry, val, {"FontColor"});
}

void FieldItem::propertyValueChanged(QtProperty *entry, double val)
{
    // LetterSpacing reaches this slot in text fields, whose sheet keeps it in the double manager.
    sheetEdit(entry, val, {"LetterSpacing", "Value"});
}

void FieldItem::propertyValueChanged(QtProperty *entry, const QDateTime &val)
{
    sheetEdit(entry, val, {"Value"});
}
