#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <string>

class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  std::string File(const char* Name) const;

 private:
  std::filesystem::path FPath;
};

std::string ReadWhole(const std::string& Path);
void WriteWhole(const std::string& Path, const std::string& Text);
