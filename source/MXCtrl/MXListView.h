#ifndef MXLISTVIEW_H
#define MXLISTVIEW_H

#include "MXCtrl_global.h"

#include <QColor>
#include <QListView>
#include <QStringList>

class MXListDelegate;
class MXListModel;

// A two-level list: group rows, each followed by its items unless it is
// collapsed; a double-click on a group with items collapses or expands it.
// Rows are owner-drawn (see MXListDelegate).  The content comes from an XML
// layout:
//   <root><layout>
//     <Node label="宋体" collapse="0" info="2"><Node label="嵌入" info="是"/></Node>
//   </layout></root>
// (any tag names; a group's "collapse" is a decimal number, non-zero folds
// it), or from strings "label|parent group label|collapse|info".
class MXCTRL_EXPORT MXListView : public QListView
{
    Q_OBJECT
public:
    // Any other value draws no icon.
    enum IconStyle : int { PlusMinus = 0, Triangle = 1 };
    Q_ENUM(IconStyle)

    explicit MXListView(QWidget *parent = nullptr);
    ~MXListView() override;

    bool infoVisible() const { return m_infoVisible; }
    bool lineVisible() const { return m_lineVisible; }
    bool iconBgcVisible() const { return m_iconBgcVisible; }
    IconStyle iconStyle() const { return m_iconStyle; }
    QColor lineColor() const { return m_lineColor; }
    QColor normalBackground() const { return m_normalBackground; }
    QColor selectedBackground() const { return m_selectedBackground; }
    QColor hoverBackground() const { return m_hoverBackground; }
    QColor normalTextColor() const { return m_normalTextColor; }
    QColor selectedTextColor() const { return m_selectedTextColor; }
    QColor hoverTextColor() const { return m_hoverTextColor; }
    MXListModel *listModel() const { return m_model; }

public slots:
    void readData(QString xmlFileName);
    void readDataString(QString xmlString);
    void setData(QStringList listItem);
    // The setters take effect at the next repaint.
    void setInfoVisible(bool visible);
    void setLineVisible(bool visible);
    void setIconBgcVisible(bool visible);
    void setIconStyle(MXListView::IconStyle style);
    void setLineColor(QColor color);
    void setBackColor(QColor normalColor, QColor selectedColor, QColor hoverColor);
    void setTextColor(QColor normalColor, QColor selectedColor, QColor hoverColor);

private:
    void showModel();

    bool m_infoVisible = true;
    bool m_lineVisible = true;
    bool m_iconBgcVisible = true;
    IconStyle m_iconStyle = PlusMinus;
    QColor m_lineColor = QColor(214, 216, 224);
    QColor m_normalBackground = QColor(239, 241, 250);
    QColor m_selectedBackground = QColor(133, 153, 216);
    QColor m_hoverBackground = QColor(209, 216, 240);
    QColor m_normalTextColor = QColor(58, 58, 58);
    QColor m_selectedTextColor = QColor(255, 255, 255);
    QColor m_hoverTextColor = QColor(59, 59, 59);
    MXListModel *m_model = nullptr;
    MXListDelegate *m_delegate = nullptr;
};

#endif // MXLISTVIEW_H
