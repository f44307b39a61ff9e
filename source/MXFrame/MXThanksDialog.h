#ifndef MXTHANKSDIALOG_H
#define MXTHANKSDIALOG_H

#include "MXFrame_global.h"
#include "MXDialog.h"

class QLabel;
class QPushButton;

// The acknowledgements: the third-party libraries the suite is built on,
// with their licences and links, read from the rich text file
// "resources/thanks.txt".  A link opens in the desktop's browser.  Created
// on the heap by the OFD window's help menu; deletes itself when closed.
class MXFRAME_EXPORT MXThanksDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXThanksDialog(QWidget *parent);

    // Shows the file's text up to its first zero byte, as UTF-8 rich
    // text; false (and the label left as it was) when it cannot be read.
    bool loadText(const QString &path);
    QLabel *textLabel() const { return m_text; }

private slots:
    void slotOkClicked();
    void onLabelClicked(const QString &link);

private:
    void createWindow();
    void createConnects();
    void initDlgData();

    QPushButton *m_ok = nullptr;
    QLabel *m_text = nullptr;
};

#endif // MXTHANKSDIALOG_H
