// Runs the probe, which opens the acquisition as the program does, from folders and
// environments where a device library has been planted.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LibraryBinding.h"
#include "TestProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path Probe = BuildPath(QSCAN_PROBE);  // alone in its folder, without a library
const fs::path Simulator = BuildPath(QSCAN_SIMULATOR);

const std::string NotLoaded = "Error: Cannot load the device library: ";
const fs::path LibraryName = DeviceLibraryFileName();
const fs::path ProbeName = fs::path("probe").concat(Probe.extension().string());

// The library the program looks for when started as Started: beside itself, in its real folder
// with links resolved on Linux, in the folder it was started from on Windows. Compared as text,
// so a program that names the link's folder instead fails.
fs::path LibraryBeside(const fs::path& Started) {
#ifdef _WIN32
  return Started.parent_path() / LibraryName;
#else
  return fs::canonical(Started).parent_path() / LibraryName;
#endif
}

#ifdef _WIN32
// The loader's search path on Windows is PATH; the current folder is searched too by default.
const char* const SearchPathVariable = "PATH";
#else
const char* const SearchPathVariable = "LD_LIBRARY_PATH";
#endif

class ProbeTest : public testing::Test {
 protected:
  // A folder with a copy of the simulated board's library in it.
  fs::path PlantedFolder(const char* Name) {
    const fs::path Folder = FTemp.Path() / Name;
    fs::create_directories(Folder);
    fs::copy_file(Simulator, Folder / LibraryName);
    return Folder;
  }

  // A copy of the probe beside a copy of the library: an installed program.
  fs::path InstalledProbe() {
    const fs::path Folder = PlantedFolder("app");
    fs::copy_file(Probe, Folder / ProbeName);
    return Folder / ProbeName;
  }

  TTempFolder FTemp;
};

TEST_F(ProbeTest, ALibraryInTheCurrentFolderOrTheSearchPathIsNotLoaded) {
  const fs::path Planted = PlantedFolder("cwd");
  const TRunResult Run = RunProgram(Probe, Planted, {{SearchPathVariable, Planted.string()}});

  const std::vector<std::string> Out = Lines(Run.Out);
  ASSERT_EQ(Out.size(), 2u) << Run.Out << Run.Err;
  const std::string Expected = NotLoaded + LibraryBeside(Probe).string() + " could not be loaded (";
  EXPECT_EQ(Out[0].rfind(Expected, 0), 0u) << Out[0];
  EXPECT_EQ(Out[0].back(), '.');
  EXPECT_EQ(Out[1], Out[0]) << "a scan reports the same";
  EXPECT_EQ(Run.ExitCode, 0);
}

#ifndef _WIN32
// Windows finds the library beside the path the program was started by; links there need
// rights a test cannot count on.
TEST_F(ProbeTest, ALinkToTheProgramLoadsFromTheProgramsRealFolder) {
  const fs::path Planted = PlantedFolder("linked");
  fs::create_symlink(Probe, Planted / "probe");
  const TRunResult Run = RunProgram(Planted / "probe", Planted, {});

  const std::vector<std::string> Out = Lines(Run.Out);
  ASSERT_FALSE(Out.empty()) << Run.Err;
  EXPECT_EQ(Out[0].rfind(NotLoaded + LibraryBeside(Probe).string(), 0), 0u) << Out[0];
}
#endif

// A build tree reached through a linked folder (a linked home folder, a checkout under one).
TEST_F(ProbeTest, AProgramInALinkedFolderNamesItsRealFolder) {
  const fs::path Link = FTemp.Path() / "linked-build";
  std::error_code Error;
  fs::create_directory_symlink(Probe.parent_path().parent_path(), Link, Error);
  if (Error) GTEST_SKIP() << "no link to a folder can be made here: " << Error.message();
  const fs::path Started = Link / Probe.parent_path().filename() / Probe.filename();
  const TRunResult Run = RunProgram(Started, FTemp.Path(), {});

  const std::vector<std::string> Out = Lines(Run.Out);
  ASSERT_FALSE(Out.empty()) << Run.Err;
  EXPECT_EQ(Out[0].rfind(NotLoaded + LibraryBeside(Started).string() + " could not be loaded (", 0),
            0u)
      << Out[0];
}

TEST_F(ProbeTest, TheLibraryBesideTheProgramIsLoaded) {
  const TRunResult Run = RunProgram(InstalledProbe(), FTemp.Path(), {});
  const std::vector<std::string> Out = Lines(Run.Out);
  ASSERT_EQ(Out.size(), 129u) << Run.Out << Run.Err;
  EXPECT_EQ(Out[0], "OK: Found PID 8059 at index 0.");
  EXPECT_EQ(Out[1].rfind("Ch 0: ", 0), 0u);
  EXPECT_EQ(Out[128].rfind("Ch 127: ", 0), 0u);
  EXPECT_EQ(Run.Err, "");
}

struct TKnobCase {
  TEnvironment Environment;
  std::vector<std::string> FirstLines;  // of standard output
  std::string InErr;                    // must appear on standard error ("" for nothing at all)
};

TEST_F(ProbeTest, TheSimulatedBoardFollowsItsKnobs) {
  const TKnobCase Cases[] = {
      {{{"ORVANE_SIM_BOARD", "none"}},
       {"Error: Failed to resolve diOnly.", "Error: ADC_GetFastITScanV returned error 1."},
       ""},
      {{{"ORVANE_SIM_PID", "805E"}}, {"Error: Device found(PID 805E) is not a QUILLON."}, ""},
      {{{"ORVANE_SIM_PID", "815d"}}, {"OK: Found PID 815D at index 0."}, ""},
      {{{"ORVANE_SIM_FAIL", "QueryDeviceInfo:5"}},
       {"Error: QueryDeviceInfo returned error 5."},
       ""},
      {{{"ORVANE_SIM_FAIL", "ADC_InitFastITScanV:4294967295,ADC_SetCal:7"}},
       {"Error: ADC_InitFastITScanV returned error 4294967295.",
        "Error: ADC_GetFastITScanV returned error 3."},
       ""},
      {{{"ORVANE_SIM_READINGS", "1.5,-9.998,-,nan,inf,-inf,42,4294967.296"}},
       {"OK: Found PID 8059 at index 0.", "Ch 0: 1.5 @1500", "Ch 1: -9.998 @-9998", "Ch 2: ??? @0",
        "Ch 3: NaN @0", "Ch 4: +Inf @2147483647", "Ch 5: -Inf @-2147483648", "Ch 6: ??? @0",
        "Ch 7: 4294967.296 @2147483647", "Ch 8: 1.5 @1500"},
       ""},
      // Malformed values: one line naming the variable and the value, the default kept.
      {{{"ORVANE_SIM_PID", "zz"}}, {"OK: Found PID 8059 at index 0."}, "ORVANE_SIM_PID=\"zz\""},
      {{{"ORVANE_SIM_FAIL", "QueryDeviceInfo:4294967296"}},
       {"OK: Found PID 8059 at index 0."},
       "ORVANE_SIM_FAIL=\"QueryDeviceInfo:4294967296\""},
      {{{"ORVANE_SIM_BOARD", "nope"}},
       {"OK: Found PID 8059 at index 0."},
       "ORVANE_SIM_BOARD=\"nope\""},
      {{{"ORVANE_SIM_TRACE", "1"}},
       {"OK: Found PID 8059 at index 0."},
       "ADC_SetCal(0, \":AUTO:\") -> 0"},
  };
  const fs::path Installed = InstalledProbe();
  for (const TKnobCase& Case : Cases) {
    SCOPED_TRACE(Case.Environment.front().first + "=" + Case.Environment.front().second);
    const TRunResult Run = RunProgram(Installed, FTemp.Path(), Case.Environment);
    EXPECT_EQ(Run.ExitCode, 0);
    const std::vector<std::string> Out = Lines(Run.Out);
    ASSERT_GE(Out.size(), Case.FirstLines.size()) << Run.Out << Run.Err;
    for (std::size_t Line = 0; Line < Case.FirstLines.size(); ++Line)
      EXPECT_EQ(Out[Line], Case.FirstLines[Line]);
    if (Case.InErr.empty()) {
      EXPECT_EQ(Run.Err, "");
    } else {
      EXPECT_NE(Run.Err.find(Case.InErr), std::string::npos) << Run.Err;
    }
  }
}

}  // namespace
