#include "MXRibbonSystemButton.h"

#include "MXRibbonSystemMenu.h"

MXRibbonSystemButton::MXRibbonSystemButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new MXRibbonSystemMenu(this))
{
    connect(this, &QPushButton::clicked, this, &MXRibbonSystemButton::onSystemBtnClicked);
}

void MXRibbonSystemButton::onSystemBtnClicked()
{
    // A pop-up window without an event loop of its own: it closes on a
    // choice or on a click outside it.
    m_menu->move(mapToGlobal(QPoint(0, height() - 1)));
    m_menu->show();
}
