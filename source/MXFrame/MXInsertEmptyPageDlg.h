#ifndef MXINSERTEMPTYPAGEDLG_H
#define MXINSERTEMPTYPAGEDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QSize>
#include <QString>

#include <memory>

class MXDocument;
class MXFrame;
class MXInsertPlace;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;

// "插入空白页": the size (the document's own, an A or B size, or one the
// user types, in whole millimetres) and the position of one blank page.
// It changes nothing: the caller reads getPageSize() and getInsertPageNo()
// after an accepted run.  OK refuses a position outside the document and
// sizes outside 1 to 5080 millimetres.
class MXFRAME_EXPORT MXInsertEmptyPageDlg : public MXDialog
{
    Q_OBJECT
public:
    // `page` is the page the user started from (counted from 1).
    MXInsertEmptyPageDlg(int page, MXFrame *frame);
    ~MXInsertEmptyPageDlg() override;

    int getInsertPageNo() const;
    // Width and height in millimetres as typed (0 for text that is no
    // number).
    QSize getPageSize() const;

    // The document's default page size in whole millimetres (halves
    // upwards); invalid without a document.
    static QSize defaultSizeMM(MXDocument *doc);

    QComboBox *sizeCombo() const { return m_sizeCombo; }
    QLineEdit *widthField() const { return m_width; }
    QLineEdit *heightField() const { return m_height; }
    MXInsertPlace *place() const { return m_place.get(); }

private:
    void buildForm();
    QLineEdit *addSizeRow(QBoxLayout *layout, const QString &label, const char *name);
    void fillSizeList(const QString &custom);
    void onSizeChosen(const QString &text);
    void onSizeEdited();
    void onOk();

    MXDocument *m_doc = nullptr;
    QComboBox *m_sizeCombo = nullptr;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_height = nullptr;
    std::unique_ptr<MXInsertPlace> m_place;
    // Set while the size list is refilled, whose index changes are no
    // choice of the user.
    bool m_rebuilding = false;
};

#endif // MXINSERTEMPTYPAGEDLG_H
