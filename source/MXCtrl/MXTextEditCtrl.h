#ifndef MXTEXTEDITCTRL_H
#define MXTEXTEDITCTRL_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QPushButton;
class QTextEdit;

// The floating editor of a text box or note box being placed on a page: a
// format row (bold, italic, colour, font, size) over a text area.  The page
// view reads the text as the lines the user sees, with the format, when the
// box is committed.  Point sizes are multiplied by the page's zoom so that
// the text looks as large as it will on the page.
class MXCTRL_EXPORT MXTextEditCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit MXTextEditCtrl(QWidget *parent = nullptr);
    ~MXTextEditCtrl() override;

    // The editor's size for a text area of w x h (never below a usable
    // minimum).
    void setTextEditSize(int w, int h);
    // Moves the editor to (x, y); with `offset` the text area, not the
    // format row, starts there.
    void setPosition(int x, int y, bool offset);
    // The page's zoom, applied by the next size choice or clearText().
    void setScale(float scale);
    float scale() const { return m_scale; }
    // Starts a new text: empty, upright, normal weight, with the keyboard
    // focus.
    void clearText();

    QString getTextFont();
    int getTextFontSize();
    bool getTextBold();
    bool getTextItalic();
    QColor getTextColor();
    // The text as the visual lines of the text area, wrapped lines
    // included.
    QList<QString> getTextContet();

    QComboBox *fontBox() const { return m_fontBox; }
    QComboBox *sizeBox() const { return m_sizeBox; }
    QPushButton *boldButton() const { return m_boldButton; }
    QPushButton *italicButton() const { return m_italicButton; }
    QPushButton *colorButton() const { return m_colorButton; }
    QTextEdit *textArea() const { return m_textEdit; }

    // The family preselected on a platform: the suite's usual face when it
    // is installed, else the face the engine draws that one with.
    static QString preferredFamily(const QStringList &families);

public slots:
    void on_selected_font(QString family);
    void on_selected_fontsize(QString size);
    void on_selected_bold(bool on);
    void on_selected_italic(bool on);
    void on_selected_textColor(bool);
    void on_edit_textChanged();

protected:
    // The editor draws nothing itself; its children paint.
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColor(const QColor &color);
    void selectSize(const QString &text);

    QComboBox *m_fontBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QPushButton *m_boldButton = nullptr;
    QPushButton *m_italicButton = nullptr;
    QPushButton *m_colorButton = nullptr;
    QTextEdit *m_textEdit = nullptr;
    float m_scale = 1.0f;
};

#endif // MXTEXTEDITCTRL_H
