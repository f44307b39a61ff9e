/*
 * Keeps the row shown in the field tree and the field selected on the canvas in step. A click goes
 * from the view through the panel's signal to the canvas; the other way, setCurrentField looks up
 * the field's row in the model and selects it. Around a change of the canvas's lists the current
 * field is held and then selected again, which depends on the order of the connections in the
 * constructor.
 */
#include "MXFieldListPanel.h"

#include "FieldItem.h"
#include "FieldListModel.h"
#include "TemplateDesignScene.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QHeaderView>

QSize FieldListView::sizeHint() const
{
    return QSize(MXUtil_scalePixel(210), MXUtil_scalePixel(200));
}

MXFieldListPanel::MXFieldListPanel(const QString &title, TemplateDesignScene *canvas, Qt::WindowFlags flags)
    : MXPanel(title, canvas, flags), m_canvas(canvas)
{
    m_view = new FieldListView(this);
    // The current field is taken before the model resets and shown again
    // after it, so this connection comes before the model's own.
    connect(canvas, &TemplateDesignScene::listsAboutToChange, this, [this]() { m_kept = currentField(); });
    m_model = new FieldListModel(canvas);
    connect(canvas, &TemplateDesignScene::listsChanged, this, [this]() {
        // The held pointer is a QPointer, so a field destroyed during the change reads as null
        // here and nothing is selected again.
        if (m_kept)
            setCurrentField(m_kept);
        m_kept.clear();
    });
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->setHighlightSections(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->header()->setDefaultSectionSize(MXUtil_scalePixel(50));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setWidget(m_view);
    connect(m_view, &QAbstractItemView::clicked, this, &MXFieldListPanel::fieldItemClicked);
    connect(this, &MXFieldListPanel::selectFieldItemChanged, canvas, &TemplateDesignScene::selectField);
    setContentsMargins(0, 0, 0, MXUtil_scalePixel(10));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qdockwidget.qss")));
    setMinimumWidth(MXUtil_scalePixel(200));
}

FieldItem *MXFieldListPanel::currentField() const
{
    return FieldListModel::fieldOf(m_view->currentIndex());
}

void MXFieldListPanel::fieldItemClicked(const QModelIndex &index)
{
    if (index.row() < 0 || index.column() < 0 || !m_model)
        return;
    emit selectFieldItemChanged(FieldListModel::fieldOf(index));
}

void MXFieldListPanel::setCurrentField(FieldItem *item)
{
    if (!item || !m_canvas)
        return;
    const QModelIndex first = m_model->indexOf(item, 0);
    // A field the model does not list leaves the current row and the selection as they were.
    if (!first.isValid())
        return;
    const QModelIndex last = m_model->indexOf(item, 1);
    // NoUpdate moves the current index without selecting; the next call then replaces the old
    // selection with both columns. Neither emits clicked, so the canvas is not asked to select the
    // field again.
    m_view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    m_view->expandAll();
}

void MXFieldListPanel::OnUpdateContent()
{
    // Replaces the scaled 200 pixel minimum set by the constructor.
    setMinimumWidth(MXUtil_scalePixel(0));
}
