// The main window: a status strip with the Scan button and the status text, and one row per
// channel with the reading as text and as a bar. The window wires its creation, the Scan button
// and its destruction to the board. The Acquisition menu scans at a set interval (Run/Stop, F5)
// and records the scans to a file; the status bar shows the run and the recording.
#pragma once

#include "Acquisition.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "IniFiles.h"
#include "Menus.h"
#include "RecordingWriter.h"
#include "RowFormat.h"
#include "StdCtrls.h"
#include "TimedRun.h"
#include "TintProgresses.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class TForm1 : public TForm {
 public:
  using TClock = std::chrono::steady_clock;

  // Talks to the device library found beside the program; settings in the user's own file.
  explicit TForm1(TComponent* AOwner);
  // Talks to the given board (tests put a scripted library here). Settings are kept in
  // SettingsFile, or not at all when it is empty; LibraryPath is what Help > About names.
  TForm1(TComponent* AOwner, TAcquisition Acquisition, std::string SettingsFile = {},
         std::filesystem::path LibraryPath = {});
  ~TForm1() override;

  TPanel* MasterPanel = nullptr;
  TButton* ScanButton = nullptr;
  TLabel* ErrLabel = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* ScanItem = nullptr;
  TMenuItem* RunItem = nullptr;
  TMenuItem* IntervalItem = nullptr;
  TMenuItem* RecordItem = nullptr;
  TMenuItem* StopRecordingItem = nullptr;
  TMenuItem* AboutItem = nullptr;
  TStatusBar* StatusBar = nullptr;
  TTimer* ScanTimer = nullptr;
  TTimer* ViewTimer = nullptr;

  void FormCreate(TObject* Sender);
  void ScanButtonClick(TObject* Sender);
  void RunItemClick(TObject* Sender);
  void IntervalItemClick(TObject* Sender);
  void RecordItemClick(TObject* Sender);
  void StopRecordingItemClick(TObject* Sender);
  void AboutItemClick(TObject* Sender);
  void ScanTimerTimer(TObject* Sender);
  void ViewTimerTimer(TObject* Sender);
  void FormDestroy(TObject* Sender);

  // What the dialogs lead to, callable without them.
  static constexpr std::chrono::milliseconds MinInterval{10};
  static constexpr std::chrono::milliseconds MaxInterval{60000};
  // False, with nothing changed, outside MinInterval..MaxInterval.
  bool SetInterval(std::chrono::milliseconds Value);
  std::chrono::milliseconds Interval() const { return FInterval; }
  // Starts recording every scan to Path (replaced if it exists); false after showing why not.
  bool StartRecording(const std::string& Path, TRowFormat Format);
  void StopRecording();
  const std::string& RecordFolder() const { return FRecordFolder; }
  TRowFormat RecordFormat() const { return FRecordFormat; }
  bool Running() const { return FRun.Running(); }
  bool Recording() const { return FWriter.Active(); }
  const TTimedRun& Run() const { return FRun; }

  // The clock of the schedule and the run's figures; tests put their own here.
  void SetClock(std::function<TClock::time_point()> Now) { FNow = std::move(Now); }

  // Status bar panels.
  static constexpr int RunPanel = 0;
  static constexpr int RecordPanel = 1;

  // Filled once by FormCreate, read afterwards; the form owns the controls.
  std::array<TPanel*, ChannelCount> RowPanels{};
  std::array<TLabel*, ChannelCount> RowLabels{};
  std::array<TTintProgress*, ChannelCount> RowBars{};

  static constexpr int RowHeight = 16;
  static constexpr int RowLabelWidth = 80;

 protected:
  std::string FormDescription() const override;
  void DeclareBindings(TFormBindings& Bindings) override;

 private:
  bool ScanOnce();
  void ShowReadings();
  void ShowView();
  void ShowRunState();
  void StartRun();
  void TimedScan();
  void StopRun();
  void ReportRun() const;
  void ArmScanTimer(TClock::time_point Start);
  void RecordingFailed();
  void UpdateMenuState();
  void LoadSettings();
  void SaveSettings();

  TAcquisition FAcquisition;
  std::string FDecimalSeparator;
  TScanResult FScan;  // kept between presses so a scan allocates nothing
  std::array<double, ChannelCount> FReadings{};
  bool FBoardUp = false;

  std::function<TClock::time_point()> FNow = [] { return TClock::now(); };
  std::chrono::milliseconds FInterval{1000};
  TTimedRun FRun;
  TClock::time_point FNextStart{};
  bool FReadingsNew = false;  // FReadings hold a scan the rows do not show yet
  bool FViewPending = false;  // a timed scan since the view was last shown

  TRecordingWriter FWriter;
  std::optional<TRowFormatter> FFormatter;
  std::string FRow;
  uint64_t FRecordIndex = 0;
  TMainThreadQueue* FMainThread = nullptr;

  std::unique_ptr<TIniFile> FSettings;
  std::string FRecordFolder;
  TRowFormat FRecordFormat = rfCsv;
  std::filesystem::path FLibraryPath;
};
