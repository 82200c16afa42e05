// The scripted library stands in for the device library in the tests of several folders; its
// thread check is what tells them a call came from a second thread.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "ScriptedLibrary.h"

namespace {

TEST(ScriptedLibrary, ACallFromASecondThreadFailsTheTestNamingTheCall) {
  TScriptedLibrary Library;
  Library.ResolveDeviceIndex(0);
  Library.ADC_InitFastITScanV(0);
  EXPECT_TRUE(Library.OneThread());

  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      {
        std::thread Other([&Library] { Library.ADC_GetFastITScanV(0, nullptr); });
        Other.join();
      },
      "ADC_GetFastITScanV was called from another thread");
  EXPECT_FALSE(Library.OneThread());
  EXPECT_EQ(Library.OtherThreadCalls(), 1);

  // The first caller's thread stays the one allowed.
  Library.ADC_ResetFastITScanV(0);
  EXPECT_EQ(Library.OtherThreadCalls(), 1);
  EXPECT_EQ(Library.Calls.size(), 4u) << "the stray call is logged too";
}

}  // namespace
