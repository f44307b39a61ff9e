#ifndef MXANTIFAKEDIALOG_H
#define MXANTIFAKEDIALOG_H

#include "MXWatermarkDialogBase.h"

// "防伪溯源": a text watermark in one of eighteen near-white colours, over
// the content, whose creator is the computer's host name: printed or
// copied pages can be traced back to the machine by pixel difference.
class MXFRAME_EXPORT MXAntiFakeDialog : public MXWatermarkDialogBase
{
    Q_OBJECT
public:
    explicit MXAntiFakeDialog(MXDocViewScene *scene);
    ~MXAntiFakeDialog() override;

    stWatermarkParam currentRecord() const override;

private slots:
    void slotDrawColorChanged(int index);

private:
    void createWindow();

    QComboBox *m_level = nullptr;
};

#endif // MXANTIFAKEDIALOG_H
