// The ribbon bar's deferred pages and its controls by id: a tab the user
// has not looked at costs nothing until it is shown, asked for, or built
// in the idle turns after the bar is first on screen, and state set on
// its controls meanwhile is kept and made on them once they exist.

#include "MXRibbonBar.h"
#include "MXRibbonBar_p.h"

#include "MXRibbonControl.h"
#include "MXRibbonPage.h"
#include "MXRibbonSystemButton.h"
#include "MXRibbonSystemMenu.h"

#include <QMultiHash>
#include <QStackedWidget>
#include <QTimer>

namespace {
// The pass starts a moment after the bar is first painted: the document's
// first page is still being drawn then, and a user who clicks a tab before
// the pass reaches it gets that tab built on the click.
const int kIdlePassDelayMs = 300;
} // namespace

int MXRibbonBarPrivate::deferredAt(int pageIndex) const
{
    QWidget *page = stack->widget(pageIndex);
    if (!page)
        return -1;
    for (int i = 0; i < deferred.size(); ++i) {
        if (deferred.at(i).page == page)
            return i;
    }
    return -1;
}

QList<MXRibbonControl *> MXRibbonBarPrivate::indexed(const QString &id) const
{
    QList<MXRibbonControl *> found;
    const auto it = index.constFind(id);
    if (it == index.constEnd())
        return found;
    // A control renamed or deleted since it joined drops out here.
    for (const QPointer<MXRibbonControl> &control : it.value()) {
        if (control && control->objectName() == id)
            found.append(control);
    }
    return found;
}

void MXRibbonBarPrivate::buildDeferredHolding(const QString &id)
{
    for (int i = 0; i < deferred.size();) {
        if (deferred.at(i).ids.contains(id) && deferred.at(i).page) {
            // Building takes the entry out of the list.
            q->buildPage(stack->indexOf(deferred.at(i).page));
            i = 0;
        } else {
            ++i;
        }
    }
}

bool MXRibbonBarPrivate::buildFirstDeferred()
{
    // Pages deleted, or taken out of the bar, are let go unbuilt.
    while (!deferred.isEmpty() && stack->indexOf(deferred.first().page) < 0)
        deferred.removeFirst();
    if (deferred.isEmpty())
        return false;
    q->buildPage(stack->indexOf(deferred.first().page));
    return true;
}

void MXRibbonBarPrivate::applyPending(MXRibbonPage *page, const QList<MXRibbonPendingSet> &pending)
{
    if (pending.isEmpty())
        return;
    const QList<MXRibbonControl *> all = page->findChildren<MXRibbonControl *>();
    QMultiHash<QString, MXRibbonControl *> byId;
    for (MXRibbonControl *control : all)
        byId.insert(control->objectName(), control);
    for (const MXRibbonPendingSet &set : pending) {
        const QList<MXRibbonControl *> targets = set.id.isEmpty() ? all : byId.values(set.id);
        for (MXRibbonControl *control : targets)
            control->setWidgetProperty(set.name, set.value, set.property);
    }
}

MXRibbonPage *MXRibbonBar::addDeferredPage(QString title, const QStringList &ids, PageBuilder build)
{
    Q_D(MXRibbonBar);
    MXRibbonPage *page = addPage(title);
    MXRibbonDeferredPage entry;
    entry.page = page;
    entry.ids = QSet<QString>(ids.cbegin(), ids.cend());
    entry.build = std::move(build);
    d->deferred.append(entry);
    // The first tab is on screen at once: it cannot wait.
    if (currentPageIndex() == d->stack->indexOf(page))
        buildPage(currentPageIndex());
    return page;
}

bool MXRibbonBar::isPageBuilt(int index) const
{
    const MXRibbonBarPrivate *d = d_func();
    return d->stack->widget(index) && d->deferredAt(index) < 0;
}

void MXRibbonBar::buildPage(int index)
{
    Q_D(MXRibbonBar);
    const int at = d->deferredAt(index);
    if (at < 0)
        return;
    // Out of the list first: a lookup made while the page is being filled
    // must not start the same build again.
    MXRibbonDeferredPage entry = d->deferred.takeAt(at);
    if (!entry.page || !entry.build)
        return;
    entry.build(entry.page);
    d->applyPending(entry.page, entry.pending);
    emit pageBuilt(index);
}

void MXRibbonBar::buildAll()
{
    Q_D(MXRibbonBar);
    while (d->buildFirstDeferred()) {
    }
    if (MXRibbonSystemMenu *menu = getSystemMenu())
        menu->buildContent();
}

MXRibbonControl *MXRibbonBar::control(const QString &id)
{
    const QList<MXRibbonControl *> found = controls(id);
    return found.isEmpty() ? nullptr : found.first();
}

QList<MXRibbonControl *> MXRibbonBar::controls(const QString &id)
{
    Q_D(MXRibbonBar);
    if (id.isEmpty())
        return {};
    d->buildDeferredHolding(id);
    return d->indexed(id);
}

MXRibbonControl *MXRibbonBar::builtControl(const QString &id) const
{
    const QList<MXRibbonControl *> found = d_func()->indexed(id);
    return found.isEmpty() ? nullptr : found.first();
}

void MXRibbonBar::setControlProperty(
    const QString &id, const QString &name, const QVariant &value, const QString &property)
{
    Q_D(MXRibbonBar);
    if (id.isEmpty())
        return;
    for (MXRibbonDeferredPage &entry : d->deferred) {
        if (entry.ids.contains(id))
            entry.pending.append({id, name, value, property});
    }
    for (MXRibbonControl *control : d->indexed(id))
        control->setWidgetProperty(name, value, property);
}

void MXRibbonBar::setEveryControlProperty(const QString &name, const QVariant &value, const QString &property)
{
    Q_D(MXRibbonBar);
    for (MXRibbonDeferredPage &entry : d->deferred)
        entry.pending.append({QString(), name, value, property});
    for (auto it = d->index.cbegin(); it != d->index.cend(); ++it) {
        for (MXRibbonControl *control : d->indexed(it.key()))
            control->setWidgetProperty(name, value, property);
    }
}

void MXRibbonBar::indexControl(MXRibbonControl *control)
{
    Q_D(MXRibbonBar);
    if (!control)
        return;
    // A control named after it joined (MXRibbonGroup::addAction) is found
    // by its new name; the old entry no longer matches and drops out.
    connect(control, &QObject::objectNameChanged, this, &MXRibbonBar::onControlRenamed, Qt::UniqueConnection);
    if (control->objectName().isEmpty())
        return;
    QList<QPointer<MXRibbonControl>> &entries = d->index[control->objectName()];
    for (const QPointer<MXRibbonControl> &known : entries) {
        if (known == control)
            return;
    }
    entries.append(control);
}

void MXRibbonBar::onControlRenamed()
{
    indexControl(qobject_cast<MXRibbonControl *>(sender()));
}

void MXRibbonBar::showPage(int index)
{
    // Filled before the stack shows it: a tab is never seen half built.
    buildPage(index);
    d_func()->stack->setCurrentIndex(index);
}

void MXRibbonBar::buildNextDeferred()
{
    Q_D(MXRibbonBar);
    if (d->buildFirstDeferred()) {
        QTimer::singleShot(0, this, &MXRibbonBar::buildNextDeferred);
        return;
    }
    if (MXRibbonSystemMenu *menu = getSystemMenu())
        menu->buildContent();
}

void MXRibbonBar::paintEvent(QPaintEvent *event)
{
    Q_D(MXRibbonBar);
    QToolBar::paintEvent(event);
    if (d->idlePassStarted)
        return;
    MXRibbonSystemMenu *menu = getSystemMenu();
    if (d->deferred.isEmpty() && (!menu || menu->isContentBuilt()))
        return;
    d->idlePassStarted = true;
    QTimer::singleShot(kIdlePassDelayMs, this, &MXRibbonBar::buildNextDeferred);
}
