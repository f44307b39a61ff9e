/*
 * Hosts one MXFindCtrl inside the margins of a dialog and forwards findNext() to it, so the search
 * state lives in the control.
 */
#include "MXFindDialog.h"

#include "MXDialogParts_p.h"
#include "MXFindCtrl.h"
#include "MXFrame.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

MXFindDialog::MXFindDialog(MXFrame *frame)
    : MXDialog(frame)
{
    createWindow();
    createConnects();
    initDlgData();
    mxFrameDialog(this, 516, 260, tr("查找"));
}

MXFindDialog::~MXFindDialog() = default;

void MXFindDialog::findNext()
{
    m_ctrl->slotFind();
}

void MXFindDialog::createWindow()
{
    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    outer->setMargin(0);
    auto *row = new QHBoxLayout;
    row->setMargin(0);
    outer->addLayout(row);
    // The frame is the control's parent only until addWidget() moves it under central; the control
    // keeps its own pointer to the frame for finding the active window.
    m_ctrl = new MXFindCtrl(qobject_cast<MXFrame *>(parentWidget()));
    row->addWidget(m_ctrl);
    outer->setContentsMargins(MXUtil_scalePixel(35), 0, MXUtil_scalePixel(35), MXUtil_scalePixel(30));
    setCentralWidget(central);
}

void MXFindDialog::createConnects() { }

void MXFindDialog::initDlgData() { }
