/*
 * Puts yes-or-no questions and an error notice to the user through message boxes, and hands
 * addresses and files to the desktop. The methods share no state, and the opening ones ask nothing
 * themselves, so a caller that wants consent must call the matching confirm method first.
 */
#include "MXDocViewLauncher.h"

#include "MXMessageBox.h"

#include <QDesktopServices>
#include <QProcess>

MXDocViewLauncher::~MXDocViewLauncher() = default;

bool MXDocViewLauncher::confirmUrl(QWidget *parent, const QUrl &url)
{
    // toDisplayString() leaves out a password held in the address, so it does not appear in the
    // question.
    const QString text = QStringLiteral("文档要打开以下地址，是否打开？\n%1").arg(url.toDisplayString());
    return MXMessageBox::information(parent, QStringLiteral("提示"), text,
                                     MXMessageBox::StandardButtons(MXMessageBox::Yes | MXMessageBox::No),
                                     MXMessageBox::Question) == MXMessageBox::Yes;
}

void MXDocViewLauncher::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void MXDocViewLauncher::openFile(const QString &path)
{
    // The path is its own list element, so spaces in it need no quoting.
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

bool MXDocViewLauncher::confirmFile(QWidget *parent, const QString &name)
{
    return MXMessageBox::information(parent, QStringLiteral("提示"), QStringLiteral("是否打开附件 %1？").arg(name),
                                     MXMessageBox::StandardButtons(MXMessageBox::Yes | MXMessageBox::No),
                                     MXMessageBox::Question) == MXMessageBox::Yes;
}

void MXDocViewLauncher::fileFailed(QWidget *parent)
{
    MXMessageBox::information(parent, QStringLiteral("错误"), QStringLiteral("文件打开失败"), MXMessageBox::Ok,
                              MXMessageBox::Error);
}
