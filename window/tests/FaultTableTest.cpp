// The fault table of the documentation, row by row: each fault of the board or its library,
// what the window shows, and that the program keeps running (scans again, closes normally).
#include "DeviceLibrary.h"
#include "FormPtr.h"
#include "LibraryBinding.h"
#include "MainUnit.h"
#include "SimBoard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The simulated board behind the library interface, with knobs given as its environment.
std::unique_ptr<TDeviceLibrary> SimulatedLibrary(
    const std::map<std::string, std::string>& Environment) {
  const auto Lookup = [&Environment](const char* Name) {
    const auto Found = Environment.find(Name);
    return Found == Environment.end() ? nullptr : Found->second.c_str();
  };
  return std::make_unique<TForwardingDeviceLibrary<TSimBoard>>(
      ReadSimKnobs(Lookup, [](std::string_view) {}), TSimHooks::System());
}

struct TFaultRow {
  std::string Fault;
  std::map<std::string, std::string> Knobs;
  std::string AtStart;    // the status line after start-up
  std::string AfterScan;  // the status line after a Scan press ("" = unchanged)
  std::string Row0;       // channel 0's text after the press ("" = still empty)
};

const std::string Ok = "OK: Found PID 8059 at index 0.";

std::vector<TFaultRow> OperationRows() {
  std::vector<TFaultRow> Rows;
  for (const std::string Code : {"1", "4294967295"}) {
    const std::string Fail = "ORVANE_SIM_FAIL";
    const std::string NotReady = "Error: ADC_GetFastITScanV returned error 3.";
    const std::string NoDevice = "Error: ADC_GetFastITScanV returned error 1.";
    Rows.push_back({"ResolveDeviceIndex " + Code,
                    {{Fail, "ResolveDeviceIndex:" + Code}},
                    Code == "1" ? "Error: QueryDeviceInfo returned error 1."
                                : "Error: Failed to resolve diOnly.",
                    NoDevice,
                    ""});
    Rows.push_back({"QueryDeviceInfo " + Code,
                    {{Fail, "QueryDeviceInfo:" + Code}},
                    "Error: QueryDeviceInfo returned error " + Code + ".",
                    NotReady,
                    ""});
    Rows.push_back({"ADC_SetCal " + Code,
                    {{Fail, "ADC_SetCal:" + Code}, {"ORVANE_SIM_READINGS", "1.5"}},
                    Ok,
                    "",
                    "Ch 0: 1.5"});
    Rows.push_back({"ADC_SetConfig " + Code,
                    {{Fail, "ADC_SetConfig:" + Code}, {"ORVANE_SIM_READINGS", "1.5"}},
                    Ok,
                    "",
                    "Ch 0: 1.5"});
    Rows.push_back({"ADC_InitFastITScanV " + Code,
                    {{Fail, "ADC_InitFastITScanV:" + Code}},
                    "Error: ADC_InitFastITScanV returned error " + Code + ".",
                    NotReady,
                    ""});
    Rows.push_back({"ADC_GetFastITScanV " + Code,
                    {{Fail, "ADC_GetFastITScanV:" + Code}},
                    Ok,
                    "Error: ADC_GetFastITScanV returned error " + Code + ".",
                    ""});
    Rows.push_back({"ADC_ResetFastITScanV " + Code,
                    {{Fail, "ADC_ResetFastITScanV:" + Code}, {"ORVANE_SIM_READINGS", "1.5"}},
                    Ok,
                    "",
                    "Ch 0: 1.5"});
  }
  return Rows;
}

// Opens the window, checks start-up, presses Scan twice, closes it.
void RunRow(TAcquisition Acquisition, const TFaultRow& Row) {
  SCOPED_TRACE(Row.Fault);
  const TFormPtr<TForm1> Form = MakeForm<TForm1>(std::move(Acquisition));
  Form->Show();
  EXPECT_EQ(Form->ErrLabel->Caption(), Row.AtStart);
  for (int Press = 0; Press < 2; ++Press) {
    Form->ScanButton->Click();
    QApplication::processEvents();
    EXPECT_EQ(Form->ErrLabel->Caption(), Row.AfterScan.empty() ? Row.AtStart : Row.AfterScan);
    EXPECT_EQ(Form->RowLabels[0]->Caption(), Row.Row0);
  }
}

}  // namespace

TEST(FaultTable, EachOperationFailingWithStatusOneAndTheLargestStatus) {
  for (const TFaultRow& Row : OperationRows())
    RunRow(TAcquisition(SimulatedLibrary(Row.Knobs)), Row);
}

// The library lacking one operation, built into a folder of its own beside the tests.
std::filesystem::path PartialFolder() { return OwnDeviceLibraryPath().parent_path() / "partial"; }

TEST(FaultTable, TheLibraryMissingOrIncomplete) {
  const TTempFolder Empty;  // fresh, so no library left there by an earlier run can load
  for (const auto& [Folder, Reason] :
       {std::pair{Empty.Path(), std::string("could not be loaded")},
        std::pair{PartialFolder(), std::string("does not export")}}) {
    std::string Why;
    ASSERT_EQ(BindDeviceLibraryFrom(Folder, Why), nullptr);
    EXPECT_NE(Why.find(Reason), std::string::npos) << Why;
    const std::string Status = "Error: Cannot load the device library: " + Why + ".";
    RunRow(TAcquisition(Why), {Reason, {}, Status, "", ""});
  }
}

TEST(FaultTable, BadReadingsAreShownAndTheRestOfTheScanStands) {
  const std::map<std::string, std::string> Knobs = {
      {"ORVANE_SIM_READINGS", "nan,inf,-inf,1e300,-,42,4.9e-324,-0,1.5"}};
  const TTempFolder Folder;
  const auto File = Folder.Path() / "bad.csv";
  const TFormPtr<TForm1> Form = MakeForm<TForm1>(TAcquisition(SimulatedLibrary(Knobs)));
  Form->Show();
  Form->SetChartShown(true);
  ASSERT_TRUE(Form->StartRecording(File.string(), rfCsv));
  Form->ScanButton->Click();
  const struct {
    int Channel;
    const char* Caption;
    int Position;
  } Expected[] = {
      // The readings repeat every nine channels; channels 9 to 17 span -10 V to 10 V.
      {9, "Ch 9: NaN", 0},
      {10, "Ch 10: +Inf", 10000},
      {11, "Ch 11: -Inf", -10000},
      {12, "Ch 12: 1E300", 10000},
      {13, "Ch 13: ???", 0},
      {14, "Ch 14: ???", 0},
      {15, "Ch 15: 0", 0},
      {16, "Ch 16: 0", 0},
      {17, "Ch 17: 1.5", 1500},
      // Channels 0 to 7 span 0 V to 2 V.
      {0, "Ch 0: NaN", 0},
      {1, "Ch 1: +Inf", 2000},
      {2, "Ch 2: -Inf", 0},
  };
  for (const auto& Row : Expected) {
    SCOPED_TRACE(Row.Caption);
    EXPECT_EQ(Form->RowLabels[Row.Channel]->Caption(), Row.Caption);
    EXPECT_EQ(Form->RowBars[Row.Channel]->Position(), Row.Position);
  }
  EXPECT_EQ(Form->ErrLabel->Caption(), Ok);

  // Left unwritten ("-") or left at the preset (42): a gap in the chart, an unwritten count
  // and an empty field; the readings beside them are values.
  ASSERT_NE(Form->History(), nullptr);
  const uint64_t Last = Form->History()->EndScan() - 1;
  for (const int Channel : {13, 14}) {
    SCOPED_TRACE(Channel);
    EXPECT_TRUE(std::isnan(Form->History()->Reading(Last, Channel)));
    EXPECT_EQ(Form->Statistics().Channel(Channel).Unwritten(), 1u);
    EXPECT_EQ(Form->Statistics().Channel(Channel).Count(), 0u);
  }
  EXPECT_EQ(Form->History()->Reading(Last, 17), 1.5f);
  EXPECT_EQ(Form->Statistics().Channel(17).Count(), 1u);
  EXPECT_EQ(Form->Statistics().Channel(9).NonFinite(), 1u);
  Form->StopRecording();
  std::ifstream In(File);
  std::string Header, Row;
  ASSERT_TRUE(std::getline(In, Header));
  ASSERT_TRUE(std::getline(In, Row));
  // scan, time, then channels 0..: channel 13's and 14's fields empty, 15's and 17's values.
  std::vector<std::string> Fields;
  std::stringstream Split(Row);
  for (std::string Field; std::getline(Split, Field, ',');) Fields.push_back(Field);
  ASSERT_GT(Fields.size(), 19u);
  EXPECT_EQ(Fields[2 + 13], "");
  EXPECT_EQ(Fields[2 + 14], "");
  EXPECT_EQ(Fields[2 + 12], "1E300");
  EXPECT_EQ(Fields[2 + 17], "1.5");
}

TEST(FaultTable, ASlowScanBlocksForItsTimeAndThenShows) {
  const std::map<std::string, std::string> Knobs = {{"ORVANE_SIM_SCAN_MS", "200"},
                                                    {"ORVANE_SIM_READINGS", "0.5"}};
  const TFormPtr<TForm1> Form = MakeForm<TForm1>(TAcquisition(SimulatedLibrary(Knobs)));
  Form->Show();
  const auto Start = std::chrono::steady_clock::now();
  Form->ScanButton->Click();
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(200));
  EXPECT_EQ(Form->RowLabels[127]->Caption(), "Ch 127: 0.5");
  EXPECT_EQ(Form->ErrLabel->Caption(), Ok);
}
