#ifndef FAVORITESADDDIALOG_H
#define FAVORITESADDDIALOG_H

#include "MXDialog.h"
#include "MXFrame_global.h"

#include <QPointer>

class MXFixedChildFrame;
class MXFrame;
class QComboBox;
class QIntValidator;
class QPushButton;

// "添加至收藏夹": adds the document of one document window (the tab the
// user right-clicked, not necessarily the active one) to the local
// favourites with a page range, "全部页" or a page number from 1 to the
// document's page count.  OK stays disabled while the range is neither.
class MXFRAME_EXPORT FavoritesAddDialog : public MXDialog
{
    Q_OBJECT
public:
    FavoritesAddDialog(MXFrame *frame, MXFixedChildFrame *window);

    QComboBox *rangeCombo() const { return m_rangeCombo; }
    QPushButton *okButton() const { return m_ok; }
    // "全部页", or a page number the document has.
    bool rangeAcceptable() const;

private slots:
    void on_dlgOK_clicked();

private:
    QWidget *buildForm();

    QPointer<MXFixedChildFrame> m_window;
    QComboBox *m_typeCombo = nullptr;
    QComboBox *m_rangeCombo = nullptr;
    QIntValidator *m_validator = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // FAVORITESADDDIALOG_H
