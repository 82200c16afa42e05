#pragma once
// A recording's bytes for the reader's passes, from a file or from memory, in pieces small
// enough to report progress between them, with the format the content shows and the sidecar.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RowFormat.h"

constexpr std::size_t ChunkBytes = 64 * 1024;

class TRecordingSource {
 public:
  virtual ~TRecordingSource() = default;
  // The size found when opened; a pass reads no further.
  virtual uint64_t Size() const = 0;
  // Back to the first byte.
  virtual bool Rewind(std::string& Error) = 0;
  // The next piece of at most ChunkBytes, empty at the end; false with Error on a failed read.
  virtual bool Next(std::string_view& Chunk, std::string& Error) = 0;
};

struct TOpenedRecording {
  std::string Name;  // for messages
  std::unique_ptr<TRecordingSource> Source;
  TRowFormat Format = rfCsv;
  std::optional<std::string> Sidecar;  // its text
  std::string SidecarName;
  std::string Note;  // a sidecar that could not be read
};

// The file at Path and its sidecar. False with "<file>: <what>" when it cannot be read.
bool OpenRecordingFile(const std::string& Path, TOpenedRecording& Opened, std::string& Error);
// Bytes kept by the caller for as long as Opened is used.
bool OpenRecordingBytes(std::string_view Bytes, const std::string& Name,
                        const std::optional<std::string>& Sidecar, TOpenedRecording& Opened,
                        std::string& Error);

// JSON Lines when the first thing past a byte order mark and blanks is '{', CSV when it is
// anything else; for blanks alone, what the name's extension says.
TRowFormat DetectFormat(std::string_view Start, const std::string& Name);
