#include "StationRecorder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"

TEST(StationRecorder, LastScanIndexIsTheLastWholeRows) {
  TTempFolder Folder;
  const std::string Path = (Folder.Path() / "r").string();
  struct TCase {
    const char* Text;
    std::optional<uint64_t> Last;
  };
  const TCase Cases[] = {
      {"scan,time,ch0\n", std::nullopt},
      {"", std::nullopt},
      {"scan,time,ch0\n7,2026-12-15T04:12:00.123Z,1\n9,2026-12-15T04:12:00.223Z,2\n", 9},
      // A row cut short by a crash was not written.
      {"scan,time,ch0\n7,2026-12-15T04:12:00.123Z,1\n12,2026-12-", 7},
      {"{\"scan\":41,\"time\":\"x\"}\n{\"scan\":42,\"time\":\"x\"}\n", 42},
  };
  for (const TCase& Case : Cases) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Case.Text;
    EXPECT_EQ(LastScanIndexOf(Path), Case.Last) << Case.Text;
  }
  EXPECT_EQ(LastScanIndexOf(Path + ".none"), std::nullopt);
}
