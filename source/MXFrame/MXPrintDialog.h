#ifndef MXPRINTDIALOG_H
#define MXPRINTDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

class MXPrintPagePreview;
class MXPrintSet;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

// The print settings dialog: printer, copies, duplex and grey, paper,
// orientation, page range, the three layouts and the content switches, with
// the preview of each entry beside them.  Every control writes straight
// into the job it was given; "打印" accepts, and whoever opened the dialog
// prints the job.  "打印" stays disabled while no printer is chosen.
class MXFRAME_EXPORT MXPrintDialog : public MXDialog
{
    Q_OBJECT
public:
    MXPrintDialog(MXPrintSet *printSet, QWidget *parent);
    ~MXPrintDialog() override;

    // Presets of a host's print request, each locking its controls: copies
    // above 0, a printer name (one not installed selects none and leaves
    // the box free), a page range not empty.
    void setCopies(int copies);
    void setPrintName(QString name);
    void setPrintArea(QString area);

    MXPrintSet *printSet() const { return m_printSet; }
    MXPrintPagePreview *preview() const { return m_preview; }

public slots:
    void slotCurrentPrinterChanged(const QString &name);
    void slotPrintAmountChanged(int copies);
    void slotGrayPrintState(int state);
    void slotDoubleSidePrintState(int state);
    void slotPaperTypeChanged(int index);
    void slotPrintDirectionSate(int id);
    void slotPageRangeState(int id);
    void slotPageSpecifyChanged(const QString &text);
    void slotOddEvenChanged(int index);
    void slotPrintModeChanged(int index);
    void slotPageSizeTypeState(int id);
    void slotPageZoomPercentChanged(const QString &text);
    void slotOneToNValueChanged(int index);
    void slotNToOneValueChanged(int index);
    void slotRowsValueChanged(int rows);
    void slotColumnsValueChanged(int columns);
    void slotNToOnePrintBorderState(int state);
    void slotBorderSizeChanged(int size);
    void slotMainTextPrintState(int state);
    void slotAnnotPrintState(int state);
    void slotSignPrintState(int state);
    void slotBgTemplatePrintState(int state);
    void slotPropertyClicked();
    void slotOkClicked();

private:
    void createWindow();
    void createPrintSetLayout(QVBoxLayout *column);
    void createPrinterLayout(QVBoxLayout *column);
    void createPaperSetLayout(QVBoxLayout *column);
    void createPageScopeLayout(QVBoxLayout *column);
    void createPrintPatternLayout(QVBoxLayout *column);
    void createPrintContentLayout(QVBoxLayout *column);
    QWidget *createPatternDefault();
    QWidget *createPatternOneToN();
    QWidget *createPatternNToOne();
    void createPreviewLayout(QHBoxLayout *row);
    void initDlgData();
    void createConnects();
    void connectSwitches();
    void recompute();
    void updateOkEnabled();
    QComboBox *newCombo(const QString &name, const QString &style);
    QCheckBox *newCheck(const QString &name, const QString &text);
    QRadioButton *newRadio(const QString &name, const QString &text, QButtonGroup *group, int id);

    MXPrintSet *m_printSet;
    QWidget *m_body = nullptr;
    QComboBox *m_printer = nullptr;
    QPushButton *m_properties = nullptr;
    QSpinBox *m_copies = nullptr;
    QCheckBox *m_doubleSide = nullptr;
    QCheckBox *m_grey = nullptr;
    QComboBox *m_paper = nullptr;
    QButtonGroup *m_direction = nullptr;
    QButtonGroup *m_range = nullptr;
    QLineEdit *m_pages = nullptr;
    QComboBox *m_oddEven = nullptr;
    QComboBox *m_mode = nullptr;
    QStackedWidget *m_modePages = nullptr;
    QButtonGroup *m_sizeType = nullptr;
    QComboBox *m_zoom = nullptr;
    QComboBox *m_oneToN = nullptr;
    QComboBox *m_nToOne = nullptr;
    QSpinBox *m_rows = nullptr;
    QSpinBox *m_columns = nullptr;
    QCheckBox *m_border = nullptr;
    QSpinBox *m_borderSize = nullptr;
    QCheckBox *m_text = nullptr;
    QCheckBox *m_annot = nullptr;
    QCheckBox *m_sign = nullptr;
    QCheckBox *m_bgTemplate = nullptr;
    MXPrintPagePreview *m_preview = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // MXPRINTDIALOG_H
