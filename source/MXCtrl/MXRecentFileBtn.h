#ifndef MXRECENTFILEBTN_H
#define MXRECENTFILEBTN_H

#include "MXCtrl_global.h"

#include <QPushButton>

// A document of the recent-file page: its type icon, its name and, in grey
// below, its full path.
class MXCTRL_EXPORT MXRecentFileBtn : public QPushButton
{
    Q_OBJECT
public:
    MXRecentFileBtn(QString file, QWidget *parent = nullptr);

    QString getRecentFile() const { return m_file; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_file;
};

#endif // MXRECENTFILEBTN_H
