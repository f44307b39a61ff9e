#ifndef MXRIBBONBAR_H
#define MXRIBBONBAR_H

#include "MXCtrl_global.h"

#include <QIcon>
#include <QScopedPointer>
#include <QStringList>
#include <QToolBar>
#include <QVariant>

#include <functional>

class QTabBar;
class QStackedWidget;
class MXRibbonControl;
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
    // Tabs added between these two calls (they nest) settle their widths
    // once, at the end, instead of once per tab.
    void beginPages();
    void endPages();
    // The page of a tab, its content built first if it was deferred.
    MXRibbonPage *getPage(int index) const;

    // A tab whose page stays empty until it is first needed: shown, asked
    // for by index, asked for one of the controls `ids` names, or reached by
    // the pass that builds one deferred page per event-loop turn after the
    // bar's first paint.  `build` fills the page once and is then dropped
    // with whatever it holds.
    using PageBuilder = std::function<void(MXRibbonPage *)>;
    MXRibbonPage *addDeferredPage(QString title, const QStringList &ids, PageBuilder build);
    bool isPageBuilt(int index) const;
    void buildPage(int index);
    // Every deferred page and the system menu's content, at once.
    void buildAll();

    // Controls by id (their object name when they joined a group of this
    // bar).  The first two build the deferred pages that hold the id;
    // builtControl never builds and is null for a control not built yet.
    MXRibbonControl *control(const QString &id);
    QList<MXRibbonControl *> controls(const QString &id);
    MXRibbonControl *builtControl(const QString &id) const;
    // MXRibbonControl::setWidgetProperty on every control of that id (on
    // every control for the second); on a page not built yet the calls are
    // kept in order and made right after it is built.
    void setControlProperty(const QString &id, const QString &name, const QVariant &value,
        const QString &property = QString());
    void setEveryControlProperty(const QString &name, const QVariant &value, const QString &property);
    // Groups report each control they take, so lookups need no walk of
    // the widget tree.
    void indexControl(MXRibbonControl *control);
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
    // A deferred page was built and the state kept for it applied.
    void pageBuilt(int index);
    // The tabs were laid out anew, each at its own state's width: after
    // every page added alone, once at the end of a batch.
    void tabsSettled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateLayout();
    void showPage(int index);
    void buildNextDeferred();
    void onControlRenamed();

private:
    Q_DECLARE_PRIVATE_D(m_d, MXRibbonBar)
    QScopedPointer<MXRibbonBarPrivate> m_d;
};

#endif // MXRIBBONBAR_H
