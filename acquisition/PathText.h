#pragma once
// Paths as texts in UTF-8, the encoding of every text of the program, on Windows too, where
// std::filesystem::path::string() and path(std::string) use the ANSI code page instead.

#include <filesystem>
#include <string>

std::string PathText(const std::filesystem::path& Path);
std::filesystem::path PathFromText(const std::string& Text);
