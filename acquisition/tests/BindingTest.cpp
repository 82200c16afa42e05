#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Acquisition.h"
#include "LibraryBinding.h"
#include "PathText.h"
#include "TestProcess.h"

namespace {

namespace fs = std::filesystem;

// The simulated board reads its knobs when it is loaded: load it with none set.
void ClearBoardKnobs() {
  for (const char* Name : {"ORVANE_SIM_BOARD", "ORVANE_SIM_PID", "ORVANE_SIM_FAIL",
                           "ORVANE_SIM_READINGS", "ORVANE_SIM_SCAN_MS", "ORVANE_SIM_TRACE"})
#ifdef _WIN32
    _putenv_s(Name, "");
#else
    unsetenv(Name);
#endif
}

// What the system says of a library file that is not there, as the binding words it.
std::string MissingFileText() {
#ifdef _WIN32
  char Text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_MOD_NOT_FOUND, 0, Text, sizeof Text, nullptr);
  std::string Message = Text;
  while (!Message.empty() && std::strchr(".\r\n ", Message.back()) != nullptr) Message.pop_back();
  return Message;
#else
  return "No such file";
#endif
}

// This test binary sits beside the built simulator, as the program does.
TEST(BindDeviceLibrary, RunsTheSimulatedBoardFromTheProgramsFolder) {
  ClearBoardKnobs();
  std::string Reason;
  std::unique_ptr<TDeviceLibrary> Library = BindDeviceLibrary(Reason);
  ASSERT_NE(Library, nullptr) << Reason;
  TAcquisition Acquisition(std::move(Library));

  const TBringUpResult BringUp = Acquisition.BringUp();
  EXPECT_EQ(BringUp.StatusText, "OK: Found PID 8059 at index 0.");
  ASSERT_TRUE(BringUp.Ranges.has_value());

  TScanResult Scan;
  for (int Press = 0; Press < 2; ++Press) {
    Acquisition.Scan(".", Scan);
    ASSERT_TRUE(Scan.Ok) << Scan.StatusText;
    for (int Channel = 0; Channel < ChannelCount; ++Channel) {
      const auto Index = static_cast<std::size_t>(Channel);
      const TChannelReadout& Readout = Scan.Channels[Index];
      const TChannelRange Range = (*BringUp.Ranges)[Index];
      EXPECT_EQ(Readout.Caption.rfind("Ch " + std::to_string(Channel) + ": ", 0), 0u);
      EXPECT_EQ(Readout.Caption.find("???"), std::string::npos) << Readout.Caption;
      EXPECT_GE(Readout.Position, Range.Min) << Readout.Caption;
      EXPECT_LE(Readout.Position, Range.Max) << Readout.Caption;
    }
  }

  Acquisition.Release();
  Acquisition.Scan(".", Scan);
  EXPECT_FALSE(Scan.Ok);
  EXPECT_EQ(Scan.StatusText, "Error: ADC_GetFastITScanV returned error 3.");
}

TEST(BindDeviceLibraryFrom, NamesTheFileAndWhyItCouldNotBeLoaded) {
  const TTempFolder Empty;
  const TTempFolder Broken;
  std::ofstream(Broken.Path() / DeviceLibraryFileName()) << "not a library";

  for (const fs::path& Folder : {Empty.Path(), Broken.Path()}) {
    const std::string File = PathText(Folder / DeviceLibraryFileName());
    std::string Reason;
    EXPECT_EQ(BindDeviceLibraryFrom(Folder, Reason), nullptr);
    EXPECT_EQ(Reason.rfind(File + " could not be loaded (", 0), 0u) << Reason;
    EXPECT_EQ(Reason.find(File, 1), std::string::npos) << "file named twice: " << Reason;
    EXPECT_EQ(Reason.back(), ')') << Reason;
  }
  std::string Reason;
  BindDeviceLibraryFrom(Empty.Path(), Reason);
  EXPECT_NE(Reason.find(MissingFileText()), std::string::npos) << Reason;
}

TEST(BindDeviceLibraryFrom, NamesTheOperationTheLibraryLacks) {
  const fs::path Folder = BuildPath(QSCAN_PARTIAL_LIBRARY).parent_path();
  std::string Reason;
  EXPECT_EQ(BindDeviceLibraryFrom(Folder, Reason), nullptr);
  EXPECT_EQ(Reason,
            PathText(Folder / DeviceLibraryFileName()) + " does not export ADC_GetFastITScanV");
}

TEST(BindDeviceLibraryFrom, RefusesARelativeFolder) {
  std::string Reason;
  EXPECT_EQ(BindDeviceLibraryFrom(".", Reason), nullptr);
  EXPECT_EQ(Reason, PathText(fs::path(".") / DeviceLibraryFileName()) + " is not an absolute path");
}

// Status texts are UTF-8 whatever the system's own encoding of paths.
TEST(BindDeviceLibraryFrom, NamesAFolderWhoseNameIsNotAsciiInUtf8) {
  const TTempFolder Temp;
  const std::string Name = "Messger\xC3\xA4t \xE6\xB5\x8B\xE8\xAF\x95";  // "Messgerät 测试"
  const fs::path Folder = Temp.Path() / fs::path(std::u8string(Name.begin(), Name.end()));
  fs::create_directories(Folder);
  std::string Reason;
  EXPECT_EQ(BindDeviceLibraryFrom(Folder, Reason), nullptr);
  EXPECT_NE(Reason.find(Name), std::string::npos) << Reason;
  EXPECT_NE(Reason.find(MissingFileText()), std::string::npos) << Reason;
}

#ifdef QSCAN_DECORATED_LIBRARY
TEST(BindDeviceLibraryFrom, FindsOperationsExportedOnlyUnderDecoratedNames) {
  const fs::path Folder = BuildPath(QSCAN_DECORATED_LIBRARY).parent_path();
  std::string Reason;
  const std::unique_ptr<TDeviceLibrary> Library = BindDeviceLibraryFrom(Folder, Reason);
  ASSERT_NE(Library, nullptr) << Reason;
  uint32_t Size = 0;
  double Readings[1] = {};
  EXPECT_EQ(Library->ResolveDeviceIndex(0), 1u);
  EXPECT_EQ(Library->QueryDeviceInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
  EXPECT_EQ(Library->ADC_SetCal(0, ""), 3u);
  EXPECT_EQ(Library->ADC_SetConfig(0, nullptr, &Size), 4u);
  EXPECT_EQ(Library->ADC_InitFastITScanV(0), 5u);
  EXPECT_EQ(Library->ADC_GetFastITScanV(0, Readings), 6u);
  EXPECT_EQ(Library->ADC_ResetFastITScanV(0), 7u);
}
#endif

// A 32-bit library may export only decorated stdcall names; "@N" is the bytes of arguments.
TEST(ExportNameCandidates, ThePlainNameThenBothDecoratedForms) {
  constexpr bool Narrow = sizeof(void*) == 4;
  const struct {
    std::size_t Bytes;
    std::size_t Expected;
  } Cases[] = {
      {ArgumentBytes(decltype(&::ResolveDeviceIndex){}), 4},
      {ArgumentBytes(decltype(&::QueryDeviceInfo){}), Narrow ? 24u : 44u},
      {ArgumentBytes(decltype(&::ADC_SetCal){}), Narrow ? 8u : 12u},
      {ArgumentBytes(decltype(&::ADC_SetConfig){}), Narrow ? 12u : 20u},
      {ArgumentBytes(decltype(&::ADC_GetFastITScanV){}), Narrow ? 8u : 12u},
      {ArgumentBytes(decltype(&::ADC_ResetFastITScanV){}), 4},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.Bytes, Case.Expected);
  EXPECT_EQ(ExportNameCandidates("ADC_SetConfig", 12),
            (std::vector<std::string>{"ADC_SetConfig", "_ADC_SetConfig@12", "ADC_SetConfig@12"}));
}

}  // namespace
