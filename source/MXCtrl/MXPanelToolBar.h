#ifndef MXPANELTOOLBAR_H
#define MXPANELTOOLBAR_H

#include "MXCtrl_global.h"

#include <QWidget>

class MXButton;
class QVBoxLayout;

// The narrow vertical bar beside the navigation panel: ten 32 x 32 picture
// buttons, one per navigation view (0 outline, 1 thumbnails, 2 bookmarks,
// 3 semantic tree, 4 annotations, 5 layers, 6 signatures, 7 documents,
// 8 modifications, 9 attachments), stacked from the top.
//
// A click toggles the clicked button's own checked flag and emits
// toolBarClicked(index); the owner shows that view and answers with
// setCheckStatus(index), which leaves exactly that button checked.  The bar
// starts with button 0 checked.
class MXCTRL_EXPORT MXPanelToolBar : public QWidget
{
    Q_OBJECT
public:
    static const int ButtonCount = 10;

    explicit MXPanelToolBar(QWidget *parent = nullptr);

    // Checks button `index` and unchecks the others; an index outside 0-9
    // unchecks all ten.  Always true.
    bool setCheckStatus(int index);
    // Button `index`, for an owner that hides the views it lacks; null
    // outside 0-9.
    MXButton *button(int index) const;

Q_SIGNALS:
    void toolBarClicked(int index);

private:
    QVBoxLayout *m_layout = nullptr;
    MXButton *m_buttons[ButtonCount] = {};
};

#endif // MXPANELTOOLBAR_H
