// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends: nothing left by an earlier run can change what the test sees.
#pragma once

#include <filesystem>

class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};
