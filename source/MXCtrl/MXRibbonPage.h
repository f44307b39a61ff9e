#ifndef MXRIBBONPAGE_H
#define MXRIBBONPAGE_H

#include "MXCtrl_global.h"

#include <QScopedPointer>
#include <QWidget>

class MXRibbonGroup;
class MXRibbonPagePrivate;

// The content of one ribbon tab: its groups side by side, split by thin
// vertical lines.  When the groups are wider than the page, arrow buttons
// at both edges slide them by one page width at a time.
class MXCTRL_EXPORT MXRibbonPage : public QWidget
{
    Q_OBJECT
public:
    explicit MXRibbonPage(QString title, QWidget *parent = nullptr);
    ~MXRibbonPage() override;

    QString title() const;

    // The page owns the groups added to it.  A null group is ignored.
    void addGroup(MXRibbonGroup *group);
    MXRibbonGroup *addGroup(QString title);

    int groupCount() const;
    MXRibbonGroup *getGroup(int index) const;

signals:
    // True when the page is shown, false when it is hidden.
    void activeChanged(bool active);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void groupSizeChanged();
    // Slide the groups one page width to the left (right button) or to the
    // right (left button), never past the ends.
    void scrollToLeft();
    void scrollToRight();

private:
    Q_DECLARE_PRIVATE_D(m_d, MXRibbonPage)
    QScopedPointer<MXRibbonPagePrivate> m_d;
};

#endif // MXRIBBONPAGE_H
