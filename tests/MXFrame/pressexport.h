// Filling the window's 导出 dialog as a person does, for the tests that
// close or stop an export under way.
#ifndef PRESSEXPORT_H
#define PRESSEXPORT_H

#include "Export.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Once the 导出 dialog is up: its first kind, every page, into `folder`,
// and 导出 pressed.
inline void pressExport(const QString &folder)
{
    auto *dialog = qobject_cast<Export *>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    dialog->findChild<QComboBox *>(QStringLiteral("typeCombo"))->setCurrentIndex(0);
    dialog->findChild<QRadioButton *>(QStringLiteral("allpage"))->setChecked(true);
    dialog->findChild<QLineEdit *>(QStringLiteral("savePath"))->setText(folder);
    dialog->findChild<QPushButton *>(QStringLiteral("exportBtn"))->click();
}

} // namespace

#endif
