#pragma once
// Readings in volts to whole thousandths, exactly.

#include <cstdint>
#include <optional>

// Value × 1000 rounded to the nearest integer, halves to the even neighbour, computed from
// the exact product (never from the product rounded to a double). Empty for a value that is
// not a number, an infinity, or one whose thousandths do not fit a signed 64-bit integer.
std::optional<int64_t> RoundThousandths(double Value);

// Thousandths saturated to the signed 32-bit range, as a bar position.
int32_t SaturateToInt32(int64_t Value);
