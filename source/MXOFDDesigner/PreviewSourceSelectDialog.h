// The preview: values for every DataRef of a saved template, typed into a
// table or read from a data file, handed with the template to the OFD
// generator, whose new document opens in the main window.  The table's
// values can be exported as a data file.
#ifndef PREVIEWSOURCESELECTDIALOG_H
#define PREVIEWSOURCESELECTDIALOG_H

#include "MXDialog.h"

#include <QList>

class FieldDataListModel;
class FieldItem;
class QDomDocument;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

class PreviewSourceSelectDialog : public MXDialog
{
    Q_OBJECT
public:
    PreviewSourceSelectDialog(QWidget *parent, const QString &templatePath, const QList<FieldItem *> &topLevelFields);

    FieldDataListModel *model() const { return m_model; }
    // The file the last successful run wrote.
    QString previewPath() const { return m_previewPath; }
    // The data document of the table's rows; false (with the message
    // shown) when a DataRef is no XML name.
    bool buildPreviewData(QDomDocument *doc);

signals:
    void previewGenerated(const QString &path);

private slots:
    void on_dlgOK_clicked();
    void on_fromData_toggled(bool checked);
    void on_fromFile_toggled(bool checked);
    void on_selectFile_clicked();
    void on_dlgExport_clicked();

private:
    void buildForm();
    void showError(const QString &text, const QString &title = QString());
    bool dataDocument(QDomDocument *doc);
    void openPreview(const QString &path);

    QString m_templatePath;
    QString m_previewPath;
    FieldDataListModel *m_model = nullptr;
    QRadioButton *m_fromFile = nullptr;
    QRadioButton *m_fromData = nullptr;
    QLineEdit *m_fileName = nullptr;
    QPushButton *m_selectFile = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // PREVIEWSOURCESELECTDIALOG_H
