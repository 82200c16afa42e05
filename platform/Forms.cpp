#include "Forms.h"

#include "ComCtrls.h"
#include "EndRequests.h"
#include "ExtCtrls.h"
#include "FatalMessage.h"
#include "Menus.h"
#include "QtSupport.h"
#include "StdCtrls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <vector>

QFont ToQFont(const TFont& Font) {
  QFont Result(ToQString(Font.Name));
  Result.setStyleHint(QFont::SansSerif);
  Result.setPixelSize(std::max(1, std::abs(Font.Height)));
  Result.setBold((Font.Style & fsBold) != 0);
  Result.setItalic((Font.Style & fsItalic) != 0);
  Result.setUnderline((Font.Style & fsUnderline) != 0);
  Result.setStrikeOut((Font.Style & fsStrikeOut) != 0);
  return Result;
}

// The form's screen window: a scrolling area whose content is the form's client area. Only the
// vertical direction scrolls; the scroll bar shows while the controls reach below the client
// area.
class TFormWindow final : public QAbstractScrollArea {
 public:
  // Made while the form is still being constructed: Form is only kept here, and used as a form
  // once events arrive.
  explicit TFormWindow(TWinControl* Form) : FForm(Form), FContent(NewControlHost(Form)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FContent->setParent(viewport());
    FContent->show();
    const std::pair<int, QAbstractSlider::SliderAction> Keys[] = {
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum}};
    for (const auto& [Key, Action] : Keys) {
      auto* Shortcut = new QShortcut(QKeySequence(Key), this);
      QObject::connect(Shortcut, &QShortcut::activated, this,
                       [this, Action = Action] { verticalScrollBar()->triggerAction(Action); });
    }
  }

  QWidget* Content() const { return FContent; }

  // Sizes the content to the client area and the controls' extent, and shows the scroll bar
  // when that extent is taller than the client area.
  void UpdateScrolling(int Range) {
    const bool Needed = Range > viewport()->height();
    const auto Policy = Needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != Policy) setVerticalScrollBarPolicy(Policy);
    const int Page = viewport()->height();
    QScrollBar* Bar = verticalScrollBar();
    Bar->setRange(0, std::max(0, Range - Page));
    Bar->setPageStep(Page);
    Bar->setSingleStep(Form()->VertScrollBar().Increment);
    Bar->setTracking(Form()->VertScrollBar().Tracking);
    FContent->setGeometry(0, -Bar->value(), viewport()->width(), std::max(Range, Page));
  }

 protected:
  bool viewportEvent(QEvent* Event) override {
    if (Event->type() == QEvent::Resize) Dispatch([this] { Form()->ClientResized(); });
    return QAbstractScrollArea::viewportEvent(Event);
  }
  void scrollContentsBy(int /*Dx*/, int /*Dy*/) override {
    FContent->move(0, -verticalScrollBar()->value());
  }

 private:
  TForm* Form() const { return static_cast<TForm*>(FForm); }

  TWinControl* FForm;
  QWidget* FContent;
};

// The form's top-level window: the menu bar on top, the scrolling client window, the status bar
// at the bottom. The bars keep fixed heights, so the client window gets the rest. With a side
// pane, a splitter takes the client window's place and holds it and the pane.
class TFormFrame final : public QWidget {
 public:
  explicit TFormFrame(QWidget* Client) : FClient(Client) { FClient->setParent(this); }

  void SetMenuBar(QWidget* Bar) { Replace(FMenuBar, Bar); }
  void SetStatusBar(QWidget* Bar) { Replace(FStatusBar, Bar); }
  // Hands the parts back before the frame goes, so their owners delete them once.
  void ReleaseParts() {
    for (QWidget* Part : {FMenuBar.data(), FStatusBar.data(), FClient, FPane})
      if (Part != nullptr) Part->setParent(nullptr);
    FMenuBar = nullptr;
    FStatusBar = nullptr;
    FPane = nullptr;
  }

  // Puts Pane right of the client window, the client window ClientWidth wide and the pane
  // PaneWidth (as soon as the frame has that room); nullptr takes the pane out and gives the
  // client window its place back, the splitter gone.
  void SetSidePane(QWidget* Pane, int ClientWidth, int PaneWidth) {
    const bool ClientShown = !FClient->isHidden();
    if (FPane != nullptr) {
      FPane->setParent(nullptr);
      FClient->setParent(this);
      delete FSplitter;
      FSplitter = nullptr;
    }
    FPane = Pane;
    if (Pane != nullptr) {
      FSplitter = new QSplitter(Qt::Horizontal, this);
      FSplitter->setChildrenCollapsible(false);
      FSplitter->addWidget(FClient);
      FSplitter->addWidget(Pane);
      // Only the pane stretches: a wider window widens the pane, not the client window.
      FSplitter->setStretchFactor(1, 1);
      FSplitter->setSizes({ClientWidth, PaneWidth});
      Pane->show();
      FSplitter->show();
    }
    if (ClientShown) FClient->show();
    Arrange();
  }
  int HandleWidth() const { return FSplitter != nullptr ? FSplitter->handleWidth() : 0; }
  // Moves the handle so the pane is PaneWidth wide in the frame's width.
  void SetPaneWidth(int PaneWidth) {
    if (FSplitter == nullptr) return;
    FSplitter->setSizes({width() - HandleWidth() - PaneWidth, PaneWidth});
  }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    Arrange();
  }

 private:
  void Replace(QPointer<QWidget>& Slot, QWidget* Bar) {
    if (Slot != nullptr) Slot->setParent(nullptr);
    Slot = Bar;
    if (Bar != nullptr) {
      Bar->setParent(this);
      Bar->show();
    }
    Arrange();
  }
  void Arrange() {
    const int MenuHeight = FMenuBar != nullptr ? GetSystemMetrics(SM_CYMENU) : 0;
    const int StatusHeight = FStatusBar != nullptr ? TForm::StatusBarHeight : 0;
    if (FMenuBar != nullptr) FMenuBar->setGeometry(0, 0, width(), MenuHeight);
    QWidget* Body = FSplitter != nullptr ? FSplitter : FClient;
    Body->setGeometry(0, MenuHeight, width(), std::max(1, height() - MenuHeight - StatusHeight));
    if (FStatusBar != nullptr)
      FStatusBar->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
  }

  QWidget* FClient;
  QPointer<QWidget> FMenuBar;  // the bars' owners may delete them first
  QPointer<QWidget> FStatusBar;
  QWidget* FPane = nullptr;
  QSplitter* FSplitter = nullptr;
};

// The side pane's parent: a control of the form's own, placed by the splitter rather than by
// bounds of its own, that stretches the pane over itself. It has a window once the form has one.
class TSidePaneHost final : public TWinControl {
 public:
  explicit TSidePaneHost(TForm* Form)
      : TWinControl(nullptr, [](TWinControl* Self) -> QWidget* { return new THostWidget(Self); }),
        FForm(Form) {}

  // Takes the size the splitter gave the widget, and lays the pane out in it.
  void WidgetResized() {
    SetBounds(0, 0, Widget()->width(), Widget()->height());
    if (HandleAllocated()) AlignTree();
  }

 protected:
  bool HandleAllocated() const override { return FForm->HandleAllocated(); }
  void BoundsChanged() override {}
  void AlignControls() override {
    for (int I = 0; I < ControlCount(); ++I)
      if (Controls(I)->Visible()) Controls(I)->SetBounds(0, 0, Width(), Height());
  }

 private:
  class THostWidget final : public QWidget {
   public:
    explicit THostWidget(TWinControl* Host) : FHost(Host) { setAttribute(Qt::WA_OpaquePaintEvent); }

   protected:
    void paintEvent(QPaintEvent* Event) override {
      QPainter Painter(this);
      Dispatch([&] { FHost->PaintWindow(Painter, Event->rect()); });
    }
    void resizeEvent(QResizeEvent* Event) override {
      QWidget::resizeEvent(Event);
      Dispatch([this] { static_cast<TSidePaneHost*>(FHost)->WidgetResized(); });
    }

   private:
    TWinControl* FHost;
  };

  TForm* FForm;
};

// ---- TForm ----

namespace {

TControl* NewControlOfClass(const std::string& ClassName, TComponent* Owner) {
  if (ClassName == "TPanel") return new TPanel(Owner);
  if (ClassName == "TLabel") return new TLabel(Owner);
  if (ClassName == "TButton") return new TButton(Owner);
  return nullptr;
}

// Components that are no controls: menus, the status bar, timers.
TComponent* NewComponentOfClass(const std::string& ClassName, TComponent* Owner) {
  if (ClassName == "TMainMenu") return new TMainMenu(Owner);
  if (ClassName == "TMenuItem") return new TMenuItem(Owner);
  if (ClassName == "TStatusBar") return new TStatusBar(Owner);
  if (ClassName == "TTimer") return new TTimer(Owner);
  return nullptr;
}

// The available area of every screen, the primary screen's first, as FitOnScreen takes them.
std::vector<TRect> AvailableScreenAreas() {
  std::vector<TRect> Screens;
  const QScreen* Primary = QGuiApplication::primaryScreen();
  const auto Add = [&Screens](const QScreen* Screen) {
    const QRect Area = Screen->availableGeometry();
    Screens.push_back(
        {Area.left(), Area.top(), Area.left() + Area.width(), Area.top() + Area.height()});
  };
  if (Primary != nullptr) Add(Primary);
  for (const QScreen* Screen : QGuiApplication::screens())
    if (Screen != Primary) Add(Screen);
  return Screens;
}

void SetProperties(TComponent* Component, const TObjectDescription& Description,
                   const TFormBindings& Bindings) {
  for (const auto& [Name, Value] : Description.Properties)
    if (!Component->SetProperty(Name, Value, Bindings))
      Value.Fail(Description.ClassName + " has no property " + Name);
}

}  // namespace

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner, [](TWinControl* Self) -> QWidget* { return new TFormWindow(Self); }) {
  FWindow = static_cast<TFormWindow*>(Widget());
  FFrame = new TFormFrame(FWindow);
  FFrame->hide();
  SetParentColor(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  // The frame hands back the bars (their components delete them), the client window (the
  // control's own, deleted last) and the pane's host, then what the form owns goes, then the
  // pane leaves its host (if its owner keeps it), then the frame.
  FFrame->ReleaseParts();
  DestroyComponents();
  if (FSidePaneHost != nullptr && FSidePaneHost->ControlCount() > 0) FSidePane->SetParent(nullptr);
  FSidePaneHost.reset();
  delete FFrame;
}

int TForm::BarsHeight() const {
  return (FMenu != nullptr ? GetSystemMetrics(SM_CYMENU) : 0) +
         (FStatusBar != nullptr ? StatusBarHeight : 0);
}

void TForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  const int Before = BarsHeight();
  FMenu = Value;
  FFrame->SetMenuBar(FMenu != nullptr ? FMenu->MenuBarWidget() : nullptr);
  SetHeight(Height() + BarsHeight() - Before);
}

void TForm::SetStatusBar(TStatusBar* Value) {
  if (Value == FStatusBar) return;
  const int Before = BarsHeight();
  FStatusBar = Value;
  FFrame->SetStatusBar(FStatusBar != nullptr ? FStatusBar->Widget() : nullptr);
  SetHeight(Height() + BarsHeight() - Before);
}

TWinControl* TForm::SidePane() const {
  return FSidePaneHost != nullptr && FSidePaneHost->ControlCount() > 0 ? FSidePane : nullptr;
}

void TForm::SetSidePane(TWinControl* Pane) {
  if (Pane == SidePane() && (Pane != nullptr || FSidePaneHost == nullptr)) return;
  // One layout of the client area at the end, at its final size.
  FResizing = true;
  if (FSidePaneHost != nullptr) {
    const int Extra = FSidePaneHost->Width() + FFrame->HandleWidth();
    FFrame->SetSidePane(nullptr, 0, 0);
    if (SidePane() != nullptr) FSidePane->SetParent(nullptr);
    FSidePaneHost.reset();
    FSidePane = nullptr;
    GrowWidth(-Extra);
  }
  if (Pane != nullptr) {
    const int ClientWidth = FFrame->width();
    const int PaneWidth = Pane->Width();
    FSidePaneHost = std::make_unique<TSidePaneHost>(this);
    FSidePaneHost->SetColor(Color());
    FSidePaneHost->SetFont(Font());
    FSidePaneHost->SetBounds(0, 0, PaneWidth, FFrame->height());
    FSidePane = Pane;
    Pane->SetParent(FSidePaneHost.get());
    FFrame->SetSidePane(FSidePaneHost->Widget(), ClientWidth, PaneWidth);
    GrowWidth(PaneWidth + FFrame->HandleWidth());
  }
  FResizing = false;
  ClientResized();
}

int TForm::SidePaneExtent() const {
  return SidePane() != nullptr ? SidePaneWidth() + FFrame->HandleWidth() : 0;
}

int TForm::SidePaneWidth() const { return SidePane() != nullptr ? FSidePaneHost->Width() : 0; }

void TForm::SetSidePaneWidth(int Value) {
  if (SidePane() == nullptr) return;
  const int Width = std::clamp(Value, 0, std::max(0, FFrame->width() - FFrame->HandleWidth()));
  FFrame->SetPaneWidth(Width);
  // Before the first show the splitter has not laid anything out yet.
  if (!FShownOnce) FSidePaneHost->SetBounds(0, 0, Width, FSidePaneHost->Height());
}

void TForm::GrowWidth(int Delta) {
  TRect Bounds = ScreenBounds();
  Bounds.Right += Delta;
  // A wider window stays on its screen: moved left as far as that takes, never past the
  // screen's left edge, then narrowed to the screen's width. Its height and top stay.
  if (Delta > 0) {
    const TRect Fitted = FitOnScreen(Bounds, AvailableScreenAreas());
    Bounds.Left = Fitted.Left;
    Bounds.Right = Fitted.Right;
  }
  SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  if (FShownOnce) FFrame->move(Bounds.Left, Bounds.Top);
}

void TForm::AppearanceChanged() {
  TWinControl::AppearanceChanged();
  if (FSidePaneHost != nullptr) {
    FSidePaneHost->SetColor(Color());
    FSidePaneHost->SetFont(Font());
  }
}

TRect TForm::ScreenBounds() const {
  if (!FShownOnce) return BoundsRect();
  // The position in the terms of move (the window's frame), the size of what lies inside.
  const QPoint Place = FFrame->pos();
  return {Place.x(), Place.y(), Place.x() + FFrame->width() + FrameWidth,
          Place.y() + FFrame->height() + FrameHeight};
}

QWidget* TForm::ClientWidget() const { return FWindow->Content(); }

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  FFrame->setWindowTitle(ToQString(Value));
}

TRect TForm::ClientRect() const {
  if (!FHandleAllocated) {
    const int Side = FSidePaneHost != nullptr ? FSidePaneHost->Width() + FFrame->HandleWidth() : 0;
    return {0, 0, Width() - FrameWidth - Side, Height() - FrameHeight - BarsHeight()};
  }
  return {0, 0, FWindow->viewport()->width(), FWindow->viewport()->height()};
}

int TForm::VertScrollRange() const { return ChildrenBottom(); }

int TForm::VertScrollPosition() const { return FWindow->verticalScrollBar()->value(); }

void TForm::BoundsChanged() {
  FFrame->resize(std::max(1, Width() - FrameWidth), std::max(1, Height() - FrameHeight));
}

void TForm::ClientResized() {
  if (!FHandleAllocated || FResizing) return;
  FResizing = true;
  ++FClientLayouts;
  AlignTree();
  FWindow->UpdateScrolling(VertScrollRange());
  // Showing or hiding the scroll bar narrows or widens the client area once more.
  AlignTree();
  FWindow->UpdateScrolling(VertScrollRange());
  FResizing = false;
}

void TForm::AlignControls() {
  TWinControl::AlignControls();
  if (FHandleAllocated && !FResizing) FWindow->UpdateScrolling(VertScrollRange());
}

void TForm::Show() {
  if (!FShownOnce) {
    FShownOnce = true;
    FHandleAllocated = true;
    BoundsChanged();
    if (FPosition == poScreenCenter) {
      // Centred once, on the first show: (screen size - window size) div 2, at least 0.
      // Height holds the bars, so the whole outer size is centred.
      const QScreen* Screen =
          FFrame->screen() != nullptr ? FFrame->screen() : QGuiApplication::primaryScreen();
      const QSize ScreenSize = Screen != nullptr ? Screen->size() : QSize(0, 0);
      FFrame->move(std::max(0, (ScreenSize.width() - Width()) / 2),
                   std::max(0, (ScreenSize.height() - Height()) / 2));
    } else {
      FFrame->move(Left(), Top());
    }
  }
  // Showing lays the client area out when it brings a resize (the first show always does);
  // a second layout of the same size would only repeat it.
  const int Layouts = FClientLayouts;
  FWindow->show();
  FFrame->show();
  if (FClientLayouts == Layouts) ClientResized();
}

void TForm::Close() { FFrame->close(); }

void TForm::RestoreBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const TRect Fitted =
      FitOnScreen({ALeft, ATop, ALeft + AWidth, ATop + AHeight}, AvailableScreenAreas());
  SetPosition(poDesigned);
  SetBounds(Fitted.Left, Fitted.Top, Fitted.Width(), Fitted.Height());
}

TRect FitOnScreen(const TRect& Saved, std::span<const TRect> Screens) {
  const TRect* Area = nullptr;
  long long Overlap = -1;
  for (const TRect& Screen : Screens) {
    if (Screen.Width() <= 0 || Screen.Height() <= 0) continue;
    const long long Width =
        std::max(0, std::min(Saved.Right, Screen.Right) - std::max(Saved.Left, Screen.Left));
    const long long Height =
        std::max(0, std::min(Saved.Bottom, Screen.Bottom) - std::max(Saved.Top, Screen.Top));
    if (Width * Height > Overlap) {
      Overlap = Width * Height;
      Area = &Screen;
    }
  }
  if (Area == nullptr) return Saved;
  const int Width = std::clamp(Saved.Width(), 0, Area->Width());
  const int Height = std::clamp(Saved.Height(), 0, Area->Height());
  const int Left = std::clamp(Saved.Left, Area->Left, Area->Right - Width);
  const int Top = std::clamp(Saved.Top, Area->Top, Area->Bottom - Height);
  return {Left, Top, Left + Width, Top + Height};
}

void TForm::RunOnDestroy() {
  if (FOnDestroyRun) return;
  FOnDestroyRun = true;
  // A form whose creation failed part way is only taken apart. Nothing can take an exception
  // from OnDestroy: the form goes on being destroyed, often from a destructor.
  if (FLoaded && OnDestroy) Dispatch([this] { OnDestroy(this); });
}

void TForm::BeforeDestruction() {
  FFrame->hide();
  RunOnDestroy();
}

bool TForm::SetProperty(const std::string& Name, const TPropertyValue& Value,
                        const TFormBindings& Bindings) {
  if (Name == "Caption")
    SetCaption(Value.AsString());
  else if (Name == "Position")
    SetPosition(Value.AsEnum(PositionNames));
  else if (Name == "VertScrollBar.Tracking")
    FVertScrollBar.Tracking = Value.AsBoolean();
  else if (Name == "VertScrollBar.Increment")
    FVertScrollBar.Increment = Value.AsInteger();
  else if (Name == "OnCreate")
    OnCreate = Bindings.Handler(Value);
  else if (Name == "OnDestroy")
    OnDestroy = Bindings.Handler(Value);
  // Layout is in logical pixels, so the design-time resolution needs no scaling.
  else if (Name == "PixelsPerInch" || Name == "TextHeight")
    Value.AsInteger();
  else if (Name == "OldCreateOrder")
    Value.AsBoolean();  // OnCreate always follows loading
  else
    return TWinControl::SetProperty(Name, Value, Bindings);
  return true;
}

void TForm::Load() {
  TFormBindings Bindings;
  DeclareBindings(Bindings);
  const TObjectDescription Description = ParseFormDescription(FormDescription());
  SetName(Description.Name);
  for (const auto& [Name, Value] : Description.Properties)
    if (!SetProperty(Name, Value, Bindings))
      Value.Fail(Description.ClassName + " has no property " + Name);
  LoadChildren(Description, this, Bindings);
  if (const std::string Missing = Bindings.UnboundField(); !Missing.empty())
    throw TFormDescriptionError(Description.Line, "no control named " + Missing);
  if (OnCreate) OnCreate(this);
  FLoaded = true;
}

void TForm::LoadChildren(const TObjectDescription& Description, TWinControl* Parent,
                         const TFormBindings& Bindings) {
  for (const TObjectDescription& Child : Description.Children) {
    if (LoadComponent(Child, Parent, Bindings)) continue;
    TControl* Control = NewControlOfClass(Child.ClassName, this);
    if (Control == nullptr)
      throw TFormDescriptionError(Child.Line, "unknown control class " + Child.ClassName);
    Control->SetName(Child.Name);
    if (Bindings.HasField(Child.Name) && !Bindings.BindField(Child.Name, Control))
      throw TFormDescriptionError(Child.Line,
                                  Child.Name + " is not of the class its field expects");
    Control->SetParent(Parent);
    for (const auto& [Name, Value] : Child.Properties)
      if (!Control->SetProperty(Name, Value, Bindings))
        Value.Fail(Child.ClassName + " has no property " + Name);
    if (!Child.Children.empty()) {
      auto* Container = dynamic_cast<TWinControl*>(Control);
      if (Container == nullptr)
        throw TFormDescriptionError(Child.Line, Child.Name + " cannot hold controls");
      LoadChildren(Child, Container, Bindings);
    }
  }
}

bool TForm::LoadComponent(const TObjectDescription& Description, TComponent* Parent,
                          const TFormBindings& Bindings) {
  TComponent* Component = NewComponentOfClass(Description.ClassName, this);
  if (Component == nullptr) return false;
  Component->SetName(Description.Name);
  if (Bindings.HasField(Description.Name) && !Bindings.BindField(Description.Name, Component))
    throw TFormDescriptionError(Description.Line,
                                Description.Name + " is not of the class its field expects");
  auto* Item = dynamic_cast<TMenuItem*>(Component);
  if (auto* Menu = dynamic_cast<TMainMenu*>(Component)) {
    if (Parent != this)
      throw TFormDescriptionError(Description.Line, "a main menu belongs to the form itself");
    if (FMenu == nullptr) SetMenu(Menu);
  } else if (auto* Bar = dynamic_cast<TStatusBar*>(Component)) {
    if (Parent != this)
      throw TFormDescriptionError(Description.Line, "a status bar belongs to the form itself");
    if (FStatusBar == nullptr) SetStatusBar(Bar);
  } else if (Item != nullptr) {
    if (auto* ParentMenu = dynamic_cast<TMainMenu*>(Parent))
      ParentMenu->Add(Item);
    else if (auto* ParentItem = dynamic_cast<TMenuItem*>(Parent))
      ParentItem->Add(Item);
    else
      throw TFormDescriptionError(Description.Line, "a menu item belongs to a menu");
  }
  SetProperties(Component, Description, Bindings);
  for (const TObjectDescription& Child : Description.Children) {
    const bool Nested = (Item != nullptr || dynamic_cast<TMainMenu*>(Component) != nullptr) &&
                        Child.ClassName == "TMenuItem";
    if (!Nested)
      throw TFormDescriptionError(Child.Line, Description.Name + " cannot hold " + Child.Name);
    LoadComponent(Child, Component, Bindings);
  }
  return true;
}

// ---- TApplication ----

namespace {

bool Ending = false;

// Closes a window as Esc or Cancel would. A message box answers with its escape button (No,
// Cancel, or its only one), so a question such as whether to replace a file is answered no.
void Dismiss(QWidget* Window) {
  if (auto* Box = qobject_cast<QMessageBox*>(Window)) Box->close();
  if (!Window->isVisible()) return;
  if (auto* Dialog = qobject_cast<QDialog*>(Window))
    Dialog->reject();
  else
    Window->close();
}

void DismissDialogs() {
  while (QWidget* Popup = QApplication::activePopupWidget()) {
    Popup->close();
    if (QApplication::activePopupWidget() == Popup) break;
  }
  // Innermost first: a question asked from within a dialog is answered before that dialog goes.
  while (QWidget* Modal = QApplication::activeModalWidget()) {
    Dismiss(Modal);
    if (QApplication::activeModalWidget() == Modal) break;
  }
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (Window->isVisible() && qobject_cast<QDialog*>(Window) != nullptr) Dismiss(Window);
}

}  // namespace

bool ApplicationEnding() { return Ending; }

TApplication::TApplication(int& Argc, char** Argv)
    : TComponent(nullptr), FApp(std::make_unique<QApplication>(Argc, Argv)) {
  // Caught before any form is made: a request during the bring-up waits for the loop.
  FEndRequests = std::make_unique<TEndRequests>(
      [this](int Status, bool Now) { Dispatch([&] { EndRequested(Status, Now); }); });
}

TApplication::~TApplication() {
  // Forms go while the Qt application still exists, and while the signals are still caught, so
  // one cannot cut short what their OnDestroy does.
  FMainForm = nullptr;
  DestroyComponents();
  FEndRequests->Stop(FEndStatus.has_value());
  Ending = false;
}

void TApplication::Initialize() { QApplication::setQuitOnLastWindowClosed(true); }

int TApplication::Run() {
  if (FMainForm == nullptr) return 0;
  FMainForm->Show();
  FRunning = true;
  // A request that came while the forms were being made closes the form once the loop runs.
  if (FEndStatus)
    QMetaObject::invokeMethod(
        FApp.get(), [this] { Dispatch([this] { CloseMainForm(); }); }, Qt::QueuedConnection);
  const int Status = QApplication::exec();
  FRunning = false;
  return FEndStatus.value_or(Status);
}

void TApplication::EndRequested(int Status, bool Now) {
  // One end: a further request changes nothing and cannot cut it short.
  if (FEndStatus) return;
  FEndStatus = Status;
  Ending = true;
  DismissDialogs();
  if (FMainForm == nullptr) return;
  if (FRunning) CloseMainForm();
  if (Now) FMainForm->RunOnDestroy();
}

void TApplication::CloseMainForm() {
  // As the close button does: the loop ends with the last window, and the form's destruction
  // after it runs OnDestroy. A form that stays open does not keep the program from ending.
  FMainForm->Close();
  if (FMainForm->Widget()->window()->isVisible()) QCoreApplication::exit();
}

void ShowException(const std::string& Program) {
  std::string Message;
  try {
    throw;
  } catch (const std::exception& Error) {
    Message = Error.what();
  } catch (...) {
    Message = "an exception of unknown type";
  }
  std::fprintf(stderr, "%s: %s\n", Program.c_str(), Message.c_str());
  ShowFatalMessageWithoutConsole(Program, Message);
}

std::string ProgramName(const char* Path) {
  if (Path == nullptr || *Path == 0) return "application";
  return std::filesystem::path(Path).filename().string();
}

void TerminateOnException() noexcept {
  ShowException(ProgramName(QCoreApplication::arguments().value(0).toStdString().c_str()));
  // The program's state is unknown, so nothing more of it runs: no handler, no destructor.
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}
