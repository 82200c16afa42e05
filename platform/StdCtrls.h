// Text labels and push buttons.
#pragma once

#include "Controls.h"

// A label is opaque: it fills its area with its colour and draws its caption on one line, cut
// off at its edges.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);

  const std::string* AccessibleText() const override { return &FCaption; }
  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

 protected:
  void Paint(TCanvas& Canvas) override;
  bool Opaque() const override { return true; }
  void ParentChanged() override;

 private:
  void AdjustSize();

  std::string FCaption;
  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
};

// A push button. Its caption marks a mnemonic with '&' ("&Scan" answers Alt+S); Space and Enter
// press it when it has the focus.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TNotifyEvent OnClick;
  // Presses the button as a click would.
  void Click();

  bool SetProperty(const std::string& Name, const TPropertyValue& Value,
                   const TFormBindings& Bindings) override;

 protected:
  void AppearanceChanged() override;
  void ParentChanged() override;

 private:
  std::string FCaption;
};
