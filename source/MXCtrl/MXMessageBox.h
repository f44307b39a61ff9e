#ifndef MXMESSAGEBOX_H
#define MXMESSAGEBOX_H

#include "MXDialog.h"

#include <QFlags>
#include <QPointer>

class MXButton;

// The suite's message box: a 450 x 250 frameless dialog with an optional
// icon, a word-wrapped message and a row of owner-drawn standard buttons
// along the bottom right.  It answers with the standard-button value of the
// button that closed it, 0 when Esc or the close icon did.  Return and
// keypad Enter press the default button (the first of 确定, 是, 重试, 否,
// 取消 present), which has the focus when the box opens; Space presses the
// focused button and Tab moves between them.
//
// Most callers use the static information(); a caller that must not block
// builds one on the heap, connects accepted()/rejected(), shows it and reads
// getStandardButtons() when it closes.
class MXCTRL_EXPORT MXMessageBox : public MXDialog
{
    Q_OBJECT
public:
    // Qt's standard-button values.
    enum StandardButton {
        Ok = 0x400,
        Yes = 0x4000,
        No = 0x10000,
        Retry = 0x80000,
        Cancel = 0x400000,
    };
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)

    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Error = 3, Question = 4 };
    Q_DECLARE_FLAGS(Icons, Icon)

    explicit MXMessageBox(QWidget *parent = nullptr);
    MXMessageBox(QWidget *parent, const QString &title, const QString &text, StandardButtons buttons,
        Icons icon, Qt::WindowFlags flags = Qt::WindowFlags());

    // Shows a box modally over the parent's top-level window (over the
    // primary screen without a parent) and returns the clicked button's
    // value, 0 when it was closed without one.  A box with only 确定 asked
    // for while another box of this call is open waits in turn: it is shown
    // once the open one has closed, and this call answers 0 at once.
    static int information(QWidget *parent, const QString &title, const QString &text,
        StandardButtons buttons = Ok, Icons icon = Information);

    // The window title (drawn by the dialog) and one more message label.
    void setText(const QString &title, const QString &text);
    // Adds the icon label: values 1-4 show the theme picture, 0 shows none,
    // anything else leaves the placeholder text "ico".  Information in a box
    // titled "错误" (setText() first) shows the error picture.
    void setIcon(Icons icon);
    void setIcon(int icon) { setIcon(Icons(QFlag(icon))); }
    // The kind of the icon shown last; NoIcon before any.
    Icons icon() const { return m_icon; }
    // One button per known flag, the highest value rightmost; unknown bits
    // make no button and take no place.
    void setStandardButtons(StandardButtons buttons);
    // A button of the table (caption, object name, parent the box); null for
    // any other value.
    MXButton *createButton(StandardButton which);
    // Relabels every button named by the bits of `which` that the box has.
    void setButtonText(StandardButtons which, const QString &text);
    // The value of the button that closed the box; 0 when none did.
    int getStandardButtons() const { return m_clickedButton; }
    // The button that Return and Enter press; null when the box has none.
    MXButton *defaultButton() const;

    // Centres the box over its parent's top-level window and runs it.
    int doModel();
    // Centres the box as doModel() does and shows it, without waiting.
    void showOver();

public Q_SLOTS:
    void on_btn_clicked(MXButton *button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void centre();
    static int showModal(QWidget *parent, const QString &title, const QString &text, StandardButtons buttons,
        Icons icon);
    static void showWaitingNotices();

    QPointer<QWidget> m_parent;
    QPointer<MXButton> m_defaultButton;
    Icons m_icon = NoIcon;
    int m_clickedButton = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MXMessageBox::StandardButtons)
Q_DECLARE_OPERATORS_FOR_FLAGS(MXMessageBox::Icons)

#endif // MXMESSAGEBOX_H
