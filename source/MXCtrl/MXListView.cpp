/*
 * Ties a list view to its own model and delegate. A fill loads the model and then attaches both
 * through showModel; later fills reach the view through the model's reset. The appearance setters
 * only store values for the delegate and request no repaint, so a change shows when a row is next
 * painted.
 */
#include "MXListView.h"

#include "MXListDelegate.h"
#include "MXListModel.h"

MXListView::MXListView(QWidget *parent)
    : QListView(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    // Hover events tell the delegate which row is under the pointer.
    viewport()->setAttribute(Qt::WA_Hover);
    m_model = new MXListModel(this);
    m_delegate = new MXListDelegate(this);
    // A double click on a group row opens or closes it; the model ignores item rows.
    connect(this, &QListView::doubleClicked, m_model, &MXListModel::collapse);
}

MXListView::~MXListView()
{
    // The view lets go of the model and delegate before they go.
    setModel(nullptr);
    setItemDelegate(nullptr);
    // Both are children of the view; deleting them here also removes them from its child list, so
    // they are not deleted twice.
    delete m_model;
    delete m_delegate;
}

void MXListView::showModel()
{
    // Runs after a failed fill too, so the view then shows whatever the model already held.
    if (model() != m_model)
        setModel(m_model);
    if (itemDelegate() != m_delegate)
        setItemDelegate(m_delegate);
}

void MXListView::readData(QString xmlFileName)
{
    m_model->readData(xmlFileName);
    showModel();
}

void MXListView::readDataString(QString xmlString)
{
    m_model->readDataString(xmlString);
    showModel();
}

void MXListView::setData(QStringList listItem)
{
    m_model->setItems(listItem);
    showModel();
}

void MXListView::setInfoVisible(bool visible)
{
    m_infoVisible = visible;
}

void MXListView::setLineVisible(bool visible)
{
    m_lineVisible = visible;
}

void MXListView::setIconBgcVisible(bool visible)
{
    m_iconBgcVisible = visible;
}

void MXListView::setIconStyle(MXListView::IconStyle style)
{
    m_iconStyle = style;
}

void MXListView::setLineColor(QColor color)
{
    m_lineColor = color;
}

// Mind the order, shared with setTextColor: normal, selected, hover.
void MXListView::setBackColor(QColor normalColor, QColor selectedColor, QColor hoverColor)
{
    m_normalBackground = normalColor;
    m_selectedBackground = selectedColor;
    m_hoverBackground = hoverColor;
}

void MXListView::setTextColor(QColor normalColor, QColor selectedColor, QColor hoverColor)
{
    m_normalTextColor = normalColor;
    m_selectedTextColor = selectedColor;
    m_hoverTextColor = hoverColor;
}
