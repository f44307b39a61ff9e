/*
 * Asks for one line of text and checks it when the user confirms. Each edit is copied to m_name,
 * so the check and getInputName() read the member and not the line edit. OK either accepts the
 * dialog or shows a notice and rejects it. m_name keeps the refused text after a rejection, so
 * callers must look at the result of exec() before they use the name.
 */
#include "MXCustomTagInputDialog.h"

#include "MXDialogParts_p.h"
#include "MXMessageBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

MXCustomTagInputDialog::MXCustomTagInputDialog(QWidget *parent)
    : MXDialog(parent)
{
    setObjectName(QStringLiteral("MXCustomTagInputDialog"));
    initDlgData();
    createWindow();
    createConnects();
}

QString MXCustomTagInputDialog::getInputName() const
{
    return m_name;
}

bool MXCustomTagInputDialog::acceptableName(const QString &name)
{
    // Compiled once and anchored at the start, so only the first character decides: "1章" is
    // refused, "章1" passes. The blank test looks at the whole name, so "a b" is refused. An empty
    // name passes both tests.
    static const QRegularExpression leadingDigits(QStringLiteral("^[0-9]+"));
    return !name.contains(QLatin1Char(' ')) && !leadingDigits.match(name).hasMatch();
}

void MXCustomTagInputDialog::initDlgData()
{
    m_name.clear();
}

void MXCustomTagInputDialog::createWindow()
{
    auto *content = new QWidget(this);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(
        MXUtil_scalePixel(30), 0, MXUtil_scalePixel(37), MXUtil_scalePixel(10));
    outer->setSpacing(MXUtil_scalePixel(10));

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addStretch();
    nameRow->addWidget(
        new QLabel(QCoreApplication::translate("MXCustomTagInputDialog", "请输入名字:"), content));
    m_edit = new QLineEdit(content);
    // A placeholder is not text: pressing OK without typing leaves m_name empty and does not
    // return this word.
    m_edit->setPlaceholderText(QCoreApplication::translate("MXCustomTagInputDialog", "新节点"));
    nameRow->addWidget(m_edit);
    nameRow->addStretch();
    outer->addLayout(nameRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addSpacing(MXUtil_scalePixel(5));
    buttonRow->addStretch();
    m_ok = new QPushButton(QCoreApplication::translate("MXCustomTagInputDialog", "确定"), content);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttonRow->addWidget(m_ok);
    outer->addLayout(buttonRow);

    setCentralWidget(content);
    MXDialog::setFixedSize(MXUtil_scalePixel(376), MXUtil_scalePixel(183));
    setWindowTitle(QCoreApplication::translate("MXCustomTagInputDialog", "节点名"));
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
}

void MXCustomTagInputDialog::createConnects()
{
    // textChanged also fires for setText(), so a name set by code reaches m_name as a typed one
    // does.
    connect(m_edit, &QLineEdit::textChanged, this, &MXCustomTagInputDialog::slotNameChanged);
    // clicked() only: a press followed by a release would otherwise run the
    // check, and its notice, twice.
    connect(m_ok, &QPushButton::clicked, this, &MXCustomTagInputDialog::slotOkClicked);
}

void MXCustomTagInputDialog::slotNameChanged(const QString &name)
{
    m_name = name;
}

void MXCustomTagInputDialog::slotOkClicked()
{
    // Only a click that arrives from the OK button counts; in a direct call sender() is null and
    // the dialog stays open.
    if (sender() != m_ok)
        return;
    if (!acceptableName(m_name)) {
        MXMessageBox::information(this,
            QCoreApplication::translate("MXCustomTagInputDialog", "内容不符合要求"),
            QCoreApplication::translate("MXCustomTagInputDialog", "内容首字母为数字或者包含空格"),
            MXMessageBox::Ok, MXMessageBox::Information);
        reject();
        return;
    }
    accept();
}
