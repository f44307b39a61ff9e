#ifndef MXRIBBONSYSTEMBUTTON_H
#define MXRIBBONSYSTEMBUTTON_H

#include "MXCtrl_global.h"

#include <QPushButton>

class MXRibbonSystemMenu;

// The button at the left of the ribbon's top row ("文件") that opens the
// system menu under itself.  Its look comes from the ribbon bar's sheet.
class MXCTRL_EXPORT MXRibbonSystemButton : public QPushButton
{
    Q_OBJECT
public:
    explicit MXRibbonSystemButton(QWidget *parent = nullptr);

    MXRibbonSystemMenu *systemMenu() const { return m_menu; }

private slots:
    void onSystemBtnClicked();

private:
    MXRibbonSystemMenu *m_menu = nullptr;
};

#endif // MXRIBBONSYSTEMBUTTON_H
