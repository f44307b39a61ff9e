#ifndef MXINSERTFILEDLG_H
#define MXINSERTFILEDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QString>

#include <memory>

class MXFrame;
class MXInsertPlace;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "插入文件": which pages of another OFD, PDF or picture file go into the
// active document, and where.  It changes nothing: the caller reads
// getInsertPageNo(), fileName() and getPageDesc() after an accepted run.
// The dialog opens each file chosen once, on its own, to learn its page
// count; a file that does not open is not taken, and OK refuses a page
// text that names no page of the file.
class MXFRAME_EXPORT MXInsertFileDlg : public MXDialog
{
    Q_OBJECT
public:
    // `page` is the page the user started from (counted from 1), `path`
    // the file chosen before.
    MXInsertFileDlg(int page, const QString &path, MXFrame *frame);
    ~MXInsertFileDlg() override;

    int getInsertPageNo() const;
    QString fileName() const;
    // "*" for "全部页面", else the text typed, as typed.
    QString getPageDesc() const;

    // The pages of a file, opened on its own and closed again (a picture
    // has one); -1 when it does not open.
    // *why, when given, receives why a file gives no page.
    static int filePageCount(const QString &path, QString *why = nullptr);
    // "文件打开失败", the file and why, for a file that gave no page.
    static QString openFailureText(const QString &path, const QString &why);
    // What the file chooser offers.
    static QString fileFilter();

    QLineEdit *fileField() const { return m_file; }
    QPushButton *chooseButton() const { return m_choose; }
    QRadioButton *allPages() const { return m_all; }
    QRadioButton *somePages() const { return m_some; }
    QLineEdit *pageDescField() const { return m_desc; }
    MXInsertPlace *place() const { return m_place.get(); }

private:
    void buildForm();
    void chooseFile();
    void onOk();

    QLineEdit *m_file = nullptr;
    QPushButton *m_choose = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_some = nullptr;
    QLineEdit *m_desc = nullptr;
    std::unique_ptr<MXInsertPlace> m_place;
    // Pages of the file in the file field; -1 when it did not open.
    int m_filePages = -1;
    QString m_fileProblem; // why the file gives no page
};

#endif // MXINSERTFILEDLG_H
