#ifndef MXABOUTDIALOG_H
#define MXABOUTDIALOG_H

#include "MXFrame_global.h"
#include "MXDialog.h"

class QPushButton;

// The about box: the program's icon, its name and version, four lines on
// what the suite does and a notice that points to the acknowledgements.
// Created on the heap by the OFD window's help menu; deletes itself when
// closed.
class MXFRAME_EXPORT MXAboutDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXAboutDialog(QWidget *parent);

    // The lines of the text column, top to bottom.
    static QStringList textLines();

private slots:
    void slotOkClicked();

private:
    void createWindow();
    void createConnects();
    void initDlgData();

    QPushButton *m_ok = nullptr;
};

#endif // MXABOUTDIALOG_H
