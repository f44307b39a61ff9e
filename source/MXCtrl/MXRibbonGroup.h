#ifndef MXRIBBONGROUP_H
#define MXRIBBONGROUP_H

#include "MXCtrl_global.h"

#include <QIcon>
#include <QScopedPointer>
#include <QWidget>

class QMenu;
class MXGridLayout;
class MXRibbonControl;
class MXRibbonGroupPrivate;

// One group of a ribbon page: the content widgets of its controls in a grid
// of four rows.  Small controls (row span 2) fill an upper and a lower half
// column by column, so two stand above each other; a high control (row span
// 4) takes the whole height.  Grid column 0 stays empty; controls start in
// column 1.
class MXCTRL_EXPORT MXRibbonGroup : public QWidget
{
    Q_OBJECT
public:
    explicit MXRibbonGroup(QString title, QWidget *parent = nullptr);
    ~MXRibbonGroup() override;

    // Places the control's content widget in the grid.  Ignored for a null
    // control and for one without content widget.
    void addControl(MXRibbonControl *control);
    // A tool-button control with the text and icon: text under the icon
    // makes it high, icon only makes it one column wide.  The caller
    // connects its signals.
    MXRibbonControl *addAction(QString text, QIcon icon, Qt::ToolButtonStyle style);
    // The same, with a new menu on the button; returns the menu.
    QMenu *addMenu(QString text, QIcon icon, Qt::ToolButtonStyle style);

    // Width of a two-column control; applies to controls added afterwards.
    int controlWidth() const;
    void setControlWidth(int width);

    int hspacing() const;
    void setHSpacing(int spacing);
    int vspacing() const;
    void setVSpacing(int spacing);
    int columnCount() const;

    int controlCount() const;
    // Null for an index out of range.
    MXRibbonControl *getControl(int index) const;

    QString title() const;
    Qt::Alignment contentAlignment() const;
    void setContentAlignment(Qt::Alignment alignment);

    // Groups have no option button: always false, and the setter does nothing.
    bool isOptionButtonVisible() const;
    void setOptionButtonVisible(bool visible);

signals:
    // Declared for callers that connect it; a group has no option button.
    void optionBtnTrigger();
    // Every resize but the first.
    void sizeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DECLARE_PRIVATE_D(m_d, MXRibbonGroup)
    QScopedPointer<MXRibbonGroupPrivate> m_d;
};

#endif // MXRIBBONGROUP_H
