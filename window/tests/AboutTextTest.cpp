// Help > About tells the simulated board by the text in its file, without loading it.
#include "AboutText.h"
#include "LibraryBinding.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <fstream>

TEST(AboutText, TellsTheSimulatedBoardByItsFileAlone) {
  const TTempFolder Folder;
  const std::string Marker = "ORVANE simulator";
  const struct {
    const char* Name;
    std::string Bytes;
    bool Simulated;
  } Cases[] = {
      {"marker inside", std::string(100, '\0') + Marker + std::string(100, '\0'), true},
      // Read in 64 KiB blocks: a marker across the first boundary is still found.
      {"marker across a block boundary", std::string(65536 - 5, 'x') + Marker, true},
      {"marker cut short", std::string(100, 'x') + Marker.substr(0, 15), false},
      {"empty", "", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto File = Folder.Path() / "libORVANE.so";
    std::ofstream(File, std::ios::binary) << Case.Bytes;
    EXPECT_EQ(IsSimulatedBoardFile(File), Case.Simulated);
    EXPECT_EQ(AboutText("1.2.3", File),
              "QUILLON Scan 1.2.3\n\nDevice library: " + File.string() +
                  (Case.Simulated ? "\nThe simulated board." : "\nNot the simulated board."));
  }
  EXPECT_EQ(AboutText("1.2.3", Folder.Path() / "gone.so"),
            "QUILLON Scan 1.2.3\n\nDevice library: " + (Folder.Path() / "gone.so").string() +
                " (missing)");
}

TEST(AboutText, TheBuiltSimulatedBoardCarriesTheMarker) {
  // The test binary sits beside the simulated board's library, as the program does.
  const std::filesystem::path Library = OwnDeviceLibraryPath();
  ASSERT_TRUE(std::filesystem::exists(Library)) << Library;
  EXPECT_TRUE(IsSimulatedBoardFile(Library));
}
