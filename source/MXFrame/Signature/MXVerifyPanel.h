#ifndef MXVERIFYPANEL_H
#define MXVERIFYPANEL_H

#include "MXFrame_global.h"

#include <QWidget>

struct MXVerifyEntry;
class QFontMetrics;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;

// The right side of both verification dialogs: the result row, the seal's
// values, the signature's values, and the row with the verifying provider,
// the certificate link and "确定".  Texts that come from documents and
// components are shown as plain text, elided to their cell (the whole text
// in the tool tip).  Value labels are named after their value ("vendor",
// "sealName", "signer", "result", ...).
class MXFRAME_EXPORT MXVerifyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MXVerifyPanel(QWidget *parent = nullptr);

    // Shows the entry; null empties every value.  The link is enabled only
    // while the entry has certificate bytes.
    void showEntry(const MXVerifyEntry *entry);

    // The text as a value of `width` pixels shows it in at most `lines`
    // lines (wrapped anywhere): whole when it fits; else shortened in the
    // middle of the longest path it names between "（" and "）", keeping
    // the file's name and what follows; else cut at the end with "…".
    static QString fittedText(const QString &text, const QFontMetrics &metrics, int width, int lines = 1);

    QPushButton *okButton() const { return m_ok; }
    QLabel *certificateLink() const { return m_link; }

signals:
    void certificateRequested();

private:
    QWidget *makeResultRow();
    QGroupBox *makeGroup(const QString &title, QGridLayout **grid);
    QWidget *makeSealGroup();
    QWidget *makeSignatureGroup();
    QLayout *makeButtonRow();
    QLabel *addPair(QGridLayout *grid, int row, int column, const QString &caption,
                    const char *name);
    static void setValue(QLabel *label, const QString &text);
    void setLinkEnabled(bool enabled);

    QLabel *m_picture = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_vendor = nullptr, *m_version = nullptr, *m_number = nullptr, *m_type = nullptr,
           *m_name = nullptr, *m_made = nullptr, *m_maker = nullptr, *m_from = nullptr,
           *m_to = nullptr;
    QLabel *m_docId = nullptr, *m_signer = nullptr, *m_signDate = nullptr,
           *m_algorithm = nullptr;
    QLabel *m_provider = nullptr;
    QLabel *m_link = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // MXVERIFYPANEL_H
