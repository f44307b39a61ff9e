#ifndef MXRIBBONQUICKACCESSBAR_H
#define MXRIBBONQUICKACCESSBAR_H

#include "MXCtrl_global.h"

#include <QIcon>
#include <QScopedPointer>
#include <QWidget>

class QMenu;
class QToolButton;
class MXRibbonQuickAccessBarPrivate;

// The row of icon buttons at the top of the ribbon, ended by a customise
// button whose menu shows and hides each of them.  Menu entry 0 is a
// disabled header; entry i + 1 belongs to button i and is checked while the
// button is shown.
class MXCTRL_EXPORT MXRibbonQuickAccessBar : public QWidget
{
    Q_OBJECT
public:
    explicit MXRibbonQuickAccessBar(QWidget *parent = nullptr);
    ~MXRibbonQuickAccessBar() override;

    QToolButton *addQuickAccess(QIcon icon, QString text, bool visible);
    // -1 for null, for a widget that is no tool button and for one that is
    // not a button of this bar.
    int getIndex(QWidget *w) const;
    int count() const;
    QToolButton *button(int index) const;

    // The index-based operations ignore indexes out of range.  None of them
    // emits a signal.
    void setActionVisible(int index, bool visible);
    bool isActionVisible(int index) const;
    void setActionEnabled(int index, bool enabled);
    void setShortcut(int index, QString keys);

    void setQuickAccessIcon(QIcon icon);
    // Checked menu entries after the header: the buttons meant to be shown.
    int visibleCount() const;

    QToolButton *customizeButton() const;
    QMenu *customizeMenu() const;

signals:
    void sendSignal(QObject *sender, QString name);
    // The user showed or hid a button through the menu.
    void visibleCountChanged();

private slots:
    void onActionClicked();
    void onQuickAccessBtnClicked();

private:
    Q_DECLARE_PRIVATE_D(m_d, MXRibbonQuickAccessBar)
    QScopedPointer<MXRibbonQuickAccessBarPrivate> m_d;
};

#endif // MXRIBBONQUICKACCESSBAR_H
