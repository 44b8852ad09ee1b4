// The resolution of every drawing surface and plot image, and the twips the
// window layouts are given in. The pixel, pen and font rules of the drawing
// itself are those of ImageCanvas (image_canvas.cpp).
#pragma once

namespace lumbrith {

// 15 twips to a pixel: 96 pixels to the inch, so that point sizes give the
// same pixel sizes as on the screens the layout was made for.
inline constexpr int TWIPS = 15;  // twips to a pixel
inline constexpr int DOTS_PER_METRE = 3780;

}  // namespace lumbrith
