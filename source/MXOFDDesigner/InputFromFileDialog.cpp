/*
 * Passes the base dialog an object name, texts and an OFD/PDF filter.
 */
#include "InputFromFileDialog.h"

InputFromFileDialog::InputFromFileDialog(QWidget *parent)
    : TemplateSourceDialog(parent, QStringLiteral("InputFromFileDialog"),
                           {tr("从文件中创建模板"), tr("请选择原始文件"), "打开文件", tr("版式文档(*.ofd *.pdf)")})
{
}
