#pragma once

#include <QPixmap>

// The pictures of the navigator's buttons, drawn once in code: dark shapes on a
// transparent ground, and for each its disabled form.
namespace NavigatorGlyphs {

inline constexpr int kSize = 16;

enum Kind { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

QPixmap glyph(Kind kind);

// The picture of a disabled button, as the classic desktop draws one: the shape flat in
// the button shadow's grey, etched by a white copy one pixel down and to the right, with
// no colour and no shading, so that it cannot be taken for an enabled one.
QPixmap disabledGlyph(Kind kind);

// The two colours of a disabled picture.
inline constexpr QRgb kDisabledShadow = 0xff808080;
inline constexpr QRgb kDisabledHighlight = 0xffffffff;

} // namespace NavigatorGlyphs
