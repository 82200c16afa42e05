/*
 * Draws a panel's bevel over its background and fires OnTimer from a Qt timer. SetProperty in both
 * classes passes named values to the ordinary setters and leaves unknown names to the base class.
 * TTimer keeps its own interval and enabled state, and UpdateTimer brings the Qt timer into line
 * with them after a change.
 */
#include "ExtCtrls.h"

#include "QtSupport.h"

#include <QTimer>
#include <algorithm>

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, NewControlHost) {
  SetParentColor(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut Value) {
  if (Value == FBevelOuter) return;
  FBevelOuter = Value;
  Invalidate();
}

void TPanel::PaintBackground(TCanvas& Canvas) {
  TWinControl::PaintBackground(Canvas);
  // Below two pixels either way there is no room for two opposite edges.
  if (FBevelOuter == bvNone || Width() < 2 || Height() < 2) return;
  // A raised panel is light at the top left and dark at the bottom right; a remaining bevel kind
  // gets the reverse.
  const TColor TopLeft = FBevelOuter == bvRaised ? clBtnHighlight : clBtnShadow;
  const TColor BottomRight = FBevelOuter == bvRaised ? clBtnShadow : clBtnHighlight;
  // Last column inside the panel: a width of 185 gives 184.
  const int R = Width() - 1;
  const int B = Height() - 1;
  Canvas.Pen.Color = TopLeft;
  Canvas.MoveTo(0, B);
  Canvas.LineTo(0, 0);
  Canvas.LineTo(R, 0);
  Canvas.Pen.Color = BottomRight;
  Canvas.LineTo(R, B);
  Canvas.LineTo(0, B);
}

bool TPanel::SetProperty(const std::string& Name, const TPropertyValue& Value,
                         const TFormBindings& Bindings) {
  // A TabOrder value is read just to reject one that is not an integer; the number itself is
  // dropped.
  if (Name == "BevelOuter")
    SetBevelOuter(Value.AsEnum(BevelCutNames));
  else if (Name == "TabOrder")
    Value.AsInteger();  // tab order follows creation order
  else
    return TWinControl::SetProperty(Name, Value, Bindings);
  return true;
}

// ---- TTimer ----

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
  // Millisecond accuracy: the coarse kind may fire 5% early or late.
  FTimer->setTimerType(Qt::PreciseTimer);
  // The connection belongs to FTimer, a member, so it ends with this object and the captured
  // pointer stays valid.
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    Dispatch([this] {
      if (FEnabled && OnTimer) OnTimer(this);
    });
  });
  // The defaults are enabled and 1000 ms, so a new timer is already running.
  UpdateTimer();
}

// Defined here because the header only declares QTimer, and deleting it needs the full type.
TTimer::~TTimer() = default;

// There is no test for an equal value, so setting the same interval also restarts the wait. A
// negative one becomes 0, which stops the timer.
void TTimer::SetInterval(int Value) {
  FInterval = std::max(0, Value);
  UpdateTimer();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // As the classic timer, one of interval 0 does not run.
  if (FEnabled && FInterval > 0)
    FTimer->start(FInterval);
  else
    FTimer->stop();
}

bool TTimer::SetProperty(const std::string& Name, const TPropertyValue& Value,
                         const TFormBindings& Bindings) {
  if (Name == "Interval")
    SetInterval(Value.AsInteger());
  else if (Name == "Enabled")
    SetEnabled(Value.AsBoolean());
  else if (Name == "OnTimer")
    OnTimer = Bindings.Handler(Value);
  else
    return TComponent::SetProperty(Name, Value, Bindings);
  return true;
}
