// The field property dock of the designer window: it shows the property
// sheet of the field the canvas selects (each field owns its sheet).
#ifndef MXFIELDPROPERTYPANEL_H
#define MXFIELDPROPERTYPANEL_H

#include "MXPanel.h"

#include <QPointer>

#include "FieldItem.h"

class MXFieldPropertyPanel : public MXPanel
{
    Q_OBJECT
public:
    explicit MXFieldPropertyPanel(const QString &title, QWidget *parent = nullptr,
                                  Qt::WindowFlags flags = Qt::WindowFlags());

    // The field's sheet becomes the dock's widget; null shows nothing.
    void showField(FieldItem *field);
    QSize minimumSizeHint() const override;
    void OnUpdateContent() override;
    FieldItem *shownField() const { return m_shown; }

private:
    QPointer<FieldItem> m_shown;
};

#endif // MXFIELDPROPERTYPANEL_H
