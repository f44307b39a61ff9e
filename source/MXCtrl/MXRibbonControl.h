#ifndef MXRIBBONCONTROL_H
#define MXRIBBONCONTROL_H

#include "MXCtrl_global.h"

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QVariant>

class QWidget;
class MXRibbonControlPrivate;

// One control of a ribbon group: a content widget of a fixed kind, the grid
// spans with which the group places it, a forwarder of every signal of the
// widget, and per boolean property a table of reasons and their votes.
//
// The content widget is a child of the parent widget given to the
// constructor (the group), not of the control: the group deletes both.
class MXCTRL_EXPORT MXRibbonControl : public QObject
{
    Q_OBJECT
public:
    // The numbers are part of the ribbon description's contract.  Any
    // number a description holds is a value of the type (int), so an
    // unknown one can be refused.
    enum ControlType : int {
        Widget = 0,
        PushButton = 1,
        CheckBox = 2,
        RadioButton = 3,
        ToolButton = 4,
        ComboBox = 5,
        SpinBox = 6,
        FontComboBox = 7,
        DoubleSpinBox = 8,
        Slider = 9,
        ProgressBar = 10,
        Label = 11,
        LineEdit = 12,
        DateTimeEdit = 13,
        DateEdit = 14,
        TimeEdit = 15,
        CustomWidget = 16,
        Invalid = 17
    };
    Q_ENUM(ControlType)

    // A kind outside 0..16 becomes Invalid: no content widget at all.
    MXRibbonControl(ControlType kind, QWidget *parent);
    ~MXRibbonControl() override;

    int type() const;
    QWidget *contentWidget() const;
    // Replaces the content widget (the old one is deleted later) and points
    // the forwarder at the new one.  Null or the current widget: ignored.
    void setContentWidget(QWidget *w);

    int rowSpan() const;
    void setRowSpan(int span);
    int colSpan() const;
    void setColSpan(int span);

    // The content widget's property; invalid for an empty name or without
    // content widget.  The flag is not used.
    QVariant widgetProperty(QString name, bool = false) const;

    // With an empty `property`: sets the content widget's property `name`
    // directly.  Otherwise `name` is a reason key and `property` a boolean
    // property: the reason's vote is recorded, and the property becomes true
    // only while every reason ever given for it last voted true.  Returns
    // what QObject::setProperty returned (false for a dynamic property);
    // false without effect for an empty name or without content widget.
    bool setWidgetProperty(QString name, QVariant value, QString property = QString());

signals:
    void contentWidgetChanged(QWidget *w);
    // One emission per emission of any signal of the content widget (and of
    // a combo box's line edit), during it: the signal's signature and
    // pointers to its arguments, valid only while this signal is delivered.
    void sendSignal(QString name, QList<void *> values);

private:
    void onSendSignal(QString name, QList<void *> values);

    Q_DECLARE_PRIVATE_D(m_d, MXRibbonControl)
    QScopedPointer<MXRibbonControlPrivate> m_d;
};

#endif // MXRIBBONCONTROL_H
