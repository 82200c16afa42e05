// Panels: plain windowed containers with their own colour and an optional bevel.
#pragma once

#include "Controls.h"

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
