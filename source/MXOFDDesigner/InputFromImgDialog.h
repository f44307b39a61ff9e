// Asks for a JPEG or PNG picture and the OFD file a new template is made
// from it into.
#ifndef INPUTFROMIMGDIALOG_H
#define INPUTFROMIMGDIALOG_H

#include "TemplateSourceDialog.h"

class InputFromImgDialog : public TemplateSourceDialog
{
    Q_OBJECT
public:
    explicit InputFromImgDialog(QWidget *parent = nullptr);
};

#endif // INPUTFROMIMGDIALOG_H
