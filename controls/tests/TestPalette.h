// The fixed desktop colours the widget tests run under (set by FixedPalette.cpp).
#pragma once

#include "Types.h"

constexpr TColor FaceRgb = 0x00CAC9C8;       // button face
constexpr TColor ShadowRgb = 0x00666564;     // button shadow
constexpr TColor HighlightRgb = 0x00FCFBFA;  // button highlight
