// Gallery page "ribbon-parts": a ribbon page of three groups and a quick
// access bar built in code; every forwarded signal is logged with the values
// read while it is delivered.

#include "GalleryPage.h"

#include "MXRibbonControl.h"
#include "MXRibbonGroup.h"
#include "MXRibbonPage.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "signaltext.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Icons, buttons and other controls are made by small helpers and assembled in
// makeRibbonPartsPage(), which the registrar at the end passes on as a function pointer. A control
// is created with its group as parent, given its properties, then handed to the group. Object
// names matter throughout, because the log lines start with them. Signals are connected after the
// widgets are filled, so the values set while building leave no log lines. Argument values are
// turned into text inside the slot itself, while their pointers are still valid.
QIcon ribbonIcon(const QString &name)
{
    return QIcon(MXThemeManager::instance()->theme()->resource("ribbon/" + name));
}

// Creates and names the control but does not place it: each caller sets it up first and then
// passes it to group->addControl(). The group is its parent from the start.
MXRibbonControl *addControl(MXRibbonGroup *group, MXRibbonControl::ControlType kind, const QString &id)
{
    auto *control = new MXRibbonControl(kind, group);
    control->setObjectName(id);
    return control;
}

// Logged once the page is built, so that only what a person does shows.
void logSignals(MXRibbonPage *ribbon)
{
    for (MXRibbonControl *control : ribbon->findChildren<MXRibbonControl *>()) {
        // Without a context object the lambda runs directly inside the emission, which
        // SignalText::format() needs, since the pointers in values die with it. The connection
        // ends with the control, so the captured pointer cannot outlive it.
        QObject::connect(control, &MXRibbonControl::sendSignal, [control](QString name, QList<void *> values) {
            gallery::log(control->objectName() + ' ' + SignalText::format(name, values));
        });
    }
}

// An icon with its text underneath gets a row span of 4; the other styles keep the default span.
// The span and all properties are set before the group receives the control.
MXRibbonControl *addButton(MXRibbonGroup *group, const QString &id, const QString &text,
    const QString &icon, Qt::ToolButtonStyle style, bool checkable = false)
{
    MXRibbonControl *control = addControl(group, MXRibbonControl::ToolButton, id);
    if (style == Qt::ToolButtonTextUnderIcon)
        control->setRowSpan(4);
    control->setWidgetProperty("text", text);
    control->setWidgetProperty("icon", ribbonIcon(icon));
    control->setWidgetProperty("checkable", checkable);
    control->setWidgetProperty("toolButtonStyle", int(style));
    group->addControl(control);
    return control;
}

QWidget *makeRibbonPartsPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    // What the loader gives a ribbon: the theme's family at the group size.
    MXTheme *theme = MXThemeManager::instance()->theme();
    // Children without a font of their own inherit this one, so it is set once on the page.
    QFont font(theme->find("Global.Font.Name"));
    font.setPixelSize(theme->findInt("MXRibbonBar.Tab.Group.Font.Size"));
    page->setFont(font);
    page->setStyleSheet("QToolButton{border:none;background:transparent;padding:3px;}"
                        "QToolButton:hover{background:#E6E6E6;border-radius:3px;}");

    auto *quick = new MXRibbonQuickAccessBar(page);
    quick->setObjectName("quick_access");
    quick->setQuickAccessIcon(ribbonIcon("customize.png"));
    const struct {
        const char *id, *text, *icon;
        bool visible;
    } actions[] = {{"quick_access_open", "打开", "open.png", true},
        {"quick_access_save", "保存", "save.png", false}, {"quick_access_print", "打印", "print.png", true}};
    for (const auto &a : actions) {
        QToolButton *button = quick->addQuickAccess(ribbonIcon(a.icon), QString::fromUtf8(a.text), a.visible);
        button->setObjectName(a.id);
        button->setToolTip(QString::fromUtf8(a.text));
    }
    // The sender's name identifies the action, which is why each button got its object name above.
    QObject::connect(quick, &MXRibbonQuickAccessBar::sendSignal, [](QObject *from, QString name) {
        gallery::log(from->objectName() + ' ' + name);
    });
    // Connected after the three actions were added, so changes of the count during the build are
    // not logged.
    QObject::connect(quick, &MXRibbonQuickAccessBar::visibleCountChanged, [quick]() {
        gallery::log(QString("quick access: %1 shown").arg(quick->visibleCount()));
    });
    layout->addWidget(quick, 0, Qt::AlignLeft);

    auto *ribbon = new MXRibbonPage("开始", page);
    ribbon->setObjectName("ribbon_tab_start");
    ribbon->setFixedHeight(80);
    ribbon->setStyleSheet("MXRibbonPage{background:white;}");
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    ribbon->setAttribute(Qt::WA_StyledBackground);

    MXRibbonGroup *files = ribbon->addGroup("文件");
    addButton(files, "ribbon_button_open", "打开", "open.png", Qt::ToolButtonTextUnderIcon);
    addButton(files, "ribbon_button_save", "保存", "save.png", Qt::ToolButtonTextBesideIcon, true);
    addButton(files, "ribbon_button_print", "打印", "print.png", Qt::ToolButtonTextBesideIcon);

    MXRibbonGroup *view = ribbon->addGroup("视图");
    MXRibbonControl *zoom = addControl(view, MXRibbonControl::ComboBox, "ribbon_button_bili");
    // The cast is unchecked and relies on the control having been created as a ComboBox. Index 2
    // selects "100%".
    static_cast<QComboBox *>(zoom->contentWidget())->addItems({"50%", "75%", "100%", "150%", "200%"});
    static_cast<QComboBox *>(zoom->contentWidget())->setCurrentIndex(2);
    view->addControl(zoom);
    MXRibbonControl *spin = addControl(view, MXRibbonControl::SpinBox, "annot_line_width");
    spin->setWidgetProperty("minimum", 1);
    spin->setWidgetProperty("maximum", 10);
    spin->setWidgetProperty("value", 2);
    view->addControl(spin);
    MXRibbonControl *check = addControl(view, MXRibbonControl::CheckBox, "ribbon_check_annots");
    check->setWidgetProperty("text", "显示批注");
    view->addControl(check);

    MXRibbonGroup *text = ribbon->addGroup("文字");
    MXRibbonControl *slider = addControl(text, MXRibbonControl::Slider, "annot_opacity");
    // The range goes first, because a slider clamps its value to the range it has at that moment.
    slider->setWidgetProperty("maximum", 100);
    slider->setWidgetProperty("value", 60);
    text->addControl(slider);
    MXRibbonControl *fonts = addControl(text, MXRibbonControl::FontComboBox, "annot_font");
    text->addControl(fonts);

    logSignals(ribbon);
    layout->addWidget(ribbon);
    auto *hint = new QLabel("Narrow the window until the groups no longer fit: arrow buttons appear "
                            "at the edges of the ribbon page.",
        page);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);
    return page;
}

// Constructed during static initialisation, before main(). The unnamed namespace keeps it apart
// from the object of the same name in page_ribbon.cpp.
gallery::Registrar reg("ribbon-parts", "Ribbon parts", &makeRibbonPartsPage);

} // namespace
