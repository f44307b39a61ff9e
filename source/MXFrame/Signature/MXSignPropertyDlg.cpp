/*
 * Shows the outcome of one verified signature and lets the user open its signer certificate. Load
 * turns the row from setVerifyRow into an entry the dialog owns, and a panel draws that entry. The
 * row and the component manager have to be set before Load, because a second Load returns at once.
 */
#include "MXSignPropertyDlg.h"

#include "MXCerPropertyDlg.h"
#include "MXDialogParts_p.h"
#include "MXVerifyEntry.h"
#include "MXVerifyPanel.h"

#include <QVBoxLayout>

MXSignPropertyDlg::MXSignPropertyDlg(QWidget *parent)
    : MXDialog(parent)
{
    mxFrameDialog(this, 680, 560, tr("签章验证"));
}

MXSignPropertyDlg::~MXSignPropertyDlg() = default;

void MXSignPropertyDlg::setVerifyRow(stVerifySignData *row)
{
    m_row.reset(row);
}

bool MXSignPropertyDlg::Load()
{
    if (m_panel)
        return true;
    // The name is copied before release() empties m_row, since argument order within one call is
    // not fixed; take then owns the row.
    const QString provider = m_row ? m_row->providerName : QString();
    m_entry = MXVerifyEntry::take(m_row.release(), m_manager, provider, this);
    auto *window = new QWidget(this);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(MXUtil_scalePixel(10), 0, MXUtil_scalePixel(10),
                               MXUtil_scalePixel(30));
    layout->setSpacing(MXUtil_scalePixel(10));
    m_panel = new MXVerifyPanel(window);
    layout->addWidget(m_panel);
    m_panel->showEntry(m_entry.get());
    connect(m_panel->okButton(), &QPushButton::clicked, this, &MXSignPropertyDlg::slotOkClicked);
    connect(m_panel, &MXVerifyPanel::certificateRequested, this,
            [this] { openSignatureCerDlg(); });
    setCentralWidget(window);
    return true;
}

void MXSignPropertyDlg::slotOkClicked()
{
    accept();
}

void MXSignPropertyDlg::openSignatureCerDlg(QString)
{
    MXCerPropertyDlg::showFor(m_entry.get(), this);
}

QString MXSignPropertyDlg::formatSignTime(QString text)
{
    bool ofForm = false;
    const QDateTime instant = MXVerifyEntry::parseUtcText(text, &ofForm);
    if (!ofForm)
        return text;
    if (!instant.isValid())
        return QString();
    // Adding the hours makes the text independent of the machine's zone: "240131170000Z" gives
    // "2024-02-01 01:00:00".
    return instant.addSecs(8 * 3600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString MXSignPropertyDlg::zoneMark()
{
    return QStringLiteral(" (UTC+8)");
}

QString MXSignPropertyDlg::shownSignTime(const QString &text)
{
    bool ofForm = false;
    // formatSignTime also returns foreign texts unchanged, so its result alone cannot tell whether
    // the zone mark is due.
    const bool converted = MXVerifyEntry::parseUtcText(text, &ofForm).isValid() && ofForm;
    const QString shown = formatSignTime(text);
    return converted && !shown.isEmpty() ? shown + zoneMark() : shown;
}
