// The main menu of a form and its items. An item with items of its own opens a submenu; the
// others run OnClick when chosen or when their ShortCut is pressed while enabled.
#pragma once

#include "Classes.h"
#include "Types.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  // '&' marks the mnemonic; "-" makes the item a separator line.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // A key text such as "F5" or "Ctrl+R"; empty for none.
  const std::string& ShortCut() const { return FShortCut; }
  void SetShortCut(const std::string& Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* Item);

  TNotifyEvent OnClick;
  // Chooses the item as the user would: OnClick runs only while the item is enabled.
  void Click();

  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

  // Platform side: the action that stands for this item in its parent.
  QAction* Action() const;

 private:
  friend class TMainMenu;
  void Remove(TMenuItem* Item);
  void ApplyState();
  void Rebuild();
  void RebuildParent();

  std::string FCaption;
  std::string FShortCut;
  bool FEnabled = true;
  bool FChecked = false;
  TMenuItem* FParent = nullptr;
  class TMainMenu* FMenu = nullptr;  // the main menu holding this item at the top
  std::vector<TMenuItem*> FItems;
  std::unique_ptr<QAction> FAction;
  std::unique_ptr<QMenu> FSubmenu;  // made when the first item is added
};

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  void Add(TMenuItem* Item);

  // Platform side: the menu bar widget a form places above its client area.
  QWidget* MenuBarWidget() const;

 private:
  friend class TMenuItem;
  void Remove(TMenuItem* Item);
  void Rebuild();

  std::vector<TMenuItem*> FItems;
  std::unique_ptr<QMenuBar> FBar;
};
