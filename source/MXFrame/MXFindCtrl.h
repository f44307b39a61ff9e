#ifndef MXFINDCTRL_H
#define MXFINDCTRL_H

#include "MXFrame_global.h"

#include <QWidget>

class MXFrame;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find dialog's content: the text, "全字符匹配" (whole words),
// "大小写匹配" (match case), the direction and "查找下一项".  Each press asks
// the active OFD window's page view for the next hit; the view decides
// whether the search goes on or starts anew, and the control turns its
// answer into the red message line.  Return in the text field presses the
// button.
class MXFRAME_EXPORT MXFindCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit MXFindCtrl(MXFrame *frame);

    // The text between the quotation marks of a message: at most ten
    // characters (code points, never half of one), then "...".
    static QString quoted(const QString &text);

public slots:
    void slotFindTextChanged(const QString &text);
    void slotFullCharState(int state);
    void slotIgnoreCaseState(int state);
    void slotFindDirectChanged(int id);
    // Runs the search with the text and options held now.
    void slotFind();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initCtrl();
    void initSize();
    void initData();
    void initConnects();
    void showMessage(const QString &text);
    void endSearch();

    MXFrame *m_frame = nullptr;
    QLabel *m_caption = nullptr;
    QLineEdit *m_text = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QPushButton *m_find = nullptr;
    QLabel *m_message = nullptr;
    QRadioButton *m_up = nullptr;
    QRadioButton *m_down = nullptr;
    QGroupBox *m_direction = nullptr;
    QButtonGroup *m_directions = nullptr;

    QString m_searchText;
    bool m_fullChar = false;
    bool m_matchCaseOn = false;
    bool m_upward = false;
};

#endif // MXFINDCTRL_H
