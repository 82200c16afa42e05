#pragma once
// The recorder's argument values that need more than a number: channel lists and durations.
// Each parser accepts the whole text or nothing, and says what is wrong in a short phrase.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A channel's number by its name in the channel table, if one has that name.
using TChannelNames = std::function<std::optional<int>(std::string_view Name)>;

// "0-7,64,100-127": channels and inclusive ranges, in the order given, each channel once. With
// Names, an item may also be a channel's name ("Inlet,Outlet,8-15").
bool ParseChannels(std::string_view Text, std::vector<int>& Channels, std::string& Error,
                   const TChannelNames& Names = nullptr);

// A whole or decimal number with its unit: "250ms", "90s", "1.5m", "2h". At least one
// microsecond, unless AllowZero.
bool ParseDuration(std::string_view Text, bool AllowZero, std::chrono::microseconds& Duration,
                   std::string& Error);
