#pragma once
// The channel table as a file people edit in a spreadsheet or a text editor: CSV (RFC 4180)
// in UTF-8, a header line naming the columns channel,name,unit,scale,offset,low,high,shown and
// the alarm columns deadband,delay,latch in any order (only channel required), one row per channel
// that differs from the identity, `.` as the decimal point whatever the locale. A bad file is
// refused whole, with one message
// "<file>:<line>:<column>: <what>" (the column counts characters from 1).

#include <cstddef>
#include <string>
#include <string_view>

#include "ChannelTable.h"

// Larger files are refused before anything is read of them.
constexpr std::size_t TableFileLimit = 1024 * 1024;

// Table becomes what Text describes (channels without a row the identity); on a refusal Table
// stays as it was and Error says why, naming FileName.
bool ParseTable(std::string_view Text, const std::string& FileName, TChannelTable& Table,
                std::string& Error);
// The same from the file at Path (UTF-8).
bool ReadTableFile(const std::string& Path, TChannelTable& Table, std::string& Error);

// The header and every channel's row, LF line ends; numbers in the shortest form that reads
// back to the same double, so ParseTable gives back an equal table.
std::string TableText(const TChannelTable& Table);
// Writes TableText to a scratch file beside Path, synced, and renames it over Path, so a failed
// write leaves any earlier file whole. Error is "<file>: <what>: <the system's reason>".
bool WriteTableFile(const std::string& Path, const TChannelTable& Table, std::string& Error);
