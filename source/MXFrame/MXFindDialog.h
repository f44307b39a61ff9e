#ifndef MXFINDDIALOG_H
#define MXFINDDIALOG_H

#include "MXFrame_global.h"
#include "MXDialog.h"

class MXFindCtrl;
class MXFrame;

// The frame's one find dialog ("查找"), made with the frame and kept for its
// life: hidden and shown again it keeps its text, options and message.
class MXFRAME_EXPORT MXFindDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXFindDialog(MXFrame *frame);
    ~MXFindDialog() override;

    // What "查找下一项" does, shown or hidden; its message waits in the
    // dialog.
    void findNext();
    MXFindCtrl *findCtrl() const { return m_ctrl; }

private:
    void createWindow();
    void createConnects();
    void initDlgData();

    MXFindCtrl *m_ctrl = nullptr;
};

#endif // MXFINDDIALOG_H
