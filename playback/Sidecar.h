#pragma once
// Reading a recording's sidecar (NAME.meta.json, recordfile/RecordingMeta.h) back, and the
// columns a reader gives a recording with or without one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordingMeta.h"
#include "RecordingReader.h"

// The reader's columns for the names of a file's header. A sidecar that names other columns is
// passed over with a line in Note; SidecarUsed says whether it was taken.
std::vector<TPlaybackColumn> PlaybackColumns(const std::vector<std::string>& Names,
                                             const std::optional<std::string>& SidecarText,
                                             const std::string& SidecarName, bool& SidecarUsed,
                                             std::string& Note);

// Appends one line to a note of several.
void AddNote(std::string& Note, const std::string& Line);
// "; the 3 scans before this line were read", after a fault that ended the rows.
std::string ScansBefore(uint64_t Scans);
