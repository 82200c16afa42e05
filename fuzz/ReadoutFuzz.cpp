// A whole scan readout from arbitrary bytes. Byte 0: bits 0-1 pick the decimal separator, bit 2
// makes the board fail the scan (bit 3: with status 4294967295, else 1). Bytes 1-16: the range
// code of each group of eight channels. Then the readings, eight bytes each, as the board
// delivers them; channels past the end of the input keep the sentinel.
#include "FuzzInput.h"
#include "GeneralForm.h"
#include "OffscreenApp.h"
#include "ScanReadout.h"
#include "Thousandths.h"
#include "TintProgresses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

class TFuzzBoard final : public TStubDeviceLibrary {
 public:
  TFuzzBoard(TFuzzInput& Input, std::uint32_t Status) : FInput(Input), FStatus(Status) {
    Delivered.fill(ScanSentinel);
  }

  uint32_t ADC_GetFastITScanV(uint32_t, double* Readings) override {
    for (std::size_t C = 0; C < ChannelCount && FInput.Remaining() > 0; ++C)
      Readings[C] = Delivered[C] = FInput.Take<double>();
    return FStatus;
  }

  // What each channel should hold after the scan.
  std::array<double, ChannelCount> Delivered;

 private:
  TFuzzInput& FInput;
  std::uint32_t FStatus;
};

// One bar per channel, as the window has them.
std::array<std::unique_ptr<TTintProgress>, ChannelCount>& Bars() {
  static std::array<std::unique_ptr<TTintProgress>, ChannelCount> Instance;
  return Instance;
}

// What the general form keeps of Magnitude / 1000, in thousandths: the C library's 15
// significant digits of the quotient taken in a long double, whose 64-bit significand is the
// real arithmetic's here, so a decimal tie goes the way that quotient lies from it.
static_assert(std::numeric_limits<long double>::digits == 64);
unsigned __int128 RoundToGeneralDigits(std::uint64_t Magnitude) {
  const long double Quotient = static_cast<long double>(Magnitude) / 1000.0L;
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.14Le", Quotient);  // d.dddddddddddddde+XX
  unsigned __int128 Kept = 0;
  for (const char* Cursor = Text; *Cursor != 'e'; ++Cursor)
    if (*Cursor >= '0' && *Cursor <= '9') Kept = Kept * 10 + static_cast<unsigned>(*Cursor - '0');
  // Kept * 10^(Exponent - 14) volts, that is Kept * 10^(Exponent - 11) thousandths.
  int Scale = std::atoi(std::strchr(Text, 'e') + 1) - 11;
  for (; Scale > 0; --Scale) Kept *= 10;
  for (; Scale < 0; ++Scale) Kept /= 10;  // only the zeros of an exact quotient go
  return Kept;
}

// The caption's number in thousandths, or nothing when it is not a whole number of them.
std::optional<unsigned __int128> ThousandthsOf(const TDecimalText& Text) {
  const int Scale = Text.Exponent - Text.FractionDigits + 3;
  if (Scale < 0 || Scale > 20) return std::nullopt;
  unsigned __int128 Value = 0;
  for (char Digit : Text.Digits) Value = Value * 10 + static_cast<unsigned>(Digit - '0');
  for (int I = 0; I < Scale; ++I) Value *= 10;
  return Value;
}

// A finite reading whose thousandths M fit 64 bits shows M / 1000: exactly below 10^12 V,
// rounded to 15 significant digits above, in exponent form from 10^15 V on.
void CheckThousandthsText(std::int64_t M, std::string_view Text, std::string_view Separator) {
  const std::optional<TDecimalText> Parsed = ParseGeneralText(Text, Separator);
  FUZZ_REQUIRE(Parsed.has_value());
  FUZZ_REQUIRE(Parsed->Negative == (M < 0));
  const std::uint64_t Magnitude =
      M < 0 ? 0u - static_cast<std::uint64_t>(M) : static_cast<std::uint64_t>(M);
  const unsigned __int128 Expected = RoundToGeneralDigits(Magnitude);
  const std::optional<unsigned __int128> Shown = ThousandthsOf(*Parsed);
  FUZZ_REQUIRE(Shown.has_value() && *Shown == Expected);
  constexpr auto ExponentFrom = static_cast<unsigned __int128>(1'000'000'000'000'000'000u);
  FUZZ_REQUIRE(Parsed->HasExponent == (Expected >= ExponentFrom));
}

void CheckChannel(int Channel, double Reading, std::string_view Separator,
                  const TChannelReadout& Readout) {
  constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
  const std::string Prefix = "Ch " + std::to_string(Channel) + ": ";
  FUZZ_REQUIRE(Readout.Caption.compare(0, Prefix.size(), Prefix) == 0);
  const std::string_view Text = std::string_view(Readout.Caption).substr(Prefix.size());

  if (Reading == ScanSentinel) {
    FUZZ_REQUIRE(Text == "???" && Readout.Position == 0);
  } else if (std::isnan(Reading)) {
    FUZZ_REQUIRE(Text == "NaN" && Readout.Position == 0);
  } else if (std::isinf(Reading)) {
    FUZZ_REQUIRE(Text == (Reading > 0 ? "+Inf" : "-Inf"));
    FUZZ_REQUIRE(Readout.Position == (Reading > 0 ? Highest : Lowest));
  } else {
    // The product of a 53-bit significand and 1000 fits the 64 bits of a long double's
    // significand, so this is the exact product, rounded half to even.
    const long double Rounded = std::nearbyintl(static_cast<long double>(Reading) * 1000.0L);
    const std::optional<std::int64_t> Thousandths = RoundThousandths(Reading);
    if (Rounded >= -0x1p63L && Rounded < 0x1p63L) {
      const auto M = static_cast<std::int64_t>(Rounded);
      FUZZ_REQUIRE(Thousandths.has_value() && *Thousandths == M);
      FUZZ_REQUIRE(Readout.Position == std::clamp<std::int64_t>(M, Lowest, Highest));
      CheckThousandthsText(M, Text, Separator);
    } else {
      FUZZ_REQUIRE(!Thousandths.has_value());
      FUZZ_REQUIRE(Readout.Position == (Reading > 0 ? Highest : Lowest));
      CheckGeneralForm(Reading, Separator, Text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  for (auto& Bar : Bars()) Bar = std::make_unique<TTintProgress>(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const auto Control = Input.Take<std::uint8_t>();
  const std::string_view Separator = SeparatorFor(Control);
  const bool Fails = (Control & 0x04u) != 0;
  const std::uint32_t Status = !Fails ? 0u : (Control & 0x08u) != 0 ? 4294967295u : 1u;
  std::array<TChannelRange, ChannelCount> Ranges;
  for (int Group = 0; Group < ChannelCount / 8; ++Group) {
    const TChannelRange Range = RangeForCode(Input.Take<std::uint8_t>());
    std::fill_n(Ranges.begin() + Group * 8, 8, Range);
  }

  TFuzzBoard Board(Input, Status);
  TScanResult Result;
  for (TChannelReadout& Readout : Result.Channels) Readout = {"as before", 7};
  ReadScan(Board, 0, Separator, Result);

  if (Fails) {
    FUZZ_REQUIRE(!Result.Ok);
    FUZZ_REQUIRE(Result.StatusText ==
                 "Error: ADC_GetFastITScanV returned error " + std::to_string(Status) + ".");
    for (const TChannelReadout& Readout : Result.Channels)
      FUZZ_REQUIRE(Readout.Caption == "as before" && Readout.Position == 7);
    return 0;
  }
  FUZZ_REQUIRE(Result.Ok && Result.StatusText.empty());
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const auto Index = static_cast<std::size_t>(Channel);
    const TChannelReadout& Readout = Result.Channels[Index];
    CheckChannel(Channel, Board.Delivered[Index], Separator, Readout);

    // The window sets each bar's range at bring-up and the position after every scan.
    TTintProgress& Bar = *Bars()[Index];
    Bar.SetMin(Ranges[Index].Min);
    Bar.SetMax(Ranges[Index].Max);
    Bar.SetPosition(Readout.Position);
    FUZZ_REQUIRE(Bar.Position() >= Bar.Min() && Bar.Position() <= Bar.Max());
    FUZZ_REQUIRE(Bar.Position() == std::clamp(Readout.Position, Bar.Min(), Bar.Max()));
  }
  return 0;
}
