/*
 * Runs ReplaceFile on real files and looks at the folder afterwards: the content of the target,
 * the names left beside it, and the fault filled in when a step fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ReplaceFile.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// u8string gives char8_t text, which does not convert to std::string, so the bytes are copied
// over.
std::string Utf8(const fs::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

// Binary mode keeps line ends as they are on disk, so the comparison is exact on Windows too. A
// file that cannot be opened reads as empty.
std::string ReadWhole(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::vector<std::string> FilesIn(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Folder))
    Names.push_back(Utf8(Entry.path().filename()));
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST(ReplaceFile, TheWholeNewTextReplacesTheFileAndNoTemporaryFileStays) {
  TTempFolder Folder;
  const fs::path File = Folder.Path() / u8"f\u00E9.txt";  // a name beyond ASCII
  TReplaceFault Fault;
  const std::string Long(100000, 'x');
  // The same file is replaced three times; going from 100000 bytes to none shows that nothing of
  // the longer text stays behind.
  for (const std::string& Text : {std::string("first\n"), Long, std::string()}) {
    ASSERT_TRUE(ReplaceFile(Utf8(File), Text, Fault)) << Fault.Reason;
    EXPECT_EQ(ReadWhole(File), Text);
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"f\xC3\xA9.txt"});
  }
}

TEST(ReplaceFile, AFailureSaysWhereAndWhyAndLeavesTheOldFileAndNoTemporaryFile) {
  TTempFolder Folder;
  // No folder for it: the temporary file cannot be made.
  const std::string Nowhere = Utf8(Folder.Path() / "none" / "f.txt");
  TReplaceFault Fault;
  EXPECT_FALSE(ReplaceFile(Nowhere, "text", Fault));
  EXPECT_EQ(Fault.Step, rsCreate);
  // A failed creation names the temporary file, while the failed rename below names the target.
  EXPECT_EQ(Fault.File, Nowhere + ".tmp");
#ifndef _WIN32
  EXPECT_EQ(Fault.Reason, "No such file or directory");
#else
  EXPECT_FALSE(Fault.Reason.empty());
#endif

  // A folder with something in it where the file should go: written, and not renamed over it.
  fs::create_directories(Folder.Path() / "taken" / "inside");
  const std::string Taken = Utf8(Folder.Path() / "taken");
  EXPECT_FALSE(ReplaceFile(Taken, "text", Fault));
  EXPECT_EQ(Fault.Step, rsReplace);
  EXPECT_EQ(Fault.File, Taken);
  EXPECT_FALSE(Fault.Reason.empty());
  // The listing would also show taken.tmp if the failed rename had left it.
  EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_directory(Folder.Path() / "taken" / "inside"));
}

}  // namespace
