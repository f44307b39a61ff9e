// The dialog that edits a text field's layout rules: four boxes for a
// rule's font size, line distance, characters per line and maximum length,
// "添加" and "删除", and the table of the rules in the order they were
// added (never sorted: a rule re-added for an existing font size moves to
// the end).  A maximum length may serve one rule only.
//
// The caller fills `rules` (and the table with fillRuleTable) before
// running it and reads `rules` afterwards when `modified` is set: "应用"
// rebuilds `rules` from the table; "取消" clears `modified`.
#ifndef LAYOUTDESIGNDIALOG_H
#define LAYOUTDESIGNDIALOG_H

#include "stLayoutRule.h"

#include "MXDialog.h"

#include <QModelIndex>

class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

class LayoutDesignDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit LayoutDesignDialog(QWidget *parent = nullptr);

    // Appends one table row per rule of `rules`, in list order.
    void fillRuleTable();

    QList<stLayoutRule> rules;
    bool modified = false;

public slots:
    void on_addLayoutButton_clicked();
    void on_deleteLayoutButton_clicked();
    void on_fontSize_editingFinished();
    void on_layoutRulesTabe_clicked(const QModelIndex &index);
    void on_applyButton_clicked();
    void on_cancelButton_clicked();

private:
    void createForm();
    QWidget *createEditGroup(QWidget *parent);
    QWidget *createRulesGroup(QWidget *parent);
    void appendRow(const QStringList &texts);
    QString cellText(int row, int column) const;
    // Shows a table row in the four boxes.
    void loadRow(int row);

    QDoubleSpinBox *m_fontSize = nullptr;
    QDoubleSpinBox *m_lineSpace = nullptr;
    QSpinBox *m_lineLength = nullptr;
    QSpinBox *m_maxLength = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
};

#endif // LAYOUTDESIGNDIALOG_H
