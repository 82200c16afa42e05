#pragma once
// Recording the session's scans to a file: Record and Stop, the file chooser's folder and
// format (kept with the settings, section [Record]), the recording sink, its sidecar, and what
// the status bar says of it. A failure the writer meets on its own thread is reported on the
// window's thread, once. With a rotation set, the recording is cut into files by age or size,
// each named by its start. Each recording keeps its events in a log beside it.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Event.h"
#include "EventLog.h"
#include "RecordingSink.h"
#include "RotatingRecording.h"
#include "RowFormat.h"
#include "ScanSession.h"

class TChannelTable;
class TForm;
class TIniFile;
class TMainThreadQueue;

// The events of the recording going, written to its log, or handed to a rotated recording for
// the log of its file being written; dropped while none goes. Events may come from any thread.
// As a sink it follows the scans, so an event raised from the window carries the index of the
// scan it came after.
class TWindowEventLog final : public TEventSink, public TScanSink {
 public:
  bool Open(const std::string& RecordingPath, std::string& Error);
  // Hands the events to Target instead, until Close.
  void ForwardTo(TEventSink& Target);
  // Empty, or why events were lost and how many.
  std::string Close();
  bool IsOpen() const;
  // An event of Kind now, at the last scan seen.
  void Raise(TEventKind Kind, std::string Text);
  // Listener hears every event as well, a recording going or not (null: none); it must not
  // call back into the log.
  void Tap(TEventSink* Listener);

  void Event(const TEvent& Event) override;
  void Begin(uint64_t NextIndex) override;
  void Scan(const TScanFrame& Frame) override;

 private:
  void Hand(const TEvent& Event);  // under FMutex

  mutable std::mutex FMutex;
  TEventLog FLog;
  bool FOpen = false;
  TEventSink* FTarget = nullptr;
  TEventSink* FTap = nullptr;
  uint64_t FNext = 0;  // the index of the next scan
  TFailedStreak FStreak;
};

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
  // after showing why not. With a rotation set, Path names the files instead.
  bool Start(const std::string& Path, TRowFormat Format, const TChannelTable& Table);
  // Completes and syncs the file.
  void Stop();
  // Asks for the file, offering the last folder and format.
  void Choose(const TChannelTable& Table);
  // After each scan: a row the writer refused stops the recording.
  void CheckRows();

  bool Recording() const {
    return (FRecording && FRecording->Writer().Active()) || (FRotating && FRotatingActive);
  }
  const std::string& Folder() const { return FFolder; }
  TRowFormat Format() const { return FFormat; }
  // The status bar's text: the rows so far, or how the last recording ended.
  std::string PanelText() const;

  // Cutting the next recordings into files: an age and/or a size as --rotate reads them
  // ("1h", "100MB", "1h,100MB"), and the files kept at most (0: all). An empty text: one file.
  // False with the reason, nothing changed, when the text does not read.
  bool SetRotation(const std::string& Text, unsigned MaxFiles, std::string& Error);
  const TRotation& Rotation() const { return FRotation; }
  const std::string& RotationText() const { return FRotationText; }
  // Asks for the rotation in a dialog of its own.
  void EditRotation();
  // The files of the last rotated recording, oldest first.
  std::vector<std::string> RotatedFiles() const;

  // The events of the recording going, from any thread: the alarms, the triggers, the window.
  TEventSink& Events() { return FEvents; }
  // Every event of the window, a recording going or not, to Listener as well (null: none).
  void TapEvents(TEventSink* Listener) { FEvents.Tap(Listener); }
  // The form's runs, for the recording's log.
  void RunStarted(std::chrono::steady_clock::duration Interval);
  void RunStopped();

  void Load(const TIniFile& Settings);
  void Save(TIniFile& Settings) const;

  // Started, stopped or failed: for the status bar and the menu.
  std::function<void()> OnChanged;

 private:
  bool StartRotating(const std::string& Path, TRowFormat Format, const TChannelTable& Table);
  bool Refuse(const std::string& Error);
  void OpenEvents(const std::string& Path);
  // The log's loss, if any, in words for the status bar.
  std::string CloseEvents(uint64_t Rows, const std::string& Path);
  void Failed();
  void Changed() const {
    if (OnChanged) OnChanged();
  }

  TForm& FForm;
  TScanSession& FSession;
  TMainThreadQueue& FMainThread;
  std::string FProgram;
  std::filesystem::path FLibrary;
  std::unique_ptr<TRecordingSink> FRecording;         // the last recording, kept for its figures
  std::unique_ptr<TRotatingRecordingSink> FRotating;  // or the last rotated one
  bool FRotatingActive = false;
  std::string FRotatingPath;
  std::string FEnded;  // how the last one ended, or why none began
  std::string FFolder;
  TRowFormat FFormat = rfCsv;
  TRotation FRotation;
  std::string FRotationText;
  TWindowEventLog FEvents;
};
