// The form shared by the two dialogs that start a new template: a source
// file (a picture, or an OFD or PDF document) and the OFD file to write.
// The dialog only gathers the two paths; "确认" with either empty says so
// and stays open.  Texts typed into the fields count like chosen ones.
#ifndef TEMPLATESOURCEDIALOG_H
#define TEMPLATESOURCEDIALOG_H

#include "MXDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TemplateSourceDialog : public MXDialog
{
    Q_OBJECT
public:
    QString sourceFilePath() const;
    QString saveFilePath() const;

protected:
    // What differs between the two dialogs.
    struct Texts
    {
        QString title;
        QString sourceLabel;
        const char *chooserCaption;
        QString chooserFilter;
    };
    TemplateSourceDialog(QWidget *parent, const QString &className, const Texts &texts);

private slots:
    void on_selectFile_clicked();
    void on_saveFile_clicked();
    void on_dlgOK_clicked();

private:
    template <class Widget>
    Widget *place(const char *name, const QRect &geometry);

    const char *m_chooserCaption;
    QString m_chooserFilter;
    QLabel *m_selectFileLabel = nullptr;
    QLineEdit *m_selectFilename = nullptr;
    QPushButton *m_selectFile = nullptr;
    QLabel *m_saveFileLabel = nullptr;
    QLineEdit *m_saveFilename = nullptr;
    QPushButton *m_saveFile = nullptr;
    QPushButton *m_dlgOK = nullptr;
};

#endif // TEMPLATESOURCEDIALOG_H
