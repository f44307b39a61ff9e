#ifndef MXPASSWORDDLG_H
#define MXPASSWORDDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QString>

class QLineEdit;
class QPushButton;

// Asks for the password that sudo needs to install an update.  What is
// typed is never shown; the caller takes the password once and hands it to
// sudo on standard input.
class MXFRAME_EXPORT MXPassWordDlg : public MXDialog
{
    Q_OBJECT
public:
    explicit MXPassWordDlg(QWidget *parent = nullptr);
    ~MXPassWordDlg() override;

    // The command that will run with the password (shown in the tooltip).
    void setCommand(const QString &command);
    QString command() const { return m_command; }
    // The typed password; the field is emptied.
    QString takePassword();

private slots:
    void slotOkClicked();

private:
    void createWindow();

    QString m_command;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // MXPASSWORDDLG_H
