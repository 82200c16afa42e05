#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "FileText.h"
#include "OutputFile.h"

namespace {

using namespace std::chrono_literals;
using TClock = TOutputFile::TClock;

const TClock::time_point T0{};
constexpr char Header[] = "scan,time,ch0\n";
constexpr char Row[] = "0,2024-01-01T00:00:00.000Z,1.5\n";

TEST(RecorderOutputFile, NewFilesGetTheHeaderAndExistingOnesAreNeverOverwrittenUnasked) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "out.csv");
  {
    TOutputFile Output;
    ASSERT_EQ(Output.Open(Path, omCreateNew, Header, Header, T0), orNone);
    ASSERT_TRUE(Output.Write(Row, T0));
    ASSERT_TRUE(Output.Sync(T0));
  }
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row);

  std::string Error;
  EXPECT_EQ(TOutputFile::Check(Path, omCreateNew, Header, Error), orExists);
  EXPECT_EQ(Error, Path + " exists already");
  TOutputFile Refused;
  EXPECT_EQ(Refused.Open(Path, omCreateNew, Header, Header, T0), orExists);
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row);

  TOutputFile Replacing;
  ASSERT_EQ(Replacing.Open(Path, omReplace, Header, Header, T0), orNone);
  ASSERT_TRUE(Replacing.Sync(T0));
  EXPECT_EQ(ReadWhole(Path), Header);
}

// Appending continues a file only where the rows would belong to it.
TEST(RecorderOutputFile, AppendsOnlyToTheSameKindOfFileAfterAWholeLine) {
  constexpr char JsonStart[] = "{\"scan\":";
  constexpr char JsonRow[] = "{\"scan\":0}\n";
  struct TCase {
    const char* Existing;
    bool Json;
    TOutputRefusal Refusal;
    const char* After;  // the file after appending a row, when accepted
  };
  const TCase Cases[] = {
      {"scan,time,ch0\n0,x,1\n", false, orNone,
       "scan,time,ch0\n0,x,1\n0,2024-01-01T00:00:00.000Z,1.5\n"},
      {"", false, orNone, "scan,time,ch0\n0,2024-01-01T00:00:00.000Z,1.5\n"},
      {"scan,time,ch1\n0,x,1\n", false, orHeaderDiffers, nullptr},
      {"scan,time,ch0,ch1\n", false, orHeaderDiffers, nullptr},
      {"scan,time\n", false, orHeaderDiffers, nullptr},
      {"scan,time,ch0\n0,x,", false, orIncompleteLine, nullptr},
      {"{\"scan\":0}\n", true, orNone, "{\"scan\":0}\n{\"scan\":0}\n"},
      {"", true, orNone, "{\"scan\":0}\n"},
      {"scan,time,ch0\n", true, orHeaderDiffers, nullptr},
      {"{\"scan\":0", true, orIncompleteLine, nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Existing);
    TTempFolder Folder;
    const std::string Path = FileIn(Folder, "log");
    WriteWhole(Path, Case.Existing);
    const char* const FileHeader = Case.Json ? "" : Header;
    const char* const FileStart = Case.Json ? JsonStart : Header;
    std::string Error;
    EXPECT_EQ(TOutputFile::Check(Path, omAppend, FileStart, Error), Case.Refusal);
    TOutputFile Output;
    ASSERT_EQ(Output.Open(Path, omAppend, FileHeader, FileStart, T0), Case.Refusal);
    if (Case.Refusal != orNone) {
      EXPECT_EQ(Output.ErrorText(), Error);
      EXPECT_EQ(Output.ErrorText().rfind(Path, 0), 0u) << Output.ErrorText();
      EXPECT_EQ(ReadWhole(Path), Case.Existing);
      continue;
    }
    ASSERT_TRUE(Output.Write(Case.Json ? JsonRow : Row, T0));
    ASSERT_TRUE(Output.Sync(T0));
    EXPECT_EQ(ReadWhole(Path), Case.After);
  }
}

// Rows wait in memory until a second has passed since the last sync, then reach the file.
TEST(RecorderOutputFile, RowsReachTheFileOnceASecond) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "out.csv");
  TOutputFile Output;
  ASSERT_EQ(Output.Open(Path, omCreateNew, Header, Header, T0), orNone);
  ASSERT_TRUE(Output.Write(Row, T0 + 400ms));
  ASSERT_TRUE(Output.Tick(T0 + 999ms));
  EXPECT_EQ(ReadWhole(Path), "");
  ASSERT_TRUE(Output.Write(Row, T0 + 1000ms));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row);
  ASSERT_TRUE(Output.Write(Row, T0 + 1999ms));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row);
  ASSERT_TRUE(Output.Tick(T0 + 2000ms));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row + Row);
}

// A file size limit that falls inside a row: the rows before it stay, the part is cut off.
TEST(RecorderOutputFile, AFailedWriteLeavesOnlyWholeRows) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "out.csv");
  const std::size_t Limit = std::string(Header).size() + 2 * std::string(Row).size() + 10;

  rlimit Saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
  struct sigaction Ignore {
  }, Previous{};
  Ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &Ignore, &Previous), 0);
  rlimit Small = Saved;
  Small.rlim_cur = Limit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);

  TOutputFile Output;
  const bool Opened = Output.Open(Path, omCreateNew, Header, Header, T0) == orNone;
  bool Written = Opened;
  for (int Count = 0; Count < 5 && Written; ++Count) Written = Output.Write(Row, T0);
  const bool Synced = Written && Output.Sync(T0);

  ::setrlimit(RLIMIT_FSIZE, &Saved);
  ::sigaction(SIGXFSZ, &Previous, nullptr);
  ASSERT_TRUE(Opened);
  EXPECT_FALSE(Synced);
  EXPECT_EQ(Output.ErrorText(), Path + ": cannot write: File too large");
  EXPECT_FALSE(Output.ReaderGone());
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row);
  EXPECT_EQ(Output.Written(), std::string(Header).size() + 2 * std::string(Row).size());
  EXPECT_FALSE(Output.Write(Row, T0 + 5s));  // stays failed
}

TEST(RecorderOutputFile, AFullDeviceIsAnErrorNamingTheFileAndTheReason) {
  TOutputFile Output;
  ASSERT_EQ(Output.Open("/dev/full", omReplace, Header, Header, T0), orNone);
  EXPECT_TRUE(Output.Write(Row, T0));  // still in memory
  EXPECT_FALSE(Output.Sync(T0));
  EXPECT_EQ(Output.ErrorText(), "/dev/full: cannot write: No space left on device");
}

TEST(RecorderOutputFile, AFolderThatDoesNotExistIsTheSystemsRefusal) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "missing/out.csv");
  std::string Error;
  EXPECT_EQ(TOutputFile::Check(Path, omCreateNew, Header, Error), orNone);  // Open says why
  TOutputFile Output;
  EXPECT_EQ(Output.Open(Path, omCreateNew, Header, Header, T0), orSystem);
  EXPECT_EQ(Output.ErrorText(), Path + ": cannot open: No such file or directory");
}

}  // namespace
