/*
 * Lets the user edit a print job in place: the controls are built, filled from the shared
 * MXPrintSet, and only then connected to slots that write each change straight back. Most slots
 * then refresh the preview; those that change which pages print first have the print set update
 * its data. Radio ids and most combo indexes are the very numbers stored in the job, so their
 * order is part of the data. A host may preset and lock copies, printer and pages after
 * construction, because the presets rely on the connected slots. The dialog prints nothing itself;
 * OK only accepts.
 */
#include "MXPrintDialog.h"

#include "MXDialogParts_p.h"
#include "MXDocument.h"
#include "MXFrameLog_p.h"
#include "MXPrintPagePreview.h"
#include "MXPrintSet.h"
#include "MXPrinterBackend.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The papers in the order of their QPageSize::PageSizeId, 0 to 23.
const char *const kPapers[] = {"A4", "B5", "Letter", "Legal", "Executive", "A0", "A1", "A2",
                               "A3", "A5", "A6", "A7", "A8", "A9", "B0", "B1",
                               "B10", "B2", "B3", "B4", "B6", "B7", "B8", "B9"};

// The upper bound of the copies box; a document's own limit can only lower it.
const int kMaxCopies = 99;

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size:%1px;").arg(MXUtil_scalePixel(14)));
    return label;
}

// A group of rows under its heading, indented.
QVBoxLayout *addGroup(QVBoxLayout *column, const QString &title, QWidget *parent, int rowSpacing)
{
    // The rows' layout becomes part of the column; the caller gets the pointer only to add rows to
    // it.
    column->addWidget(heading(title, parent));
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(MXUtil_scalePixel(10), 0, 0, 0);
    rows->setSpacing(rowSpacing);
    column->addLayout(rows);
    return rows;
}

// The stretch at the end keeps the widgets to the left. What a caller later adds to the returned
// row lands behind that stretch, so callers that want it further left insert by index.
QHBoxLayout *addRow(QVBoxLayout *rows, int spacing, const QList<QWidget *> &widgets)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    rows->addLayout(row);
    return row;
}

QSpinBox *fixedSpin(QWidget *parent, const QString &name)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setStyleSheet(QStringLiteral("min-width:44px;width:44px;max-width:44px"));
    // Shows a value the user can't edit; code can still set it, and valueChanged is still emitted.
    spin->setEnabled(false);
    return spin;
}

} // namespace

// The print set is kept as a plain pointer and is not deleted here, so it must outlive the dialog.
MXPrintDialog::MXPrintDialog(MXPrintSet *printSet, QWidget *parent)
    : MXDialog(parent), m_printSet(printSet)
{
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
    createWindow();
    setFixedSize(MXUtil_scalePixel(826), MXUtil_scalePixel(706));
    setWindowTitle(tr("打印"));
    setTitleFontSize(MXUtil_scalePixel(22));
    // Filling comes before connecting; otherwise each control set here would run its slot and
    // refresh the preview with a half-filled form.
    initDlgData();
    createConnects();
}

MXPrintDialog::~MXPrintDialog() = default;

QComboBox *MXPrintDialog::newCombo(const QString &name, const QString &style)
{
    auto *combo = new QComboBox(m_body);
    combo->setObjectName(name);
    // Item rules of a style sheet, such as the printer list's row height, take effect with this
    // delegate but not with a combo box's default one. Its parent is the box, so it goes with it.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    if (!style.isEmpty())
        combo->setStyleSheet(style);
    return combo;
}

QCheckBox *MXPrintDialog::newCheck(const QString &name, const QString &text)
{
    auto *check = new QCheckBox(text, m_body);
    check->setObjectName(name);
    return check;
}

// `id` is the number that the slots store in the print set when this button is clicked.
QRadioButton *MXPrintDialog::newRadio(const QString &name, const QString &text, QButtonGroup *group, int id)
{
    auto *radio = new QRadioButton(text, m_body);
    radio->setObjectName(name);
    group->addButton(radio, id);
    return radio;
}

void MXPrintDialog::createWindow()
{
    // Made first, since newCombo(), newCheck() and newRadio() all use it as the parent.
    m_body = new QWidget;
    auto *outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(MXUtil_scalePixel(50), 0, MXUtil_scalePixel(50), MXUtil_scalePixel(30));
    auto *row = new QHBoxLayout;
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, MXUtil_scalePixel(10), 0, 0);
    createPrintSetLayout(column);
    row->addLayout(column);
    createPreviewLayout(row);
    outer->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(MXUtil_scalePixel(10));
    buttons->addStretch();
    m_ok = new QPushButton(tr("打印"), m_body);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    setCentralWidget(m_body);
}

// The groups appear from top to bottom in the order of these calls; the final stretch takes up the
// spare height.
void MXPrintDialog::createPrintSetLayout(QVBoxLayout *column)
{
    createPrinterLayout(column);
    createPaperSetLayout(column);
    createPageScopeLayout(column);
    createPrintPatternLayout(column);
    createPrintContentLayout(column);
    column->addStretch();
}

void MXPrintDialog::createPrinterLayout(QVBoxLayout *column)
{
    QVBoxLayout *rows = addGroup(column, tr("打印机设置"), m_body, MXUtil_scalePixel(5));
    m_printer = newCombo(QStringLiteral("printerBox"),
        QStringLiteral("QDialog QComboBox{min-width:260px;max-width:260px;}"
                       "QComboBox QAbstractItemView::item{height:35px;}"));
    m_printer->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read once, when the dialog is built; a printer added later does not appear in this list.
    m_printer->addItems(m_printSet->backend()->printerNames());
    m_properties = new QPushButton(tr(" 属性 "), m_body);
    m_properties->setObjectName(QStringLiteral("printerProperties"));
    addRow(rows, 10, {new QLabel(tr("打印机:"), m_body), m_printer, m_properties});

    m_copies = new QSpinBox(m_body);
    m_copies->setObjectName(QStringLiteral("copiesSpin"));
    // At least one copy; a document may limit how many.
    m_copies->setRange(1, kMaxCopies);
    MXDocument *doc = m_printSet->document;
    // 0 or less means no limit, as does a missing document or property. A limit of 5 makes the
    // maximum 5, while 150 leaves it at 99.
    const int limit = doc ? doc->getDocProperty(QStringLiteral("PermsPrintCount"), -1).toInt() : 0;
    if (limit > 0)
        m_copies->setMaximum(std::min(limit, kMaxCopies));
    m_doubleSide = newCheck(QStringLiteral("doubleSide"), tr("双面打印"));
    m_grey = newCheck(QStringLiteral("greyPrint"), tr("灰度打印"));
    QHBoxLayout *row = addRow(rows, MXUtil_scalePixel(10), {new QLabel(tr("  份数:"), m_body), m_copies});
    // The row holds the label at 0, the spin box at 1 and the stretch at 2. Inserting at 2, 3 and
    // 4 pushes the stretch to the end, so the two check boxes stay on the left.
    row->insertSpacing(2, MXUtil_scalePixel(60));
    row->insertWidget(3, m_doubleSide);
    row->insertWidget(4, m_grey);
}

void MXPrintDialog::createPaperSetLayout(QVBoxLayout *column)
{
    QVBoxLayout *rows = addGroup(column, tr("页面设置"), m_body, MXUtil_scalePixel(5));
    m_paper = newCombo(QStringLiteral("paperBox"), QStringLiteral("QDialog QComboBox{min-width:100px;max-width:100px;}"));
    m_paper->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The item's data is the paper's place in kPapers, which is what paperType stores; reordering
    // that table would change the meaning of stored values.
    for (int i = 0; i < int(sizeof kPapers / sizeof *kPapers); ++i)
        m_paper->addItem(QLatin1String(kPapers[i]), i);
    addRow(rows, MXUtil_scalePixel(10), {new QLabel(tr("纸张:"), m_body), m_paper});
    // A group of its own keeps these two buttons exclusive among themselves, although all radio
    // buttons here share one parent.
    m_direction = new QButtonGroup(this);
    addRow(rows, MXUtil_scalePixel(10),
           {new QLabel(tr("方向"), m_body), newRadio(QStringLiteral("portrait"), tr("纵向"), m_direction, 0),
            newRadio(QStringLiteral("landscape"), tr("横向"), m_direction, 1)});
}

void MXPrintDialog::createPageScopeLayout(QVBoxLayout *column)
{
    QVBoxLayout *rows = addGroup(column, tr("页面范围"), m_body, 0);
    m_range = new QButtonGroup(this);
    // The ids are the values of pageRange and do not follow the order on screen: 0 is all pages, 1
    // the current page, 2 the pages typed below.
    QRadioButton *current = newRadio(QStringLiteral("rangeCurrent"), tr("当前页面"), m_range, 1);
    QRadioButton *all = newRadio(QStringLiteral("rangeAll"), tr("所有页面"), m_range, 0);
    addRow(rows, MXUtil_scalePixel(20), {current, all});
    m_pages = new QLineEdit(m_body);
    m_pages->setObjectName(QStringLiteral("pageEdit"));
    m_pages->setStyleSheet(QStringLiteral("QDialog QLineEdit{min-width:150px;max-width:150px;}"));
    m_pages->setPlaceholderText(tr("如:1,3,5-12"));
    addRow(rows, MXUtil_scalePixel(20), {newRadio(QStringLiteral("rangeSpecify"), tr("指定页面"), m_range, 2), m_pages});
    m_oddEven = newCombo(QStringLiteral("oddEvenBox"), QStringLiteral("QDialog QComboBox{min-width:150px;max-width:150px;}"));
    // The index is stored as oddEven: 0 takes every page in the range, 1 the odd ones, 2 the even
    // ones.
    m_oddEven->addItems({tr("范围内所有页面"), tr("奇数页"), tr("偶数页")});
    QHBoxLayout *row = addRow(rows, MXUtil_scalePixel(20), {new QLabel(tr("应用于"), m_body), m_oddEven});
    row->setContentsMargins(MXUtil_scalePixel(36), 0, 0, 0);
}

void MXPrintDialog::createPrintPatternLayout(QVBoxLayout *column)
{
    QVBoxLayout *rows = addGroup(column, tr("打印方式"), m_body, MXUtil_scalePixel(5));
    m_mode = newCombo(QStringLiteral("modeBox"), QStringLiteral("QDialog QComboBox{min-width:120px;max-width:120px;}"));
    m_mode->addItems({tr("页面大小"), tr("一页多张"), tr("多页一张")});
    addRow(rows, MXUtil_scalePixel(10), {new QLabel(tr("打印模式:"), m_body), m_mode});
    m_modePages = new QStackedWidget(m_body);
    // Added in the order of the mode box's entries, because one index selects both the mode and
    // its page of options.
    m_modePages->addWidget(createPatternDefault());
    m_modePages->addWidget(createPatternOneToN());
    m_modePages->addWidget(createPatternNToOne());
    rows->addWidget(m_modePages);
}

QWidget *MXPrintDialog::createPatternDefault()
{
    auto *page = new QWidget(m_body);
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    // The ids are stored as pageSizeType: 0 fits the page to the paper, 1 uses the percentage
    // chosen beside it.
    m_sizeType = new QButtonGroup(this);
    addRow(rows, MXUtil_scalePixel(10), {newRadio(QStringLiteral("fitPaper"), tr("适合纸张"), m_sizeType, 0)});
    m_zoom = newCombo(QStringLiteral("zoomBox"), QStringLiteral("QDialog QComboBox{min-width:120px;max-width:120px;}"));
    // The text itself carries the value: initDlgData() finds an entry by number and percent sign,
    // and slotPageZoomPercentChanged() reads the number back.
    m_zoom->addItems({QStringLiteral("10%"), QStringLiteral("50%"), QStringLiteral("100%")});
    addRow(rows, MXUtil_scalePixel(10), {newRadio(QStringLiteral("zoomPage"), tr("缩放页面"), m_sizeType, 1), m_zoom});
    return page;
}

QWidget *MXPrintDialog::createPatternOneToN()
{
    auto *page = new QWidget(m_body);
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    m_oneToN = newCombo(QStringLiteral("oneToNBox"), QStringLiteral("min-width:80px;width:80px;max-width:80px"));
    // Square numbers only, since slotOneToNValueChanged() lays each out with as many rows as
    // columns.
    for (int value : {4, 9, 16})
        m_oneToN->addItem(QString::number(value), value);
    addRow(rows, MXUtil_scalePixel(10), {new QLabel(tr("每页张数:"), page), m_oneToN});
    rows->addStretch();
    return page;
}

QWidget *MXPrintDialog::createPatternNToOne()
{
    auto *page = new QWidget(m_body);
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(MXUtil_scalePixel(10));
    m_nToOne = newCombo(QStringLiteral("nToOneBox"), QStringLiteral("min-width:80px;width:80px;max-width:80px"));
    for (int value : {2, 4, 6, 9, 16})
        m_nToOne->addItem(QString::number(value), value);
    // Display only: choosing a count in the box above sets both through slotNToOneValueChanged().
    m_rows = fixedSpin(page, QStringLiteral("rowsSpin"));
    m_columns = fixedSpin(page, QStringLiteral("columnsSpin"));
    QHBoxLayout *first = addRow(rows, MXUtil_scalePixel(10), {new QLabel(tr("每张页数:"), page), m_nToOne});
    first->addWidget(m_rows);
    first->addWidget(new QLabel(tr("行:"), page));
    first->addWidget(m_columns);
    first->addWidget(new QLabel(tr("列:"), page));
    m_border = new QCheckBox(tr("打印边框"), page);
    m_border->setObjectName(QStringLiteral("printBorder"));
    // Keeps QSpinBox's default range of 0 to 99.
    m_borderSize = new QSpinBox(page);
    m_borderSize->setObjectName(QStringLiteral("borderSpin"));
    addRow(rows, MXUtil_scalePixel(10), {m_border, new QLabel(tr("页边距:"), page), m_borderSize});
    return page;
}

void MXPrintDialog::createPrintContentLayout(QVBoxLayout *column)
{
    QVBoxLayout *rows = addGroup(column, tr("打印内容"), m_body, 0);
    m_text = newCheck(QStringLiteral("printText"), tr("正文"));
    m_annot = newCheck(QStringLiteral("printAnnot"), tr("批注"));
    m_sign = newCheck(QStringLiteral("printSign"), tr("印章"));
    m_bgTemplate = newCheck(QStringLiteral("printBgTemplate"), tr("背景模板"));
    addRow(rows, MXUtil_scalePixel(35), {m_text, m_annot, m_sign, m_bgTemplate});
}

void MXPrintDialog::createPreviewLayout(QHBoxLayout *row)
{
    // Works on the same print set as the dialog, so the slots pass it no values and only tell it
    // to process them again.
    m_preview = new MXPrintPagePreview(m_printSet, this);
    auto *column = new QVBoxLayout;
    column->addWidget(m_preview);
    row->addLayout(column);
}

// --- Filling and reacting -----------------------------------------------------------

void MXPrintDialog::initDlgData()
{
    MXPrintSet *job = m_printSet;
    // If the stored printer is not in the list, the index is -1 and the box shows no choice. With
    // other printers listed, printerName then becomes empty, which keeps OK disabled until the
    // user picks one.
    m_printer->setCurrentIndex(m_printer->findText(job->printerName, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (m_printer->count() > 0)
        job->printerName = m_printer->currentText();
    // The copies of an earlier job are not carried over; each dialog starts at one.
    job->copies = 1;
    m_copies->setValue(1);
    m_grey->setChecked(job->grayPrint);
    m_doubleSide->setChecked(job->doubleSide);
    // Looks the paper up by its data; a type not in the list gives -1 and leaves the box without a
    // choice.
    m_paper->setCurrentIndex(m_paper->findData(job->paperType));
    m_direction->button(0)->setChecked(true);
    // button() returns null for an id the group does not have; the range is then left unchecked.
    if (QAbstractButton *range = m_range->button(job->pageRange))
        range->setChecked(true);
    m_pages->setText(job->pageSpecify);
    m_oddEven->setCurrentIndex(job->oddEven);
    m_mode->setCurrentIndex(job->printMode);
    // Has to be switched by hand, since slotPrintModeChanged(), which keeps the two in step later,
    // is not connected yet.
    m_modePages->setCurrentIndex(job->printMode);
    if (QAbstractButton *sizeType = m_sizeType->button(job->pageSizeType))
        sizeType->setChecked(true);
    // A stored 50 is looked up as "50%". A percentage that is not offered leaves the box empty but
    // stays in the print set.
    m_zoom->setCurrentIndex(m_zoom->findText(QStringLiteral("%1%").arg(job->zoomPercent)));
    m_oneToN->setCurrentIndex(m_oneToN->findData(job->oneToNValue));
    m_nToOne->setCurrentIndex(m_nToOne->findData(job->nToOneValue));
    m_border->setChecked(job->printBorder);
    // Taken from the print set as stored, not worked out from the count; the table in
    // slotNToOneValueChanged() applies only once the user changes the count.
    m_rows->setValue(job->nToOneRows);
    m_columns->setValue(job->nToOneColumns);
    m_borderSize->setValue(job->borderSize);
    m_text->setChecked(job->printText);
    m_annot->setChecked(job->printAnnot);
    m_sign->setChecked(job->printSign);
    m_bgTemplate->setChecked(job->printBgTemplate);
    // Comes after the last write to the print set, so that its derived data matches the state the
    // user sees first.
    job->updatePrintData();
    updateOkEnabled();
}

// The button groups report idClicked, which comes only from a real click. Code that checks a
// button must therefore store the value itself, as setPrintArea() does.
void MXPrintDialog::createConnects()
{
    connect(m_printer, &QComboBox::currentTextChanged, this, &MXPrintDialog::slotCurrentPrinterChanged);
    connect(m_copies, QOverload<int>::of(&QSpinBox::valueChanged), this, &MXPrintDialog::slotPrintAmountChanged);
    connect(m_paper, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXPrintDialog::slotPaperTypeChanged);
    connect(m_direction, &QButtonGroup::idClicked, this,
            &MXPrintDialog::slotPrintDirectionSate);
    connect(m_range, &QButtonGroup::idClicked, this, &MXPrintDialog::slotPageRangeState);
    connect(m_pages, &QLineEdit::textChanged, this, &MXPrintDialog::slotPageSpecifyChanged);
    connect(m_oddEven, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXPrintDialog::slotOddEvenChanged);
    connect(m_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXPrintDialog::slotPrintModeChanged);
    connect(m_sizeType, &QButtonGroup::idClicked, this,
            &MXPrintDialog::slotPageSizeTypeState);
    connect(m_zoom, &QComboBox::currentTextChanged, this, &MXPrintDialog::slotPageZoomPercentChanged);
    connect(m_oneToN, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXPrintDialog::slotOneToNValueChanged);
    connect(m_nToOne, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXPrintDialog::slotNToOneValueChanged);
    connect(m_rows, QOverload<int>::of(&QSpinBox::valueChanged), this, &MXPrintDialog::slotRowsValueChanged);
    connect(m_columns, QOverload<int>::of(&QSpinBox::valueChanged), this, &MXPrintDialog::slotColumnsValueChanged);
    connect(m_borderSize, QOverload<int>::of(&QSpinBox::valueChanged), this, &MXPrintDialog::slotBorderSizeChanged);
    // Reacts to the press, not to the full click, which is why slotPropertyClicked() has to clear
    // the press itself.
    connect(m_properties, &QPushButton::pressed, this, &MXPrintDialog::slotPropertyClicked);
    connect(m_ok, &QPushButton::clicked, this, &MXPrintDialog::slotOkClicked);
    connectSwitches();
}

void MXPrintDialog::connectSwitches()
{
    // Pairs each check box with its slot, so a new switch needs just one more row here. All of
    // these slots take the int state of stateChanged.
    const struct {
        QCheckBox *box;
        void (MXPrintDialog::*slot)(int);
    } switches[] = {
        {m_grey, &MXPrintDialog::slotGrayPrintState},
        {m_doubleSide, &MXPrintDialog::slotDoubleSidePrintState},
        {m_border, &MXPrintDialog::slotNToOnePrintBorderState},
        {m_text, &MXPrintDialog::slotMainTextPrintState},
        {m_annot, &MXPrintDialog::slotAnnotPrintState},
        {m_sign, &MXPrintDialog::slotSignPrintState},
        {m_bgTemplate, &MXPrintDialog::slotBgTemplatePrintState},
    };
    for (const auto &entry : switches)
        connect(entry.box, &QCheckBox::stateChanged, this, entry.slot);
}

// For changes to which pages are printed: the print set is updated first, so that the preview
// works from the new result. Changes to how a page looks refresh the preview alone.
void MXPrintDialog::recompute()
{
    m_printSet->updatePrintData();
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::updateOkEnabled()
{
    // Without a printer "打印" would print nothing.
    m_ok->setEnabled(!m_printSet->printerName.isEmpty());
}

// The name is empty when the box loses its choice, and OK is then disabled.
void MXPrintDialog::slotCurrentPrinterChanged(const QString &name)
{
    m_printSet->printerName = name;
    updateOkEnabled();
}

// Neither this nor the double-sided switch refreshes the preview.
void MXPrintDialog::slotPrintAmountChanged(int copies)
{
    m_printSet->copies = copies;
}

void MXPrintDialog::slotGrayPrintState(int state)
{
    // Qt::Unchecked is 0, so every other state counts as on; the other switches read their state
    // the same way.
    m_printSet->grayPrint = state != 0;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotDoubleSidePrintState(int state)
{
    m_printSet->doubleSide = state != 0;
}

void MXPrintDialog::slotPaperTypeChanged(int index)
{
    // Without a choice the index is -1, its data is invalid and toInt() gives 0, which is A4.
    m_printSet->paperType = m_paper->itemData(index).toInt();
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotPrintDirectionSate(int id)
{
    m_printSet->direction = id;
    // The preview is turned before it processes the job again, so the new picture is made for the
    // new direction.
    m_preview->ToggleViewDirection(id);
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotPageRangeState(int id)
{
    m_printSet->pageRange = id;
    recompute();
}

// Runs on every keystroke, so half-typed input such as "1,3," is stored and evaluated as well. The
// text is stored whichever range is selected.
void MXPrintDialog::slotPageSpecifyChanged(const QString &text)
{
    m_printSet->pageSpecify = text;
    recompute();
}

void MXPrintDialog::slotOddEvenChanged(int index)
{
    m_printSet->oddEven = index;
    recompute();
}

void MXPrintDialog::slotPrintModeChanged(int index)
{
    m_printSet->printMode = index;
    // Shows the options that belong to the mode; the index is the same for both.
    m_modePages->setCurrentIndex(index);
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotPageSizeTypeState(int id)
{
    m_printSet->pageSizeType = id;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotPageZoomPercentChanged(const QString &text)
{
    // "50%" has the sign at 2, so the text before it, "50", is stored as 50. Text without a sign
    // is read whole. An empty text, as when the choice is cleared, keeps the old percentage.
    const int percent = text.lastIndexOf(QLatin1Char('%'));
    const QString number = percent < 0 ? text : text.left(percent);
    if (number.isEmpty())
        return;
    m_printSet->zoomPercent = number.toInt();
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotOneToNValueChanged(int index)
{
    const int value = m_oneToN->itemData(index).toInt();
    m_printSet->oneToNValue = value;
    // 16 gives 4 by 4, 9 gives 3 by 3 and 4 gives 2 by 2. For another value, such as the 0 of a
    // cleared choice, the former rows and columns stay.
    const int side = value == 16 ? 4 : value == 9 ? 3 : value == 4 ? 2 : 0;
    if (side > 0) {
        m_printSet->oneToNRows = side;
        m_printSet->oneToNColumns = side;
    }
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotNToOneValueChanged(int index)
{
    const int value = m_nToOne->itemData(index).toInt();
    m_printSet->nToOneValue = value;
    // Choosing 6 gives 2 rows and 3 columns. The counts reach the print set through the slots of
    // the two spin boxes, not from here.
    const struct {
        int value, rows, columns;
    } grids[] = {{2, 2, 1}, {4, 2, 2}, {6, 2, 3}, {9, 3, 3}, {16, 4, 4}};
    for (const auto &grid : grids) {
        if (grid.value == value) {
            m_rows->setValue(grid.rows);
            m_columns->setValue(grid.columns);
        }
    }
    // Going from 2 to 16, the spin boxes already refreshed the preview twice, first with 4 rows
    // and 1 column, then with 4 by 4. Going from 4 to 6, the rows stay at 2 and only the columns
    // report a change.
    m_preview->processPrintPreviewData();
}

// The spin box is disabled for the user, so this runs when slotNToOneValueChanged() sets a new
// number of rows.
void MXPrintDialog::slotRowsValueChanged(int rows)
{
    m_printSet->nToOneRows = rows;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotColumnsValueChanged(int columns)
{
    m_printSet->nToOneColumns = columns;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotNToOnePrintBorderState(int state)
{
    m_printSet->printBorder = state != 0;
    m_preview->processPrintPreviewData();
}

// The size is stored whether or not the border is switched on.
void MXPrintDialog::slotBorderSizeChanged(int size)
{
    m_printSet->borderSize = size;
    m_preview->processPrintPreviewData();
}

// This and the next three slots choose which layers of a page are printed; each stores its own
// flag, so they combine freely.
void MXPrintDialog::slotMainTextPrintState(int state)
{
    m_printSet->printText = state != 0;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotAnnotPrintState(int state)
{
    m_printSet->printAnnot = state != 0;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotSignPrintState(int state)
{
    m_printSet->printSign = state != 0;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotBgTemplatePrintState(int state)
{
    m_printSet->printBgTemplate = state != 0;
    m_preview->processPrintPreviewData();
}

void MXPrintDialog::slotPropertyClicked()
{
    const QString name = m_printer->currentText();
    // Without a selected printer there are no properties to show.
    if (name.isEmpty())
        return;
    // The press opens another window, which takes the release.
    clearMousePress();
    m_printSet->backend()->showProperties(name, this);
}

void MXPrintDialog::slotOkClicked()
{
    // Accepts only when the OK button's signal brought the call here; a direct call has no sender
    // and does nothing.
    if (sender() == m_ok)
        accept();
}

// --- Presets of a host's request ----------------------------------------------------

void MXPrintDialog::setCopies(int copies)
{
    if (copies <= 0)
        return;
    // The connected slot stores the number. The box holds it within its range, so a request for
    // 500 becomes 99, or less under a document's limit. If the value is already shown no signal
    // comes, but then the print set has it too.
    m_copies->setValue(copies);
    m_copies->setEnabled(false);
}

void MXPrintDialog::setPrintName(QString name)
{
    if (name.isEmpty())
        return;
    const int found = m_printer->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown name gives -1, which clears the choice; the slot then empties printerName and OK
    // waits for the user to pick a printer.
    m_printer->setCurrentIndex(found);
    // A printer that is not installed is no choice to lock the user into.
    if (found >= 0)
        m_printer->setEnabled(false);
    else
        MXFRAME_INFO("MXPrintDialog::setPrintName", QStringLiteral("no printer \"%1\" to preset").arg(name));
}

void MXPrintDialog::setPrintArea(QString area)
{
    if (area.isEmpty())
        return;
    // Ids 0 and 1 are all pages and the current page; with both disabled the user can't leave the
    // preset range.
    for (int id : {0, 1})
        m_range->button(id)->setEnabled(false);
    m_range->button(2)->setChecked(true);
    // setChecked() sends no idClicked, so the range is stored here, and before the text, whose
    // slot then recomputes with both in place.
    m_printSet->pageRange = 2;
    // Back to every page of the range, so that an earlier odd or even choice does not thin out the
    // requested pages.
    m_oddEven->setCurrentIndex(0);
    m_oddEven->setEnabled(false);
    m_pages->setEnabled(false);
    // The field's reaction stores the pages; the same text gives none.
    if (m_pages->text() == area)
        slotPageSpecifyChanged(area);
    else
        m_pages->setText(area);
}
