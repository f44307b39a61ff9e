/*
 * Builds a one-field password form whose OK button and Enter key both end in accept(). The field
 * is the only place the typed text is held, and it is emptied when the caller takes the password
 * and again when the dialog goes.
 */
#include "MXPassWordDlg.h"

#include "MXDialogParts_p.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

MXPassWordDlg::MXPassWordDlg(QWidget *parent)
    : MXDialog(parent)
{
    setObjectName(QStringLiteral("MXPassWordDlg"));
    createWindow();
    mxFrameDialog(this, 376, 200, QCoreApplication::translate("MXPassWordDlg", "输入密码"));
}

MXPassWordDlg::~MXPassWordDlg()
{
    if (m_edit)
        m_edit->clear();
}

void MXPassWordDlg::createWindow()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(MXUtil_scalePixel(30), 0, MXUtil_scalePixel(30), MXUtil_scalePixel(30));
    layout->setSpacing(MXUtil_scalePixel(10));
    layout->addWidget(new QLabel(QCoreApplication::translate("MXPassWordDlg", "安装更新需要管理员密码："), content));
    m_edit = new QLineEdit(content);
    m_edit->setObjectName(QStringLiteral("passwordEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setPlaceholderText(QCoreApplication::translate("MXPassWordDlg", "请输入管理员密码"));
    layout->addWidget(m_edit);
    layout->addStretch();
    m_ok = mxAddOkRow(layout, content);
    connect(m_ok, &QPushButton::clicked, this, &MXPassWordDlg::slotOkClicked);
    connect(m_edit, &QLineEdit::returnPressed, this, &MXPassWordDlg::slotOkClicked);
    setCentralWidget(content);
    m_edit->setFocus();
}

// Needs the field that createWindow() made in the constructor.
void MXPassWordDlg::setCommand(const QString &command)
{
    m_command = command;
    m_edit->setToolTip(command);
}

// Copies the text before clearing the field, so a second call returns an empty string.
QString MXPassWordDlg::takePassword()
{
    const QString password = m_edit->text();
    m_edit->clear();
    return password;
}

// Checks nothing: an empty password is accepted too, and the caller finds it out from
// takePassword().
void MXPassWordDlg::slotOkClicked()
{
    accept();
}
