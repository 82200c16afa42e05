// The general real form alone: one byte picks the decimal separator, the next eight are the
// double (any bit pattern: NaN payloads, infinities, subnormals, -0.0).
#include "FuzzInput.h"
#include "GeneralForm.h"
#include "NumberText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const std::string_view Separator = SeparatorFor(Input.Take<std::uint8_t>());
  const double Value = Input.Take<double>();
  CheckGeneralForm(Value, Separator, FormatGeneral(Value, Separator));

  // Appending keeps what was there.
  std::string Text = "Ch 7: ";
  AppendGeneral(Text, Value, Separator);
  FUZZ_REQUIRE(Text == "Ch 7: " + FormatGeneral(Value, Separator));
  return 0;
}
