#ifndef MXLINKANNOTDIALOG_H
#define MXLINKANNOTDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QPoint>
#include <QString>
#include <QVector>

class MXDocument;
class MXFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "链接": what a link area the user drew does.  Kinds, by the index of the
// action list: 0 a page of this document, 1 a web address (any scheme; the
// reader asks before opening it), 2 a sound, 3 a movie (the document holds
// none to choose from), 4 one of the document's attachments.  The dialog
// changes nothing; run() makes the link in the active window's document.
class MXFRAME_EXPORT MXLinkAnnotDialog : public MXDialog
{
    Q_OBJECT
public:
    explicit MXLinkAnnotDialog(MXFrame *frame);
    ~MXLinkAnnotDialog() override;

    // The chosen kind, the typed text and, for an attachment, its index in
    // the document's attachment manager as decimal text ("-1" for none).
    // True when they make a link that leads somewhere.
    bool getLinkAnnot(int &kind, QString &text, QString &index) const;

    // The whole step for a link area of `page` (points in page pixels):
    // the dialog, then the link in the active window's document.  A
    // target the document cannot hold, or a link the document refused, is
    // told to the user.  True when a link was made.
    static bool run(MXFrame *frame, QVector<QPoint> points, int page);

    // The longest web address a link keeps, in UTF-8 bytes.
    static constexpr int kMaxAddressBytes = 8192;

    QComboBox *kindCombo() const { return m_kind; }
    QLineEdit *textField() const { return m_text; }
    QLabel *hintLabel() const { return m_hint; }
    QComboBox *fileCombo() const { return m_files; }
    QPushButton *okButton() const { return m_ok; }

public slots:
    void slotOkClicked();
    void slotComboTypeChanged(int kind);

private:
    void createWindow();
    // Why the current choice cannot be taken; empty when it can.
    QString refusal() const;

    QPushButton *m_ok = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_hint = nullptr;
    MXDocument *m_doc = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_files = nullptr;
};

#endif // MXLINKANNOTDIALOG_H
