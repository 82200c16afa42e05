// Forms (top-level windows built from a form description) and the application object.
#pragma once

#include "Controls.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

class QApplication;
class QScrollBar;
class TEndRequests;
class TFormFrame;
class TFormWindow;
class TMainMenu;
class TSidePaneHost;
class TStatusBar;

// The form's vertical scroll bar over its client area: Range is the extent of the aligned
// controls, Increment the arrow step, the page one client height.
struct TControlScrollBar {
  bool Tracking = false;
  int Increment = 8;
};

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TControlScrollBar& VertScrollBar() { return FVertScrollBar; }
  int VertScrollRange() const;
  int VertScrollPosition() const;

  // The main menu above the client area and the status bar below it: fixed-height parts of the
  // window outside the client area. Attaching one grows the outer size by its height, so the
  // client area keeps its size. The form's description attaches the first of each it holds.
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  TStatusBar* StatusBar() const { return FStatusBar; }
  void SetStatusBar(TStatusBar* Value);

  // A pane to the right of the client area, with a splitter handle between them that the user
  // drags; nullptr for none. Attaching grows the outer width by the pane's width and the handle's,
  // so the client area keeps its size; removing shrinks it by the pane's width then and the
  // handle's. The grown window stays on its screen: it moves left as far as it must, and one wider
  // than the screen's available area takes that width, the pane narrower. A wider or narrower
  // window widens or narrows the pane, the client area keeping its width while the pane has room.
  // The pane fills its place and aligns its own controls as a panel does; its colour and font
  // follow the form's while its ParentColor and ParentFont are set. It is not the form's child: its
  // owner destroys it, after removing it here (one destroyed while attached leaves an empty place
  // until the next SetSidePane).
  TWinControl* SidePane() const;
  void SetSidePane(TWinControl* Pane);
  // The pane's width, 0 without a pane: kept with the window's bounds in the settings and given
  // back after the pane is attached and the bounds restored. Setting it moves the handle, the
  // outer width staying; it is kept between 0 and the width less the handle's. Without a pane
  // setting it does nothing.
  int SidePaneWidth() const;
  void SetSidePaneWidth(int Value);
  // What the pane adds to the outer width: its width and the handle's; 0 without a pane.
  int SidePaneExtent() const;

  // Width and Height are the outer size; the client area is what lies inside the frame, the
  // bars and the scroll bar.
  TRect ClientRect() const override;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Reads the form description (controls, properties, bindings), then runs OnCreate. The screen
  // window comes later, at the first Show.
  void Load();
  void Show();
  void Close();
  // Where the window is now, as outer bounds (the terms of SetBounds); the designed bounds
  // until the first Show.
  TRect ScreenBounds() const;
  // Puts the form at outer bounds kept from an earlier run (ScreenBounds then), fitted to the
  // available area of the screen they lie on now (FitOnScreen), and designed from then on
  // (poDesigned). Bounds that fit are taken as they are.
  void RestoreBounds(int ALeft, int ATop, int AWidth, int AHeight);
  bool HandleAllocated() const override { return FHandleAllocated; }
  QWidget* ClientWidget() const override;

  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

  // The classic window frame around the client area: the description's outer size less this is
  // the size of the client area asked of the window system.
  static constexpr int FrameWidth = 8;
  static constexpr int FrameHeight = 27;
  // The status bar's height; the menu bar's is the system metric SM_CYMENU.
  static constexpr int StatusBarHeight = 19;

 protected:
  // The form's description text, and the fields and handlers its names refer to.
  virtual std::string FormDescription() const = 0;
  virtual void DeclareBindings(TFormBindings& Bindings) = 0;
  void BeforeDestruction() override;
  void BoundsChanged() override;
  void AlignControls() override;
  void AppearanceChanged() override;
  void VisibleChanged() override {}
  void ParentChanged() override {}

 private:
  friend class TApplication;
  friend class TFormWindow;
  // Runs OnDestroy now, once: the form's destruction later does not run it again.
  void RunOnDestroy();
  void ClientResized();
  int BarsHeight() const;
  // Sets the outer width to the window's present one plus Delta, the height staying as it is
  // now: the user may have resized the window since the last SetBounds. Growing keeps the window
  // on the available area of its screen, as FitOnScreen does across: moved left, then narrowed.
  void GrowWidth(int Delta);
  bool LoadComponent(const TObjectDescription& Description, TComponent* Parent,
                     const TFormBindings& Bindings);
  void LoadChildren(const TObjectDescription& Description, TWinControl* Parent,
                    const TFormBindings& Bindings);

  TFormWindow* FWindow;
  TFormFrame* FFrame;  // the top-level window: menu bar, FWindow, status bar
  TMainMenu* FMenu = nullptr;
  TStatusBar* FStatusBar = nullptr;
  TWinControl* FSidePane = nullptr;
  std::unique_ptr<TSidePaneHost> FSidePaneHost;  // the pane's parent while attached
  std::string FCaption;
  TPosition FPosition = poDesigned;
  TControlScrollBar FVertScrollBar;
  bool FHandleAllocated = false;
  bool FShownOnce = false;
  bool FResizing = false;
  bool FLoaded = false;
  bool FOnDestroyRun = false;
  int FClientLayouts = 0;  // times ClientResized laid the client area out
};

// Bounds fitted to a screen: Saved is moved and shrunk only as far as needed to lie wholly
// within the available area (Screens, the primary screen's first) it overlaps most, the first
// when it overlaps none. Too wide or too tall, it takes the whole width or height. Saved as it
// is when there is no screen.
TRect FitOnScreen(const TRect& Saved, std::span<const TRect> Screens);

// Creates a form of class F owned by Owner (further arguments go to its constructor) and loads
// it from its description.
template <class F, class... TArgs>
F* CreateForm(TComponent* Owner, TArgs&&... Args) {
  auto* Form = new F(Owner, std::forward<TArgs>(Args)...);
  try {
    Form->Load();
  } catch (...) {
    TComponent::Free(Form);
    throw;
  }
  return Form;
}

class TApplication : public TComponent {
 public:
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;

  void Initialize();
  // The first form created becomes the main form.
  template <class F>
  void CreateForm(F*& Reference) {
    Reference = ::CreateForm<F>(this);
    if (FMainForm == nullptr) FMainForm = Reference;
  }
  // Shows the main form and runs the message loop until the main form is closed. Returns 0 (also
  // after the session's end on Windows), or 128 + the signal's number after an end on SIGINT,
  // SIGTERM or SIGHUP.
  int Run();
  TForm* MainForm() const { return FMainForm; }

 private:
  // The orderly end asked for by the system (EndRequests.h), once: open dialogs are dismissed
  // and the main form closes as by its close button, so its destruction after the loop runs
  // OnDestroy. Now: OnDestroy runs before this returns, the process may end right after.
  void EndRequested(int Status, bool Now);
  void CloseMainForm();

  std::unique_ptr<QApplication> FApp;
  std::unique_ptr<TEndRequests> FEndRequests;
  TForm* FMainForm = nullptr;
  std::optional<int> FEndStatus;  // set once an orderly end has begun
  bool FRunning = false;
};

// True once the application's orderly end has begun: the dialog helpers (Dialogs.h) then open
// nothing and answer as if cancelled, since some callers ask again after a refusal.
bool ApplicationEnding();

// Writes the exception being handled (call it in a catch block) on standard error as
// "<Program>: <message>"; an exception of no standard type has a message that says so.
void ShowException(const std::string& Program);
// The program's name from the path it was started by (its first argument), without the folder.
std::string ProgramName(const char* Path);

// The program entry of a form application: the application object, the main form of class F,
// the message loop; returns the exit status. An exception at start-up ends the program with
// its message on standard error and status 1, as one escaping an event handler does.
template <class F>
int RunApplication(int& Argc, char** Argv) {
  const std::string Program = ProgramName(Argc > 0 ? Argv[0] : nullptr);
  try {
    TApplication Application(Argc, Argv);
    Application.Initialize();
    F* MainForm = nullptr;
    Application.CreateForm(MainForm);
    return Application.Run();
  } catch (...) {
    ShowException(Program);
    return 1;
  }
}
