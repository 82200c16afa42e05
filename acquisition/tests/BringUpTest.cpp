#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BringUp.h"
#include "ScriptedLibrary.h"

namespace {

const char* const ConfigCall =
    "ADC_SetConfig(0, [04 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00 00 00 07 00], 21)";

TEST(BringUp, CallsTheFiveOperationsInOrderAndYieldsEveryRange) {
  TScriptedLibrary Library;
  const TBringUpResult Result = BringUp(Library);

  EXPECT_EQ(Library.Calls, (std::vector<std::string>{
                               "ResolveDeviceIndex(4294967293)",
                               "QueryDeviceInfo(0, ptr, null, null, null, null)",
                               "ADC_SetCal(0, \":AUTO:\")",
                               ConfigCall,
                               "ADC_InitFastITScanV(0)",
                           }));
  EXPECT_EQ(Result.StatusText, "OK: Found PID 8059 at index 0.");
  EXPECT_EQ(Result.DeviceIndex, 0u);
  ASSERT_TRUE(Result.Ranges.has_value());
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelRange Expected =
        Channel < 8 ? TChannelRange{0, 2000} : TChannelRange{-10000, 10000};
    EXPECT_EQ((*Result.Ranges)[static_cast<std::size_t>(Channel)], Expected)
        << "channel " << Channel;
  }
}

TEST(BringUp, DecodesTheRangesFromTheBlockAsTheLibraryLeftIt) {
  TScriptedLibrary Library;
  // Group 0 to 5 V bipolar, group 7 to 1 V (only the low three bits of 0xFE count), group 15
  // to 10 V unipolar; the others keep what was sent.
  Library.ConfigRewrites = {{0, 0x03}, {7, 0xFE}, {15, 0x00}};
  const TBringUpResult Result = BringUp(Library);
  EXPECT_EQ(Library.Calls[3], ConfigCall);  // what was sent
  ASSERT_TRUE(Result.Ranges.has_value());
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const int Group = Channel / 8;
    const TChannelRange Expected = Group == 0    ? TChannelRange{-5000, 5000}
                                   : Group == 7  ? TChannelRange{0, 1000}
                                   : Group == 15 ? TChannelRange{0, 10000}
                                                 : TChannelRange{-10000, 10000};
    EXPECT_EQ((*Result.Ranges)[static_cast<std::size_t>(Channel)], Expected)
        << "channel " << Channel;
  }
}

TEST(BringUp, PassesTheResolvedIndexOnAndReportsIt) {
  TScriptedLibrary Library;
  Library.ResolvedIndex = 7;
  Library.ProductId = 0x815D;
  const TBringUpResult Result = BringUp(Library);
  EXPECT_EQ(Result.StatusText, "OK: Found PID 815D at index 7.");
  ASSERT_EQ(Library.Calls.size(), 5u);
  EXPECT_EQ(Library.Calls[1], "QueryDeviceInfo(7, ptr, null, null, null, null)");
  EXPECT_EQ(Library.Calls[4], "ADC_InitFastITScanV(7)");
}

struct TStopCase {
  const char* Name;
  std::function<void(TScriptedLibrary&)> Script;
  const char* StatusText;
  std::size_t CallCount;
  uint32_t DeviceIndex;
};

TEST(BringUp, StopsAtTheFirstFailureItTestsFor) {
  const TStopCase Cases[] = {
      {"no board", [](TScriptedLibrary& L) { L.ResolvedIndex = 0xFFFFFFFF; },
       "Error: Failed to resolve diOnly.", 1, 0xFFFFFFFF},
      {"query fails", [](TScriptedLibrary& L) { L.QueryStatus = 5; },
       "Error: QueryDeviceInfo returned error 5.", 2, 3},
      {"query fails with all bits set", [](TScriptedLibrary& L) { L.QueryStatus = 0xFFFFFFFF; },
       "Error: QueryDeviceInfo returned error 4294967295.", 2, 3},
      {"foreign product", [](TScriptedLibrary& L) { L.ProductId = 0x805E; },
       "Error: Device found(PID 805E) is not a QUILLON.", 2, 3},
      {"short product ID", [](TScriptedLibrary& L) { L.ProductId = 0x12; },
       "Error: Device found(PID 0012) is not a QUILLON.", 2, 3},
      {"product ID beyond 16 bits", [](TScriptedLibrary& L) { L.ProductId = 0x18059; },
       "Error: Device found(PID 18059) is not a QUILLON.", 2, 3},
      {"fast scan refused", [](TScriptedLibrary& L) { L.InitStatus = 0xFFFFFFFF; },
       "Error: ADC_InitFastITScanV returned error 4294967295.", 5, 3},
  };
  for (const TStopCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScriptedLibrary Library;
    Library.ResolvedIndex = 3;
    Case.Script(Library);
    const TBringUpResult Result = BringUp(Library);
    EXPECT_EQ(Result.StatusText, Case.StatusText);
    EXPECT_EQ(Library.Calls.size(), Case.CallCount);
    EXPECT_EQ(Result.DeviceIndex, Case.DeviceIndex);
    EXPECT_FALSE(Result.Ranges.has_value());
  }
}

TEST(BringUp, AcceptsExactlyTheSupportedFamily) {
  const uint32_t Accepted[] = {0x8059, 0x805A, 0x805D, 0x8159, 0x815B, 0x815D};
  const uint32_t Rejected[] = {0x8058, 0x805E, 0x8158, 0x815E, 0x0000, 0x18059, 0xFFFFFFFF};
  for (const uint32_t ProductId : Accepted) {
    TScriptedLibrary Library;
    Library.ProductId = ProductId;
    EXPECT_EQ(BringUp(Library).StatusText.rfind("OK: Found PID ", 0), 0u) << std::hex << ProductId;
  }
  for (const uint32_t ProductId : Rejected) {
    TScriptedLibrary Library;
    Library.ProductId = ProductId;
    EXPECT_EQ(BringUp(Library).StatusText.rfind("Error: Device found(PID ", 0), 0u)
        << std::hex << ProductId;
  }
}

TEST(BringUp, IgnoresFailuresOfCalibrationAndConfiguration) {
  TScriptedLibrary Library;
  Library.SetCalStatus = 9;
  Library.SetConfigStatus = 0xFFFFFFFF;
  const TBringUpResult Result = BringUp(Library);
  EXPECT_EQ(Result.StatusText, "OK: Found PID 8059 at index 0.");
  EXPECT_EQ(Library.Calls.size(), 5u);
  EXPECT_TRUE(Result.Ranges.has_value());
}

}  // namespace
