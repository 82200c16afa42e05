#include "TempFolder.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>

TTempFolder::TTempFolder() {
  const std::filesystem::path Base = std::filesystem::temp_directory_path();
  // Random names, with the clock mixed in for a random device that repeats itself; creating the
  // folder is what claims a name, so two tests never share one.
  std::mt19937_64 Names(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "qscan-test-%012llx",
                  static_cast<unsigned long long>(Names() & 0xFFFFFFFFFFFFULL));
    if (std::filesystem::create_directory(Base / Name)) {
      FPath = Base / Name;
      std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      return;
    }
  }
  throw std::runtime_error("no fresh folder could be made in " + Base.string());
}

TTempFolder::~TTempFolder() {
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}
