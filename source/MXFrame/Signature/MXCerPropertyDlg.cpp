/*
 * Shows one certificate in three tabs and saves it to disk. The constructor stores the certificate
 * pointer and the signing instant before it builds the window, because the page builders read both
 * while they fill their labels and table. The pages are a snapshot from that moment; afterwards a
 * click in the table copies a value into the box below it. Export runs in two stages:
 * slotExportClicked settles the path and the question of overwriting, then exportTo encodes and
 * writes. showFor wraps construction and running for one verified entry.
 */
#include "MXCerPropertyDlg.h"

#include "Log.h"
#include "MXCertTool.h"
#include "MXFormat.h"
#include "MXDialogParts_p.h"
#include "MXFileDialog.h"
#include "MXScrollCentralArea.h"
#include "MXSignPropertyDlg.h"
#include "MXTinyTabWidget.h"
#include "MXVerifyEntry.h"
#include "OESPluginManager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSaveFile>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// In Qt's pattern MM is the month and mm the minutes; without an AM/PM marker hh counts 24 hours,
// so seven past two in the afternoon prints as 14:07:00.
const char kDateTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// PEM: base64 in lines of 64 characters between the two marker lines.
QByteArray pemOf(const QByteArray &der)
{
    // toBase64 returns one unbroken string, so the line breaks have to be put in by the loop.
    const QByteArray base64 = der.toBase64();
    QByteArray pem("-----BEGIN CERTIFICATE-----\n");
    // mid stops at the end of the data, so the last line may be shorter: 100 characters give lines
    // of 64 and 36.
    for (int at = 0; at < base64.size(); at += 64)
        pem += base64.mid(at, 64) + '\n';
    pem += "-----END CERTIFICATE-----\n";
    return pem;
}

// Label for text read from the certificate, whose content and length are not known beforehand.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // With automatic detection a name containing angle brackets could be rendered as rich text;
    // this shows it literally.
    label->setTextFormat(Qt::PlainText);
    // The ignored width hint lets the layout cut a long name instead of widening the page for it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(text);
    return label;
}

} // namespace

// The certificate is borrowed, not owned, and must outlive the dialog. It may be null: the pages
// then show captions with empty values and the export button is disabled.
MXCerPropertyDlg::MXCerPropertyDlg(MXCertTool *certificate, QWidget *parent,
                                   const QDateTime &signedAt)
    : MXDialog(parent)
    , m_certificate(certificate)
    , m_signedAt(signedAt)
{
    createWindow();
    mxFrameDialog(this, 560, 625, tr("证书"));
}

MXCerPropertyDlg::~MXCerPropertyDlg() = default;

void MXCerPropertyDlg::showFor(const MXVerifyEntry *entry, MXDialog *parent)
{
    // The press on the link may have begun a drag of the parent.
    if (parent)
        parent->clearMousePress();
    if (!entry || !entry->hasCertificate())
        return;
    // The dialog uses the certificate held by the entry, so the entry must stay alive until
    // doModel returns.
    MXCerPropertyDlg dialog(entry->certificate.get(), parent, entry->signInstant());
    dialog.doModel();
}

QString MXCerPropertyDlg::validityAt(const MXCertTool *certificate, const QDateTime &instant)
{
    // An empty result also covers a missing certificate; createPageBase takes it as the sign to
    // leave the row out.
    if (!certificate || !instant.isValid())
        return QString();
    const QDateTime from = certificate->notBeforeUtc(), to = certificate->notAfterUtc();
    // Both limits are inclusive: an instant equal to the start or the end still counts as within
    // the period. A limit that could not be read is skipped and the other one decides. QDateTime
    // compares points in time, so the instant need not be in UTC itself.
    if (from.isValid() && instant < from)
        return tr("尚未生效");
    if (to.isValid() && instant > to)
        return tr("已过期");
    return tr("有效");
}

void MXCerPropertyDlg::createWindow()
{
    m_tabs = new MXTinyTabWidget(this, true);
    m_tabs->setTabPosition(MXTinyTabWidget::TabPosition(0));
    m_tabs->setTabSpace(5);
    auto *base = new MXScrollCentralArea;
    auto *detail = new MXScrollCentralArea;
    auto *explain = new MXScrollCentralArea;
    createPageBase(base);
    createPageDetail(detail);
    createPageExplain(explain);
    m_tabs->addTab(base, tr("基本信息"));
    m_tabs->addTab(detail, tr("详细信息"));
    m_tabs->addTab(explain, tr("声明"));

    auto *window = new QWidget(this);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(MXUtil_scalePixel(30), 0, MXUtil_scalePixel(30),
                              MXUtil_scalePixel(30));
    outer->setSpacing(MXUtil_scalePixel(10));
    // The tabs were created before their container existed and move into it here.
    m_tabs->setParent(window);
    outer->addWidget(m_tabs);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(MXUtil_scalePixel(10));
    m_export = new QPushButton(tr("导出证书…"), window);
    // Without certificate bytes there is nothing to write. slotExportClicked repeats the test
    // because it is a public slot and can be called without the button.
    m_export->setEnabled(m_certificate && !m_certificate->certificateData().isEmpty());
    buttons->addWidget(m_export);
    buttons->addStretch();
    m_ok = new QPushButton(tr("确定"), window);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &MXCerPropertyDlg::slotOkClicked);
    connect(m_export, &QPushButton::clicked, this, &MXCerPropertyDlg::slotExportClicked);
    setCentralWidget(window);
}

void MXCerPropertyDlg::createPageBase(MXScrollCentralArea *page)
{
    if (!page)
        return;
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    // The caption has column 0 and the value spans the other four, so spare width is shared 4 to
    // 17 between them.
    const int stretches[] = {4, 4, 1, 4, 8};
    for (int column = 0; column < 5; ++column)
        grid->setColumnStretch(column, stretches[column]);
    // The day alone is shown here; the detail page gives the same limits with their time.
    const QString from = m_certificate ? MXFormat_date(m_certificate->notBefore().date()) : QString();
    const QString to = m_certificate ? MXFormat_date(m_certificate->notAfter().date()) : QString();
    QList<QPair<QString, QString>> rows{
        {tr("颁发给："), m_certificate ? m_certificate->getSubjectCN() : QString()},
        {tr("颁发者："), m_certificate ? m_certificate->getIssuerCN() : QString()},
        {tr("有效期从"), QLatin1Char(' ') + from + tr(" 到 ") + to}};
    // The row about the signing time is appended only when there is an answer, so a certificate
    // opened on its own gets three rows and one opened for a signature four.
    const QString atSigning = validityAt(m_certificate, m_signedAt);
    if (!atSigning.isEmpty())
        rows.append({tr("签章时："), atSigning});
    int row = 0;
    for (const auto &pair : rows) {
        grid->addWidget(new QLabel(pair.first, content), row, 0);
        grid->addWidget(plainLabel(pair.second, content), row, 1, 1, 4);
        grid->setRowStretch(row, 1);
        ++row;
    }
    // After the loop row is the first unused grid row. Its stretch of 5 gathers the spare height
    // below the text: with three rows it takes 5 parts of 8.
    grid->setRowStretch(row, 5);
    page->setWidget(content);
}

// Builds the field table and the box that shows a clicked value in full. With a null certificate
// the captions remain and the values are empty.
void MXCerPropertyDlg::createPageDetail(MXScrollCentralArea *page)
{
    if (!page)
        return;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    m_table = new QTableWidget(0, 2, content);
    m_table->setHorizontalHeaderLabels({tr("字段"), tr("值")});
    m_table->horizontalHeader()->setEnabled(false);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setColumnWidth(0, MXUtil_scalePixel(140));
    m_table->setColumnWidth(1, MXUtil_scalePixel(290));
    // The value column takes whatever width is left, so the 290 set above is just its starting
    // size.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setStyleSheet(QStringLiteral("QTableWidget{gridline-color:rgb(204,204,204);}"));
    m_table->setFixedHeight(MXUtil_scalePixel(300));
    const MXCertTool *c = m_certificate;
    // The reader gives the certificate's times as the wall-clock time of
    // UTC+8: marked so, like the seal times.
    auto time = [](const QDateTime &t) {
        // An invalid time gives an empty cell rather than a zone mark standing alone.
        return t.isValid() ? t.toString(QLatin1String(kDateTimeFormat)) + MXSignPropertyDlg::zoneMark() : QString();
    };
    // The order here is the order of the table rows. The public key is binary and is written as
    // hex, two digits for a byte.
    const QList<QPair<QString, QString>> rows{
        {tr("版本"), c ? c->version() : QString()},
        {tr("序列号"), c ? c->serialNumber() : QString()},
        {tr("签名算法"), c ? c->algName() : QString()},
        {tr("颁发者"), c ? c->getIssuerCN() : QString()},
        {tr("有效期从"), c ? time(c->notBefore()) : QString()},
        {tr("到"), c ? time(c->notAfter()) : QString()},
        {tr("使用者"), c ? c->getSubjectCN() : QString()},
        {tr("公钥"), c ? QString::fromLatin1(c->getPublicKeyData().toHex()) : QString()},
        {tr("公钥参数"), c ? c->getSubjectPublicKeyAlgorithm2() : QString()},
        {tr("基本约束"), c ? c->getBasicConstraints() : QString()},
        {tr("密钥用法"), c ? c->getKeyUsage() : QString()},
        {tr("CRL分发点"), c ? c->getCRLDistribution() : QString()},
        {tr("颁发机构密钥标识符"), c ? c->getKeyIdentifier() : QString()},
        {tr("使用者秘钥标识"), c ? c->getSubjectKeyIdentifier() : QString()},
        {tr("指纹算法"), c ? c->getFingerPrint() : QString()},
        {tr("指纹"), c ? c->getFingerPrintValue() : QString()}};
    m_table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        auto *field = new QTableWidgetItem(rows.at(row).first);
        auto *value = new QTableWidgetItem(rows.at(row).second);
        // Caption and value cells carry the same data, so a click on either column fills the box
        // with the value.
        for (QTableWidgetItem *item : {field, value}) {
            item->setData(Qt::UserRole, rows.at(row).second);
            item->setToolTip(rows.at(row).second);
        }
        m_table->setItem(row, 0, field);
        m_table->setItem(row, 1, value);
    }
    connect(m_table, &QTableWidget::itemClicked, this, &MXCerPropertyDlg::onitemClicked);
    m_valueBox = new QTextEdit(this);
    m_valueBox->setParent(content);
    m_valueBox->setReadOnly(true);
    // Being disabled as well as read-only, the box takes no focus and serves purely as a display.
    m_valueBox->setEnabled(false);
    m_valueBox->setAcceptRichText(false);
    m_valueBox->setStyleSheet(QStringLiteral("QTextEdit{border:1px solid rgb(204,204,204);}"));
    m_valueBox->setFixedHeight(MXUtil_scalePixel(90));
    layout->addWidget(m_table);
    layout->addWidget(m_valueBox);
    layout->addStretch();
    page->setWidget(content);
}

void MXCerPropertyDlg::createPageExplain(MXScrollCentralArea *page)
{
    if (!page)
        return;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    // Each string is one finished line with its own label, and a sentence may run on into the
    // next. A translation has to be divided over the same pieces.
    for (const QString &line :
         {tr("验证电子印章的文档需要使用独立的第三方服务提供商提供的数字证书相关"), tr("服务。"),
          tr("对电子印章文档、创建电子印章文档的证书及相关服务，由第三方服务提供"), tr("商来保障。"),
          tr("请详阅颁发者证书信息。")})
        layout->addWidget(new QLabel(line, content));
    layout->addStretch();
    page->setWidget(content);
}

void MXCerPropertyDlg::slotOkClicked()
{
    accept();
}

void MXCerPropertyDlg::onitemClicked(QTableWidgetItem *item)
{
    if (item)
        m_valueBox->setPlainText(item->data(Qt::UserRole).toString());
}

void MXCerPropertyDlg::slotExportClicked()
{
    // The file dialog is about to take the mouse, so a press still remembered here must not turn
    // into a drag of this window.
    clearMousePress();
    if (!m_certificate || m_certificate->certificateData().isEmpty())
        return;
    const QString filter = tr("DER 证书(*.der);;PEM 证书(*.pem)");
    const QString name = m_certificate->getSubjectCN().isEmpty()
        ? QStringLiteral("certificate")
        : m_certificate->getSubjectCN();
    QString selected;
    // The name may gain the selected entry's suffix after the file dialog
    // returns, so the question about an existing file is asked here, once.
    const QString path = getSaveFileName(this, "导出证书", QDir(QDir::homePath()).filePath(name),
                                         filter, &selected, int(QFileDialog::DontConfirmOverwrite));
    if (path.isEmpty())
        return;
    // Declining ends the export; the file dialog is not opened again.
    if (QFileInfo::exists(path)
        && !OESPluginManager::askQuestion(this, tr("提示"),
                                          tr("“%1”已存在，是否替换？").arg(QDir::toNativeSeparators(path))))
        return;
    // The result can be dropped because exportTo reports a failed write to the user itself.
    exportTo(path);
}

// Returns false silently when there are no bytes, and with a log entry and a box when writing
// fails.
bool MXCerPropertyDlg::exportTo(const QString &path)
{
    const QByteArray der = m_certificate ? m_certificate->certificateData() : QByteArray();
    if (der.isEmpty())
        return false;
    // The part after the last dot decides, not the filter chosen in the file dialog: "a.b.PEM" is
    // written as PEM, "a.pem.bak" as DER.
    const bool pem = QFileInfo(path).suffix().compare(QLatin1String("pem"), Qt::CaseInsensitive) == 0;
    // A file already at path keeps its old content until commit puts the new one in its place.
    QSaveFile file(path);
    const QByteArray bytes = pem ? pemOf(der) : der;
    // The order matters: commit is reached only after a complete write, and a short write counts
    // as a failure.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    // The reason is read before the cleanup, so that it belongs to the step that failed.
    const QString why = file.errorString();
    file.cancelWriting();
    MXLOG_WARN(QStringLiteral("[MXCerPropertyDlg] certificate not saved to %1: %2").arg(path, why));
    OESPluginManager::showPlainText(
        this, tr("证书无法保存到“%1”：%2").arg(QDir::toNativeSeparators(path), why));
    return false;
}
