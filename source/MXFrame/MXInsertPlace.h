#ifndef MXINSERTPLACE_H
#define MXINSERTPLACE_H

#include <QCoreApplication>
#include <QString>

class QBoxLayout;
class QButtonGroup;
class QDialog;
class QPushButton;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The "插入到" section that the blank page and the insert file dialogs
// share: the head, the tail or a typed page, and before or after it.  It
// turns the choice into the number the inserted page takes, and says why
// a choice cannot be used.
class MXInsertPlace
{
    Q_DECLARE_TR_FUNCTIONS(MXInsertPlace)
public:
    // Builds the section's rows at the end of `layout`, as children of
    // `parent`; `spacing` is the section's spacing and top margin.
    MXInsertPlace(QWidget *parent, QBoxLayout *layout, int spacing);

    // The page field starts with `page`; the document has `pageCount`.
    void setPages(int page, int pageCount);
    // The number the inserted page takes: 1 at the head, one past the
    // last page at the tail, else the typed page, plus 1 with "之后".
    int position() const;
    // Why OK cannot go on (a message for the user); empty when it can.
    QString refusal() const;

    // Parts the two dialogs' forms share: the content widget
    // "contentGroup" (the dialog's central widget) with its vertical
    // layout; a grey section title; the closing row "确认" ("ok", returned)
    // and "取消" ("cancel", which rejects) after a stretch.
    static QVBoxLayout *makeContent(QDialog *dialog);
    static void addTitle(QBoxLayout *layout, const QString &text, const char *name);
    static QPushButton *addButtons(QBoxLayout *layout, QDialog *dialog);
    // OK of either dialog: a refusal is shown under "错误" and the dialog
    // stays; without one the dialog is accepted.
    static void acceptUnless(QDialog *dialog, const QString &refusal);

    QRadioButton *head() const { return m_head; }
    QRadioButton *tail() const { return m_tail; }
    QRadioButton *assign() const { return m_assign; }
    QLineEdit *pageField() const { return m_page; }
    QLabel *countLabel() const { return m_count; }
    QComboBox *location() const { return m_location; }

private:
    QRadioButton *m_head = nullptr;
    QRadioButton *m_tail = nullptr;
    QRadioButton *m_assign = nullptr;
    QLineEdit *m_page = nullptr;
    QLabel *m_count = nullptr;
    QComboBox *m_location = nullptr;
    QButtonGroup *m_group = nullptr;
    int m_pageCount = 0;
};

#endif // MXINSERTPLACE_H
