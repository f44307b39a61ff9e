#ifndef MXDIALOGPARTS_P_H
#define MXDIALOGPARTS_P_H

// Parts the frame library's small dialogs share: their theme files, the
// button row with the OK button, and the frame every one of them gets.

#include "MXDialog.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

// A file of the current theme; empty without a theme.
inline QString mxThemeFile(const QString &name)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    return theme ? theme->resource(name) : QString();
}

// The row under a dialog's content: a stretch, then "确定" (object name
// "dlgOK", which the dialog style sheet colours).
inline QPushButton *mxAddOkRow(QBoxLayout *outer, QWidget *parent)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(MXUtil_scalePixel(10));
    buttons->addStretch();
    auto *ok = new QPushButton(QObject::tr("确定"), parent);
    ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(ok);
    outer->addLayout(buttons);
    return ok;
}

// Size (in pixels at 96 dpi), title at the size every dialog title has, and
// the dialog style sheet.
inline void mxFrameDialog(MXDialog *dialog, int width, int height, const QString &title)
{
    dialog->setFixedSize(MXUtil_scalePixel(width), MXUtil_scalePixel(height));
    dialog->setWindowTitle(title);
    dialog->setTitleFontSize(MXUtil_scalePixel(22));
    MXTool::setModelSkin(dialog, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
}

#endif // MXDIALOGPARTS_P_H
