/*
 * Builds the contents of one ribbon bar from an XML file and gathers what the user does there into
 * the controlSignal signal. loadRibbonXml parses the file, loadNode walks the children of an
 * element, and a table keyed by tag name picks the build method for each child. The container
 * methods create their widget under the parent they are given and call loadNode again for what
 * lies inside. With deferred building on, the system menu and the pages after the first get their
 * contents later, from callbacks that keep the XML element and enter loadNode again.
 */
#include "UILoad.h"

#include "MXGlobalManager.h"
#include "MXPicture.h"
#include "MXRibbonBar.h"
#include "MXRibbonGroup.h"
#include "MXRibbonPage.h"
#include "MXRibbonPageSystemPopup.h"
#include "MXRibbonPageSystemRecentFileList.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonSystemButton.h"
#include "MXRibbonSystemMenu.h"
#include "MXScale.h"
#include "MXSystemAction.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "UILoadAttributes.h"

#include <QDomDocument>
#include <QFile>
#include <QPushButton>
#include <QToolButton>
#include <QXmlStreamReader>

using namespace UILoadAttributes;

namespace {

// Each loader copies this when it is constructed, so a later change does not reach loaders that
// already exist.
bool deferredDefault = false;

// A font of the theme's family; a size the theme lacks keeps the default.
QFont themeFont(const char *sizeKey)
{
    QFont font;
    MXTheme *theme = MXThemeManager::instance()->theme();
    if (!theme)
        return font;
    const int size = theme->findInt(QLatin1String(sizeKey));
    if (size > 0)
        font.setPixelSize(size);
    font.setFamily(theme->find("Global.Font.Name"));
    return font;
}

} // namespace

// With a parent that is null or not a widget the bar starts without a parent, and the destructor
// deletes it unless a window has taken it by then.
UILoad::UILoad(QObject *parent)
    : QObject(parent)
    // Until a theme names its picture folder: the program folder, never the
    // current directory (a browser's, when the plug-in runs).
    , m_imageDir(MXGlobalManager::instance()->programPath())
    // Windows make the loader their child and then adopt its bar.  Moving a
    // built, styled bar into a window costs the toolkit a second styling of
    // every widget in it, so the bar starts out where it is going to live.
    , m_bar(new MXRibbonBar(qobject_cast<QWidget *>(parent)))
    , m_deferred(deferredDefault)
{
    m_bar->setFont(themeFont("MXRibbonBar.Font.Size"));
}

UILoad::~UILoad()
{
    // A window adopts the bar by becoming its parent; a bar nobody adopted
    // would be left behind.
    if (m_bar && !m_bar->parent())
        delete m_bar;
}

MXRibbonBar *UILoad::bar() const
{
    return m_bar;
}

void UILoad::setDeferredBuildDefault(bool deferred)
{
    deferredDefault = deferred;
}

bool UILoad::deferredBuildDefault()
{
    return deferredDefault;
}

bool UILoad::isDeferredBuild() const
{
    return m_deferred;
}

// The flag is read while a load runs, so it has to be set before loadRibbonXml; what is already
// built stays as it is.
void UILoad::setDeferredBuild(bool deferred)
{
    m_deferred = deferred;
}

// Collects the ids depth first in document order, leaving out the element's own. A tab holding
// group g1 with buttons b1 and b2 gives g1, b1, b2. A deferred page passes this list to the bar,
// since the widgets with those ids do not exist yet.
QStringList UILoad::idsBelow(const QDomElement &element)
{
    QStringList ids;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString id = text(child, "id");
        if (!id.isEmpty())
            ids.append(id);
        ids += idsBelow(child);
    }
    return ids;
}

// A tag needs an entry here to be built. One without an entry is skipped together with everything
// beneath it, because only a builder descends into the children. Tag names are matched with case.
const QHash<QString, UILoad::Builder> &UILoad::builders()
{
    static const QHash<QString, Builder> table = {
        {"MXRibbonTabBar", &UILoad::buildTabBar},
        {"SystemMenu", &UILoad::buildSystemMenu},
        {"MXRibbonSystemAction", &UILoad::buildSystemAction},
        {"MXRibbonPageSystemPopup", &UILoad::buildSystemPopup},
        {"MXRibbonPageSystemPopupAction", &UILoad::buildSystemPopupAction},
        {"MXRibbonSystemRecentFileList", &UILoad::buildRecentFileList},
        {"MXRibbonQuickAccessBar", &UILoad::buildQuickAccessBar},
        {"QuickAccessAction", &UILoad::buildQuickAccessAction},
        {"MXRibbonTab", &UILoad::buildTab},
        {"MXRibbonControlGroup", &UILoad::buildGroup},
        {"MXRibbonControlButton", &UILoad::buildButton},
        {"MXRibbonControlPushButton", &UILoad::buildPushButton},
        {"MXRibbonControlCheckBox", &UILoad::buildCheckBox},
        {"MXRibbonControlRadioButton", &UILoad::buildCheckBox},
        {"MXRibbonControlComboBox", &UILoad::buildComboBox},
        {"MXRibbonControlSpinBox", &UILoad::buildSpinBox},
        {"MXRibbonControlSlider", &UILoad::buildSpinBox},
        {"MXRibbonControlDoubleSpinBox", &UILoad::buildDoubleSpinBox},
        {"MXRibbonControlFontComboBox", &UILoad::buildFontComboBox},
        {"MXRibbonControlProgressBar", &UILoad::buildProgressBar},
        {"MXRibbonControlLabel", &UILoad::buildLabel},
        {"MXRibbonControlImage", &UILoad::buildImage},
        {"MXRibbonControlLineEdit", &UILoad::buildLineEdit},
        {"MXRibbonControlDateTime", &UILoad::buildDateTime},
        {"MXRibbonControlDate", &UILoad::buildDateTime},
        {"MXRibbonControlTime", &UILoad::buildDateTime},
        {"MXRibbonControlMenu", &UILoad::buildMenu},
        {"MXRibbonControlAction", &UILoad::buildMenuAction},
    };
    return table;
}

bool UILoad::loadRibbonXml(QString path)
{
    // False therefore also means that this file is already loaded, not only that loading failed.
    // The path is remembered only after success, so a failed file can be tried again.
    if (path == m_lastPath)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    const bool parsed = document.setContent(&file, false);
    file.close();
    if (!parsed)
        return false;
    QDomElement root = document.firstChildElement(QStringLiteral("MXRibbonBar"));
    if (root.isNull())
        return false;

    if (MXTheme *theme = MXThemeManager::instance()->theme())
        m_imageDir = theme->resource(QStringLiteral("ribbon/"));
    // The early returns all lie above this line: a file that cannot be opened or parsed, or that
    // lacks the root element, leaves the present ribbon untouched.
    m_bar->reset();
    m_icons.clear();
    // The tab bar's builder ignores its parent and uses m_bar, so null will do here. Builders that
    // cast their parent give up on null, so a tab placed directly under the root is not built.
    loadNode(&root, nullptr);
    // Deferred parts open the same pictures later.
    if (!m_deferred)
        m_icons.clear();
    m_lastPath = path;
    return true;
}

void UILoad::loadNode(QDomElement *element, QObject *parent)
{
    // Comments, CDATA, stray text and processing instructions are not part
    // of the ribbon; they must not end the visit of the elements after them
    // (a commented-out tab would otherwise drop every later tab).
    for (QDomNode node = element->firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        QDomElement child = node.toElement();
        loadChildNode(child, parent);
    }
}

void UILoad::loadChildNode(QDomElement &element, QObject *parent)
{
    const auto it = builders().constFind(element.tagName());
    if (it != builders().constEnd())
        (this->*it.value())(element, parent);
}

// Reads the file as a stream and creates no widgets. The list holds each path once, in the order
// of first use. A syntax error ends the loop, and the pictures found up to there are returned.
QStringList UILoad::firstPagePictures(const QString &path, const QString &imageDir)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList pictures;
    QXmlStreamReader reader(&file);
    int tabs = 0;
    int menuDepth = 0; // inside the system menu: built later
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (menuDepth > 0)
                --menuDepth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The depth counts open elements from the system menu inwards. The menu sets it to 1, a
        // child raises it to 2 and the child's end lowers it to 1; the menu's own end brings it to
        // 0, and pictures count again.
        if (menuDepth > 0) {
            ++menuDepth;
            continue;
        }
        // The second tab ends the reading, so pictures named after that point are not listed
        // either.
        if (reader.name() == QLatin1String("MXRibbonTab") && ++tabs > 1)
            break;
        // There is no jump to the next token here, so the menu's own picture is still taken; only
        // what lies inside the menu is passed over.
        if (reader.name() == QLatin1String("SystemMenu"))
            menuDepth = 1;
        const QString image = reader.attributes().value(QLatin1String("image")).toString();
        // Joined in the same way as in imagePath, so for the same folder these strings equal the
        // keys of the icon cache.
        if (!image.isEmpty() && !pictures.contains(imageDir + QLatin1Char('/') + image))
            pictures << imageDir + QLatin1Char('/') + image;
    }
    return pictures;
}

QString UILoad::imagePath(const QDomElement &element) const
{
    return m_imageDir + QLatin1Char('/') + text(element, "image");
}

QIcon UILoad::icon(const QDomElement &element)
{
    // A ribbon names a dozen pictures for a hundred controls; each file is
    // opened once per load.
    const QString path = imagePath(element);
    auto it = m_icons.constFind(path);
    // The result is kept whatever it is, so a picture that failed to load is not tried again until
    // the cache is cleared.
    if (it == m_icons.constEnd())
        it = m_icons.insert(path, MXUtil_loadIcon(path));
    return it.value();
}

QFont UILoad::groupFont() const
{
    return themeFont("MXRibbonBar.Tab.Group.Font.Size");
}

void UILoad::buildTabBar(QDomElement &element, QObject *)
{
    if (!m_bar)
        return;
    m_bar->beginPages();
    loadNode(&element, m_bar);
    if (m_bar)
        m_bar->endPages();
}

void UILoad::buildSystemMenu(QDomElement &element, QObject *parent)
{
    auto *bar = qobject_cast<MXRibbonBar *>(parent);
    const QString caption = text(element, "text");
    // A menu without a caption is dropped along with its whole content.
    if (!bar || caption.isEmpty())
        return;
    MXRibbonSystemButton *button = bar->addSystemMenu(caption, icon(element));
    if (!button)
        return;
    button->setObjectName(text(element, "id"));
    MXRibbonSystemMenu *menu = button->systemMenu();
    if (!m_deferred) {
        loadNode(&element, menu);
        return;
    }
    QPointer<UILoad> loader(this);
    // The element is captured by value: the copy holds a reference to its node, which keeps it and
    // its children readable after the local document of loadRibbonXml is gone. The guarded loader
    // pointer makes the callback do nothing once the loader has been destroyed.
    menu->setContentBuilder([loader, element, menu]() mutable {
        if (loader)
            loader->loadNode(&element, menu);
    });
}

void UILoad::buildSystemAction(QDomElement &element, QObject *parent)
{
    auto *menu = qobject_cast<MXRibbonSystemMenu *>(parent);
    const QString caption = text(element, "text");
    if (!menu || caption.isEmpty())
        return;
    // The picture is passed as a pixmap and so does not go through the icon cache.
    MXSystemAction *action = menu->addAction(MXUtil_loadPixmap(imagePath(element)), caption);
    if (!action)
        return;
    // Set before the children are loaded, because a pop-up inside this entry replaces the name
    // with its own id. In the reverse order the pop-up's id would be lost.
    action->setObjectName(text(element, "id"));
    connect(action, &MXSystemAction::trigger, this, &UILoad::onSystemMenuClicked);
    loadNode(&element, action);
}

void UILoad::buildSystemPopup(QDomElement &element, QObject *parent)
{
    auto *entry = qobject_cast<QWidget *>(parent);
    // The parent handed in is the menu entry, and the menu is reached through the entry's parent
    // widget. If that is not a system menu, no pop-up is built.
    auto *menu = entry ? qobject_cast<MXRibbonSystemMenu *>(entry->parentWidget()) : nullptr;
    const QString caption = text(element, "text");
    if (!menu || caption.isEmpty())
        return;
    MXRibbonPageSystemPopup *popup = menu->addPageSystemPopup(caption, entry);
    if (!popup)
        return;
    // The entry is what the user clicks, so it carries the pop-up's id.
    entry->setObjectName(text(element, "id"));
    loadNode(&element, popup);
}

void UILoad::buildSystemPopupAction(QDomElement &element, QObject *parent)
{
    auto *popup = qobject_cast<MXRibbonPageSystemPopup *>(parent);
    const QString caption = text(element, "text");
    if (!popup || caption.isEmpty())
        return;
    QPushButton *button = popup->addAction(icon(element), caption);
    if (!button)
        return;
    button->setObjectName(text(element, "id"));
    connect(button, &QPushButton::clicked, this, &UILoad::onSystemMenuClicked);
}

void UILoad::buildRecentFileList(QDomElement &element, QObject *parent)
{
    auto *menu = qobject_cast<MXRibbonSystemMenu *>(parent);
    const QString caption = text(element, "text");
    if (!menu || caption.isEmpty())
        return;
    MXRibbonPageSystemRecentFileList *page = menu->addPageRecentFile(caption);
    if (!page)
        return;
    page->setObjectName(text(element, "id"));
    connect(page, &MXRibbonPageSystemRecentFileList::openRecentFile, this, &UILoad::onRecentFileClicked);
}

void UILoad::buildQuickAccessBar(QDomElement &element, QObject *parent)
{
    auto *bar = qobject_cast<MXRibbonBar *>(parent);
    if (!bar)
        return;
    MXRibbonQuickAccessBar *quick = bar->addQuickAccessBar(icon(element));
    if (!quick)
        return;
    quick->setObjectName(text(element, "id"));
    quick->setFont(groupFont());
    loadNode(&element, quick);
    // Connected after the children are built, so a signal sent while buttons are being added is
    // not passed on.
    connect(quick, &MXRibbonQuickAccessBar::sendSignal, this, &UILoad::onQuickAccessClickedSignal);
}

void UILoad::buildQuickAccessAction(QDomElement &element, QObject *parent)
{
    auto *quick = qobject_cast<MXRibbonQuickAccessBar *>(parent);
    if (!quick)
        return;
    QToolButton *button
        = quick->addQuickAccess(icon(element), text(element, "text"), flag(element, "visible"));
    quick->setShortcut(quick->getIndex(button), text(element, "shortcut"));
    if (!button)
        return;
    button->setObjectName(text(element, "id"));
    button->setToolTip(text(element, "tips"));
}

void UILoad::buildTab(QDomElement &element, QObject *parent)
{
    auto *bar = qobject_cast<MXRibbonBar *>(parent);
    const QString caption = text(element, "text");
    if (!bar || caption.isEmpty())
        return;
    // The first page is built at once even in deferred mode. With tabs A, B and C, A is built here
    // in full, while B and C are registered with their caption and ids and filled by the callback.
    // A tab without a caption was turned away above and does not count as the first.
    if (m_deferred && bar->pageCount() > 0) {
        QPointer<UILoad> loader(this);
        MXRibbonPage *page = bar->addDeferredPage(caption, idsBelow(element),
            [loader, element](MXRibbonPage *page) mutable {
                if (loader)
                    loader->loadNode(&element, page);
            });
        page->setObjectName(text(element, "id"));
        return;
    }
    MXRibbonPage *page = bar->addPage(caption);
    if (!page)
        return;
    page->setObjectName(text(element, "id"));
    loadNode(&element, page);
}

void UILoad::buildGroup(QDomElement &element, QObject *parent)
{
    auto *page = qobject_cast<MXRibbonPage *>(parent);
    if (!page)
        return;
    // Unlike a tab, a group may have an empty caption.
    MXRibbonGroup *group = page->addGroup(text(element, "text"));
    if (!group)
        return;
    group->setObjectName(text(element, "id"));
    // Font and control width are set before loadNode creates the controls inside the group.
    group->setFont(groupFont());
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        group->setControlWidth(theme->findInt("MXRibbonBar.Tab.Group.Control.Width"));
    loadNode(&element, group);
}

// sender() names the control only while the slot runs from a signal; a plain call would report a
// null object.
void UILoad::onRibonControlSignal(QString name, QList<void *> values)
{
    emit controlSignal(sender(), name, values);
}

// The sender here is the quick access bar itself, so the object carried by the signal is passed on
// instead.
void UILoad::onQuickAccessClickedSignal(QObject *obj, QString name)
{
    emit controlSignal(obj, name, QList<void *>());
}

// Serves both system menu entries and pop-up buttons. The name is "clicked()" in either case,
// although an entry's own signal is trigger, so receivers have to tell them apart by the object.
void UILoad::onSystemMenuClicked()
{
    emit controlSignal(sender(), QStringLiteral("clicked()"), QList<void *>());
}

// The list carries one pointer, to a QString. A receiver must cast it back to that type, copy the
// text before returning and be connected directly; a queued delivery would come after the argument
// is gone.
void UILoad::onRecentFileClicked(QString fileName)
{
    // The path lives in this slot's argument until the windows return.
    emit controlSignal(sender(), QStringLiteral("clicked()"), QList<void *>() << &fileName);
}
