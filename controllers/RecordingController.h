#pragma once
// Recording the session's scans to a file: Record and Stop, the file chooser's folder and
// format (kept with the settings, section [Record]), the recording sink, its sidecar, and what
// the status bar says of it. A failure the writer meets on its own thread is reported on the
// window's thread, once.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "RecordingSink.h"
#include "RowFormat.h"
#include "ScanSession.h"

class TChannelTable;
class TForm;
class TIniFile;
class TMainThreadQueue;

class TRecordingController {
 public:
  // Program names the recordings' writer ("quillonscan 0.1.0"), Library the device library.
  TRecordingController(TForm& Form, TScanSession& Session, TMainThreadQueue& MainThread,
                       std::string Program, std::filesystem::path Library);
  // Completes the file of a recording still going.
  ~TRecordingController();
  TRecordingController(const TRecordingController&) = delete;
  TRecordingController& operator=(const TRecordingController&) = delete;

  // Starts recording every scan to Path (replaced if it exists), its columns from Table; false
  // after showing why not.
  bool Start(const std::string& Path, TRowFormat Format, const TChannelTable& Table);
  // Completes and syncs the file.
  void Stop();
  // Asks for the file, offering the last folder and format.
  void Choose(const TChannelTable& Table);
  // After each scan: a row the writer refused stops the recording.
  void CheckRows();

  bool Recording() const { return FRecording && FRecording->Writer().Active(); }
  const std::string& Folder() const { return FFolder; }
  TRowFormat Format() const { return FFormat; }
  // The status bar's text: the rows so far, or how the last recording ended.
  std::string PanelText() const;

  void Load(const TIniFile& Settings);
  void Save(TIniFile& Settings) const;

  // Started, stopped or failed: for the status bar and the menu.
  std::function<void()> OnChanged;

 private:
  void Failed();
  void Changed() const {
    if (OnChanged) OnChanged();
  }

  TForm& FForm;
  TScanSession& FSession;
  TMainThreadQueue& FMainThread;
  std::string FProgram;
  std::filesystem::path FLibrary;
  std::unique_ptr<TRecordingSink> FRecording;  // the last recording, kept for its figures
  std::string FEnded;                          // how the last one ended, or why none began
  std::string FFolder;
  TRowFormat FFormat = rfCsv;
};
