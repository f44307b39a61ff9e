#ifndef MXRIBBONBAR_P_H
#define MXRIBBONBAR_P_H

#include "MXRibbonBar.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

class QFrame;
class QStackedWidget;
class QTabBar;
class MXRibbonControl;
class MXRibbonPage;
class MXRibbonQuickAccessBar;
class MXRibbonSystemButton;

// One setWidgetProperty call waiting for its page; an empty id stands for
// every control of the page.
struct MXRibbonPendingSet
{
    QString id;
    QString name;
    QVariant value;
    QString property;
};

// A tab whose page has not been filled yet: the ids its description
// holds, the call that fills it, and what was set on it meanwhile.
struct MXRibbonDeferredPage
{
    QPointer<MXRibbonPage> page;
    QSet<QString> ids;
    MXRibbonBar::PageBuilder build;
    QList<MXRibbonPendingSet> pending;
};

class MXRibbonBarPrivate
{
public:
    MXRibbonBar *q = nullptr;
    bool tabVisible = true;
    int round = 0;
    int fontSize = 0;
    QPointer<MXRibbonQuickAccessBar> quickAccessBar;
    QPointer<MXRibbonSystemButton> systemButton;
    QTabBar *tabBar = nullptr;
    QStackedWidget *stack = nullptr;
    QList<QFrame *> separators; // the one after the system button
    QList<MXRibbonDeferredPage> deferred;
    QHash<QString, QList<QPointer<MXRibbonControl>>> index;
    bool idlePassStarted = false;
    int pageBatch = 0;

    void layout();
    void settleTabs();
    void applyStyleSheet();
    int deferredAt(int pageIndex) const;
    QList<MXRibbonControl *> indexed(const QString &id) const;
    void buildDeferredHolding(const QString &id);
    bool buildFirstDeferred();
    void applyPending(MXRibbonPage *page, const QList<MXRibbonPendingSet> &pending);
};

#endif // MXRIBBONBAR_P_H
