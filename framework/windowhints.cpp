#include "windowhints.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace MotifWmHints {

namespace {

constexpr char kPropertyName[] = "_MOTIF_WM_HINTS";
// The property is of its own type and holds 32-bit values.
constexpr quint8 kValueBits = 32;

} // namespace

Values dialogFrame()
{
    return {kFlagFunctions | kFlagDecorations, kFunctionMove, kDecorationBorder | kDecorationTitle,
            0, 0};
}

void apply(QWidget *window, const Values &values)
{
    // Other platforms may answer for X11 too (the offscreen one does, without a connection).
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, sizeof kPropertyName - 1, kPropertyName);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom,
                        atom, kValueBits, quint32(values.size()), values.data());
    xcb_flush(connection);
}

} // namespace MotifWmHints
