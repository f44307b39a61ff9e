/*
 * Builds the editor widgets and ties each one to its manager. createEditor seeds a widget from the
 * manager's value, then connects its commit signal to a handler that calls setValue; updateEditor
 * carries the value the other way, into an open widget. The handlers capture plain pointers to
 * manager and property, so they ask isLive before they store anything. The factory is the
 * connection's context object, so a destroyed factory receives no more commits.
 */
#include "QtEditorFactories.h"

#include "MXValueLine.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace {

// A value text with a "…" button that opens a dialog; used by the font
// and colour entries.
QWidget *dialogEditor(QWidget *parent, const QString &text, QToolButton **button)
{
    auto *editor = new QWidget(parent);
    auto *layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *label = new QLabel(text, editor);
    // setDialogEditorText finds the label by this object name, so the two strings must stay equal.
    label->setObjectName(QStringLiteral("valueText"));
    layout->addWidget(label, 1);
    *button = new QToolButton(editor);
    (*button)->setText(QStringLiteral("…"));
    layout->addWidget(*button);
    // Focus given to the whole editor passes to the button, the part that takes input.
    editor->setFocusProxy(*button);
    return editor;
}

void setDialogEditorText(QWidget *editor, const QString &text)
{
    if (auto *label = editor->findChild<QLabel *>(QStringLiteral("valueText")))
        label->setText(text);
}

} // namespace

QWidget *QtCheckBoxFactory::createEditor(QtBoolPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    // Set before the connect below, so that seeding the box does not run the handler.
    box->setChecked(manager->value(property));
    connect(box, &QCheckBox::toggled, this, [this, manager, property](bool on) {
        if (isLive(manager, property))
            manager->setValue(property, on);
    });
    return box;
}

// The static_cast needs a QCheckBox: a subclass whose createEditor returns another kind of widget
// must override this too. The same holds for the other updateEditor methods that use static_cast.
void QtCheckBoxFactory::updateEditor(QtBoolPropertyManager *manager, QtProperty *property, QWidget *editor)
{
    // setChecked emits toggled only if the state differs. When the manager goes from false to
    // true, the handler passes true back once, and a further refresh emits nothing.
    static_cast<QCheckBox *>(editor)->setChecked(manager->value(property));
}

QWidget *QtSpinBoxFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    // The range goes in before the value, because the box clamps: against the default 0 to 99, a
    // value of 150 would become 99.
    box->setRange(manager->minimum(property), manager->maximum(property));
    box->setSingleStep(manager->singleStep(property));
    box->setValue(manager->value(property));
    box->setKeyboardTracking(false);
    // Steps made with the arrows also wait for this signal; until then the manager keeps its old
    // value.
    connect(box, &QSpinBox::editingFinished, this, [this, manager, property, box]() {
        if (isLive(manager, property))
            manager->setValue(property, box->value());
    });
    return box;
}

void QtSpinBoxFactory::updateEditor(QtIntPropertyManager *manager, QtProperty *property, QWidget *editor)
{
    auto *box = static_cast<QSpinBox *>(editor);
    box->setRange(manager->minimum(property), manager->maximum(property));
    box->setValue(manager->value(property));
}

QWidget *QtDoubleSpinBoxFactory::createEditor(QtDoublePropertyManager *manager, QtProperty *property,
                                              QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    // Decimals come first, since the box rounds to the precision in force. With 2 decimals,
    // 1.23456 shows as 1.23; on leaving, both texts compared below are 1.23, so the manager keeps
    // 1.23456.
    box->setDecimals(manager->decimals(property));
    box->setRange(manager->minimum(property), manager->maximum(property));
    box->setSingleStep(manager->singleStep(property));
    box->setValue(manager->value(property));
    box->setKeyboardTracking(false);
    connect(box, &QDoubleSpinBox::editingFinished, this, [this, manager, property, box]() {
        // The box rounds to its decimals: an unchanged box must not
        // replace a finer value.
        if (isLive(manager, property) && box->text() != box->textFromValue(manager->value(property)))
            manager->setValue(property, box->value());
    });
    return box;
}

void QtDoubleSpinBoxFactory::updateEditor(QtDoublePropertyManager *manager, QtProperty *property, QWidget *editor)
{
    auto *box = static_cast<QDoubleSpinBox *>(editor);
    // A raised precision must be in place before the value, or the value would be rounded to the
    // old one.
    box->setDecimals(manager->decimals(property));
    box->setValue(manager->value(property));
}

QWidget *QtLineEditFactory::createEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    // A value line: the toolkit's own kept 32,767 characters of a longer
    // value and wrote them back when the cell was left.
    QLineEdit *edit = MXValueLine::create(parent);
    MXValueLine::put(edit, manager->value(property));
    connect(edit, &QLineEdit::editingFinished, this, [this, manager, property, edit]() {
        if (isLive(manager, property))
            manager->setValue(property, MXValueLine::value(edit));
    });
    return edit;
}

void QtLineEditFactory::updateEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *editor)
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    // The cast gives null for an editor that is not a line edit, such as one made by a subclass,
    // and that editor is left alone. A line that already holds the value is not touched.
    if (edit && MXValueLine::value(edit) != manager->value(property))
        MXValueLine::put(edit, manager->value(property));
}

QWidget *QtEnumEditorFactory::createEditor(QtEnumPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    updateEditor(manager, property, box);
    // activated reports the user's choice, not setCurrentIndex, and the row index is itself the
    // stored value.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, manager, property](int index) {
        if (isLive(manager, property))
            manager->setValue(property, index);
    });
    return box;
}

void QtEnumEditorFactory::updateEditor(QtEnumPropertyManager *manager, QtProperty *property, QWidget *editor)
{
    auto *box = static_cast<QComboBox *>(editor);
    // A rebuild moves the current index, so signals are held back until the right row is selected;
    // the earlier blocking state is then restored.
    const bool blocked = box->blockSignals(true);
    const QStringList names = manager->enumNames(property);
    // The list is rebuilt only if the names differ in count, text or order.
    if (box->count() != names.size() || [&] {
            for (int i = 0; i < names.size(); ++i) {
                if (box->itemText(i) != names.at(i))
                    return true;
            }
            return false;
        }()) {
        box->clear();
        box->addItems(names);
    }
    box->setCurrentIndex(manager->value(property));
    box->blockSignals(blocked);
}

QWidget *QtDateTimeEditFactory::createEditor(QtDateTimePropertyManager *manager, QtProperty *property,
                                             QWidget *parent)
{
    auto *edit = new QDateTimeEdit(parent);
    edit->setDisplayFormat(QtDateTimePropertyManager::textFormat());
    edit->setCalendarPopup(true);
    updateEditor(manager, property, edit);
    connect(edit, &QDateTimeEdit::editingFinished, this, [this, manager, property, edit]() {
        if (isLive(manager, property))
            manager->setValue(property, edit->dateTime());
    });
    return edit;
}

void QtDateTimeEditFactory::updateEditor(QtDateTimePropertyManager *manager, QtProperty *property, QWidget *editor)
{
    const QDateTime value = manager->value(property);
    // A null value starts the editor at the current time; it is stored
    // only when the user commits.
    static_cast<QDateTimeEdit *>(editor)->setDateTime(value.isValid() ? value : QDateTime::currentDateTime());
}

QWidget *QtFontEditorFactory::createEditor(QtFontPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    QToolButton *button = nullptr;
    QWidget *editor = dialogEditor(parent, property->valueText(), &button);
    connect(button, &QToolButton::clicked, this, [this, manager, property, editor]() {
        bool ok = false;
        // getFont runs its own event loop, during which the entry may go away; hence isLive is
        // asked after it returns. Cancel leaves ok false and the value unchanged.
        const QFont font = QFontDialog::getFont(&ok, manager->value(property), editor);
        if (ok && isLive(manager, property))
            manager->setValue(property, font);
    });
    return editor;
}

// Only the label needs a refresh: the dialog reads the manager's value at each click.
void QtFontEditorFactory::updateEditor(QtFontPropertyManager *, QtProperty *property, QWidget *editor)
{
    setDialogEditorText(editor, property->valueText());
}

QWidget *QtColorEditorFactory::createEditor(QtColorPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    QToolButton *button = nullptr;
    QWidget *editor = dialogEditor(parent, property->valueText(), &button);
    connect(button, &QToolButton::clicked, this, [this, manager, property, editor]() {
        // A cancelled dialog returns an invalid colour, which does the work of the ok flag used
        // for fonts.
        const QColor color = QColorDialog::getColor(manager->value(property), editor, QString(),
                                                    QColorDialog::ShowAlphaChannel);
        if (color.isValid() && isLive(manager, property))
            manager->setValue(property, color);
    });
    return editor;
}

void QtColorEditorFactory::updateEditor(QtColorPropertyManager *, QtProperty *property, QWidget *editor)
{
    setDialogEditorText(editor, property->valueText());
}
