// Conversion of the printer's error flags and error codes into the message
// numbers of the status texts (fatal errors 2001 to 2463, cover-open flags
// from 201 upward, ...). The tables are built when the module is loaded and
// only read afterwards, so lookups may run on any thread. No decode path
// uses them yet: the status monitor works from the status list instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace infomodule {

// Message-number ranges of the two best-known tables.
constexpr int kFatalErrorMessageFirst = 2001;
constexpr int kFatalErrorMessageLast = 2463;
constexpr int kCoverOpenMessageFirst = 201;

// One ordered table: device code or flag -> message number.
class ErrorConvTable
{
public:
    struct Entry
    {
        std::uint32_t code;
        int message;
    };

    ErrorConvTable() = default;
    // Orders the entries by code; for a code listed twice the first entry
    // given wins, as a sequential search of the list would find it.
    explicit ErrorConvTable(std::vector<Entry> entries);

    std::optional<int> Lookup(std::uint32_t code) const;
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<Entry> m_entries; // ordered by code, codes unique
};

// The module's eighteen conversion tables.
constexpr std::size_t kErrorTableCount = 18;
enum ErrorTableIndex : std::size_t
{
    kFatalErrorCodes = 0, // fatal error codes -> 2001..2463
    kCoverOpenFlags = 1,  // cover-open flag bits -> 201 upward
    // 2 .. 17: further flag and code groups of the device
};

// Message number for `code` in table `index`, or nothing when the table has no
// entry for it or the index names no table.
std::optional<int> LookupErrorMessage(std::size_t index, std::uint32_t code);
std::size_t ErrorTableSize(std::size_t index);

} // namespace infomodule
