/*
 * Tests TAcquisition against a scripted library that returns preset values and logs its calls as
 * text. The cases cover a library that could not be bound, a successful bring-up followed by scan
 * and release, and bring-ups that stop early. The call log shows which device index reached the
 * library.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Acquisition.h"
#include "ScriptedLibrary.h"

namespace {

// The library stays owned by the acquisition; the test keeps a view of its call log.
struct TAcquisitionWithScript {
  // Has to stay declared before Acquisition: members are initialised in this order, and the
  // pointer must be taken before ownership moves away. It is valid as long as Acquisition lives.
  TScriptedLibrary* Library;
  TAcquisition Acquisition;

  // Delegates so that the new library has a name, Owned, from which both members can be
  // initialised.
  TAcquisitionWithScript() : TAcquisitionWithScript(std::make_unique<TScriptedLibrary>()) {}

 private:
  explicit TAcquisitionWithScript(std::unique_ptr<TScriptedLibrary> Owned)
      : Library(Owned.get()), Acquisition(std::move(Owned)) {}
};

TEST(Acquisition, WithoutALibraryReportsWhyOnBringUpAndEveryScan) {
  TAcquisition Acquisition(
      std::string("/opt/qscan/libORVANE.so could not be loaded (no such file)"));
  const char* const Expected =
      "Error: Cannot load the device library: /opt/qscan/libORVANE.so could not be loaded "
      "(no such file).";

  const TBringUpResult BringUp = Acquisition.BringUp();
  EXPECT_EQ(BringUp.StatusText, Expected);
  EXPECT_EQ(BringUp.DeviceIndex, 0xFFFFFFFFu);
  EXPECT_FALSE(BringUp.Ranges.has_value());

  TScanResult Scan;
  // The second pass shows that reporting the failure does not use up the stored reason.
  for (int Press = 0; Press < 2; ++Press) {
    Acquisition.Scan(".", Scan);
    EXPECT_FALSE(Scan.Ok);
    EXPECT_EQ(Scan.StatusText, Expected);
  }
  Acquisition.Release();
  EXPECT_EQ(Acquisition.DeviceIndex(), 0xFFFFFFFFu);
}

TEST(Acquisition, KeepsTheResolvedIndexForScanAndRelease) {
  TAcquisitionWithScript Subject;
  Subject.Library->ResolvedIndex = 2;
  Subject.Library->Readings = {1.5};
  EXPECT_EQ(Subject.Acquisition.DeviceIndex(), 0xFFFFFFFFu);

  // The product ID is not set in this test, so 8059 comes from the script's defaults; it is the
  // lowest ID the bring-up accepts.
  EXPECT_EQ(Subject.Acquisition.BringUp().StatusText, "OK: Found PID 8059 at index 2.");
  EXPECT_EQ(Subject.Acquisition.DeviceIndex(), 2u);
  TScanResult Scan;
  // The comma must reach the caption in place of the point.
  Subject.Acquisition.Scan(",", Scan);
  EXPECT_TRUE(Scan.Ok);
  EXPECT_EQ(Scan.Channels[0].Caption, "Ch 0: 1,5");
  Subject.Acquisition.Release();
  EXPECT_EQ(Subject.Library->Calls.back(), "ADC_ResetFastITScanV(2)");
}

// After an early stop, scans and the final release still go to the library with the index as
// the bring-up left it.
TEST(Acquisition, PassesTheIndexOnAfterAnEarlyStop) {
  struct TCase {
    uint32_t ResolvedIndex;
    uint32_t QueryStatus;
    const char* ScanCall;
    const char* ResetCall;
  };
  // The first case stops at resolving, and 4294967295 is 0xFFFFFFFF in decimal. The second stops
  // at the query, when index 3 is already known.
  const TCase Cases[] = {
      {0xFFFFFFFF, 0, "ADC_GetFastITScanV(4294967295, ptr)", "ADC_ResetFastITScanV(4294967295)"},
      {3, 5, "ADC_GetFastITScanV(3, ptr)", "ADC_ResetFastITScanV(3)"},
  };
  for (const TCase& Case : Cases) {
    TAcquisitionWithScript Subject;
    Subject.Library->ResolvedIndex = Case.ResolvedIndex;
    Subject.Library->QueryStatus = Case.QueryStatus;
    // A failing scan whose status 4 shows up in the text proves that the error came from the
    // library call.
    Subject.Library->ScanStatus = 4;
    Subject.Acquisition.BringUp();
    TScanResult Scan;
    Subject.Acquisition.Scan(".", Scan);
    EXPECT_EQ(Scan.StatusText, "Error: ADC_GetFastITScanV returned error 4.");
    Subject.Acquisition.Release();
    const std::vector<std::string>& Calls = Subject.Library->Calls;
    // Ends the test on a shorter log, where size() - 2 would wrap around and index out of bounds.
    ASSERT_GE(Calls.size(), 2u);
    EXPECT_EQ(Calls[Calls.size() - 2], Case.ScanCall);
    EXPECT_EQ(Calls.back(), Case.ResetCall);
  }
}

}  // namespace
