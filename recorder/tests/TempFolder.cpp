#include "TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

TTempFolder::TTempFolder() {
  std::string Template =
      (std::filesystem::temp_directory_path() / "qscan-recorder-XXXXXX").string();
  if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = Template;
}

TTempFolder::~TTempFolder() {
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

std::string TTempFolder::File(const char* Name) const { return (FPath / Name).string(); }

std::string ReadWhole(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

void WriteWhole(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}
