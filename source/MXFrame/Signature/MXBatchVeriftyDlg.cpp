/*
 * Turns the verification rows into owned entries, lists them, and shows the chosen one in a panel.
 * The entries must exist before createWindow, which builds the list from them, and a list item
 * finds its entry again through the index stored in it. Clicks and keyboard moves both end in
 * slotItemClicked, which sets m_shown, the entry whose certificate can be opened.
 */
#include "MXBatchVeriftyDlg.h"

#include "MXCerPropertyDlg.h"
#include "MXDialogParts_p.h"
#include "MXSignPropertyDlg.h"
#include "MXVerifyEntry.h"
#include "MXVerifyPanel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>

MXBatchVeriftyDlg::MXBatchVeriftyDlg(OESPluginManager *manager,
                                     QVector<stVerifySignData *> &rows, QWidget *parent)
    : MXDialog(parent)
    , m_manager(manager)
{
    mxFrameDialog(this, 850, 560, tr("批量验证"));
    initSignData(rows);
    createWindow();
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        slotItemClicked(m_list->item(0));
    }
}

// Defined here, where MXVerifyEntry is complete: the header only declares it, and unique_ptr needs
// the full type to delete.
MXBatchVeriftyDlg::~MXBatchVeriftyDlg() = default;

void MXBatchVeriftyDlg::initSignData(QVector<stVerifySignData *> &rows)
{
    m_entries.clear();
    for (stVerifySignData *&row : rows) {
        // The seal is read with the component of the signature's company.
        const QString company = row ? row->company : QString();
        // The company was copied beforehand because the row is given up in this call. A null row
        // is passed on too, with an empty company, so positions still match.
        m_entries.push_back(MXVerifyEntry::take(row, m_manager, company, this));
        row = nullptr;
    }
    rows.clear();
}

void MXBatchVeriftyDlg::createWindow()
{
    auto *window = new QWidget(this);
    m_list = new QListWidget(window);
    m_list->setFixedSize(MXUtil_scalePixel(150), MXUtil_scalePixel(400));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setTextElideMode(Qt::ElideRight);
    const int side = MXUtil_scalePixel(16);
    m_list->setIconSize(QSize(side, side));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const MXVerifyEntry *entry = m_entries[i].get();
        // A seal without a name is numbered from one: the entry at index 1 becomes "签章 2".
        const QString name = entry->sealName.isEmpty()
            ? tr("签章 %1").arg(i + 1)
            : entry->sealName;
        auto *item = new QListWidgetItem(QIcon(mxThemeFile(entry->result.pictureName())), name);
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(name);
        m_list->addItem(item);
    }
    m_panel = new MXVerifyPanel(window);
    auto *layout = new QHBoxLayout(window);
    layout->setContentsMargins(MXUtil_scalePixel(10), 0, MXUtil_scalePixel(10),
                               MXUtil_scalePixel(30));
    layout->addWidget(m_list, 0, Qt::AlignTop);
    layout->addWidget(m_panel, 1);
    connect(m_list, &QListWidget::itemClicked, this, &MXBatchVeriftyDlg::slotItemClicked);
    // Arrow keys move the current item without a click.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { slotItemClicked(current); });
    connect(m_panel->okButton(), &QPushButton::clicked, this, &MXBatchVeriftyDlg::slotOkClicked);
    connect(m_panel, &MXVerifyPanel::certificateRequested, this,
            [this] { openSignatureCerDlg(); });
    setCentralWidget(window);
}

// A null item, or an index outside the entries, leaves the shown entry as it was. With three
// entries, 0 to 2 are accepted.
void MXBatchVeriftyDlg::slotItemClicked(QListWidgetItem *item)
{
    bool ok = false;
    const int index = item ? item->data(Qt::UserRole).toInt(&ok) : -1;
    if (!ok || index < 0 || index >= int(m_entries.size()))
        return;
    // Borrowed from m_entries, which is filled only during construction, so the pointer holds as
    // long as the dialog.
    m_shown = m_entries[size_t(index)].get();
    m_panel->showEntry(m_shown);
}

void MXBatchVeriftyDlg::slotOkClicked()
{
    accept();
}

// The argument is not used; the certificate is that of m_shown, which stays null while the list is
// empty.
void MXBatchVeriftyDlg::openSignatureCerDlg(QString)
{
    MXCerPropertyDlg::showFor(m_shown, this);
}

QString MXBatchVeriftyDlg::formatSignTime(QString text) const
{
    return MXSignPropertyDlg::formatSignTime(text);
}
