/*
 * Builds the text by returning early where no path is given or the file does not exist, so the
 * byte search of the library file, the one slow step, runs only for a file that is there.
 */
#include "AboutText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "LibraryBinding.h"
#include "PathText.h"

bool IsSimulatedBoardFile(const std::filesystem::path& Library) {
  constexpr std::string_view Marker = "ORVANE simulator";
  std::ifstream File(Library, std::ios::binary);
  // A file that cannot be opened gives false, which AboutText words the same as a file without the
  // marker.
  if (!File) return false;
  // Read in blocks that overlap by the marker's length, so a marker across two blocks is found.
  std::vector<char> Block(64 * 1024);
  std::size_t Kept = 0;
  while (File) {
    File.read(Block.data() + Kept, static_cast<std::streamsize>(Block.size() - Kept));
    const std::size_t Size = Kept + static_cast<std::size_t>(File.gcount());
    if (std::search(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Size),
                    Marker.begin(),
                    Marker.end()) != Block.begin() + static_cast<std::ptrdiff_t>(Size))
      return true;
    // The marker has 16 characters, so the last 15 bytes are carried to the front of the block:
    // enough to complete a split marker, too few to hold a whole one.
    Kept = std::min(Size, Marker.size() - 1);
    std::copy(Block.begin() + static_cast<std::ptrdiff_t>(Size - Kept),
              Block.begin() + static_cast<std::ptrdiff_t>(Size), Block.begin());
    if (File.gcount() == 0) break;
  }
  return false;
}

std::string AboutText(const std::string& Version, const std::filesystem::path& Library) {
  std::string Text = "QUILLON Scan " + Version + "\n\nDevice library: ";
  if (Library.empty()) return Text + "given by the caller";
  Text += PathText(Library);
  if (!std::filesystem::exists(Library)) return Text + " (missing)";
  return Text +
         (IsSimulatedBoardFile(Library) ? "\nThe simulated board." : "\nNot the simulated board.");
}
