/*
 * Decides how one seal is divided among the pages and stores the choice in the record on OK. One
 * button group holds the type, a second the six options that are enabled for the one-sided type;
 * together they map to the distribution kinds 0 to 5. The two options that list pages fill the
 * table through uploadPageList, which starts again from equal shares whenever it runs. Edits are
 * checked one by one in onCellChanged, their sum only on OK. The record is written after the
 * checks for the chosen option have passed, so cancelling leaves it as it was.
 */
#include "MXCrossSignatureSetDlg.h"

#include "Log.h"
#include "MXDialogParts_p.h"
#include "MXFixedChildFrame.h"
#include "MXMainWindow.h"
#include "MXSealRecords.h"
#include "OESPluginManager.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The first column keeps the bare page number under this role, because its visible text is
// translated and cannot be read back reliably.
const int kPageRole = Qt::UserRole;
// Option ids run from 0 to 5 and index the list in createOptions, so this count and that list must
// change together.
const int kOptionCount = 6;
// Options of "单侧多页" that list the pages.
const int kCustomOption = 4;
// Smart and custom are separate options on screen but are both stored as kind 5.
const int kSmartOption = 5;

} // namespace

MXCrossSignatureSetDlg::MXCrossSignatureSetDlg(QWidget *frame, stCrossSignature *record,
                                               int pageCount)
    : MXDialog(frame)
    , m_frame(frame)
    , m_record(record)
    , m_pageCount(pageCount)
{
    mxFrameDialog(this, 800, 540, tr("骑缝章页面分配"));
    // The window comes first: createConnects needs its widgets, and the first filling of the table
    // happens before any slot is attached.
    createWindow();
    createConnects();
}

MXCrossSignatureSetDlg::~MXCrossSignatureSetDlg() = default;

int MXCrossSignatureSetDlg::activeDocumentPages(QWidget *frame)
{
    // The cast gives null for a null frame or one of another class. That, like a window without an
    // active document, counts as 0 pages.
    auto *main = qobject_cast<MXMainWindow *>(frame);
    MXFixedChildFrame *child = main ? main->activeMdiChild() : nullptr;
    return child ? child->getPageCount() : 0;
}

// Page numbers start at 1. For five pages kind 1 gives 1, 3, 5 and kind 2 gives 2, 4; another kind
// gives all five. A count of 0 or less gives an empty list.
QList<int> MXCrossSignatureSetDlg::rangePages(int pageCount, int rangeKind)
{
    QList<int> pages;
    for (int page = 1; page <= pageCount; ++page) {
        if ((rangeKind == 1 && page % 2 == 0) || (rangeKind == 2 && page % 2 == 1))
            continue;
        pages << page;
    }
    return pages;
}

// Reads the page numbers back from the text made by getPageValueList: "1-0.5,2-0.5" gives 1 and 2.
// One malformed item empties the whole result, so a damaged list cannot pass for a shorter valid
// one.
QList<int> MXCrossSignatureSetDlg::listedPages(const QString &list)
{
    QList<int> pages;
    if (list.isEmpty())
        return pages;
    for (const QString &item : list.split(QLatin1Char(','))) {
        bool ok = false;
        const int page = item.section(QLatin1Char('-'), 0, 0).toInt(&ok);
        // section returns the whole text when there is no dash, so a lone "3" would convert; the
        // second test rejects it.
        if (!ok || !item.contains(QLatin1Char('-')))
            return QList<int>();
        pages << page;
    }
    return pages;
}

QLineEdit *MXCrossSignatureSetDlg::field(int number) const
{
    // Fields are found by the object names makeField gives them, numbered 1 to 5. Another number
    // yields null.
    return findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(number));
}

QWidget *MXCrossSignatureSetDlg::createOptions(QWidget *window)
{
    // Without a record the fields start at 20 percent and 2 pages.
    const int share = m_record ? m_record->firstPageShare : 20;
    const int step = m_record ? m_record->pageStep : 2;
    auto makeField = [&](int number) {
        auto *edit = new QLineEdit(window);
        edit->setObjectName(QStringLiteral("Edit%1").arg(number));
        // Fields 1 to 3 hold percentages, 4 and 5 hold page counts. readField divides the numbers
        // in the same way, so a new field has to fit both places.
        const bool isShare = number <= 3;
        edit->setValidator(isShare ? new QIntValidator(kMinShare, kMaxShare, edit)
                                   : new QIntValidator(kMinStep, kMaxStep, edit));
        // Fields of the same sort start with the same value from the record; on OK just those of
        // the chosen option are read.
        edit->setText(QString::number(isShare ? share : step));
        edit->setFixedSize(MXUtil_scalePixel(30), MXUtil_scalePixel(22));
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    };
    // A row of texts and fields: a QString is a label, an int a field.
    auto makeRow = [&](QAbstractButton *button, const QList<QVariant> &parts, int indent) {
        auto *row = new QHBoxLayout;
        row->setSpacing(MXUtil_scalePixel(2));
        row->addSpacing(indent);
        if (button)
            row->addWidget(button);
        for (const QVariant &part : parts) {
            if (part.type() == QVariant::Int)
                row->addWidget(makeField(part.toInt()));
            else
                row->addWidget(new QLabel(part.toString(), window));
        }
        row->addStretch();
        return row;
    };

    auto *column = new QVBoxLayout;
    column->setSpacing(MXUtil_scalePixel(14));
    column->addStretch();
    // Radio buttons under one parent exclude each other by default. Two groups let a type and an
    // option be checked at the same time.
    m_typeGroup = new QButtonGroup(this);
    auto *twoSided = new QRadioButton(tr("对侧双开"), window);
    auto *oneSide = new QRadioButton(tr("单侧多页"), window);
    m_typeGroup->addButton(twoSided, 0);
    m_typeGroup->addButton(oneSide, 1);
    column->addLayout(makeRow(twoSided, {}, 0));
    column->addLayout(makeRow(nullptr, {tr("　　第一页占骑缝章比例："), 1, QStringLiteral("%")}, 0));
    column->addLayout(makeRow(oneSide, {}, 0));

    m_optionGroup = new QButtonGroup(this);
    // The position is the button id, and for the first five the id plus one is the stored kind.
    // The integers are field numbers; field 1 belongs to the two-sided type and is laid out above.
    const QList<QList<QVariant>> options = {
        {tr("首页占骑缝章比例："), 2, tr("%，其余页面平分")},
        {tr("所有页面平分骑缝章")},
        {tr("首页占骑缝章比例："), 3, tr("%，每"), 4, tr("页分配剩余骑缝章，循环分配")},
        {tr("每"), 5, tr("页分配一个骑缝章，循环分配")},
        {tr("自定义分配骑缝章")},
        {tr("智能分配")},
    };
    for (int id = 0; id < kOptionCount; ++id) {
        auto *button = new QRadioButton(window);
        m_optionGroup->addButton(button, id);
        QList<QVariant> parts = options.at(id);
        // A text right after the button is the button's own, so that a
        // click on it chooses the option.
        if (parts.first().type() != QVariant::Int)
            button->setText(parts.takeFirst().toString());
        column->addLayout(makeRow(button, parts, MXUtil_scalePixel(20)));
    }
    column->addStretch();

    auto *holder = new QWidget(window);
    // setLayout moves the buttons, labels and fields under holder, so the style sheet below
    // reaches these fields but not the editor that opens inside the table.
    holder->setLayout(column);
    holder->setStyleSheet(QStringLiteral(
        "QLineEdit{font-size:%1px;border:1px solid #A8AEC0;border-radius:3px;}"
        "QLineEdit:hover{border:1px solid #92B2F0;}")
                              .arg(MXUtil_scalePixel(12)));
    return holder;
}

void MXCrossSignatureSetDlg::createWindow()
{
    auto *window = new QWidget(this);
    QWidget *options = createOptions(window);

    m_table = new QTableWidget(0, 2, window);
    m_table->setHorizontalHeaderLabels({tr("页面"), tr("分配情况")});
    m_table->setColumnWidth(0, MXUtil_scalePixel(75));
    m_table->setColumnWidth(1, MXUtil_scalePixel(200));
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setEnabled(false);
    m_table->verticalHeader()->hide();
    m_table->setFixedWidth(MXUtil_scalePixel(75 + 200 + 4));
    // These triggers apply to the whole table; cells that must not change lose their editable flag
    // in uploadPageList.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(MXUtil_scalePixel(10));
    middle->addWidget(options, 1);
    middle->addWidget(m_table);

    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(MXUtil_scalePixel(10), 0, MXUtil_scalePixel(10),
                              MXUtil_scalePixel(30));
    outer->setSpacing(MXUtil_scalePixel(10));
    outer->addLayout(middle, 1);
    m_ok = mxAddOkRow(outer, window);
    m_ok->setFixedSize(MXUtil_scalePixel(84), MXUtil_scalePixel(30));
    setCentralWidget(window);

    // Kind 0 is the two-sided type, anything else the one-sided. Kinds 1 to 5 check the option one
    // below, so kind 3 checks id 2, and kind 5 reopens as custom. A kind above 5 leaves the
    // options unchecked.
    const int kind = m_record ? m_record->distributionKind : 0;
    m_typeGroup->button(kind != 0 ? 1 : 0)->setChecked(true);
    // setChecked does not emit idClicked, so the enabled state is set here by hand, and so is the
    // table further down.
    slotCrossTypeState(kind != 0 ? 1 : 0);
    if (kind >= 1 && kind <= 5)
        m_optionGroup->button(kind - 1)->setChecked(true);
    uploadPageList();
}

void MXCrossSignatureSetDlg::createConnects()
{
    // The button state is settled first, because uploadPageList reads the checked ids to decide
    // whether to list pages.
    connect(m_typeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        slotCrossTypeState(id);
        uploadPageList();
    });
    connect(m_optionGroup, &QButtonGroup::idClicked, this, [this](int id) {
        slotCrossRangeState(id);
        uploadPageList();
    });
    connect(m_table, &QTableWidget::cellChanged, this, &MXCrossSignatureSetDlg::onCellChanged);
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            &MXCrossSignatureSetDlg::oncellDoubleClicked);
    connect(m_ok, &QPushButton::clicked, this, &MXCrossSignatureSetDlg::slotOkClicked);
}

void MXCrossSignatureSetDlg::slotCrossTypeState(int type)
{
    const bool oneSide = type == 1;
    // An exclusive group keeps one button checked: it lets go while the
    // options are cleared, so that "单侧多页" starts with none chosen.
    if (!oneSide) {
        m_optionGroup->setExclusive(false);
        for (QAbstractButton *button : m_optionGroup->buttons())
            button->setChecked(false);
        m_optionGroup->setExclusive(true);
    }
    // With the two-sided type the options are disabled as well as cleared, so none can be chosen
    // until the type changes.
    for (QAbstractButton *button : m_optionGroup->buttons()) {
        button->setEnabled(oneSide);
        button->update();
    }
}

void MXCrossSignatureSetDlg::slotCrossRangeState(int id)
{
    // An id without a button is ignored.
    if (QAbstractButton *button = m_optionGroup->button(id))
        button->setChecked(true);
}

// Rebuilds the table from the checked buttons and the page range, dropping earlier edits.
// m_filling stays set throughout, because setItem emits cellChanged and onCellChanged would take
// the new cells for user input.
void MXCrossSignatureSetDlg::uploadPageList()
{
    m_filling = true;
    m_editRow = 0;
    m_editColumn = 0;
    // Removing the rows deletes their items. For options that do not list pages the table stays
    // empty.
    m_table->setRowCount(0);
    const int option = m_optionGroup->checkedId();
    const bool listed = m_typeGroup->checkedId() == 1
        && (option == kCustomOption || option == kSmartOption);
    if (listed) {
        // A negative count means the caller gave none, so the frame's active document is counted.
        const int count = m_pageCount >= 0 ? m_pageCount : activeDocumentPages(m_frame);
        const QList<int> pages = rangePages(count, m_record ? m_record->pageRangeKind : 0);
        const int rows = pages.size();
        m_table->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            auto *page = new QTableWidgetItem(tr("第%1页").arg(pages.at(row)));
            page->setData(kPageRole, pages.at(row));
            page->setFlags(page->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, 0, page);
            // Integer division rounds down and the last page takes the remainder, so the sum is
            // 100: three pages get 33, 33 and 34, seven get 14 six times and then 16. Above 100
            // pages the equal share is 0, which checkTable refuses. The loop does not run for zero
            // rows, so there is no division by zero.
            const int equal = 100 / rows;
            const int percent = row + 1 < rows ? equal : 100 - equal * (rows - 1);
            auto *share = new QTableWidgetItem(QString::number(percent) + QLatin1Char('%'));
            // Smart shares are fixed; only the custom option leaves this column editable.
            if (option == kSmartOption)
                share->setFlags(share->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, 1, share);
        }
    }
    m_filling = false;
}

void MXCrossSignatureSetDlg::oncellDoubleClicked(int row, int column)
{
    m_editRow = row;
    m_editColumn = column;
}

void MXCrossSignatureSetDlg::onCellChanged(int row, int column)
{
    // Every change but the dialog's own is the user's, however the cell
    // was opened (a double-click, F2).
    if (m_filling || column != 1)
        return;
    QTableWidgetItem *item = m_table->item(row, column);
    if (!item)
        return;
    // Spaces and one percent sign are optional: "40", "40%" and "40 %" are all read as 40.
    QString text = item->text().trimmed();
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Besides 0 and 101 this catches text that is not a whole number, such as "33.5".
    if (!ok || value < 1 || value > 100) {
        // The table is not refilled while its model is still reporting the
        // edit: the box and the refill come once the edit has ended.
        QMetaObject::invokeMethod(this, &MXCrossSignatureSetDlg::refuseShare, Qt::QueuedConnection);
        return;
    }
    // The share is rewritten in one form ending in the percent sign, which checkTable and
    // getPageValueList rely on when they cut off the last character. The flag stops this write
    // from calling the slot again.
    m_filling = true;
    item->setText(QString::number(value) + QLatin1Char('%'));
    m_filling = false;
}

void MXCrossSignatureSetDlg::refuseShare()
{
    OESPluginManager::showMessage(this, tr("提示"), tr("无效比例，每页分配比例在1~100"));
    // The refill resets the entire column to equal shares, not just the refused cell.
    uploadPageList();
}

// Gives page and fraction pairs in table order: the odd pages of five with equal shares become
// "1-0.33,3-0.33,5-0.34". An empty table gives an empty string.
QString MXCrossSignatureSetDlg::getPageValueList() const
{
    QStringList items;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *page = m_table->item(row, 0);
        const QTableWidgetItem *share = m_table->item(row, 1);
        if (!page || !share)
            continue;
        const int percent = share->text().chopped(1).toInt();
        // QString::number is the C locale's: a decimal comma would split an
        // item of the engine's list.
        items << QString::number(page->data(kPageRole).toInt()) + QLatin1Char('-')
                + QString::number(percent * 0.01, 'g', 6);
    }
    return items.join(QLatin1Char(','));
}

void MXCrossSignatureSetDlg::tell(const QString &text)
{
    OESPluginManager::showMessage(m_frame ? m_frame.data() : this, tr("提示"), text);
}

// Reads a field and tells the user itself when the text will not do, so callers simply return. On
// failure the target keeps the value it had.
bool MXCrossSignatureSetDlg::readField(int number, int *value)
{
    QLineEdit *edit = field(number);
    // A validator lets text it calls unfinished ("", "2", "98") stay in the
    // field: only acceptable text counts.
    bool ok = edit && edit->hasAcceptableInput();
    const int read = ok ? edit->text().toInt(&ok) : 0;
    const bool isShare = number <= 3;
    if (ok)
        ok = isShare ? (read >= kMinShare && read <= kMaxShare) : (read >= kMinStep && read <= kMaxStep);
    if (!ok) {
        tell(isShare ? tr("比例须在3%至97%之间") : tr("页数须在2至50之间"));
        // The focus goes to the refused field, so it can be corrected straight away.
        if (edit)
            edit->setFocus();
        return false;
    }
    *value = read;
    return true;
}

// Accepts at least two pages, each with 1 percent or more, adding up to exactly 100. No upper
// limit is needed, since the other rows already hold at least 1 each.
bool MXCrossSignatureSetDlg::checkTable()
{
    const int rows = m_table->rowCount();
    if (rows < 2) {
        tell(tr("签章的页数不能少于2页！"));
        return false;
    }
    int sum = 0;
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *share = m_table->item(row, 1);
        const int percent = share ? share->text().chopped(1).toInt() : 0;
        // A missing cell counts as 0 and is refused here. So are the equal shares of a long
        // document: for 150 pages 100 / 150 is 0.
        if (percent < 1) {
            tell(tr("每页分配比例不能少于1%，请缩小页面范围！"));
            return false;
        }
        sum += percent;
    }
    // Raising the first of 33, 33 and 34 to 40 makes 107; the edit stands in the table, but OK is
    // refused until 7 is taken off elsewhere.
    if (sum != 100) {
        tell(tr("所有比例之和不是100%！"));
        return false;
    }
    return true;
}

void MXCrossSignatureSetDlg::slotOkClicked()
{
    if (!m_record)
        return;
    // -1 means nothing usable was chosen. Share and step begin with the record's values, so an
    // option that does not ask for them writes the old ones back.
    int kind = -1;
    int share = m_record->firstPageShare;
    int step = m_record->pageStep;
    QString list;
    const int option = m_optionGroup->checkedId();
    if (m_typeGroup->checkedId() == 0) {
        if (!readField(1, &share))
            return;
        kind = 0;
    } else if (option == 0) {
        if (!readField(2, &share))
            return;
        kind = 1;
    } else if (option == 1) {
        kind = 2;
    } else if (option == 2) {
        // The second field is not read when the first fails, so the user gets one message at a
        // time.
        if (!readField(3, &share) || !readField(4, &step))
            return;
        kind = 3;
    } else if (option == 3) {
        if (!readField(5, &step))
            return;
        kind = 4;
    } else if (option == kCustomOption || option == kSmartOption) {
        if (!checkTable())
            return;
        kind = 5;
        // Built only after checkTable has passed, so the fractions stand for a full 100 percent.
        // For other kinds the list stays empty and replaces an older one in the record.
        list = getPageValueList();
    }
    // Reached when the one-sided type is chosen without an option, where checkedId returns -1.
    if (kind < 0) {
        tell(tr("请选择骑缝章分配方式"));
        return;
    }
    // The four values are stored together after the last possible return, so a refused OK never
    // leaves the record half changed.
    m_record->distributionKind = kind;
    m_record->firstPageShare = share;
    m_record->pageStep = step;
    m_record->customList = list;
    accept();
}
