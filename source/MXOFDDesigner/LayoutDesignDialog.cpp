/*
 * Edits layout rules in a table of texts and turns them back into rule records only on apply. The
 * constructor builds the widgets, and the caller then fills the table from the rule list. Adding
 * and deleting change table rows and set the modified flag, while a row click or a finished font
 * size copies a row back into the boxes. Apply reads the whole table into the list when the flag
 * is set; cancel clears the flag and leaves the list as it was.
 */
#include "LayoutDesignDialog.h"

#include "MXMessageBox.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Texts go through translation in the dialog's context (its tr()).
QLabel *label(const char *name, const char *text, QWidget *parent, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(QCoreApplication::translate("LayoutDesignDialog", text), parent);
    l->setObjectName(QString::fromLatin1(name));
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

} // namespace

LayoutDesignDialog::LayoutDesignDialog(QWidget *parent)
    : MXDialog(parent)
{
    setObjectName(QStringLiteral("LayoutDesignDialog"));
    // Comes before the rest of the constructor because it creates the table, boxes and buttons
    // that the settings and connections below dereference.
    createForm();
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    // Cells are parsed as numbers on apply, so they are not open to typing; their texts come from
    // the boxes or from the given rules.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setVisible(true);
    m_table->setStyleSheet(QStringLiteral("QTableWidget{ gridline-color : rgb(204, 204, 204)}"));

    // The slot names match the on_object_signal pattern but are connected by hand. Calling
    // connectSlotsByName as well would run them twice per signal, so one click on the add button
    // would add twice.
    connect(m_add, &QPushButton::clicked, this, &LayoutDesignDialog::on_addLayoutButton_clicked);
    connect(m_delete, &QPushButton::clicked, this, &LayoutDesignDialog::on_deleteLayoutButton_clicked);
    connect(m_fontSize, &QDoubleSpinBox::editingFinished, this, &LayoutDesignDialog::on_fontSize_editingFinished);
    connect(m_table, &QTableWidget::clicked, this, &LayoutDesignDialog::on_layoutRulesTabe_clicked);
    connect(m_apply, &QPushButton::clicked, this, &LayoutDesignDialog::on_applyButton_clicked);
    connect(m_cancel, &QPushButton::clicked, this, &LayoutDesignDialog::on_cancelButton_clicked);
}

void LayoutDesignDialog::createForm()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("layoutWidget"));
    auto *column = new QVBoxLayout(content);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(MXUtil_scalePixel(50) - MXUtil_scalePixel(8), MXUtil_scalePixel(10),
                               MXUtil_scalePixel(50) - MXUtil_scalePixel(8), MXUtil_scalePixel(16));
    column->addWidget(createEditGroup(content));
    column->addWidget(createRulesGroup(content), 1);
    setCentralWidget(content);
    setWindowTitle(tr("文字布局设计"));
    setFixedSize(MXUtil_scalePixel(454), MXUtil_scalePixel(475));
}

QWidget *LayoutDesignDialog::createEditGroup(QWidget *parent)
{
    auto *group = new QGroupBox(tr("编辑布局规则"), parent);
    group->setObjectName(QStringLiteral("layoutGroupBox"));
    auto *grid = new QGridLayout(group);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_fontSize = new QDoubleSpinBox(group);
    m_fontSize->setObjectName(QStringLiteral("fontSize"));
    // With the toolkit's defaults for the upper bound and the decimals, the size runs from 1.00 to
    // 99.99.
    m_fontSize->setMinimum(1);
    m_lineLength = new QSpinBox(group);
    m_lineLength->setObjectName(QStringLiteral("lineLength"));
    m_lineLength->setToolTip(tr("域中每行允许的最大字符数量"));
    m_lineSpace = new QDoubleSpinBox(group);
    m_lineSpace->setObjectName(QStringLiteral("lineSpace"));
    m_maxLength = new QSpinBox(group);
    m_maxLength->setObjectName(QStringLiteral("maxLength"));
    // The default upper bound of a spin box is 99 and setValue clamps to it, so without this a
    // rule for 250 characters would load as 99. The characters per line box keeps that default.
    m_maxLength->setMaximum(999);
    m_maxLength->setToolTip(tr("域中字符数量不多于此值时应用此规则"));
    grid->addWidget(label("label_4", "字号：", group), 0, 0);
    grid->addWidget(m_fontSize, 0, 1);
    grid->addWidget(label("label_7", "pt", group), 0, 2);
    grid->addWidget(label("label", "单行字数：", group, m_lineLength), 0, 3);
    grid->addWidget(m_lineLength, 0, 5);
    grid->addWidget(label("label_2", "行间距：", group, m_lineSpace), 5, 0);
    grid->addWidget(m_lineSpace, 5, 1);
    grid->addWidget(label("label_5", "mm", group), 5, 2);
    grid->addWidget(label("label_6", "最大字数：", group), 5, 3);
    grid->addWidget(m_maxLength, 5, 5);
    m_add = new QPushButton(tr("添加"), group);
    m_add->setObjectName(QStringLiteral("addLayoutButton"));
    grid->addWidget(m_add, 7, 3);
    m_delete = new QPushButton(tr("删除"), group);
    m_delete->setObjectName(QStringLiteral("deleteLayoutButton"));
    grid->addWidget(m_delete, 7, 5);
    return group;
}

QWidget *LayoutDesignDialog::createRulesGroup(QWidget *parent)
{
    auto *group = new QGroupBox(tr("已有规则集合"), parent);
    group->setObjectName(QStringLiteral("rulesGroupBox"));
    auto *grid = new QGridLayout(group);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(9, 9, 9, 9);
    m_table = new QTableWidget(0, 4, group);
    m_table->setObjectName(QStringLiteral("layoutRulesTabe"));
    m_table->setHorizontalHeaderLabels({tr("字号"), tr("行间距"), tr("单行字数"), tr("最大字数")});
    m_table->setShowGrid(true);
    m_table->setGridStyle(Qt::SolidLine);
    m_table->horizontalHeader()->setDefaultSectionSize(85);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setHighlightSections(false);
    grid->addWidget(m_table, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *pair = new QHBoxLayout;
    pair->setObjectName(QStringLiteral("horizontalLayout"));
    m_apply = new QPushButton(tr("应用"), group);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    pair->addWidget(m_apply);
    m_cancel = new QPushButton(tr("取消"), group);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    pair->addWidget(m_cancel);
    buttons->addLayout(pair);
    grid->addLayout(buttons, 1, 0);
    return group;
}

// The column order is font size, line distance, characters per line, maximum length. Filling,
// adding, loading and applying all rely on these positions, so a change here must be made in each
// of them. A list shorter than four gives empty cells.
void LayoutDesignDialog::appendRow(const QStringList &texts)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (int column = 0; column < 4; ++column)
        m_table->setItem(row, column, new QTableWidgetItem(texts.value(column)));
}

QString LayoutDesignDialog::cellText(int row, int column) const
{
    const QTableWidgetItem *item = m_table->item(row, column);
    // A cell without an item reads as an empty string, which the callers' number conversions turn
    // into 0.
    return item ? item->text() : QString();
}

// Rows are added after those already present, so a second call would list the rules twice. The
// modified flag stays as it is, because showing rules is no edit.
void LayoutDesignDialog::fillRuleTable()
{
    for (const stLayoutRule &rule : qAsConst(rules))
        appendRow({rule.FontSize, rule.WrapLineSpace, QString::number(rule.CnLength), QString::number(rule.WrapLength)});
}

void LayoutDesignDialog::on_addLayoutButton_clicked()
{
    // Sizes and maximums are compared as text, in the form the boxes show them: "12.00" does not
    // match a cell that holds "12".
    const QString size = m_fontSize->text();
    const QString maximum = m_maxLength->text();
    int sameSize = -1;
    bool sameMaximum = false;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Only the first row of that size is remembered, and so only that one is replaced.
        if (sameSize < 0 && cellText(row, 0) == size)
            sameSize = row;
        if (cellText(row, 3) == maximum)
            sameMaximum = true;
    }
    // A rule of the same font size is replaced, and moves to the end.
    if (sameSize >= 0) {
        // With rows 12.00/20 and 10.00/40 (size/maximum), adding 12.00/30 removes the first row
        // and leaves 10.00/40, 12.00/30. Adding 14.00/40 instead matches no size but a maximum,
        // and is refused below.
        m_table->removeRow(sameSize);
    } else if (sameMaximum) {
        MXMessageBox::information(this, tr("错误"), tr("最大字数(%1)已有重复规则，请重设！").arg(maximum),
                                  MXMessageBox::Ok, MXMessageBox::Information);
        // Leaves before the append, so a refused rule changes neither the table nor the modified
        // flag.
        return;
    }
    appendRow({size, m_lineSpace->text(), m_lineLength->text(), maximum});
    modified = true;
}

void LayoutDesignDialog::on_deleteLayoutButton_clicked()
{
    const int row = m_table->currentRow();
    // The current row is -1 when no cell is current, as in an empty table.
    if (row < 0)
        return;
    m_table->removeRow(row);
    modified = true;
}

void LayoutDesignDialog::loadRow(int row)
{
    if (row < 0 || row >= m_table->rowCount())
        return;
    // setValue does not emit editingFinished, so loading a row does not start the font size slot
    // again.
    m_fontSize->setValue(cellText(row, 0).toDouble());
    m_lineSpace->setValue(cellText(row, 1).toDouble());
    m_lineLength->setValue(cellText(row, 2).toInt());
    m_maxLength->setValue(cellText(row, 3).toInt());
}

// Runs on Enter or when the box loses focus. A size that is already in the table brings up the
// rest of its rule, overwriting what the other boxes held; an unknown size leaves them alone,
// ready for a new rule.
void LayoutDesignDialog::on_fontSize_editingFinished()
{
    const QString size = m_fontSize->text();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (cellText(row, 0) == size) {
            loadRow(row);
            return;
        }
    }
}

void LayoutDesignDialog::on_layoutRulesTabe_clicked(const QModelIndex &)
{
    loadRow(m_table->currentRow());
}

void LayoutDesignDialog::on_applyButton_clicked()
{
    // Without an edit the list is left untouched, which keeps its original number texts and Min
    // values; a rebuild would reformat the former and reset the latter to 0.
    if (modified) {
        rules.clear();
        for (int row = 0; row < m_table->rowCount(); ++row) {
            stLayoutRule rule;
            // Two fixed decimals turn a size of 12 into "12.00", the text a box with a decimal
            // point shows, so the text comparisons find the rule when it is loaded again.
            rule.FontSize = QString::number(cellText(row, 0).toDouble(), 'f', 2);
            rule.WrapLineSpace = QString::number(cellText(row, 1).toDouble(), 'f', 2);
            rule.CnLength = cellText(row, 2).toInt();
            rule.WrapLength = cellText(row, 3).toInt();
            rule.Min = 0;
            rules.append(rule);
        }
    }
    done(0);
}

void LayoutDesignDialog::on_cancelButton_clicked()
{
    // The list needs no restoring, since adding and deleting touch only the table. Clearing the
    // flag is what tells the caller to ignore the edits.
    modified = false;
    done(-1);
}
