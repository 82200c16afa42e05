/*
 * Copies UTF-8 units between char8_t and char strings, leaving path conversion to std::filesystem.
 */
#include "PathText.h"

std::string PathText(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

std::filesystem::path PathFromText(const std::string& Text) {
  return std::filesystem::path(std::u8string(Text.begin(), Text.end()));
}
