#include "MXRibbonControl.h"

#include "MXRibbonStyleSheets.h"
#include "MXScale.h"
#include "SignalRecieve.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

class MXRibbonControlPrivate
{
public:
    int kind = MXRibbonControl::Invalid;
    int rowSpan = 2;
    int colSpan = 2;
    QWidget *content = nullptr;
    SignalRecieve *fanIn = nullptr;
    // property name -> reason key -> that reason's last vote
    QMap<QString, QMap<QString, bool>> votes;
};

namespace {

// A combo box whose list is a plain list view (item rules of the style
// sheet apply to it), made the first time the list pops up: made with the
// control, the list and its frame cost about a tenth of a ribbon tab, and
// most combo boxes are never opened.  A list someone else set stays.
class RibbonComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        if (!m_listMade) {
            m_listMade = true;
            // The toolkit's own list until then: its class is private.
            if (qstrcmp(view()->metaObject()->className(), "QComboBoxListView") == 0)
                setView(new QListView(this));
        }
        QComboBox::showPopup();
    }

private:
    bool m_listMade = false;
};

// The content widget of a kind and the column span the kind starts with.
QWidget *createContent(int kind, QWidget *parent, int *colSpan)
{
    switch (kind) {
    case MXRibbonControl::Widget:
    case MXRibbonControl::CustomWidget:
        return new QWidget(parent);
    case MXRibbonControl::PushButton:
        return new QPushButton(parent);
    case MXRibbonControl::CheckBox:
        return new QCheckBox(parent);
    case MXRibbonControl::RadioButton:
        return new QRadioButton(parent);
    case MXRibbonControl::ToolButton: {
        auto *button = new QToolButton(parent);
        button->setIconSize(QSize(MXUtil_scalePixel(18), MXUtil_scalePixel(18)));
        return button;
    }
    case MXRibbonControl::ComboBox: {
        auto *combo = new RibbonComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        *colSpan = 3;
        return combo;
    }
    case MXRibbonControl::SpinBox:
        return new QSpinBox(parent);
    case MXRibbonControl::FontComboBox: {
        auto *fonts = new QFontComboBox(parent);
        fonts->setEditable(false);
        *colSpan = 3;
        return fonts;
    }
    case MXRibbonControl::DoubleSpinBox:
        return new QDoubleSpinBox(parent);
    case MXRibbonControl::Slider:
        *colSpan = 3;
        return new QSlider(Qt::Horizontal, parent);
    case MXRibbonControl::ProgressBar: {
        auto *bar = new QProgressBar(parent);
        bar->setAlignment(Qt::AlignCenter);
        *colSpan = 3;
        return bar;
    }
    case MXRibbonControl::Label:
        return new QLabel(parent);
    case MXRibbonControl::LineEdit:
        return new QLineEdit(parent);
    case MXRibbonControl::DateTimeEdit:
        *colSpan = 4;
        return new QDateTimeEdit(parent);
    case MXRibbonControl::DateEdit:
        *colSpan = 4;
        return new QDateEdit(parent);
    case MXRibbonControl::TimeEdit:
        *colSpan = 4;
        return new QTimeEdit(parent);
    default:
        return nullptr;
    }
}

} // namespace

MXRibbonControl::MXRibbonControl(ControlType kind, QWidget *parent)
    : QObject(parent)
    , m_d(new MXRibbonControlPrivate)
{
    Q_D(MXRibbonControl);
    const int number = int(kind);
    d->kind = (number >= Widget && number <= CustomWidget) ? number : int(Invalid);
    d->content = createContent(d->kind, parent, &d->colSpan);
    auto forward = [this](QString name, QList<void *> values) { onSendSignal(name, values); };
    if (d->content) {
        d->content->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        // Inside a ribbon the page (or a lone group) carries the sheet for
        // all its controls: the toolkit parses a sheet once per widget that
        // holds it, and a window has 150 or more controls.  Elsewhere the
        // widget carries it itself.
        if (!MXRibbonStyleSheets::carriesControl(parent))
            d->content->setStyleSheet(MXRibbonStyleSheets::control());
        // An editable combo box reports typing through its line edit, whose
        // signals reach the windows as the combo box control's own.
        if (auto *combo = qobject_cast<QComboBox *>(d->content)) {
            if (combo->lineEdit()) {
                auto *editFanIn = new SignalRecieve(this);
                editFanIn->setupDynamicConnections(combo->lineEdit());
                editFanIn->setRecieveFunc(forward);
            }
        }
    }
    d->fanIn = new SignalRecieve(this);
    d->fanIn->setupDynamicConnections(d->content);
    d->fanIn->setRecieveFunc(forward);
}

MXRibbonControl::~MXRibbonControl() = default;

int MXRibbonControl::type() const
{
    return d_func()->kind;
}

QWidget *MXRibbonControl::contentWidget() const
{
    return d_func()->content;
}

void MXRibbonControl::setContentWidget(QWidget *w)
{
    Q_D(MXRibbonControl);
    if (!w || w == d->content)
        return;
    if (d->content)
        d->content->deleteLater();
    d->content = w;
    d->fanIn->setupDynamicConnections(w);
    emit contentWidgetChanged(w);
}

int MXRibbonControl::rowSpan() const
{
    return d_func()->rowSpan;
}

void MXRibbonControl::setRowSpan(int span)
{
    d_func()->rowSpan = span;
}

int MXRibbonControl::colSpan() const
{
    return d_func()->colSpan;
}

void MXRibbonControl::setColSpan(int span)
{
    d_func()->colSpan = span;
}

QVariant MXRibbonControl::widgetProperty(QString name, bool) const
{
    const QWidget *content = d_func()->content;
    if (name.isEmpty() || !content)
        return QVariant();
    return content->property(name.toLatin1().constData());
}

bool MXRibbonControl::setWidgetProperty(QString name, QVariant value, QString property)
{
    Q_D(MXRibbonControl);
    if (name.isEmpty() || !d->content)
        return false;
    if (property.isEmpty()) {
        const bool declared = d->content->setProperty(name.toLatin1().constData(), value);
        d->content->update();
        return declared;
    }
    QMap<QString, bool> &reasons = d->votes[property];
    reasons.insert(name, value.toBool());
    bool all = true;
    for (bool vote : qAsConst(reasons))
        all = all && vote;
    const bool declared = d->content->setProperty(property.toLatin1().constData(), all);
    d->content->update();
    return declared;
}

void MXRibbonControl::onSendSignal(QString name, QList<void *> values)
{
    emit sendSignal(name, values);
}
