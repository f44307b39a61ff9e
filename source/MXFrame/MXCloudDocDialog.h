#ifndef MXCLOUDDOCDIALOG_H
#define MXCLOUDDOCDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

class QLineEdit;
class QPushButton;

// "远程文件": asks for the address of a remote document.  The frame opens
// what was typed when the dialog was accepted (doModel() 1).
class MXFRAME_EXPORT MXCloudDocDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXCloudDocDialog(QWidget *parent);

    // The address as typed: no trimming, no check.
    QString GetDocPath() const;
    QLineEdit *addressEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }

public slots:
    void slotOkClicked();

private:
    void createWindow();

    QPushButton *m_ok = nullptr;
    QLineEdit *m_edit = nullptr;
};

#endif // MXCLOUDDOCDIALOG_H
