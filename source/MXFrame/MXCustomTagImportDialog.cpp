/*
 * Offers a fixed list of semantic tree templates and keeps the file name that belongs to the
 * selected row. The constructor builds the widgets first and connects them afterwards, because the
 * connections need the list and the button to exist. From then on a selection change rewrites
 * m_fileName, and a caller runs the dialog and reads the name through getImportName().
 */
#include "MXCustomTagImportDialog.h"

#include "MXDialogParts_p.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

const QString kFullTemplate = QStringLiteral("语义树模板.xml");

} // namespace

MXCustomTagImportDialog::MXCustomTagImportDialog(QWidget *parent)
    : MXDialog(parent)
{
    setObjectName(QStringLiteral("MXCustomTagImportDialog"));
    initDlgData();
    createWindow();
    createConnects();
}

QString MXCustomTagImportDialog::getImportName() const
{
    return m_fileName;
}

void MXCustomTagImportDialog::initDlgData() { }

void MXCustomTagImportDialog::createWindow()
{
    auto *content = new QWidget(this);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(
        MXUtil_scalePixel(30), 0, MXUtil_scalePixel(37), MXUtil_scalePixel(37));
    outer->setSpacing(MXUtil_scalePixel(10));

    auto *listRow = new QHBoxLayout;
    listRow->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(content);
    // The translated title is only shown; the file name travels in Qt::UserRole, so a change of
    // language does not change what the dialog returns.
    const QPair<QString, QString> templates[] = {
        {QCoreApplication::translate("MXCustomTagImportDialog", "电子公文"), kFullTemplate},
        {QCoreApplication::translate("MXCustomTagImportDialog", "最简公文"),
            QStringLiteral("语义树模板最简.xml")},
    };
    for (const auto &entry : templates) {
        auto *item = new QListWidgetItem(entry.first, m_list);
        item->setData(Qt::UserRole, entry.second);
    }
    listRow->addWidget(m_list);
    outer->addLayout(listRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addSpacing(MXUtil_scalePixel(5));
    buttonRow->addStretch();
    m_ok = new QPushButton(QCoreApplication::translate("MXCustomTagImportDialog", "确定"), content);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttonRow->addWidget(m_ok);
    outer->addLayout(buttonRow);

    setCentralWidget(content);
    MXDialog::setFixedSize(MXUtil_scalePixel(576), MXUtil_scalePixel(283));
    setWindowTitle(QCoreApplication::translate("MXCustomTagImportDialog", "导入语义模板"));
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
}

void MXCustomTagImportDialog::createConnects()
{
    connect(m_ok, &QPushButton::clicked, this, &MXCustomTagImportDialog::slotOkClicked);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
        &MXCustomTagImportDialog::slotItemClicked);
    m_list->setCurrentRow(0);
    // Must be the file name the first row carries: this line runs after row 0 is selected and
    // would override a different first entry.
    m_fileName = kFullTemplate;
}

void MXCustomTagImportDialog::slotItemClicked()
{
    // An empty selection keeps the earlier name, so a caller still gets a template.
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        m_fileName = selected.first()->data(Qt::UserRole).toString();
}

void MXCustomTagImportDialog::slotOkClicked()
{
    // sender() is null outside a signal, so calling this slot directly does nothing.
    if (sender() == m_ok)
        accept();
}
