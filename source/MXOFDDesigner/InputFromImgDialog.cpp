/*
 * Passes the base dialog an object name, texts and a JPEG/PNG filter.
 */
#include "InputFromImgDialog.h"

InputFromImgDialog::InputFromImgDialog(QWidget *parent)
    : TemplateSourceDialog(parent, QStringLiteral("InputFromImgDialog"),
                           {tr("从图片中创建模板"), tr("请选择原始图片"), "打开图片", tr("图片(*.jpg *.png)")})
{
}
