#ifndef UILOAD_H
#define UILOAD_H

#include "MXCtrl_global.h"

#include <QDomElement>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class MXRibbonBar;
class MXRibbonControl;
class MXRibbonGroup;

// Builds a ribbon from its XML description (resources/ribbon/FORMAT.md) and
// turns every user action on it into one signal, controlSignal(object,
// signature, argument pointers), on which the windows dispatch by the
// object's name (the element's id) and the signature ("clicked()").
//
// The loader owns no widget: the bar it fills belongs to the window that
// adopts it.  A bar that no window adopted is deleted with the loader.
class MXCTRL_EXPORT UILoad : public QObject
{
    Q_OBJECT
public:
    explicit UILoad(QObject *parent = nullptr);
    ~UILoad() override;

    // The same bar for the loader's whole life.
    MXRibbonBar *bar() const;

    // Whether the tabs after the first and the system menu's content are
    // built when first needed (MXRibbonBar::addDeferredPage) instead of
    // during the load.  A loader takes the default of its creation time;
    // the program turns the default on, so that a window's first paint
    // does not wait for tabs nobody looks at yet.
    static void setDeferredBuildDefault(bool deferred);
    static bool deferredBuildDefault();
    bool isDeferredBuild() const;
    void setDeferredBuild(bool deferred);

    // Resets the bar and builds it from the file.  False, with the bar
    // untouched, for the path of the last successful load, a file that
    // cannot be read or parsed, and a document without the root element
    // "MXRibbonBar".
    bool loadRibbonXml(QString path);

    // The pictures that a load of the description at `path` reads before
    // the ribbon is first painted: those of the quick access bar, of the
    // system menu's button and of the first tab (a deferred build reads the
    // rest later), named as a loader names them with the theme's picture
    // folder `imageDir`, in their order.  A plain read of the file, on any
    // thread; empty for a file that cannot be read.
    static QStringList firstPagePictures(const QString &path, const QString &imageDir);

    // Visits the child elements of `element` with `parent` as their parent
    // object; comments, text and processing instructions are skipped.
    void loadNode(QDomElement *element, QObject *parent);

    // Builds the object of one element and visits its children.  A derived
    // loader overrides it to leave elements out or add its own, and hands
    // the rest to this one.
    virtual void loadChildNode(QDomElement &element, QObject *parent);

signals:
    // `values` point at the arguments of the signal that fired; they are
    // valid only while this signal is delivered.
    void controlSignal(QObject *obj, QString name, QList<void *> values);

private slots:
    void onRibonControlSignal(QString name, QList<void *> values);
    void onQuickAccessClickedSignal(QObject *obj, QString name);
    void onSystemMenuClicked();
    void onRecentFileClicked(QString fileName);

private:
    using Builder = void (UILoad::*)(QDomElement &, QObject *);
    static const QHash<QString, Builder> &builders();

    QString imagePath(const QDomElement &element) const;
    static QStringList idsBelow(const QDomElement &element);
    QIcon icon(const QDomElement &element);
    QFont groupFont() const;

    // Structural elements.
    void buildTabBar(QDomElement &element, QObject *parent);
    void buildSystemMenu(QDomElement &element, QObject *parent);
    void buildSystemAction(QDomElement &element, QObject *parent);
    void buildSystemPopup(QDomElement &element, QObject *parent);
    void buildSystemPopupAction(QDomElement &element, QObject *parent);
    void buildRecentFileList(QDomElement &element, QObject *parent);
    void buildQuickAccessBar(QDomElement &element, QObject *parent);
    void buildQuickAccessAction(QDomElement &element, QObject *parent);
    void buildTab(QDomElement &element, QObject *parent);
    void buildGroup(QDomElement &element, QObject *parent);

    // Control elements of a group (UILoadControls.cpp).
    MXRibbonControl *newControl(int kind, const QDomElement &element, MXRibbonGroup *group);
    void addToGroup(MXRibbonControl *control, MXRibbonGroup *group);
    void buildButton(QDomElement &element, QObject *parent);
    void buildPushButton(QDomElement &element, QObject *parent);
    void buildCheckBox(QDomElement &element, QObject *parent);
    void buildComboBox(QDomElement &element, QObject *parent);
    void buildSpinBox(QDomElement &element, QObject *parent);
    void buildDoubleSpinBox(QDomElement &element, QObject *parent);
    void buildFontComboBox(QDomElement &element, QObject *parent);
    void buildProgressBar(QDomElement &element, QObject *parent);
    void buildLabel(QDomElement &element, QObject *parent);
    void buildImage(QDomElement &element, QObject *parent);
    void buildLineEdit(QDomElement &element, QObject *parent);
    void buildDateTime(QDomElement &element, QObject *parent);
    void buildMenu(QDomElement &element, QObject *parent);
    void buildMenuAction(QDomElement &element, QObject *parent);

    QString m_lastPath;
    QString m_imageDir;
    QPointer<MXRibbonBar> m_bar;
    QHash<QString, QIcon> m_icons; // pictures of this description
    bool m_deferred = false;
};

#endif // UILOAD_H
