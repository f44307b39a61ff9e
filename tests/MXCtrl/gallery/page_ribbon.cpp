// Gallery page "ribbon": the gallery's slice of the OFD window's ribbon,
// built by the loader from ribbon_gallery.xml and adopted as a document
// window adopts it.  Every controlSignal is logged as the window would
// dispatch it: object name, signature and the values read during delivery.
//
// The recent-file page shows the user's own recent-file list; run the
// gallery with HOME pointing at a scratch folder to try it with other files.

#include "GalleryPage.h"

#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXRibbonBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "UILoad.h"
#include "signaltext.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString dispatchLine(QObject *obj, const QString &name, const QList<void *> &values)
{
    const QString id = obj ? obj->objectName() : QString("(none)");
    // The recent-file page sends "clicked()" with one value, the path.
    if (SignalText::parameterTypes(name).isEmpty() && values.size() == 1)
        return id + ' ' + name + ' ' + *static_cast<const QString *>(values.first());
    return id + ' ' + SignalText::format(name, values);
}

QWidget *makeRibbonPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);

    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    if (recent->count() == 0)
        recent->load();

    auto *loader = new UILoad(page);
    if (!loader->loadRibbonXml(":/gallery/ribbon_gallery.xml")) {
        layout->addWidget(new QLabel("The gallery's ribbon description cannot be loaded.", page));
        return page;
    }
    MXRibbonBar *bar = loader->bar();
    bar->setParent(page);
    bar->setFixedHeight(MXThemeManager::instance()->theme()->findInt("MXRibbonBar.Height"));
    QObject::connect(loader, &UILoad::controlSignal, [](QObject *obj, QString name, QList<void *> values) {
        gallery::log(dispatchLine(obj, name, values));
    });
    layout->addWidget(bar);
    auto *hint = new QLabel("文件 opens the system menu; hover 打开 for its pop-up.  Every click, "
                            "toggle, selection or edit is logged below as the window dispatches it.",
        page);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);
    return page;
}

gallery::Registrar reg("ribbon", "Ribbon", &makeRibbonPage);

} // namespace
