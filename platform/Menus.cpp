/*
 * Builds menus from items that each own a Qt action, and a submenu once they have been given items
 * of their own. Items and menus point at each other without ownership: adding takes an item out of
 * its former place, and either side's destruction clears the other's pointer. A property change is
 * pushed to the action, while a change of structure refills the Qt menu from the item list.
 */
#include "Menus.h"

#include "FormDescription.h"
#include "QtSupport.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* AOwner)
    : TComponent(AOwner), FAction(std::make_unique<QAction>()) {
  QObject::connect(FAction.get(), &QAction::triggered, [this] { Dispatch([this] { Click(); }); });
}

TMenuItem::~TMenuItem() {
  // Pointers are cleared directly, not through Remove, which would erase from FItems during this
  // loop.
  for (TMenuItem* Item : FItems) Item->FParent = nullptr;
  // The holder's list must not keep a pointer to a destroyed item, since each Rebuild asks every
  // listed item for its action.
  if (FParent != nullptr) FParent->Remove(this);
  if (FMenu != nullptr) FMenu->Remove(this);
}

QAction* TMenuItem::Action() const {
  // Shortcuts of a submenu's items work while the submenu's own action is in the window.
  return FSubmenu != nullptr ? FSubmenu->menuAction() : FAction.get();
}

void TMenuItem::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  ApplyState();
}

void TMenuItem::SetShortCut(const std::string& Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  ApplyState();
}

void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  ApplyState();
}

void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  ApplyState();
}

void TMenuItem::ApplyState() {
  // A caption of "-" makes a separator line, and its text is left empty so that no dash shows.
  const bool Separator = FCaption == "-";
  FAction->setSeparator(Separator);
  FAction->setText(Separator ? QString() : ToQString(FCaption));
  FAction->setShortcut(QKeySequence(ToQString(FShortCut)));
  FAction->setEnabled(FEnabled);
  FAction->setCheckable(FChecked);
  FAction->setChecked(FChecked);
  if (FSubmenu != nullptr) {
    FSubmenu->setTitle(ToQString(FCaption));
    FSubmenu->menuAction()->setEnabled(FEnabled);
  }
}

void TMenuItem::Add(TMenuItem* Item) {
  if (Item->FParent != nullptr) Item->FParent->Remove(Item);
  if (Item->FMenu != nullptr) Item->FMenu->Remove(Item);
  Item->FParent = this;
  FItems.push_back(Item);
  if (FSubmenu == nullptr) {
    FSubmenu = std::make_unique<QMenu>();
    // The new submenu has neither title nor enabled state until this copies them from the item.
    ApplyState();
    RebuildParent();  // this item now stands for its submenu
  }
  Rebuild();
}

void TMenuItem::Remove(TMenuItem* Item) {
  std::erase(FItems, Item);
  Item->FParent = nullptr;
  Rebuild();
}

void TMenuItem::Rebuild() {
  if (FSubmenu == nullptr) return;
  // clear() deletes only actions the menu itself owns; these belong to the items or their
  // submenus, so they survive to be added again in list order.
  FSubmenu->clear();
  for (TMenuItem* Item : FItems) FSubmenu->addAction(Item->Action());
}

void TMenuItem::RebuildParent() {
  if (FParent != nullptr) FParent->Rebuild();
  if (FMenu != nullptr) FMenu->Rebuild();
}

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(this);
}

bool TMenuItem::SetProperty(const std::string& Name, const TPropertyValue& Value,
                            const TFormBindings& Bindings) {
  if (Name == "Caption")
    SetCaption(Value.AsString());
  else if (Name == "ShortCut") {
    // Qt takes an unknown key name as a sequence of one unknown key.
    const QKeySequence Keys(ToQString(Value.AsString()));
    // Keys[0] is read only when the sequence has a key. Empty text is let through below and clears
    // the shortcut.
    const bool Known = !Keys.isEmpty() && Keys[0].key() != Qt::Key_unknown;
    if (!Known && !Value.Text.empty()) Value.Fail("'" + Value.Text + "' is not a key");
    SetShortCut(Value.Text);
  } else if (Name == "Enabled")
    SetEnabled(Value.AsBoolean());
  else if (Name == "Checked")
    SetChecked(Value.AsBoolean());
  else if (Name == "OnClick")
    OnClick = Bindings.Handler(Value);
  else
    return TComponent::SetProperty(Name, Value, Bindings);
  return true;
}

// ---- TMainMenu ----

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), FBar(std::make_unique<QMenuBar>()) {}

TMainMenu::~TMainMenu() {
  // The items are not deleted here; one that outlives the menu must not call Remove on it from its
  // own destructor.
  for (TMenuItem* Item : FItems) Item->FMenu = nullptr;
}

QWidget* TMainMenu::MenuBarWidget() const { return FBar.get(); }

void TMainMenu::Add(TMenuItem* Item) {
  if (Item->FParent != nullptr) Item->FParent->Remove(Item);
  if (Item->FMenu != nullptr) Item->FMenu->Remove(Item);
  Item->FMenu = this;
  FItems.push_back(Item);
  Rebuild();
}

void TMainMenu::Remove(TMenuItem* Item) {
  std::erase(FItems, Item);
  Item->FMenu = nullptr;
  Rebuild();
}

void TMainMenu::Rebuild() {
  FBar->clear();
  for (TMenuItem* Item : FItems) FBar->addAction(Item->Action());
}
