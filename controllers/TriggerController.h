#pragma once
// Triggered recording from the window: the choices of Acquisition > Trigger... (kept with the
// settings, section [Trigger], never armed at start), the trigger sink they make, attached to
// the session while armed, and what the status bar says of it. The sink sees the scans a run or
// the Scan button makes, as a recording does, and writes a file of its own for each trigger.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Event.h"
#include "RowFormat.h"
#include "ScanSession.h"
#include "TriggerSink.h"

class TChannelTable;
class TForm;
class TIniFile;

// The dialog's rows, in order.
enum TTriggerField {
  tfCondition,
  tfPre,
  tfPost,
  tfPostScans,
  tfUntil,
  tfHoldoff,
  tfRearm,
  tfFile,
  tfFormat,
  TriggerFieldCount
};

// As typed, the texts the command line takes: "Inlet > 150", "10s", "60s", "500"...
struct TTriggerSettings {
  std::string Condition;
  std::string Pre;        // empty: no scans before the trigger
  std::string Post;       // a time after the trigger, or empty
  std::string PostScans;  // a count of scans after it, or empty
  std::string Until;      // a condition that ends the file, or empty
  std::string Holdoff;    // empty: none
  bool Rearm = false;
  std::string File;  // "hit.csv": each file "hit-<trigger time>.csv" beside it
  TRowFormat Format = rfCsv;
};

// Why settings do not make a trigger: the field at fault and what is wrong with it.
struct TTriggerFault {
  TTriggerField Field = tfCondition;
  std::string Text;
};

// The trigger's plan and output from Settings, the conditions read against Table; false with the
// fault otherwise.
bool TriggerPlanOf(const TTriggerSettings& Settings, const TChannelTable& Table,
                   std::chrono::microseconds Interval, TTriggerPlan& Plan, TTriggerFault& Fault);

class TTriggerController final : public TEventSink {
 public:
  // Program and Library go to each file's sidecar; the files' events go to Events.
  TTriggerController(TForm& Form, TScanSession& Session, TSessionClock& Clock, std::string Program,
                     std::filesystem::path Library, TEventSink& Events);
  // Completes a file being recorded.
  ~TTriggerController();
  TTriggerController(const TTriggerController&) = delete;
  TTriggerController& operator=(const TTriggerController&) = delete;

  // Arms a trigger made of Settings (kept, armed or not); false with the fault, nothing armed.
  bool Arm(const TTriggerSettings& Settings, const TChannelTable& Table, TTriggerFault& Fault);
  // Completes a file being recorded and lets the trigger go.
  void Disarm();
  bool Armed() const { return FSink != nullptr; }
  // Acquisition > Trigger...: the dialog, offering the last settings.
  void Edit(const TChannelTable& Table);
  // After each scan: a trigger done disarms, one whose file failed disarms with a message.
  void CheckFiles();
  // An alarm was raised, on the session's thread: an `alarm` term fires at the next scan.
  void AlarmRaised() {
    if (FSink) FSink->AlarmRaised();
  }
  // The run's events (the alarms'), on the session's thread: a raise fires an `alarm` term, and
  // each goes to the log of the file being recorded.
  void Event(const TEvent& Event) override {
    if (!FSink) return;
    if (Event.Kind == TEventKind::AlarmRaised) FSink->AlarmRaised();
    FSink->Event(Event);
  }

  // The status bar's words: "Trigger: Armed", "Trigger: Recording hit-...csv, 42 s left",
  // "Trigger: Hold-off 3 s"; empty while none is armed.
  std::string PanelText() const;
  const TTriggerSettings& Settings() const { return FSettings; }
  // The sink armed, or null.
  const TTriggerSink* Sink() const { return FSink.get(); }
  // The files the last trigger armed completed, in order.
  const std::vector<std::string>& Files() const { return FFiles; }

  void Load(const TIniFile& Settings);
  void Save(TIniFile& Settings) const;

  // Armed or disarmed: for the status bar and the menu.
  std::function<void()> OnChanged;

 private:
  void Changed() const {
    if (OnChanged) OnChanged();
  }

  TForm& FForm;
  TScanSession& FSession;
  TSessionClock& FClock;
  std::string FProgram;
  std::filesystem::path FLibrary;
  TEventSink& FEvents;
  TTriggerSettings FSettings;
  std::unique_ptr<TTriggerSink> FSink;
  bool FRearm = false;  // the armed sink's, whatever was typed since
  std::vector<std::string> FFiles;
};
