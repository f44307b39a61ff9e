#ifndef MXDEVTOOLPANEL_H
#define MXDEVTOOLPANEL_H

#include "MXFrame_global.h"
#include "MXPanel.h"

class QResizeEvent;
class QTabWidget;
class QTextEdit;

// A dockable output panel: one read-only tab "输出" to which a frame that
// wants to show messages appends lines with Log(), each stamped with the
// local time and coloured by its kind.
class MXFRAME_EXPORT MXDevToolPanel : public MXPanel
{
    Q_OBJECT
public:
    MXDevToolPanel(const QString &title, QWidget *parent = nullptr,
        Qt::WindowFlags flags = Qt::WindowFlags());

    void OnUpdateContent() override;
    // Appends "[yyyy-MM-dd hh:mm:ss ddd]  text" (the day's short name in
    // the default locale) and scrolls to it: debug black, warning black on
    // yellow, critical and fatal red on pale red; any other kind plain.
    void Log(QtMsgType type, const QString &text);

    QTextEdit *textView() const { return m_text; }

protected:
    // The dock's layout places the tabs; nothing to do here.
    void resizeEvent(QResizeEvent *event) override;

private:
    QTabWidget *m_tabs = nullptr;
    QTextEdit *m_text = nullptr;
};

#endif // MXDEVTOOLPANEL_H
