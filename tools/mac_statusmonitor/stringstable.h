// Text tables of the series' resources: ".strings" property lists of text
// keys and text values ("key" = "value"; with comments), in UTF-8 or UTF-16
// with a byte-order mark.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vx::statusmonitor {

using StringsTable = std::map<std::string, std::string>;

// The table in `text`; nullopt when it is not a strings table.
std::optional<StringsTable> ParseStrings(const std::string& text);
// The table in the file; nullopt when it is missing or unreadable.
std::optional<StringsTable> LoadStrings(const std::string& path);

// A text is present when it is not empty after trimming blanks and line ends.
bool Present(const std::string& text);

} // namespace vx::statusmonitor
