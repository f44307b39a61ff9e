/*
 * Builds a small fixed-size dialog with one address field and an OK button, and hands back the
 * typed text. Clicking the button runs slotOkClicked(), which accepts the dialog. GetDocPath()
 * reads the field itself, so it must be called before the dialog is destroyed.
 */
#include "MXCloudDocDialog.h"

#include "MXDialogParts_p.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both are in unscaled pixels: 407 + 2 * 30 makes the dialog 467 wide before scaling.
const int kEditWidth = 407;
const int kMargin = 30;

} // namespace

MXCloudDocDialog::MXCloudDocDialog(QWidget *parent)
    : MXDialog(parent)
{
    createWindow();
    // Wide enough for the address field and the margins beside it: a
    // narrower dialog would cut the field off.
    setFixedSize(MXUtil_scalePixel(kEditWidth + 2 * kMargin), MXUtil_scalePixel(200));
    setWindowTitle(tr("远程文件"));
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
}

void MXCloudDocDialog::createWindow()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(
        MXUtil_scalePixel(kMargin), 0, MXUtil_scalePixel(kMargin), MXUtil_scalePixel(kMargin));
    layout->setSpacing(MXUtil_scalePixel(10));

    auto *row = new QHBoxLayout;
    m_edit = new QLineEdit(central);
    m_edit->setFixedWidth(MXUtil_scalePixel(kEditWidth));
    m_edit->setPlaceholderText(tr("https://"));
    row->addWidget(m_edit);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(MXUtil_scalePixel(5));
    buttons->addStretch();
    m_ok = new QPushButton(tr("确定"), central);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &MXCloudDocDialog::slotOkClicked);
    setCentralWidget(central);
}

QString MXCloudDocDialog::GetDocPath() const
{
    return m_edit->text();
}

void MXCloudDocDialog::slotOkClicked()
{
    // A direct call of the slot has no sender and does nothing; the button's click is what
    // accepts.
    if (sender() == m_ok)
        accept();
}
