// Range-code decoding: every byte of the input is a code.
#include "ChannelRange.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Bit 0 makes the range bipolar; bits 1 and 2 pick the span: 10, 5, 2 or 1 volts.
  constexpr std::int32_t MaxForSpanBits[] = {10000, 5000, 2000, 1000};
  for (std::size_t I = 0; I < Size; ++I) {
    const std::uint8_t Code = Data[I];
    const TChannelRange Range = RangeForCode(Code);
    FUZZ_REQUIRE(Range.Max == 1000 || Range.Max == 2000 || Range.Max == 5000 || Range.Max == 10000);
    FUZZ_REQUIRE(Range.Min == 0 || Range.Min == -Range.Max);
    FUZZ_REQUIRE(Range == RangeForCode(static_cast<std::uint8_t>(Code & 0x07u)));
    FUZZ_REQUIRE(Range.Max == MaxForSpanBits[(Code >> 1) & 0x03u]);
    FUZZ_REQUIRE((Range.Min < 0) == ((Code & 0x01u) != 0));
  }
  return 0;
}
