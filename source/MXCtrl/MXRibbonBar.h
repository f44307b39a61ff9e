#ifndef MXRIBBONBAR_H
#define MXRIBBONBAR_H

#include "MXCtrl_global.h"

#include <QIcon>
#include <QScopedPointer>
#include <QToolBar>

class QTabBar;
class QStackedWidget;
class MXRibbonPage;
class MXRibbonQuickAccessBar;
class MXRibbonSystemButton;
class MXRibbonSystemMenu;
class MXRibbonBarPrivate;

// The ribbon of a document window: along the top the system button, a thin
// separator, the quick access bar and the tabs; below them the page of the
// current tab.  The bar places its parts itself on every resize and change.
// Mouse input on its own surface is taken and dropped, so the tool bar
// cannot be dragged and presses do not reach the window below.
class MXCTRL_EXPORT MXRibbonBar : public QToolBar
{
    Q_OBJECT
    Q_PROPERTY(bool hasSystemMenu READ hasSystemMenu)
    Q_PROPERTY(int round READ round WRITE setRound)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize)
public:
    explicit MXRibbonBar(QWidget *parent = nullptr);
    ~MXRibbonBar() override;

    // The one system button, created on the first call; later calls change
    // its text and icon.
    MXRibbonSystemButton *addSystemMenu(QString text, QIcon icon);
    MXRibbonSystemMenu *getSystemMenu() const;
    bool hasSystemMenu() const;
    MXRibbonSystemButton *systemButton() const;

    // Replaces an earlier quick access bar (deleted later).
    MXRibbonQuickAccessBar *addQuickAccessBar(const QIcon &icon);
    MXRibbonQuickAccessBar *getQuickAccessBar() const;

    // A tab per page; a null page is ignored.
    void addPage(MXRibbonPage *page);
    MXRibbonPage *addPage(QString title);
    MXRibbonPage *getPage(int index) const;
    int pageCount() const;
    int currentPageIndex() const;
    void selectTab(int index);
    QTabBar *tabBar() const;

    bool isTabVisible() const;
    void setTabVisible(bool visible);
    // (sic) the name the windows call.
    void setHegiht(int height);

    int round() const;
    void setRound(int radius);
    int fontSize() const;
    void setFontSize(int size);

    // Removes every page, tab, the system button, its separator and the
    // quick access bar, for a new description.
    void reset();

signals:
    // Declared for callers that connect it; tab changes are seen through the
    // pages' activeChanged.
    void pageIndexChanged(int newIndex, int oldIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateLayout();

private:
    Q_DECLARE_PRIVATE_D(m_d, MXRibbonBar)
    QScopedPointer<MXRibbonBarPrivate> m_d;
};

#endif // MXRIBBONBAR_H
