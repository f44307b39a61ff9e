/*
 * Turns a picture file chosen by the user into the text value of a string property. createEditor
 * builds the row of line edit and button and remembers the manager and property it was given. A
 * click on the button then asks for a file, converts it, shows the result in the line edit and
 * stores it through the remembered pair.
 */
#include "FileSelectEditorFactor.h"

#include "FieldDataDelegate.h"
#include "MXFileDialog.h"
#include "MXGlobalManager.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

QWidget *FileSelectEditorFactor::createEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    m_manager = manager;
    m_property = property;
    auto *editor = new QWidget(parent);
    auto *row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *edit = new QLineEdit(editor);
    edit->setObjectName(QStringLiteral("selectFile"));
    row->addWidget(edit);
    auto *button = new QPushButton(QStringLiteral("选择"), editor);
    button->setObjectName(QStringLiteral("selectBtn"));
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &FileSelectEditorFactor::onSelectBtnClicked);
    return editor;
}

void FileSelectEditorFactor::updateEditor(QtStringPropertyManager *, QtProperty *, QWidget *)
{
    // The line edit only ever shows what the button chose.
}

QString FileSelectEditorFactor::pictureValueOf(const QString &path)
{
    // As the preview table reads a chosen picture: a regular file within
    // the bounds only.
    return FieldDataDelegate::fileValue(3, path);
}

void FileSelectEditorFactor::onSelectBtnClicked()
{
    // sender() is set only while a signal runs this slot; a direct call gets null and ends here.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString path = getOpenFileName(button, "选择图片", MXGlobalManager::instance()->lastFileDialogPath(),
                                         QStringLiteral("图片(*.jpg *.png)"), nullptr);
    if (path.isEmpty())
        return;
    // The line edit is found by its object name among the button's siblings, so the name must stay
    // the one createEditor sets.
    auto *edit = button->parentWidget() ? button->parentWidget()->findChild<QLineEdit *>(QStringLiteral("selectFile"))
                                        : nullptr;
    if (!edit)
        return;
    const QString value = pictureValueOf(path);
    edit->setText(value);
    if (m_manager && m_property && isLive(m_manager, m_property))
        m_manager->setValue(m_property, value);
}
