/*
 * Ties one embedded object's widget to the page around it. Script calls come in through the script
 * object and the bridge, while the bridge's scriptEvent goes out through the event queue to
 * deliverEvent, which calls the page element. The widget exists from construction on but joins the
 * browser's window only at the first setWindow that brings one.
 */
#include "NpInstance.h"

#include "MirvexPlugin.h"
#include "NpGlue.h"
#include "NpScriptObject.h"
#include "ScriptBridge.h"

#include <QVector>
#include <QWindow>

#include <cstring>

NpInstance::NpInstance(NPP npp)
    : QObject(nullptr)
    , m_npp(npp)
    , m_widget(new MirvexPlugin(nullptr))
    , m_bridge(new ScriptBridge(m_widget, &MirvexPlugin::staticMetaObject, this))
{
    // Events reach the page from the event loop, never from inside the call
    // that caused them: a page handler that calls back into the plug-in, or
    // removes it, then finds it in a settled state.
    connect(m_bridge, &ScriptBridge::scriptEvent, this, &NpInstance::deliverEvent, Qt::QueuedConnection);
}

NpInstance::~NpInstance()
{
    // The browser may hold further references, so the object can outlive this instance: cut it off
    // from the bridge first, then drop our own reference.
    if (m_scriptObject) {
        NpScriptObject::detach(m_scriptObject);
        NpGlue::releaseObject(m_scriptObject);
        m_scriptObject = nullptr;
    }
    // The widget first: its native window is a child of the browser's.
    delete m_widget.data();
    delete m_browserWindow;
}

MirvexPlugin *NpInstance::widget() const
{
    return m_widget;
}

// Made at the first request and reused, so the page keeps seeing one object. Creation gives the
// instance's reference and retainobject adds the browser's: the count is 2 after the first
// request.
NPObject *NpInstance::scriptObjectForBrowser()
{
    if (!m_scriptObject)
        m_scriptObject = NpScriptObject::create(m_npp, m_bridge);
    if (!m_scriptObject)
        return nullptr;
    const NPNetscapeFuncs *browser = NpGlue::browser();
    if (browser && browser->retainobject)
        browser->retainobject(m_scriptObject);
    return m_scriptObject;
}

char *NpInstance::formValue() const
{
    const QByteArray utf8 = m_widget ? m_widget->text().toUtf8() : QByteArray();
    auto *text = static_cast<char *>(NpGlue::memAlloc(uint32_t(utf8.size() + 1)));
    // The extra byte is the terminator that QByteArray keeps behind its data: "abc" takes 4 bytes.
    // An empty text still gives a block of one byte, so null means that no memory was had.
    if (text)
        std::memcpy(text, utf8.constData(), size_t(utf8.size()) + 1);
    return text;
}

NPError NpInstance::setWindow(NPWindow *window)
{
    if (!m_widget)
        return NPERR_GENERIC_ERROR;
    // A call without a window changes nothing and is no error.
    if (!window || !window->window)
        return NPERR_NO_ERROR;
    const QSize size(int(window->width), int(window->height));
    if (m_browserWindow) {
        m_widget->resize(size);
        return NPERR_NO_ERROR;
    }
    m_widget->setAttribute(Qt::WA_NativeWindow);
    // Asking for the id forces the native window into being now. windowMade has to come after it,
    // and windowHandle() below would be null without it.
    m_widget->winId();
    NpGlue::windowMade();
    const WId socket = WId(reinterpret_cast<quintptr>(window->window));
    m_browserWindow = QWindow::fromWinId(socket);
    if (!m_browserWindow || !m_widget->windowHandle())
        return NPERR_GENERIC_ERROR;
    // Reparented before show(), so the widget does not appear as a window of its own first; the
    // position (0, 0) then counts from the browser's window.
    m_widget->windowHandle()->setParent(m_browserWindow);
    m_widget->setGeometry(QRect(QPoint(0, 0), size));
    m_widget->show();
    return NPERR_NO_ERROR;
}

void NpInstance::deliverEvent(const QString &name, const QVariantList &args)
{
    const NPNetscapeFuncs *browser = NpGlue::browser();
    if (!browser || !browser->getvalue || !browser->hasmethod || !browser->invoke)
        return;
    NPObject *element = nullptr;
    if (browser->getvalue(m_npp, NPNVPluginElementNPObject, &element) != NPERR_NO_ERROR || !element)
        return;
    const NPIdentifier method = NpGlue::identifier(name.toUtf8().constData());
    if (method && browser->hasmethod(m_npp, element, method)) {
        QVector<NPVariant> values(args.size());
        // A value without a script counterpart goes out as void, so the arguments after it keep
        // their positions.
        for (int i = 0; i < args.size(); ++i)
            NpGlue::toNPVariant(args.at(i), &values[i]);
        NPVariant result;
        result.type = NPVariantType_Void;
        // The page's handler may remove the element and with it this instance, so the code after
        // this call uses locals and static functions only. Keep members out of it.
        if (browser->invoke(m_npp, element, method, values.constData(), uint32_t(values.size()), &result))
            NpGlue::releaseVariant(&result);
        // Our own copies of the texts, allocated for the call.
        for (NPVariant &value : values)
            NpGlue::releaseVariant(&value);
    }
    NpGlue::releaseObject(element);
}
