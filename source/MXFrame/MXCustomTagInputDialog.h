#ifndef MXCUSTOMTAGINPUTDIALOG_H
#define MXCUSTOMTAGINPUTDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

class QLineEdit;
class QPushButton;

// "节点名": asks the name of a new node of the semantic tree.  A name that
// begins with a digit or holds a blank is refused with a notice and the
// dialog closes as rejected; an empty name is accepted and means "none".
class MXFRAME_EXPORT MXCustomTagInputDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXCustomTagInputDialog(QWidget *parent = nullptr);

    QString getInputName() const;
    QLineEdit *lineEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    // Whether the document's tag names may take `name`: no blank, no
    // leading digit.
    static bool acceptableName(const QString &name);

private slots:
    void slotNameChanged(const QString &name);
    void slotOkClicked();

private:
    void initDlgData();
    void createWindow();
    void createConnects();

    QString m_name;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // MXCUSTOMTAGINPUTDIALOG_H
