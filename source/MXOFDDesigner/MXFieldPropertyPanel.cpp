/*
 * Lends one field's property sheet at a time to a fixed dock on the right side of the window. The
 * dock does not keep a sheet: showField hands the old one back to its field's canvas before it
 * takes the next, and a guarded pointer remembers which field lent it.
 */
#include "MXFieldPropertyPanel.h"

#include "FieldItem.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"
#include "QtTreePropertyBrowser.h"

MXFieldPropertyPanel::MXFieldPropertyPanel(const QString &title, QWidget *parent, Qt::WindowFlags flags)
    : MXPanel(title, parent, flags)
{
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::RightDockWidgetArea);
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qdockwidget.qss")));
    setMinimumWidth(MXUtil_scalePixel(200));
}

void MXFieldPropertyPanel::showField(FieldItem *field)
{
    QWidget *sheet = field ? field->propertyBrowser() : nullptr;
    if (widget() == sheet && sheet)
        return;
    // The sheet shown before belongs to its field: it goes back, hidden,
    // to the field's canvas.
    QWidget *old = widget();
    // A field destroyed meanwhile reads as null through the QPointer, so nothing is handed back
    // for it.
    if (old && m_shown && old == m_shown->propertyBrowser() && m_shown->canvas()) {
        old->hide();
        old->setParent(m_shown->canvas());
    }
    m_shown = field;
    setWidget(sheet);
    if (sheet)
        sheet->show();
}

QSize MXFieldPropertyPanel::minimumSizeHint() const
{
    return QSize(MXUtil_scalePixel(200), MXUtil_scalePixel(200));
}

void MXFieldPropertyPanel::OnUpdateContent()
{
    // Drops the explicit width set in the constructor, which leaves minimumSizeHint as the dock's
    // own lower bound.
    setMinimumWidth(MXUtil_scalePixel(0));
}
