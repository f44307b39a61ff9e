// Input as a person gives it on an X display, for tests and manual
// programs: the window manager's close of a top-level window, and pointer
// clicks and key presses made by the X server itself (its XTEST
// extension), which reach the program as a mouse's and a keyboard's do,
// through the toolkit's own handling (modal windows, crossing events, the
// window under the pointer, the window with the input focus).
//
// The close is the WM_DELETE_WINDOW message of the WM_PROTOCOLS that a
// window manager sends when a person closes a window from its frame, a
// task bar or Alt+F4, sent from an X client of its own; the toolkit turns
// it into the window's close event.
#ifndef XSERVERINPUT_H
#define XSERVERINPUT_H

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace MirvexTest {

// Whether windows are X windows here (the xcb platform).
inline bool onXDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace XServerInput {

// A connection of its own to the display, as another client's.
class Connection
{
public:
    Connection()
        : m_x(xcb_connect(nullptr, nullptr))
    {
        if (m_x && xcb_connection_has_error(m_x)) {
            xcb_disconnect(m_x);
            m_x = nullptr;
        }
    }
    ~Connection()
    {
        if (m_x)
            xcb_disconnect(m_x);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    xcb_connection_t *get() const { return m_x; }
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    // Whether the request of that cookie was carried out.
    bool done(xcb_void_cookie_t cookie) const
    {
        xcb_generic_error_t *error = xcb_request_check(m_x, cookie);
        std::free(error);
        return !error;
    }

private:
    xcb_connection_t *m_x;
};

// XTEST's FakeInput request (minor opcode 2): an event the server makes
// as if its own devices had made it.
struct FakeInput
{
    uint8_t majorOpcode; // the three header fields are XCB's to fill
    uint8_t minorOpcode;
    uint16_t length;
    uint8_t type;   // XCB_MOTION_NOTIFY, XCB_BUTTON_PRESS or _RELEASE, XCB_KEY_PRESS or _RELEASE
    uint8_t detail; // the button or key code; 0 for a move to an absolute place
    uint8_t pad0[2];
    uint32_t time;  // delay in milliseconds; 0: now
    xcb_window_t root;
    uint8_t pad1[8];
    int16_t rootX;
    int16_t rootY;
    uint8_t pad2[7];
    uint8_t deviceId;
};
static_assert(sizeof(FakeInput) == 36, "XTEST FakeInput is nine words");

inline xcb_void_cookie_t fakeInput(xcb_connection_t *x, uint8_t type, uint8_t detail, QPoint at)
{
    static xcb_extension_t xtest = {"XTEST", 0};
    static const xcb_protocol_request_t request = {2, &xtest, 2, 1};
    FakeInput input;
    std::memset(&input, 0, sizeof input);
    input.type = type;
    input.detail = detail;
    input.root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    input.rootX = int16_t(at.x());
    input.rootY = int16_t(at.y());
    struct iovec parts[4];
    parts[2].iov_base = &input;
    parts[2].iov_len = sizeof input;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_void_cookie_t cookie;
    cookie.sequence = xcb_send_request(x, XCB_REQUEST_CHECKED, parts + 2, &request);
    return cookie;
}

// Whether the server of `x` has the XTEST extension.
inline bool hasXTest(const Connection &x)
{
    static xcb_extension_t id = {"XTEST", 0};
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(x.get(), &id);
    return xtest && xtest->present;
}

} // namespace XServerInput

// Moves the X pointer to `global` (screen pixels) and clicks its left
// button there; false off an X display, without the XTEST extension, or
// when the server refused.  The program sees the events once it reads them.
inline bool clickOnXScreen(QPoint global)
{
    if (!onXDisplay())
        return false;
    const XServerInput::Connection x;
    if (!x.get() || !XServerInput::hasXTest(x))
        return false;
    using XServerInput::fakeInput;
    return x.done(fakeInput(x.get(), XCB_MOTION_NOTIFY, 0, global))
        && x.done(fakeInput(x.get(), XCB_BUTTON_PRESS, 1, global))
        && x.done(fakeInput(x.get(), XCB_BUTTON_RELEASE, 1, global));
}

// Moves the X pointer to `global` (screen pixels) with `type` of
// XCB_MOTION_NOTIFY, or presses or releases its left button there with
// XCB_BUTTON_PRESS or XCB_BUTTON_RELEASE: a drag is a press, moves and a
// release.  False off an X display, without XTEST, or when the server
// refused.
inline bool pointerOnXScreen(uint8_t type, QPoint global)
{
    if (!onXDisplay())
        return false;
    const XServerInput::Connection x;
    if (!x.get() || !XServerInput::hasXTest(x))
        return false;
    using XServerInput::fakeInput;
    const bool move = x.done(fakeInput(x.get(), XCB_MOTION_NOTIFY, 0, global));
    return move && (type == XCB_MOTION_NOTIFY || x.done(fakeInput(x.get(), type, 1, global)));
}

// The X key that gives `keysym`, 0 when the keyboard has none.
inline uint8_t keycodeOf(xcb_connection_t *x, uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        x, xcb_get_keyboard_mapping(x, setup->min_keycode, uint8_t(count)), nullptr);
    uint8_t keycode = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int perKey = map->keysyms_per_keycode;
        for (int k = 0; k < count && !keycode; ++k)
            for (int j = 0; j < perKey && !keycode; ++j)
                if (syms[k * perKey + j] == keysym)
                    keycode = uint8_t(setup->min_keycode + k);
        std::free(map);
    }
    return keycode;
}

// Presses and releases the key that gives `keysym` (0xff1b: Escape) on
// the X keyboard, for the window that has the X input focus, with the
// left Control key held when `control`; false off an X display, without
// XTEST or without such a key.
inline bool pressKeyOnXScreen(uint32_t keysym, bool control = false)
{
    if (!onXDisplay())
        return false;
    const XServerInput::Connection x;
    if (!x.get() || !XServerInput::hasXTest(x))
        return false;
    const uint8_t keycode = keycodeOf(x.get(), keysym);
    const uint8_t controlKey = control ? keycodeOf(x.get(), 0xffe3) : 0;
    if (!keycode || (control && !controlKey))
        return false;
    using XServerInput::fakeInput;
    if (control && !x.done(fakeInput(x.get(), XCB_KEY_PRESS, controlKey, QPoint())))
        return false;
    const bool pressed = x.done(fakeInput(x.get(), XCB_KEY_PRESS, keycode, QPoint()))
        && x.done(fakeInput(x.get(), XCB_KEY_RELEASE, keycode, QPoint()));
    return (!control || x.done(fakeInput(x.get(), XCB_KEY_RELEASE, controlKey, QPoint()))) && pressed;
}

// The X window that `window`'s X window says it is transient for
// (WM_TRANSIENT_FOR: the window a window manager keeps it above); 0 when
// none or off an X display.
inline xcb_window_t transientForOnXScreen(QWidget *window)
{
    if (!window || !onXDisplay())
        return 0;
    const XServerInput::Connection x;
    if (!x.get())
        return 0;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(x.get(),
        xcb_get_property(x.get(), 0, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t owner = 0;
    if (reply && xcb_get_property_value_length(reply) >= int(sizeof(xcb_window_t)))
        owner = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return owner;
}

// Sends the window manager's close to window's X window, stamped with
// `time` (a window manager stamps it with the time of the input that asked
// for it; a tool sends CurrentTime); false off an X display or when the
// message could not be sent.
inline bool sendWindowManagerClose(QWidget *window, xcb_timestamp_t time = XCB_CURRENT_TIME)
{
    if (!window || !onXDisplay())
        return false;
    const XServerInput::Connection x;
    if (!x.get())
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = x.atom("WM_PROTOCOLS");
    message.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = time;
    if (message.type == XCB_ATOM_NONE || message.data.data32[0] == XCB_ATOM_NONE)
        return false;
    return x.done(xcb_send_event_checked(x.get(), 0, id, XCB_EVENT_MASK_NO_EVENT,
                                         reinterpret_cast<const char *>(&message)));
}

} // namespace MirvexTest

#endif // XSERVERINPUT_H
