/*
 * Drives TOutputFile through opening, writing and syncing on real files, devices and pipes, and
 * compares the bytes that arrive. Check tells beforehand whether Open would refuse an existing
 * target, and the tests hold the two against each other. Header and rows wait in memory, so a test
 * calls Sync, or lets a second pass, before it reads the file back. Time is an argument, given as
 * T0 plus an offset, so no test has to wait. Other tests cover the sidecar file and, on Windows,
 * the system's error texts.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "win32/WideText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileText.h"
#include "OutputFile.h"
#include "RecordingMeta.h"
#include "SystemFile.h"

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
    // Without the sync the row could still be in memory when the file is read below.
    ASSERT_TRUE(Output.Sync(T0));
  }
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row);

  std::string Error;
  EXPECT_EQ(TOutputFile::Check(Path, omCreateNew, Header, Error), orExists);
  EXPECT_EQ(Error, Path + " exists already");
  TOutputFile Refused;
  // Open has to refuse by itself, without relying on an earlier Check, and must leave the old
  // bytes in place.
  EXPECT_EQ(Refused.Open(Path, omCreateNew, Header, Header, T0), orExists);
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row);

  TOutputFile Replacing;
  // Replacing drops the old row as well: after the sync the file holds the new header and nothing
  // else.
  ASSERT_EQ(Replacing.Open(Path, omReplace, Header, Header, T0), orNone);
  ASSERT_TRUE(Replacing.Sync(T0));
  EXPECT_EQ(ReadWhole(Path), Header);
}

// A device or a pipe holds nothing to overwrite: a new output writes to it unasked. A file and
// a folder that exist stay refused.
TEST(RecorderOutputFile, ADeviceOrAPipeIsWrittenToWithoutLeaveToReplace) {
  TTempFolder Folder;
  const std::string File = FileIn(Folder, "kept.csv");
  // The content is compared again at the end, to show that the refused Open did not touch it.
  WriteWhole(File, Header);
  const std::string Inner = FileIn(Folder, "inner");
  ASSERT_TRUE(std::filesystem::create_directory(PathOf(Inner)));
#ifdef _WIN32
  const std::string Null = "NUL";
#else
  const std::string Null = "/dev/null";
  const std::string Fifo = FileIn(Folder, "fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // A reader first, so opening the writing end does not wait for one.
  const int Reader = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
#endif
  struct TCase {
    std::string Path;
    TOutputRefusal Refusal;
  };
  std::vector<TCase> Cases = {{File, orExists}, {Inner, orExists}, {Null, orNone}};
#ifndef _WIN32
  Cases.push_back({Fifo, orNone});
#endif
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    std::string Error;
    EXPECT_EQ(TOutputFile::Check(Case.Path, omCreateNew, Header, Error), Case.Refusal) << Error;
    TOutputFile Output;
    const TOutputRefusal Opened = Output.Open(Case.Path, omCreateNew, Header, Header, T0);
    if (Case.Refusal != orNone) {
      // Open only has to refuse here; its reason is not held to the one Check gave.
      EXPECT_NE(Opened, orNone);
      continue;
    }
    ASSERT_EQ(Opened, orNone) << Output.ErrorText();
    EXPECT_TRUE(Output.Write(Row, T0));
    EXPECT_TRUE(Output.Sync(T0)) << Output.ErrorText();
  }
  EXPECT_EQ(ReadWhole(File), Header);
#ifndef _WIN32
  std::string Through(256, '\0');
  // The reader does not block, so a pipe left empty fails the test instead of hanging it. The 14
  // bytes of header and 31 of row stay in the pipe after the output is gone, because this reader
  // is still open, and they fit the buffer.
  const ssize_t Got = ::read(Reader, Through.data(), Through.size());
  ::close(Reader);
  ASSERT_GT(Got, 0);
  Through.resize(static_cast<std::size_t>(Got));
  EXPECT_EQ(Through, std::string(Header) + Row);
#endif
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
  // The header must match up to its line end: "scan,time,ch0,ch1" begins like the expected one and
  // is still refused. A last line without its end is refused because the new row would be joined
  // to it. An empty file is accepted and treated as a new one, so CSV gets its header first.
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
    // JSON lines have no header, so nothing goes ahead of the first row, and an existing file is
    // recognised by how its first line begins. For CSV the header serves as both.
    const char* const FileHeader = Case.Json ? "" : Header;
    const char* const FileStart = Case.Json ? JsonStart : Header;
    std::string Error;
    EXPECT_EQ(TOutputFile::Check(Path, omAppend, FileStart, Error), Case.Refusal);
    TOutputFile Output;
    ASSERT_EQ(Output.Open(Path, omAppend, FileHeader, FileStart, T0), Case.Refusal);
    if (Case.Refusal != orNone) {
      // Check and Open must word a refusal alike, since either may be the one that reports it.
      EXPECT_EQ(Output.ErrorText(), Error);
      // Searching backwards from position 0 can only match there, so this asks whether the text
      // begins with the path.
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
  // The file exists by now but is empty: even the header is still waiting.
  EXPECT_EQ(ReadWhole(Path), "");
  // Exactly one second after Open is enough, and the row that triggers the sync goes out with the
  // ones before it.
  ASSERT_TRUE(Output.Write(Row, T0 + 1000ms));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row);
  // The second is counted from the last sync, at 1000 ms, so 999 ms have passed and this row
  // waits.
  ASSERT_TRUE(Output.Write(Row, T0 + 1999ms));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row);
  // Tick syncs without a new row; otherwise the last rows before a pause would stay in memory
  // until the next one.
  ASSERT_TRUE(Output.Tick(T0 + 2000ms));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row + Row);
}

// A file size limit that falls inside a row: the rows before it stay, the part is cut off.
TEST(RecorderOutputFile, AFailedWriteLeavesOnlyWholeRows) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "out.csv");
  const std::size_t HeaderSize = std::string(Header).size();
  const std::size_t RowSize = std::string(Row).size();

  // With a header of 14 bytes and rows of 31 this is 14 + 62 + 10 = 86: two rows fit and the third
  // breaks off after 10 bytes.
  TFileSizeLimit Limit(HeaderSize + 2 * RowSize + 10);
  // The limit in force can differ from the one asked for, as under Wine it comes from the
  // environment. What follows is worked out from this value, not from the request.
  const std::size_t Bytes = Limit.Bytes();
#ifdef _WIN32
  if (Bytes == 0)
    GTEST_SKIP()
        << "Windows has no file size limit (under Wine, recorder_tests_file_size_limit sets one)";
#endif
  ASSERT_NE(Bytes, 0u) << "no file size limit could be set";
  ASSERT_GT(Bytes, HeaderSize);
  ASSERT_NE((Bytes - HeaderSize) % RowSize, 0u) << "the limit must fall inside a row";
  // For a limit of 86 bytes this is (86 - 14) / 31 = 2, with the remainder of 10 cut off.
  const std::size_t WholeRows = (Bytes - HeaderSize) / RowSize;

  TOutputFile Output;
  const bool Opened = Output.Open(Path, omCreateNew, Header, Header, T0) == orNone;
  bool Written = Opened;
  // Three rows more than fit are offered, and the loop ends at the first refusal. As the time
  // stays at T0 the rows may all be taken into memory, in which case the failure first shows in
  // Sync; both ways leave Synced false.
  for (std::size_t Count = 0; Count < WholeRows + 3 && Written; ++Count)
    Written = Output.Write(Row, T0);
  const bool Synced = Written && Output.Sync(T0);
  // Lifted before the first check, because the limit holds for the whole process and could also
  // cut off the test's own report when that goes to a file.
  Limit.Lift();

  ASSERT_TRUE(Opened);
  EXPECT_FALSE(Synced);
#ifdef _WIN32
  const std::string Start = Path + ": cannot write: ";
  EXPECT_EQ(Output.ErrorText().rfind(Start, 0), 0u) << Output.ErrorText();
  EXPECT_GT(Output.ErrorText().size(), Start.size()) << "no reason given";
#else
  EXPECT_EQ(Output.ErrorText(), Path + ": cannot write: File too large");
#endif
  EXPECT_FALSE(Output.ReaderGone());
  std::string Expected = Header;
  for (std::size_t Count = 0; Count < WholeRows; ++Count) Expected += Row;
  EXPECT_EQ(ReadWhole(Path), Expected);
  // The bytes of the broken row do not count: for two whole rows this is 14 + 62 = 76.
  EXPECT_EQ(Output.Written(), Expected.size());
  // The limit is gone by now and the system would take the row, so the refusal comes from the
  // output remembering its failure.
  EXPECT_FALSE(Output.Write(Row, T0 + 5s));  // stays failed
}

TEST(RecorderOutputFile, AFullDeviceIsAnErrorNamingTheFileAndTheReason) {
  const std::string Device = FullDevicePath();
  if (Device.empty()) GTEST_SKIP() << "no device here fails its writes as a full disk";
  TOutputFile Output;
  // Opening succeeds although the device can store nothing: the header waits in memory like the
  // rows, and the first real write comes with Sync.
  ASSERT_EQ(Output.Open(Device, omReplace, Header, Header, T0), orNone);
  EXPECT_TRUE(Output.Write(Row, T0));  // still in memory
  EXPECT_FALSE(Output.Sync(T0));
  EXPECT_EQ(Output.ErrorText(), Device + ": cannot write: " + DiskFullReason());
}

// Only a file has a folder to describe it in: beside a folder, a device or a pipe the sidecar
// is left out, and that is no failure. A FIFO is not opened to be asked (it would wait).
TEST(RecorderOutputFile, TheSidecarGoesBesideAFileAndNothingElse) {
  TTempFolder Folder;
  const std::string File = FileIn(Folder, "scans.csv");
  const std::string Inner = FileIn(Folder, "inner");
  ASSERT_TRUE(std::filesystem::create_directory(PathOf(Inner)));
  std::vector<std::pair<std::string, bool>> Cases = {{File, true}, {Inner, false}};
  if (!FullDevicePath().empty()) Cases.emplace_back(FullDevicePath(), false);
#ifndef _WIN32
  const std::string Fifo = FileIn(Folder, "fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  Cases.emplace_back(Fifo, false);
#endif
  for (const auto& [Path, Sidecar] : Cases) {
    SCOPED_TRACE(Path);
    const std::string Meta = MetaPathFor(Path);
    // The sidecar path of a device lies outside the temporary folder, where such a file may
    // already exist. Only one that appears during the call counts as a failure.
    const bool Before = TSystemFile::Exists(Meta);
    std::string Error;
    // Leaving the sidecar out has to return true as well, or recording to a device or a pipe would
    // look like an error.
    EXPECT_TRUE(WriteMeta(Path, TRecordingMeta(), Error)) << Error;
    if (Sidecar)
      EXPECT_TRUE(TSystemFile::Exists(Meta));
    else
      EXPECT_FALSE(!Before && TSystemFile::Exists(Meta)) << "a sidecar beside it";
  }
}

TEST(RecorderOutputFile, AFolderThatDoesNotExistIsTheSystemsRefusal) {
  TTempFolder Folder;
  const std::string Path = FileIn(Folder, "missing/out.csv");
  std::string Error;
  // Check looks for something that would be overwritten and finds nothing at this path, so it has
  // no objection. The missing folder only comes out when Open tries to create the file.
  EXPECT_EQ(TOutputFile::Check(Path, omCreateNew, Header, Error), orNone);  // Open says why
  TOutputFile Output;
  EXPECT_EQ(Output.Open(Path, omCreateNew, Header, Header, T0), orSystem);
  EXPECT_EQ(Output.ErrorText(), Path + ": cannot open: " + NoSuchFolderReason());
}

// Paths are UTF-8 on every system. Windows takes them as UTF-16: a name outside any ANSI code
// page, and beyond 16 bits, must arrive as given, in the folder's name and the file's.
TEST(RecorderOutputFile, NamesBeyondAsciiArriveAsGiven) {
  TTempFolder Folder;
  // "Messwerte-Ω-数据" and "lauf-ä-📈.csv"
  const char FolderName[] = "Messwerte-\xCE\xA9-\xE6\x95\xB0\xE6\x8D\xAE";
  // The names are spelled as UTF-8 bytes, so they do not depend on how the compiler reads the
  // source. The last character, F0 9F 93 88, is U+1F4C8 and takes two units in UTF-16.
  const char FileName[] = "lauf-\xC3\xA4-\xF0\x9F\x93\x88.csv";
  const std::string Inner = FileIn(Folder, FolderName);
  ASSERT_TRUE(std::filesystem::create_directory(PathOf(Inner)));
  const std::string Path = Utf8Of(PathOf(Inner) / PathOf(FileName));

  std::string Error;
  EXPECT_EQ(TOutputFile::Check(Path, omCreateNew, Header, Error), orNone);
  {
    TOutputFile Output;
    ASSERT_EQ(Output.Open(Path, omCreateNew, Header, Header, T0), orNone) << Output.ErrorText();
    ASSERT_TRUE(Output.Write(Row, T0));
    ASSERT_TRUE(Output.Sync(T0)) << Output.ErrorText();
  }
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(PathOf(Inner)))
    Names.push_back(Utf8Of(Entry.path().filename()));
  // Opening the same path again could succeed even if the name were garbled the same way each
  // time. The folder's own listing shows the name that was really stored, and that no second file
  // was made.
  EXPECT_EQ(Names, std::vector<std::string>{FileName});
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row);

  EXPECT_EQ(TOutputFile::Check(Path, omCreateNew, Header, Error), orExists);
  EXPECT_EQ(Error, Path + " exists already");
  // Appending gets past the name only if Check finds the file again and can read its header.
  EXPECT_EQ(TOutputFile::Check(Path, omAppend, Header, Error), orNone);
  TOutputFile Appending;
  ASSERT_EQ(Appending.Open(Path, omAppend, Header, Header, T0), orNone) << Appending.ErrorText();
  ASSERT_TRUE(Appending.Write(Row, T0));
  ASSERT_TRUE(Appending.Sync(T0));
  EXPECT_EQ(ReadWhole(Path), std::string(Header) + Row + Row);
}

#ifdef _WIN32
// The system's messages come in UTF-16 with a line end; the error texts take them as UTF-8 on
// one line, and a path that is not UTF-8 is refused rather than guessed at.
TEST(RecorderSystemFile, MessagesAreOneLineOfUtf8AndPathsMustBeUtf8) {
  for (const DWORD Code : {ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
    const std::string Text = SystemErrorText(static_cast<int>(Code));
    SCOPED_TRACE(Text);
    EXPECT_FALSE(Text.empty());
    // One line end inside the text would split an error message, which puts this reason after the
    // path.
    EXPECT_EQ(Text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(Text.back(), ' ');
  }
  // The last character is a surrogate pair in UTF-16 and must become one sequence of four bytes,
  // not two of three.
  EXPECT_EQ(WideToUtf8(L"Acc\u00e8s refus\u00e9 \U0001F4C8"),
            "Acc\xC3\xA8s refus\xC3\xA9 \xF0\x9F\x93\x88");

  TTempFolder Folder;
  // E9 opens a sequence of three bytes in UTF-8, but a full stop follows, so the path cannot be
  // converted.
  const std::string Latin1 = Utf8Of(Folder.Path()) + "\\caf\xE9.csv";  // Latin-1, not UTF-8
  TOutputFile Output;
  EXPECT_EQ(Output.Open(Latin1, omCreateNew, Header, Header, T0), orSystem);
  EXPECT_EQ(Output.ErrorText(),
            Latin1 + ": cannot open: " + SystemErrorText(ERROR_NO_UNICODE_TRANSLATION));
  // An empty folder shows that no file was created under a substituted name.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}
#endif

}  // namespace
