#pragma once
// Times and numbers as the program's files write them: the recordings' rows, their sidecars
// and the event logs alike, so that one reader takes what any of them wrote.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "2024-05-01T12:34:56.789Z": the time rounded down to the millisecond.
void AppendUtcTime(std::string& Out, std::chrono::system_clock::time_point Time);

// "2024-05-01T12:34:56.789Z" as milliseconds since the epoch; none when it is not that form
// or not a real date and time.
std::optional<int64_t> ParseUtcMs(std::string_view Text);

// The shortest text that reads back to the same double; "NaN", "+Inf", "-Inf" otherwise.
void AppendRawReading(std::string& Out, double Reading);
