// Asks for an OFD or PDF document and the OFD file a new template is made
// from it into.
#ifndef INPUTFROMFILEDIALOG_H
#define INPUTFROMFILEDIALOG_H

#include "TemplateSourceDialog.h"

class InputFromFileDialog : public TemplateSourceDialog
{
    Q_OBJECT
public:
    explicit InputFromFileDialog(QWidget *parent = nullptr);
};

#endif // INPUTFROMFILEDIALOG_H
