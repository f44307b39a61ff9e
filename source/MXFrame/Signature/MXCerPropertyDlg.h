#ifndef MXCERPROPERTYDLG_H
#define MXCERPROPERTYDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QDateTime>

class MXCertTool;
struct MXVerifyEntry;
class MXScrollCentralArea;
class MXTinyTabWidget;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;

// A signer certificate: to whom and by whom it was issued and for how long
// (and, opened from a verification, whether it was in force when the
// document was signed), all its fields, a statement on who answers for such
// certificates, and the export of the certificate as DER or PEM.  It reads
// the reader its caller opened and changes nothing in it.
class MXFRAME_EXPORT MXCerPropertyDlg : public MXDialog
{
    Q_OBJECT
public:
    // signedAt: the instant of signing, for the line "签章时："; invalid
    // when the certificate is not shown for a signature.
    MXCerPropertyDlg(MXCertTool *certificate, QWidget *parent = nullptr,
                     const QDateTime &signedAt = QDateTime());
    ~MXCerPropertyDlg() override;

    // Runs the dialog over parent for the signer certificate of a verified
    // signature; nothing for an entry without certificate bytes.
    static void showFor(const MXVerifyEntry *entry, MXDialog *parent);

    // "有效", "已过期" or "尚未生效" for the certificate at that instant;
    // empty for an invalid instant.
    static QString validityAt(const MXCertTool *certificate, const QDateTime &instant);

    // Writes the certificate to path: PEM for a ".pem" name, DER otherwise,
    // through a temporary file, so that a failure leaves no file.  A failure
    // is told in a box naming the path.
    bool exportTo(const QString &path);

    QTableWidget *detailTable() const { return m_table; }
    QTextEdit *valueBox() const { return m_valueBox; }
    QPushButton *exportButton() const { return m_export; }
    MXTinyTabWidget *tabs() const { return m_tabs; }

public slots:
    void slotOkClicked();
    void slotExportClicked();
    void onitemClicked(QTableWidgetItem *item);

private:
    void createWindow();
    void createPageBase(MXScrollCentralArea *page);
    void createPageDetail(MXScrollCentralArea *page);
    void createPageExplain(MXScrollCentralArea *page);

    MXCertTool *m_certificate;
    QDateTime m_signedAt;
    MXTinyTabWidget *m_tabs = nullptr;
    QTableWidget *m_table = nullptr;
    QTextEdit *m_valueBox = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_export = nullptr;
};

#endif // MXCERPROPERTYDLG_H
