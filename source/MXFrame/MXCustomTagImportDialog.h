#ifndef MXCUSTOMTAGIMPORTDIALOG_H
#define MXCUSTOMTAGIMPORTDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

class QListWidget;
class QPushButton;

// "导入语义模板": picks one of the shipped semantic tree templates.  The
// first one is chosen until the user picks another.
class MXFRAME_EXPORT MXCustomTagImportDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXCustomTagImportDialog(QWidget *parent = nullptr);

    // The chosen template's file name, inside the configuration's
    // "template" folder.
    QString getImportName() const;
    QListWidget *list() const { return m_list; }
    QPushButton *okButton() const { return m_ok; }

private slots:
    void slotItemClicked();
    void slotOkClicked();

private:
    void initDlgData();
    void createWindow();
    void createConnects();

    QPushButton *m_ok = nullptr;
    QListWidget *m_list = nullptr;
    QString m_fileName;
};

#endif // MXCUSTOMTAGIMPORTDIALOG_H
