// "插入空白页": size and position of a blank page.

#include "MXInsertEmptyPageDlg.h"

#include "MXDialogParts_p.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXInsertPlace.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The largest side the engine gives a page, in millimetres.
const int kMaxSideMM = 5080;

// onSizeChosen() reads the sides back out of these texts, so each entry has to keep the form
// "(widthxheight毫米)".
const char *const kStandardSizes[] = {
    "A1 (594x841毫米)", "A2 (420x594毫米)", "A3 (297x420毫米)", "A4 (210x297毫米)",
    "A5 (148x210毫米)", "A6 (105x148毫米)", "B1 (707x1000毫米)", "B2 (500x707毫米)",
    "B3 (353x500毫米)", "B4 (250x353毫米)", "B5 (176x250毫米)", "B6 (125x176毫米)",
};

} // namespace

// The form is built first because the later steps fill its fields. The signals are connected last,
// so the initial list and sizes do not run the handlers. Without a document the size fields stay
// empty, and OK refuses until they hold a size.
MXInsertEmptyPageDlg::MXInsertEmptyPageDlg(int page, MXFrame *frame)
    : MXDialog(frame)
{
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    m_doc = window ? window->getDoc() : nullptr;
    buildForm();
    mxFrameDialog(this, 442, 470, tr("插入空白页"));
    m_place->setPages(page, m_doc ? m_doc->getPageCount() : 0);
    fillSizeList(QString());
    m_sizeCombo->setCurrentIndex(0);
    const QSize size = defaultSizeMM(m_doc);
    if (size.isValid()) {
        m_width->setText(QString::number(size.width()));
        m_height->setText(QString::number(size.height()));
    }
    connect(m_sizeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) { onSizeChosen(m_sizeCombo->itemText(index)); });
    // editingFinished comes from the user's editing and not from setText(), so sizes written by
    // onSizeChosen() do not come back as custom ones.
    connect(m_width, &QLineEdit::editingFinished, this, &MXInsertEmptyPageDlg::onSizeEdited);
    connect(m_height, &QLineEdit::editingFinished, this, &MXInsertEmptyPageDlg::onSizeEdited);
}

// Defined here, where MXInsertPlace is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
MXInsertEmptyPageDlg::~MXInsertEmptyPageDlg() = default;

QSize MXInsertEmptyPageDlg::defaultSizeMM(MXDocument *doc)
{
    if (!doc)
        return QSize();
    const QSize px = doc->getDocPhysicalSize();
    // Adding a half and rounding down gives the nearest whole number: 296.97 becomes 297.47 and
    // then 297, while 209.5 becomes 210.
    auto toMM = [doc](int side) { return int(std::floor(doc->pxConvertToMM(float(side)) + 0.5)); };
    return QSize(toMM(px.width()), toMM(px.height()));
}

// The widgets become children of the central widget, so makeContent() must have run. `name` also
// yields the names of the neighbours: "width" gives "widthLabel" and "widthUnit".
QLineEdit *MXInsertEmptyPageDlg::addSizeRow(QBoxLayout *layout, const QString &label, const char *name)
{
    const QString base = QLatin1String(name);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(label, centralWidget());
    caption->setObjectName(base + QStringLiteral("Label"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *field = new QLineEdit(centralWidget());
    field->setObjectName(base);
    // The validator restricts typing, but an empty field or "0" can still stand; onOk() asks
    // hasAcceptableInput() for that reason.
    field->setValidator(new QIntValidator(1, kMaxSideMM, field));
    auto *unit = new QLabel(tr("毫米"), centralWidget());
    unit->setObjectName(base + QStringLiteral("Unit"));
    row->addWidget(caption);
    row->addWidget(field, 1);
    row->addWidget(unit);
    layout->addLayout(row);
    return field;
}

// Every part appends to the same layout, so the order of the calls is the order on screen, with
// the buttons last.
void MXInsertEmptyPageDlg::buildForm()
{
    QVBoxLayout *layout = MXInsertPlace::makeContent(this);
    QWidget *content = centralWidget();

    MXInsertPlace::addTitle(layout, tr("页面设置"), "label_2");

    auto *sizeRow = new QHBoxLayout;
    auto *sizeLabel = new QLabel(tr("页面大小："), content);
    sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sizeCombo = new QComboBox(content);
    m_sizeCombo->setObjectName(QStringLiteral("sizeCombo"));
    // Style sheet rules for list items take effect with this delegate, not with the combo box's
    // default one.
    m_sizeCombo->setItemDelegate(new QStyledItemDelegate(m_sizeCombo));
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(m_sizeCombo);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);
    m_width = addSizeRow(layout, tr("页面宽度："), "width");
    m_height = addSizeRow(layout, tr("页面高度："), "height");

    m_place.reset(new MXInsertPlace(content, layout, MXUtil_scalePixel(10)));
    connect(MXInsertPlace::addButtons(layout, this), &QPushButton::clicked, this, &MXInsertEmptyPageDlg::onOk);
}

// Rebuilds the list as document size, standard sizes and, if given, the custom entry. With a
// document and a custom text that makes 1 + 12 + 1 = 14 entries, the custom one at index 13.
void MXInsertEmptyPageDlg::fillSizeList(const QString &custom)
{
    const QSize size = defaultSizeMM(m_doc);
    // Without a document there is no first entry to refresh, so a list once filled is kept.
    if (!size.isValid() && m_sizeCombo->count() > 0)
        return;
    // clear() and the first addItem() both change the current index. Unguarded, the latter would
    // put the first entry's size into the fields over the user's numbers.
    m_rebuilding = true;
    m_sizeCombo->clear();
    if (size.isValid())
        m_sizeCombo->addItem(tr("默认页面大小(%1x%2毫米)").arg(size.width()).arg(size.height()));
    for (const char *entry : kStandardSizes)
        m_sizeCombo->addItem(QString::fromUtf8(entry));
    if (!custom.isEmpty())
        m_sizeCombo->addItem(custom);
    m_rebuilding = false;
}

// Copies the sides named in an entry into the fields. In "A4 (210x297毫米)" the bracket is at 3 and
// "毫米)" at 11, so mid(4, 7) gives "210x297", split into 210 and 297. Translated entries have to
// keep these marks.
void MXInsertEmptyPageDlg::onSizeChosen(const QString &text)
{
    if (text.isEmpty() || m_rebuilding)
        return;
    const int open = text.indexOf(QLatin1Char('('));
    const int close = text.indexOf(QStringLiteral("毫米)"), open + 1);
    const QStringList sides = text.mid(open + 1, close < 0 ? -1 : close - open - 1).split(QLatin1Char('x'));
    // value() gives an empty string for a missing part, where indexing would run past the list.
    m_width->setText(sides.value(0));
    m_height->setText(sides.value(1));
}

// Without a document the list stays as it is; the typed numbers count all the same, since
// getPageSize() reads the fields.
void MXInsertEmptyPageDlg::onSizeEdited()
{
    if (!m_doc)
        return;
    // At most one entry of the user's own, always last and current.
    fillSizeList(tr("自定义(%1x%2毫米)").arg(m_width->text(), m_height->text()));
    // This runs onSizeChosen() on the new entry, which writes the same two numbers back.
    m_sizeCombo->setCurrentIndex(m_sizeCombo->count() - 1);
}

void MXInsertEmptyPageDlg::onOk()
{
    QString refusal = m_place->refusal();
    // The size is judged only once the position is good, so the user gets one message at a time.
    // The text below repeats the limit of kMaxSideMM; change both together.
    if (refusal.isEmpty() && !(m_width->hasAcceptableInput() && m_height->hasAcceptableInput()))
        refusal = tr("页面宽度和高度须在1至5080毫米之间");
    MXInsertPlace::acceptUnless(this, refusal);
}

int MXInsertEmptyPageDlg::getInsertPageNo() const
{
    return m_place->position();
}

// The fields decide, not the list, so this is dependable only after onOk() has accepted them.
QSize MXInsertEmptyPageDlg::getPageSize() const
{
    return QSize(m_width->text().toInt(), m_height->text().toInt());
}
