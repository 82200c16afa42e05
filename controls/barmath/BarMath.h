// The tint bar's arithmetic, apart from any drawing: how long the bar is and which colour each
// line across it takes. Every result is exact: rounding acts on the exact value, halves go to
// the even neighbour.
#pragma once

#include "Colors.h"

#include <array>
#include <cstdint>

// Tint, white, tint, tint at two thirds, tint at one third.
using TShadeTable = std::array<TColor, 5>;

// Mixes A and B per channel with weight T of B and 1 - T (as a float) of A; T in [0, 1].
TColor BlendColors(TColor A, TColor B, float T);

// The table for an RGB tint (system colours resolved beforehand).
TShadeTable MakeShadeTable(TColor Tint);

// Where line K (0 to L, L from 1 to 2^31 - 1) of the L + 1 lines across a bar falls on the
// shade table: 4K / L rounded to the nearest float, halves to even, from 0 to exactly 4.
float ShadePosition(std::int64_t K, std::int64_t L);

// Colour of line K (0 to L) of the L + 1 lines across a bar. A single line (L = 0) is the tint.
TColor ShadeAt(const TShadeTable& Shades, std::int64_t K, std::int64_t L);

// Length in pixels of a bar that is neither empty nor full (Min < Position < Max) along Extent
// (at least 1) pixels: (Position - Min) * Extent / (Max - Min) rounded, then kept at least one
// pixel long and, from an extent of 2 on, at least one pixel short. Exact for every int32 input.
std::int64_t BarLength(std::int32_t Min, std::int32_t Max, std::int32_t Position,
                       std::int32_t Extent);
