// Panels: plain windowed containers with their own colour and an optional bevel. Timers.
#pragma once

#include "Controls.h"

#include <memory>

class QTimer;

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);

  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);

  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

 protected:
  void PaintBackground(TCanvas& Canvas) override;

 private:
  TBevelCut FBevelOuter = bvRaised;
};

// Runs OnTimer every Interval milliseconds while Enabled, on the main thread. Changing Interval
// or enabling starts the wait afresh; a handler that disables the timer and enables it again
// with another Interval arms it once for that time.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  int Interval() const { return FInterval; }
  void SetInterval(int Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TNotifyEvent OnTimer;

  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

 private:
  void UpdateTimer();

  std::unique_ptr<QTimer> FTimer;
  int FInterval = 1000;
  bool FEnabled = true;
};
