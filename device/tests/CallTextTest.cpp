/*
 * Compares the text of every TCallText function with a literal line. The cases cover null and
 * non-null pointers, large unsigned numbers, and configuration sizes below, at and above one whole
 * block. All texts are built while the table is initialised, then compared in one loop.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "CallText.h"

namespace {

TEST(CallText, WritesEachOperationAsATraceLine) {
  std::array<uint8_t, 24> Block{};
  Block[0] = 0x04;
  Block[1] = 0xAF;
  Block[21] = 0xEE;  // past a whole block: never shown
  // Short shows that the claimed size limits the bytes, Longer that the block length does. Block
  // really holds 24 bytes, so the larger claim is true here.
  const uint32_t Whole = 21, Longer = 24, Short = 2;
  // Only the addresses of ProductId and Readings are used, so Readings can stay uninitialised and
  // have a single element.
  uint32_t ProductId = 0;
  double Readings[1];

  const struct {
    std::string Text, Expected;
  } Cases[] = {
      {TCallText::ResolveDeviceIndex(4294967293u), "ResolveDeviceIndex(4294967293)"},
      {TCallText::QueryDeviceInfo(0, &ProductId, nullptr, nullptr, nullptr, &ProductId),
       "QueryDeviceInfo(0, ptr, null, null, null, ptr)"},
      {TCallText::ADC_SetCal(7, ":AUTO:"), "ADC_SetCal(7, \":AUTO:\")"},
      {TCallText::ADC_SetCal(7, nullptr), "ADC_SetCal(7, null)"},
      {TCallText::ADC_SetConfig(0, Block.data(), &Short), "ADC_SetConfig(0, [04 AF], 2)"},
      {TCallText::ADC_SetConfig(0, Block.data(), &Whole),
       "ADC_SetConfig(0, [04 AF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00], 21)"},
      {TCallText::ADC_SetConfig(0, Block.data(), &Longer),
       "ADC_SetConfig(0, [04 AF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00], 24)"},
      {TCallText::ADC_SetConfig(0, nullptr, &Whole), "ADC_SetConfig(0, null, 21)"},
      {TCallText::ADC_SetConfig(0, Block.data(), nullptr), "ADC_SetConfig(0, [], null)"},
      {TCallText::ADC_InitFastITScanV(4294967295u), "ADC_InitFastITScanV(4294967295)"},
      {TCallText::ADC_GetFastITScanV(0, Readings), "ADC_GetFastITScanV(0, ptr)"},
      {TCallText::ADC_GetFastITScanV(0, nullptr), "ADC_GetFastITScanV(0, null)"},
      {TCallText::ADC_ResetFastITScanV(1), "ADC_ResetFastITScanV(1)"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.Text, Case.Expected);
}

}  // namespace
