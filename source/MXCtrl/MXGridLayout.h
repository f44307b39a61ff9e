#ifndef MXGRIDLAYOUT_H
#define MXGRIDLAYOUT_H

#include "MXCtrl_global.h"

#include <QGridLayout>

// A grid layout whose minimum and maximum heights can be pinned, whatever
// its items ask for.  A negative height leaves the grid's own value.
class MXCTRL_EXPORT MXGridLayout : public QGridLayout
{
    Q_OBJECT
public:
    explicit MXGridLayout(QWidget *parent = nullptr);

    void setMinHeight(int height);
    void setMaxHeight(int height);

    QSize minimumSize() const override;
    QSize maximumSize() const override;

private:
    int m_minHeight = -1;
    int m_maxHeight = -1;
};

#endif // MXGRIDLAYOUT_H
