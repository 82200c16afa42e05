// The simulated board's library, bound as the program binds it: from the folder of the running
// executable, where the build puts it beside the bench programs.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Acquisition.h"
#include "LibraryBinding.h"

// Throws with the binding's reason when the library is not there.
inline std::unique_ptr<TDeviceLibrary> BindSimulatedBoard() {
  std::string Reason;
  std::unique_ptr<TDeviceLibrary> Library = BindDeviceLibrary(Reason);
  if (!Library) throw std::runtime_error(Reason);
  return Library;
}

inline TAcquisition SimulatedBoard() { return TAcquisition(BindSimulatedBoard()); }
