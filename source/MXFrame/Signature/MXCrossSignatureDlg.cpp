/*
 * Collects what a cross-page seal needs and puts it into the caller's record. Load has to succeed
 * before the dialog is run, because the input widgets and their connections are made there and not
 * in the constructor. A change of range goes to the record at once, since the distribution dialog
 * behind the link reads it from there. OK passes through the seal check, the page check and the
 * login in that order, and only then takes the manager's current component and seal.
 */
#include "MXCrossSignatureDlg.h"

#include "Log.h"
#include "MXCrossSignatureSetDlg.h"
#include "MXDialogParts_p.h"
#include "MXGlobalManager.h"
#include "MXSealChoice.h"
#include "MXSealRecords.h"
#include "OESPluginManager.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

MXCrossSignatureDlg::MXCrossSignatureDlg(QWidget *frame, stCrossSignature *record,
                                         std::shared_ptr<OESPluginManager> manager)
    : MXDialog(frame)
    , m_manager(std::move(manager))
    , m_frame(frame)
    , m_record(record)
{
    // The manager takes its folder as a byte string, so the path is converted to the encoding used
    // for file names.
    if (!m_manager) {
        const QString folder = MXGlobalManager::instance()->programPath();
        m_manager = std::make_shared<OESPluginManager>(QFile::encodeName(folder).toStdString());
    }
    mxFrameDialog(this, 480, 540, tr("骑缝章"));
}

MXCrossSignatureDlg::~MXCrossSignatureDlg() = default;

bool MXCrossSignatureDlg::Load(QString signName)
{
    MXLOG_INFO(QStringLiteral("[MXCrossSignatureDlg::Load] loading the seal components."));
    // Any result other than 0 stops here, before a widget has been made.
    if (m_manager->Load(m_frame, true, signName) != 0)
        return false;
    createWindow();
    createConnects();
    return true;
}

int MXCrossSignatureDlg::pageCount() const
{
    // A count of 0 or more set by the caller wins. Otherwise the document is counted anew on each
    // call, so the answer follows the active window.
    return m_pageCount >= 0 ? m_pageCount : MXCrossSignatureSetDlg::activeDocumentPages(m_frame);
}

void MXCrossSignatureDlg::createWindow()
{
    auto *window = new QWidget(this);
    // Load may run again, and the plain pointer is about to be overwritten. On the first run it is
    // null and delete does nothing.
    delete m_choice;
    m_choice = new MXSealChoice(m_manager, m_frame, window);
    m_choice->build(window);

    m_rangeBox = new QComboBox(window);
    m_rangeBox->setItemDelegate(new QStyledItemDelegate(m_rangeBox));
    // The item data are the range kinds that rangePages understands: 0 keeps every page, 1 the odd
    // ones, 2 the even ones.
    m_rangeBox->addItem(tr("所有页"), 0);
    m_rangeBox->addItem(tr("奇数页"), 1);
    m_rangeBox->addItem(tr("偶数页"), 2);
    m_link = new QLabel(QStringLiteral("<a href = 骑缝章设置>%1</a>").arg(tr("骑缝章设置")), window);
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_link.data(), &QLabel::linkActivated, this,
            &MXCrossSignatureDlg::openCrossSignatureSetDlg);

    QGridLayout *grid = MXSealChoice::makeGrid();
    grid->addWidget(m_choice->providerLabel(), 0, 1);
    grid->addWidget(m_choice->providerBox(), 0, 2, 1, 2);
    grid->addWidget(m_choice->sealLabel(), 1, 1);
    grid->addWidget(m_choice->sealBox(), 1, 2, 1, 2);
    grid->addWidget(m_choice->passwordLabel(), 2, 1);
    grid->addWidget(m_choice->passwordEdit(), 2, 2);
    grid->addWidget(m_choice->rememberBox(), 2, 3);
    grid->addWidget(new QLabel(tr("页面范围："), window), 3, 1);
    grid->addWidget(m_rangeBox, 3, 2);
    grid->addWidget(m_link, 3, 3);

    m_ok = m_choice->layOutWindow(window, grid, 37);
    setCentralWidget(window);
    m_choice->passwordEdit()->setFocus();
}

void MXCrossSignatureDlg::createConnects()
{
    // Connected after the box has been filled, so adding the entries does not reach the slot.
    connect(m_rangeBox.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXCrossSignatureDlg::slotPageRangeChanged);
    connect(m_ok.data(), &QPushButton::clicked, this, &MXCrossSignatureDlg::slotOkClicked);
}

void MXCrossSignatureDlg::slotPageRangeChanged(int index)
{
    // The distribution dialog lists the pages of the range the record holds.
    if (m_record && m_rangeBox)
        m_record->pageRangeKind = m_rangeBox->itemData(index).toInt();
}

void MXCrossSignatureDlg::openCrossSignatureSetDlg(const QString &link)
{
    Q_UNUSED(link);
    clearMousePress();
    // The settings dialog works on the same record, so what is accepted there stays even if this
    // dialog is cancelled. If the frame is gone, this dialog becomes the parent.
    MXCrossSignatureSetDlg settings(m_frame ? m_frame.data() : this, m_record, pageCount());
    settings.doModel();
}

void MXCrossSignatureDlg::tell(const QString &text)
{
    OESPluginManager::showMessage(m_frame, tr("提示"), text);
}

// Needs a record, which slotOkClicked has checked. For kind 5 the pages in the list must equal the
// current range: a list for pages 1 and 2 is refused once the range yields 1, 2 and 3.
bool MXCrossSignatureDlg::checkPages()
{
    const QList<int> pages = MXCrossSignatureSetDlg::rangePages(pageCount(), m_record->pageRangeKind);
    if (pages.size() < 2) {
        tell(tr("签章的页数不能少于2页！"));
        return false;
    }
    // A custom list accepted for another range would seal the wrong pages.
    if (m_record->distributionKind == 5
        && MXCrossSignatureSetDlg::listedPages(m_record->customList) != pages) {
        tell(tr("页面范围已改变，请重新设置骑缝章页面分配！"));
        return false;
    }
    return true;
}

void MXCrossSignatureDlg::slotOkClicked()
{
    if (!m_record || !m_choice)
        return;
    if (!m_choice->checkSeal())
        return;
    // The box signals changes only, so a range never touched reaches the record here. checkPages
    // reads it from the record and has to come after this line.
    m_record->pageRangeKind = m_rangeBox->currentData().toInt();
    if (!checkPages())
        return;
    // The login follows the page check, so an unsuitable range is reported without one.
    if (!m_choice->logIn())
        return;
    m_record->functions = m_manager->GetCurOES();
    // When the copy fails the dialog stays open with functions already set, so the record is
    // complete only after acceptance.
    if (!m_record->copySeal(m_manager->GetCurSeal())) {
        MXLOG_WARN(QStringLiteral("[MXCrossSignatureDlg] out of memory copying the seal."));
        tell(tr("请选择电子印章！"));
        return;
    }
    accept();
}
