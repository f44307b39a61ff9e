#ifndef MXDOCPROPDIALOG_H
#define MXDOCPROPDIALOG_H

#include "MXFrame_global.h"
#include "MXDialog.h"

#include <QStringList>

class MXDocument;
class MXFrame;
class MXListView;
class MXPushButton;
class MXScrollCentralArea;
class MXTinyTabWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSignalMapper;
class QTableWidget;

// The properties of the active window's document in five pages down the
// left: 文档信息 (the descriptive texts, five of them editable), 安全 (the
// permissions), 字体 (the fonts), 元数据 (custom entries: add, overwrite,
// remove) and 公文元数据 (the eighteen fields of an official document,
// each stored as an entry named by its caption).
//
// Every accepted change goes into the open document at once; "保存" has the
// frame save the document and closes the dialog.  A changed permission is
// asked about first: "保存" writes it and saves the file, "不保存" closes
// the dialog.  Without an editing permission only the fonts and "保存" work.
class MXFRAME_EXPORT MXDocPropDialog : public MXDialog
{
    Q_OBJECT
public:
    // `frame` gives the document (its active OFD or PDF window's) and does
    // the saving; it must not be null.
    explicit MXDocPropDialog(MXFrame *frame);
    ~MXDocPropDialog() override;

    // The path shown for a document opened as `fileName`: a local one as
    // the file it names ("docIndex"/"docVersion" dropped, nothing else
    // decoded), a web address with those two query items removed.
    static QString displayPath(const QString &fileName, bool isUrl);
    // The path shortened to `width` bytes of UTF-8 for its label: the head
    // of the path, "...", and the name or its tail.  Cuts fall between
    // characters, so a result may be a little shorter than `width`.
    static QString GetFitWidthPath(const QString &path, const QString &name, int width);
    // The type name shown for a "DocUsage" value.
    static QString docUsageName(const QString &usage);
    // Whether a value reads as a date: yyyy-mm-dd or yyyy/mm/dd (either
    // separator at either place), ASCII digits, nothing around it.
    static bool checkDateRight(const QString &text);
    // The official fields, in page order; each is also its entry's name.
    static QStringList officialFieldNames();

private slots:
    void slotOkClicked();
    void slotDocTitleChanged();
    void slotDocThemeChanged();
    void slotDocAuthorChanged();
    void slotDocAbstractChanged();
    void slotDocKeywordChanged();
    void slotSignOpeChanged(int index);
    void slotWatermarkOpeChanged(int index);
    void slotPrintOpeChanged(int index);
    void slotExportOpeChanged(int index);
    void slotAnnotOpe(int index);
    void slotAddDocMetaData();
    void slotRemoveDocMetaData();
    void slotDocMetaDataChanged(int field);

private:
    // Rows of the security page, in order.
    enum Permission { Sign, Watermark, Print, Export, Annot, PermissionCount };

    void createWindow();
    void createDocInfo(MXScrollCentralArea *area);
    void createDocSafe(MXScrollCentralArea *area);
    void createDocFont(MXScrollCentralArea *area);
    void createDocMeta(MXScrollCentralArea *area);
    void createDocOfficialMeta(MXScrollCentralArea *area);
    void initDlgData();
    void fillFonts();
    void createConnects();
    void writeText(const char *property, QLineEdit *field);
    void askPermission(Permission row, int index);
    void updateMetaDataView();
    void updateOfficialMetaDataView();
    bool checkDataExist(const QString &name);
    void showNotice(const QString &text);

    MXTinyTabWidget *m_tabs = nullptr;
    QPushButton *m_ok = nullptr;
    MXFrame *m_frame = nullptr;

    // Information page, in row order.
    QLabel *m_fileName = nullptr;
    QLabel *m_path = nullptr;
    QLabel *m_docId = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_subject = nullptr;
    QLineEdit *m_author = nullptr;
    QLabel *m_usage = nullptr;
    QLineEdit *m_abstract = nullptr;
    QLineEdit *m_keywords = nullptr;
    QLabel *m_creator = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_created = nullptr;
    QLabel *m_modified = nullptr;

    QComboBox *m_permissions[PermissionCount] = {};
    MXListView *m_fonts = nullptr;

    // Metadata pages.
    QComboBox *m_metaName = nullptr;
    QComboBox *m_metaType = nullptr;
    QLineEdit *m_metaValue = nullptr;
    MXPushButton *m_metaAdd = nullptr;
    MXPushButton *m_metaRemove = nullptr;
    QTableWidget *m_metaTable = nullptr;
    QList<QLineEdit *> m_officialFields;
    QSignalMapper *m_officialMapper = nullptr;
    QStringList m_fieldNames;
    QStringList m_typeNames;

    MXDocument *m_doc = nullptr;
};

#endif // MXDOCPROPDIALOG_H
