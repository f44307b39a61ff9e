/*
 * Lays out a small form at fixed, display-scaled positions and collects two paths in its line
 * edits. Each chooser button only fills its line edit, and the confirm button closes the dialog
 * once both hold text. The paths are kept nowhere else: the getters read the line edits directly,
 * so they show what is there at the moment of the call.
 */
#include "TemplateSourceDialog.h"

#include "MXFileDialog.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QRect scaled(int x, int y, int w, int h)
{
    return QRect(MXUtil_scalePixel(x), MXUtil_scalePixel(y), MXUtil_scalePixel(w), MXUtil_scalePixel(h));
}

} // namespace

// The dialog is the parent and deletes the widget. The object name makes each widget addressable
// from a style sheet, so renaming one can detach it from its rules.
template <class Widget>
Widget *TemplateSourceDialog::place(const char *name, const QRect &geometry)
{
    auto *widget = new Widget(this);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// The caption is kept as a bare pointer, not a copy, so the characters it points to must outlive
// the dialog; a string literal does. The other texts are QStrings and have no such condition.
TemplateSourceDialog::TemplateSourceDialog(QWidget *parent, const QString &className, const Texts &texts)
    : MXDialog(parent), m_chooserCaption(texts.chooserCaption), m_chooserFilter(texts.chooserFilter)
{
    if (objectName().isEmpty())
        setObjectName(className);
    setWindowTitle(texts.title);
    // The form's own sizes, scaled for the display.
    resize(MXUtil_scalePixel(400), MXUtil_scalePixel(300));
    // Qt's tab order follows the order in which the widgets are created, so moving these blocks
    // changes how the Tab key travels through the form.
    m_selectFileLabel = place<QLabel>("selectFileLabel", scaled(30, 70, 160, 30));
    m_selectFileLabel->setText(texts.sourceLabel);
    m_selectFilename = place<QLineEdit>("selectFilename", scaled(30, 114, 260, 22));
    m_selectFile = place<QPushButton>("selectFile", scaled(300, 114, 75, 22));
    m_selectFile->setText(tr("浏览"));
    m_saveFileLabel = place<QLabel>("saveFileLabel", scaled(30, 150, 160, 30));
    m_saveFileLabel->setText(tr("请选择文件保存路径"));
    m_saveFilename = place<QLineEdit>("saveFilename", scaled(30, 194, 260, 22));
    m_saveFile = place<QPushButton>("saveFile", scaled(300, 194, 75, 22));
    m_saveFile->setText(tr("保存"));
    m_dlgOK = place<QPushButton>("dlgOK", scaled(250, 240, 100, 40));
    m_dlgOK->setText(tr("确认"));
    // The slots are connected by hand although their names fit Qt's connectSlotsByName(). Calling
    // that as well after this point would run each slot twice per click.
    connect(m_selectFile, &QPushButton::clicked, this, &TemplateSourceDialog::on_selectFile_clicked);
    connect(m_saveFile, &QPushButton::clicked, this, &TemplateSourceDialog::on_saveFile_clicked);
    connect(m_dlgOK, &QPushButton::clicked, this, &TemplateSourceDialog::on_dlgOK_clicked);
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
}

QString TemplateSourceDialog::sourceFilePath() const
{
    return m_selectFilename->text();
}

QString TemplateSourceDialog::saveFilePath() const
{
    return m_saveFilename->text();
}

void TemplateSourceDialog::on_selectFile_clicked()
{
    const QString path = getOpenFileName(this, m_chooserCaption, MXGlobalManager::instance()->lastFileDialogPath(),
                                         m_chooserFilter, nullptr);
    // An empty path leaves the field as it was, so a choice made earlier or a typed path is kept.
    if (!path.isEmpty())
        m_selectFilename->setText(path);
}

void TemplateSourceDialog::on_saveFile_clicked()
{
    const QString path = getSaveFileName(this, "保存文件", MXGlobalManager::instance()->lastFileDialogPath(),
                                         tr("版式文档(*.ofd)"), nullptr);
    if (!path.isEmpty())
        m_saveFilename->setText(path);
}

void TemplateSourceDialog::on_dlgOK_clicked()
{
    // Only emptiness is tested. Whether the source exists or the target can be written is not
    // looked at here.
    if (m_selectFilename->text().isEmpty() || m_saveFilename->text().isEmpty()) {
        MXMessageBox::information(this, tr("错误"), tr("请选择保存文件和源文件！"), MXMessageBox::Ok,
                                  MXMessageBox::Information);
        return;
    }
    accept();
}
