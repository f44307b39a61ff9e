/*
 * Lets the user choose a seal, a placement mode and a page range, and closes with success only
 * after the login. Load first has the shared manager load the components, then builds the widgets
 * and connects them; the seal, provider and password parts come from MXSealChoice. The OK slot
 * checks the seal, the range and the login in that order, and any failure leaves the dialog open.
 * After that the caller reads mode and range through getSignType.
 */
#include "MXSignatureDlg.h"

#include "Log.h"
#include "MXDialogParts_p.h"
#include "MXSealChoice.h"
#include "MXSealRecords.h"
#include "OESPluginManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>

namespace {

// Page range items: their data is what getSignType hands on.
enum RangeItem { RangeAll = 0, RangeOdd = 1, RangeEven = 2, RangeTyped = 3 };

} // namespace

MXSignatureDlg::MXSignatureDlg(QWidget *parent, std::shared_ptr<OESPluginManager> manager)
    : MXDialog(parent)
    , m_manager(std::move(manager))
    , m_parentWidget(parent)
{
    std::printf("[SignatureDlg] create function.\n");
    mxFrameDialog(this, 480, 540, tr("电子印章"));
}

MXSignatureDlg::~MXSignatureDlg() = default;

bool MXSignatureDlg::Load(QString signName)
{
    std::printf("[SignatureDlg::Load] call in...\n");
    if (m_manager->Load(m_parentWidget, true, signName) != 0)
        return false;
    createWindow();
    createConnects();
    return true;
}

void MXSignatureDlg::createWindow()
{
    auto *window = new QWidget(this);
    // A repeated Load replaces the choice object; on the first run the pointer is null and the
    // delete does nothing.
    delete m_choice;
    m_choice = new MXSealChoice(m_manager, m_parentWidget, window);
    m_choice->build(window);

    m_modeBox = new QComboBox(window);
    m_modeBox->setItemDelegate(new QStyledItemDelegate(m_modeBox));
    // The order of these entries is a contract: getSignType hands the index on as the mode, and
    // the slots compare it with SIGN_POSITION_PAGE_RANGE.
    m_modeBox->addItems({tr("鼠标定位单次签章"), tr("鼠标定位连续签章"), tr("鼠标一次定位连续多页签章")});
    m_rangeBox = new QComboBox(window);
    m_rangeBox->setItemDelegate(new QStyledItemDelegate(m_rangeBox));
    m_rangeBox->addItem(tr("所有页"), int(RangeAll));
    m_rangeBox->addItem(tr("奇数页"), int(RangeOdd));
    m_rangeBox->addItem(tr("偶数页"), int(RangeEven));
    m_rangeBox->addItem(QStringLiteral("1,2-3"), int(RangeTyped));
    // What is typed replaces the text of the typed-range item: an item added
    // by Enter would carry no data and read as "all pages".
    m_rangeBox->setInsertPolicy(QComboBox::NoInsert);
    const int rangeWidth = MXUtil_scalePixel(70);
    m_rangeBox->setStyleSheet(QStringLiteral("min-width:%1px;width:%2px;max-width:%3px")
                                  .arg(rangeWidth)
                                  .arg(rangeWidth)
                                  .arg(rangeWidth));
    // The first mode is current from the start and no slot is connected yet, so the range box has
    // to be hidden by hand.
    m_rangeBox->hide();

    QGridLayout *grid = MXSealChoice::makeGrid();
    grid->addWidget(m_choice->providerLabel(), 0, 1);
    grid->addWidget(m_choice->providerBox(), 0, 2, 1, 2);
    grid->addWidget(m_choice->sealLabel(), 1, 1);
    grid->addWidget(m_choice->sealBox(), 1, 2, 1, 2);
    grid->addWidget(new QLabel(tr("定位模式："), window), 2, 1);
    grid->addWidget(m_modeBox, 2, 2);
    grid->addWidget(m_rangeBox, 2, 3);
    grid->addWidget(m_choice->passwordLabel(), 3, 1);
    grid->addWidget(m_choice->passwordEdit(), 3, 2);
    grid->addWidget(m_choice->rememberBox(), 3, 3);

    m_ok = m_choice->layOutWindow(window, grid, 30);
    setCentralWidget(window);
    m_choice->passwordEdit()->setFocus();
}

void MXSignatureDlg::createConnects()
{
    connect(m_modeBox.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXSignatureDlg::slotPosModeChanged);
    connect(m_rangeBox.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXSignatureDlg::slotPageRangeChanged);
    connect(m_ok.data(), &QPushButton::clicked, this, &MXSignatureDlg::slotOkClicked);
}

void MXSignatureDlg::slotPosModeChanged(int index)
{
    m_rangeBox->setVisible(index == SIGN_POSITION_PAGE_RANGE);
}

void MXSignatureDlg::slotPageRangeChanged(int index)
{
    // Only the typed-range item can be edited; with no current item the data reads as 0, which is
    // RangeAll, and the box is not editable.
    const bool typed = m_rangeBox->itemData(index).toInt() == RangeTyped;
    m_rangeBox->setEditable(typed);
    if (typed)
        m_rangeBox->setInsertPolicy(QComboBox::NoInsert);
}

// The choice is read from the item data, so translated captions do not matter. For the typed item
// the text of the edit field counts, without outer spaces.
QString MXSignatureDlg::currentRange() const
{
    switch (m_rangeBox->currentData().toInt()) {
    case RangeOdd:
        return QStringLiteral("odd");
    case RangeEven:
        return QStringLiteral("even");
    case RangeTyped:
        return m_rangeBox->currentText().trimmed();
    default:
        return QStringLiteral("all");
    }
}

void MXSignatureDlg::getSignType(int &mode, QString &pageRange) const
{
    // Before a window exists both arguments keep the caller's values.
    if (!m_modeBox)
        return;
    mode = m_modeBox->currentIndex();
    if (mode == SIGN_POSITION_PAGE_RANGE && m_rangeBox)
        pageRange = currentRange();
}

bool MXSignatureDlg::pageRangeUsable(const QString &range, int pageCount)
{
    // With no page count the upper limit falls away, but form and order are still checked.
    const int last = pageCount > 0 ? pageCount : INT_MAX;
    if (range == QLatin1String("all") || range == QLatin1String("odd"))
        return true;
    // The first even page is page 2, so a document of one page has nothing to seal.
    if (range == QLatin1String("even"))
        return pageCount == 0 || pageCount >= 2;
    // At most nine digits are taken, so the largest number, 999999999, still fits an int and toInt
    // cannot overflow.
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    // Empty parts are kept by split and match nothing, so "1,,3", "1," and an empty text are
    // refused.
    const QStringList items = range.split(QLatin1Char(','));
    for (const QString &text : items) {
        const QRegularExpressionMatch match = item.match(text);
        if (!match.hasMatch())
            return false;
        const int first = match.captured(1).toInt();
        const int second = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // With 5 pages "1,3-5" passes as 1-1 and 3-5, while "0", "4-2" and "3-6" each break one of
        // the three conditions.
        if (first < 1 || second < first || second > last)
            return false;
    }
    return true;
}

void MXSignatureDlg::slotOkClicked()
{
    if (!m_choice->checkSeal())
        return;
    // The range counts only in the mode that shows its box; in the other modes a bad text left in
    // it must not block the user.
    if (m_modeBox->currentIndex() == SIGN_POSITION_PAGE_RANGE
        && !pageRangeUsable(currentRange(), m_pageCount)) {
        OESPluginManager::showMessage(m_parentWidget, tr("提示"),
                                      tr("页码范围无效，请输入文档中的页码，如 1,3-5。"));
        return;
    }
    // The login comes last, so that a missing seal or a bad range is reported before the password
    // is used.
    if (!m_choice->logIn())
        return;
    accept();
}
