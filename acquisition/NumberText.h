#pragma once
// Number texts shown to the user: the general real form ("%.15g" with the user's decimal
// separator and an upper-case, unpadded exponent) and the forms of the status texts. Each
// Append* writes to the end of Out and allocates only when Out lacks room.

#include <cstdint>
#include <string>
#include <string_view>

// The real Thousandths / 1000 in general form, computed from the integer alone: positional and
// exact below 10^12, positional to 15 significant digits up to 10^15, exponent form above.
void AppendThousandths(std::string& Out, int64_t Thousandths, std::string_view DecimalSeparator);

// Any double in general form: "NaN", "+Inf" and "-Inf" for the values that are not finite.
void AppendGeneral(std::string& Out, double Value, std::string_view DecimalSeparator);
std::string FormatGeneral(double Value, std::string_view DecimalSeparator);

void AppendDecimal(std::string& Out, uint64_t Value);
// Upper-case hexadecimal digits, zero-padded to at least four.
void AppendHexWord(std::string& Out, uint32_t Value);
