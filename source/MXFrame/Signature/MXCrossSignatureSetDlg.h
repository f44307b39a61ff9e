#ifndef MXCROSSSIGNATURESETDLG_H
#define MXCROSSSIGNATURESETDLG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QList>
#include <QPointer>
#include <QString>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTableWidget;
struct stCrossSignature;

// "骑缝章页面分配": how a cross-page seal is shared out among the pages of
// its range.  "对侧双开" splits it between two facing edges; "单侧多页"
// offers six options, the last two of which list the range's pages with
// each page's share in percent (editable for the custom option).
//
// The record is written only when OK is accepted, and only with values the
// engine takes: shares of 3 to 97 %, steps of 2 to 50 pages, and listed
// shares of at least 1 % each that add up to 100 %.
class MXFRAME_EXPORT MXCrossSignatureSetDlg : public MXDialog
{
    Q_OBJECT
public:
    // Field bounds, as the validators and OK apply them.
    static constexpr int kMinShare = 3;
    static constexpr int kMaxShare = 97;
    static constexpr int kMinStep = 2;
    static constexpr int kMaxStep = 50;

    // pageCount < 0: the pages of the frame's active document window.
    MXCrossSignatureSetDlg(QWidget *frame, stCrossSignature *record, int pageCount = -1);
    ~MXCrossSignatureSetDlg() override;

    // The table as "page-share" items joined by ",", the share a fraction
    // in the C locale ("1-0.33,2-0.33,3-0.34").
    QString getPageValueList() const;

    // The pages of a document of pageCount pages that a range kind covers
    // (0 all, 1 odd, 2 even; any other kind all).
    static QList<int> rangePages(int pageCount, int rangeKind);
    // The page numbers a custom list names, in its order; empty when an
    // item is not "page-share".
    static QList<int> listedPages(const QString &list);
    // The pages of the frame's active document window; 0 without one.
    static int activeDocumentPages(QWidget *frame);

    QButtonGroup *typeGroup() const { return m_typeGroup; }
    QButtonGroup *optionGroup() const { return m_optionGroup; }
    QTableWidget *table() const { return m_table; }
    QPushButton *okButton() const { return m_ok; }
    // "Edit1" to "Edit5".
    QLineEdit *field(int number) const;

private:
    QWidget *createOptions(QWidget *window);
    void createWindow();
    void createConnects();
    void slotCrossTypeState(int type);
    void slotCrossRangeState(int id);
    void slotOkClicked();
    void uploadPageList();
    void onCellChanged(int row, int column);
    void oncellDoubleClicked(int row, int column);
    void refuseShare();
    bool readField(int number, int *value);
    bool checkTable();
    void tell(const QString &text);

    QPointer<QWidget> m_frame;
    QPushButton *m_ok = nullptr;
    QButtonGroup *m_typeGroup = nullptr;
    QButtonGroup *m_optionGroup = nullptr;
    stCrossSignature *m_record = nullptr;
    QTableWidget *m_table = nullptr;
    int m_editRow = 0;
    int m_editColumn = 0;
    int m_pageCount = -1;
    // Set while the dialog writes the table itself: those writes are not
    // the user's edits.
    bool m_filling = false;
};

#endif // MXCROSSSIGNATURESETDLG_H
