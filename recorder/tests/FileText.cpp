#include "FileText.h"

#include <fstream>
#include <sstream>

std::string FileIn(const TTempFolder& Folder, const char* Name) {
  return (Folder.Path() / Name).string();
}

std::string ReadWhole(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

void WriteWhole(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}
