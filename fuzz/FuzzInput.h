// What the fuzz targets share: a reader over the fuzzer's bytes, the decimal separators a
// locale may give, and the check that turns a broken property into a finding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

// A broken property ends the run like a crash, so libFuzzer keeps the input as an artifact.
#define FUZZ_REQUIRE(Condition) \
  ((Condition) ? static_cast<void>(0) : FuzzPropertyBroken(#Condition, __FILE__, __LINE__))

[[noreturn]] inline void FuzzPropertyBroken(const char* Condition, const char* File, int Line) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n", File, Line, Condition);
  std::abort();
}

// Hands out the input's bytes front to back; past the end every value reads as zero bytes, so
// any input, however short, describes one whole case.
class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}

  std::size_t Remaining() const { return FSize - FOffset; }

  template <typename T>
  T Take() {
    unsigned char Bytes[sizeof(T)] = {};
    const std::size_t Count = std::min(sizeof(T), Remaining());
    if (Count > 0) std::memcpy(Bytes, FData + FOffset, Count);
    FOffset += Count;
    T Value;
    std::memcpy(&Value, Bytes, sizeof(T));
    return Value;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FOffset = 0;
};

// Separators a user's locale may give: one byte or several, never a digit, a sign or 'E'.
inline constexpr std::string_view DecimalSeparators[] = {".", ",", "\xD9\xAB", "\xC2\xB7"};

inline std::string_view SeparatorFor(std::uint8_t Choice) {
  return DecimalSeparators[Choice % std::size(DecimalSeparators)];
}
