/*
 * Takes a board from unknown to ready for scanning in a fixed order: resolve the index, query and
 * check the product ID, calibrate, configure, start the fast scan. Each tested step that fails
 * returns at once with its own status text and failure code. The configuration block built here
 * serves twice, as input to the library and as the source of the channel ranges.
 */
#include "BringUp.h"

#include "NumberText.h"
#include "OrvaneApi.h"

namespace {

constexpr char CalibrationMode[] = ":AUTO:";

// Channels 0..7 on 0..2 V, the rest on -10..10 V; bytes 16..20 pass through unread.
std::array<uint8_t, AdcConfigSize> MakeAdcConfig() {
  std::array<uint8_t, AdcConfigSize> Config{};
  Config[0] = 4;
  for (std::size_t Group = 1; Group <= 15; ++Group) Config[Group] = 1;
  Config[19] = 7;
  return Config;
}

// Status is written in decimal: "QueryDeviceInfo" with 5 gives "Error: QueryDeviceInfo returned
// error 5."
std::string OperationError(const char* Operation, uint32_t Status) {
  std::string Text = "Error: ";
  Text += Operation;
  Text += " returned error ";
  AppendDecimal(Text, Status);
  Text += '.';
  return Text;
}

}  // namespace

// Two blocks of five IDs, both ends included: 0x805D passes, 0x805E does not.
bool IsSupportedProductId(uint32_t ProductId) {
  return (ProductId >= 0x8059u && ProductId <= 0x805Du) ||
         (ProductId >= 0x8159u && ProductId <= 0x815Du);
}

TBringUpResult BringUp(TDeviceLibrary& Library) {
  TBringUpResult Result{Library.ResolveDeviceIndex(diOnly), {}, std::nullopt, bfNone};
  const uint32_t DeviceIndex = Result.DeviceIndex;
  if (DeviceIndex == NoDeviceIndex) {
    Result.StatusText = "Error: Failed to resolve diOnly.";
    Result.Failure = bfResolve;
    return Result;
  }

  uint32_t ProductId = 0;
  const uint32_t QueryStatus =
      Library.QueryDeviceInfo(DeviceIndex, &ProductId, nullptr, nullptr, nullptr, nullptr);
  if (QueryStatus != 0) {
    Result.StatusText = OperationError("QueryDeviceInfo", QueryStatus);
    Result.Failure = bfQuery;
    return Result;
  }
  // Set before the family check, so a rejected board's ID still reaches the caller.
  Result.ProductId = ProductId;
  if (!IsSupportedProductId(ProductId)) {
    Result.StatusText = "Error: Device found(PID ";
    AppendHexWord(Result.StatusText, ProductId);
    Result.StatusText += ") is not a QUILLON.";
    Result.Failure = bfProduct;
    return Result;
  }

  Library.ADC_SetCal(DeviceIndex, CalibrationMode);

  std::array<uint8_t, AdcConfigSize> Config = MakeAdcConfig();
  // The library takes the size through a non-const pointer, so it needs a variable; its value
  // after the call is not read.
  uint32_t ConfigSize = AdcConfigSize;
  Library.ADC_SetConfig(DeviceIndex, Config.data(), &ConfigSize);

  const uint32_t InitStatus = Library.ADC_InitFastITScanV(DeviceIndex);
  if (InitStatus != 0) {
    Result.StatusText = OperationError("ADC_InitFastITScanV", InitStatus);
    Result.Failure = bfFastScan;
    return Result;
  }

  // Decoded from the block as it stands after the call, which the library may have touched.
  auto& Ranges = Result.Ranges.emplace();
  // One configuration byte covers eight channels: channels 0 to 7 use Config[0], channels 8 to 15
  // use Config[1].
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Ranges[static_cast<std::size_t>(Channel)] =
        RangeForCode(Config[static_cast<std::size_t>(Channel / 8)]);

  Result.StatusText = "OK: Found PID ";
  AppendHexWord(Result.StatusText, ProductId);
  Result.StatusText += " at index ";
  AppendDecimal(Result.StatusText, DeviceIndex);
  Result.StatusText += '.';
  return Result;
}
