#pragma once

#include <array>

#include <QtGlobal>

class QWidget;

// What a window asks of an X11 window manager about its frame, through the _MOTIF_WM_HINTS
// property that window managers read for it (five 32-bit values).
//
// Qt writes this property itself from a window's flags, but for a caption bar without any
// buttons it only takes functions away and leaves the frame to the window manager, which
// then draws its usual minimize, maximize and close buttons. A dialog frame has to say
// itself that it wants a caption and a border and nothing else.
namespace MotifWmHints {

// The property's values in their order: flags, functions, decorations, input mode, status.
using Values = std::array<quint32, 5>;

// Which of the following values the property sets.
inline constexpr quint32 kFlagFunctions = 1u << 0;
inline constexpr quint32 kFlagDecorations = 1u << 1;

// Functions the window manager may offer (move it, close it, ...).
inline constexpr quint32 kFunctionResize = 1u << 1;
inline constexpr quint32 kFunctionMove = 1u << 2;
inline constexpr quint32 kFunctionMinimize = 1u << 3;
inline constexpr quint32 kFunctionMaximize = 1u << 4;
inline constexpr quint32 kFunctionClose = 1u << 5;

// Parts of the frame the window manager draws.
inline constexpr quint32 kDecorationBorder = 1u << 1;
inline constexpr quint32 kDecorationResizeHandle = 1u << 2;
inline constexpr quint32 kDecorationTitle = 1u << 3;
inline constexpr quint32 kDecorationMenu = 1u << 4;
inline constexpr quint32 kDecorationMinimize = 1u << 5;
inline constexpr quint32 kDecorationMaximize = 1u << 6;

// A dialog frame: a caption bar and a border, no window menu and no caption buttons; the
// window can be moved and nothing else.
Values dialogFrame();

// Writes `values` into the property of a top-level widget's window, which must exist
// (winId()). Does nothing when the program does not run on X11. A window manager reads
// the property when the window is mapped, so call it before showing.
void apply(QWidget *window, const Values &values);

} // namespace MotifWmHints
