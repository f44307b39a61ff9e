#ifndef MXTITLEBARTABITEM_H
#define MXTITLEBARTABITEM_H

#include "MXCtrl_global.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The data of one document tab of the title bar's tab strip: its text (a
// file name, path or address), tool tip, icon file and changed flag, and the
// document window it stands for.  The strip owns its items.
class MXCTRL_EXPORT MXTitleBarTabItem : public QObject
{
    Q_OBJECT
public:
    explicit MXTitleBarTabItem(QWidget *parent = nullptr);

    // Equal values change nothing; a new value is stored and announced.
    void setText(QString text);
    QString text() const;
    void setTips(QString tips);
    QString tips() const;

    void setImage(QString image);
    QString image();

    // The document window the tab stands for; not owned.
    void setChildFrame(QWidget *frame);
    QWidget *getChildFrame();

    // Unsaved changes: the tab label ends in "*" at the strip's next paint.
    void setChanged(bool changed);
    bool getChanged();

signals:
    void textChanged();
    void tipsChanged();

private:
    bool m_changed = false;
    QPointer<QWidget> m_childFrame;
    QString m_text;
    QString m_tips;
    QString m_image;
};

#endif // MXTITLEBARTABITEM_H
