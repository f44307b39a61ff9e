// The two metadata pages of the properties dialog: 元数据 (an editor that
// adds or overwrites one entry, and the table of all entries) and 公文元数据
// (the eighteen fields of an official document).  Both work on the same
// entries of the open document.
#include "MXDocPropDialog.h"

#include "MXDialogParts_p.h"
#include "MXDocument.h"
#include "MXInfoLabel.h"
#include "MXMessageBox.h"
#include "MXPushButton.h"
#include "MXScrollCentralArea.h"
#include "MXValueLine.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order sets the rows of the official page and the numbers its fields report. Each caption is
// also the key its value is stored under, so rewording one would cut the page off from entries
// saved under the old wording.
const char *const kOfficialFields[] = {
    "公文标识", "文种", "份号", "密级和保密期限", "紧急程度", "发文机关标志",
    "发文字号", "签发人", "标题", "主送机关", "附件说明", "发文机关或签发人署名",
    "成文日期", "附注", "抄送机关", "印发机关", "印发日期", "发布层次",
};

// The button is made without a parent; the layout it is put in later gives it one.
MXPushButton *smallButton(const QString &text, const char *objectName)
{
    auto *button = new MXPushButton;
    button->setText(text);
    button->setObjectName(QLatin1String(objectName));
    button->setBorder(1);
    button->setRound(2);
    button->setSize(MXUtil_scalePixel(60), MXUtil_scalePixel(25));
    return button;
}

// Makes a table cell that can be selected but not typed into. The table takes ownership once
// setItem() receives it.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

QStringList MXDocPropDialog::officialFieldNames()
{
    QStringList names;
    for (const char *field : kOfficialFields)
        names << QString::fromUtf8(field);
    return names;
}

// The two separators are matched independently, so 2024/05-01 passes, while 2024-5-1 fails because
// month and day need two digits each. The pattern is static and so is built once, although
// updateMetaDataView() calls this for every row.
bool MXDocPropDialog::checkDateRight(const QString &text)
{
    // Anchored as a whole: "$" alone would let a final line feed through.
    // \d stays ASCII, so full-width digits are no date.
    static const QRegularExpression date(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}(-|/)\\d{2}(-|/)\\d{2}")));
    return date.match(text).hasMatch();
}

// Existence is judged by the value: an entry whose value is empty counts as absent, as does every
// name while there is no document.
bool MXDocPropDialog::checkDataExist(const QString &name)
{
    return m_doc && !m_doc->getDocumentMetaData(name).isEmpty();
}

// Besides building the page, this fills m_fieldNames and m_typeNames. The official page's update
// and change slots look their entry names up in m_fieldNames, so this has to run before either of
// them does.
void MXDocPropDialog::createDocMeta(MXScrollCentralArea *area)
{
    if (!area)
        return;
    m_fieldNames = officialFieldNames();
    // The positions matter: 0 is plain text and 1 is a date. The combo box stores them as item
    // data, slotAddDocMetaData() tests for 1, and updateMetaDataView() picks the type text by the
    // same index.
    m_typeNames = QStringList{tr("纯文本"), tr("日期(例:YYYY/MM/DD或YYYY-MM-DD)")};

    auto *page = new QWidget;
    m_metaName = new QComboBox(page);
    m_metaName->setObjectName(QStringLiteral("metaName"));
    // Editable, so the official names are only suggestions and an entry may have any other name.
    m_metaName->setEditable(true);
    m_metaName->addItems(m_fieldNames);
    // With a styled delegate the popup's items follow the style sheet, which the combo box's
    // default delegate does not fully do.
    m_metaName->setItemDelegate(new QStyledItemDelegate(m_metaName));
    m_metaType = new QComboBox(page);
    m_metaType->setObjectName(QStringLiteral("metaType"));
    for (int type = 0; type < m_typeNames.size(); ++type)
        m_metaType->addItem(m_typeNames.at(type), type);
    m_metaType->setItemDelegate(new QStyledItemDelegate(m_metaType));
    m_metaValue = new QLineEdit(page);
    m_metaValue->setObjectName(QStringLiteral("metaValue"));

    auto *grid = new QGridLayout;
    grid->addWidget(new MXInfoLabel(tr("数据名称")), 0, 0);
    grid->addWidget(m_metaName, 0, 1);
    grid->addWidget(new MXInfoLabel(tr("数据类型")), 1, 0);
    grid->addWidget(m_metaType, 1, 1);
    grid->addWidget(new MXInfoLabel(tr("数据值")), 2, 0);
    grid->addWidget(m_metaValue, 2, 1);

    m_metaAdd = smallButton(tr("添加"), "metaAdd");
    m_metaRemove = smallButton(tr("删除"), "metaRemove");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_metaAdd);
    buttons->addWidget(m_metaRemove);

    auto *edit = new QGroupBox(tr("编辑"));
    auto *editLayout = new QVBoxLayout(edit);
    editLayout->addLayout(grid);
    editLayout->addItem(new QSpacerItem(100, 2, QSizePolicy::Expanding, QSizePolicy::Fixed));
    editLayout->addLayout(buttons);
    auto *editor = new QGroupBox(tr("元数据编辑"));
    (new QVBoxLayout(editor))->addWidget(edit);

    // The table starts with no rows; updateMetaDataView() sets their number from the document.
    m_metaTable = new QTableWidget(0, 3, page);
    m_metaTable->setObjectName(QStringLiteral("metaTable"));
    m_metaTable->setHorizontalHeaderLabels({tr("名称"), tr("内容"), tr("类型")});
    m_metaTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_metaTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time, because slotRemoveDocMetaData() deletes just the current row's
    // entry.
    m_metaTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_metaTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_metaTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_metaTable->verticalHeader()->setVisible(false);
    m_metaTable->setStyleSheet(QStringLiteral("QTableWidget{ gridline-color : rgb(204, 204, 204)}"));
    auto *properties = new QGroupBox(tr("属性"));
    properties->setFlat(false);
    (new QVBoxLayout(properties))->addWidget(m_metaTable);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(editor);
    // The stretch gives spare height to the table and leaves the editor at its natural size.
    layout->addWidget(properties, 1);
    area->setWidget(page);
}

// Builds one caption and one field per official name. A field's place in m_officialFields equals
// its name's place in m_fieldNames, and the update and change slots depend on that match.
void MXDocPropDialog::createDocOfficialMeta(MXScrollCentralArea *area)
{
    if (!area)
        return;
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    // The longest name ("发文机关或签发人署名") sets the name column: a
    // clear gap keeps it off its field, and the fields take what is left.
    grid->setHorizontalSpacing(MXUtil_scalePixel(16));
    grid->setColumnStretch(1, 1);
    const QStringList names = officialFieldNames();
    m_officialMapper = new QSignalMapper(this);
    for (int field = 0; field < names.size(); ++field) {
        grid->addWidget(new MXInfoLabel(names.at(field)), field, 0);
        // A value line: the toolkit's own kept 32,767 characters of a
        // longer stored value and wrote them back when the field was left.
        QLineEdit *editor = MXValueLine::make(new QLineEdit(page));
        // The caption is only a first text; updateOfficialMetaDataView() replaces it with the
        // stored value once there is a document.
        MXValueLine::put(editor, names.at(field));
        // Object names count from 1, as slotDocMetaDataChanged() does: official_1 belongs to index
        // 0.
        editor->setObjectName(QStringLiteral("official_%1").arg(field + 1));
        grid->addWidget(editor, field, 1);
        m_officialFields << editor;
    }
    area->setWidget(page);
}

// Rebuilds the whole table from the document, so it also shows entries written from the official
// page. Without a document the table stays as it is.
void MXDocPropDialog::updateMetaDataView()
{
    if (!m_doc)
        return;
    m_metaTable->clearContents();
    const int count = m_doc->getDocumentMetaDataCount();
    m_metaTable->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        QString name;
        QString value;
        m_doc->getDocumentMetaDataByIndex(row, name, value);
        m_metaTable->setItem(row, 0, cell(name));
        m_metaTable->setItem(row, 1, cell(value));
        // The document hands back only a name and a value here, so the type is worked out from the
        // value: "2024-05-01" gives index 1, the date text, and "abc" gives index 0.
        m_metaTable->setItem(row, 2, cell(m_typeNames.value(checkDateRight(value) ? 1 : 0)));
    }
}

// Reads every official field afresh. The metadata page calls this after adding or removing, since
// the entry touched there may carry an official name.
void MXDocPropDialog::updateOfficialMetaDataView()
{
    if (!m_doc)
        return;
    // setText() does not finish an edit, so no field writes itself back.
    for (int field = 0; field < m_officialFields.size(); ++field)
        MXValueLine::put(m_officialFields.at(field), m_doc->getDocumentMetaData(m_fieldNames.value(field)));
}

// Stores one official field after an edit. The number counts from 1: field 13 is index 12, "成文日期".
// Numbers outside the list are ignored.
void MXDocPropDialog::slotDocMetaDataChanged(int field)
{
    if (!m_doc || field < 1 || field > m_officialFields.size())
        return;
    const QString name = m_fieldNames.value(field - 1);
    const QString text = MXValueLine::value(m_officialFields.at(field - 1));
    // Leaving a field without a change writes nothing: no empty entry
    // appears and the document stays unmodified.
    if (text == m_doc->getDocumentMetaData(name))
        return;
    m_doc->setDocumentMetaData(name, text);
    // The write may have created an entry or altered one already listed, so the table is read
    // again as a whole.
    updateMetaDataView();
}

// Checks the value, then its date form, then the name; the first failure shows a notice and
// returns with the document and both pages untouched.
void MXDocPropDialog::slotAddDocMetaData()
{
    if (!m_doc)
        return;
    const QString value = m_metaValue->text();
    if (value.isEmpty()) {
        showNotice(tr("数据值不能为空"));
        return;
    }
    if (m_metaType->currentData().toInt() == 1 && !checkDateRight(value)) {
        showNotice(tr("日期格式错误"));
        return;
    }
    // Trimming serves only the test for a blank name. The name is looked up and stored as typed,
    // surrounding spaces included.
    const QString name = m_metaName->currentText();
    if (name.trimmed().isEmpty()) {
        showNotice(tr("数据名称不能为空"));
        return;
    }
    if (checkDataExist(name)) {
        MXMessageBox box(this);
        box.setStandardButtons(MXMessageBox::Yes | MXMessageBox::No);
        box.setText(tr("提示"), tr("是否覆盖现有公文数据?"));
        box.setButtonText(MXMessageBox::Yes, tr("覆盖"));
        box.setButtonText(MXMessageBox::No, tr("取消"));
        box.setIcon(MXMessageBox::Information);
        // Any answer other than Yes keeps the stored value. After an overwrite the table is
        // rebuilt, because the row that holds this name is not known here.
        if (box.doModel() == MXMessageBox::Yes) {
            m_doc->setDocumentMetaData(name, value);
            updateMetaDataView();
        }
    } else {
        m_doc->setDocumentMetaData(name, value);
        // The old row count is the index of the new last row: with three rows, 0 to 2, the entry
        // goes in at row 3.
        const int row = m_metaTable->rowCount();
        m_metaTable->insertRow(row);
        m_metaTable->setItem(row, 0, cell(name));
        m_metaTable->setItem(row, 1, cell(value));
        m_metaTable->setItem(row, 2, cell(m_metaType->currentText()));
    }
    // The name may be an official one, in which case its field on the other page has to show the
    // new value.
    updateOfficialMetaDataView();
}

void MXDocPropDialog::slotRemoveDocMetaData()
{
    if (!m_doc)
        return;
    // currentRow() is -1 when no row is current, and then nothing is removed.
    const int row = m_metaTable->currentRow();
    if (row < 0 || !m_metaTable->item(row, 0))
        return;
    // The entry is found by its name, not by its row number. The name must be read before
    // removeRow(), which deletes the cell that holds it.
    m_doc->deleteDocumentMateData(m_metaTable->item(row, 0)->text());
    m_metaTable->removeRow(row);
    updateOfficialMetaDataView();
}
