// Owning handles and small typed accessors for property-list values
// (libplist). Parameter dictionaries, notifications and the module's
// capability file are plist values; code reads them through these helpers,
// which answer "nothing" for a missing key or a value of another type instead
// of trusting what a dictionary holds.
//
// Integers: libplist keeps every integer as an unsigned 64-bit value. A
// negative number is stored as its two's complement and read back by
// IntValue, so -1 round-trips.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::ica {

struct PlistFree
{
    void operator()(void* p) const noexcept { plist_free(static_cast<plist_t>(p)); }
};
// Owns one value (and with it everything inside it).
using PlistPtr = std::unique_ptr<void, PlistFree>;

PlistPtr NewDict();
PlistPtr NewArray();
// A deep copy; null for null.
PlistPtr Copy(plist_t value);

bool IsDict(plist_t value);
bool IsArray(plist_t value);

// dict[key]; null when dict is not a dictionary or has no such key.
plist_t DictGet(plist_t dict, std::string_view key);
// The keys of a dictionary in its order (empty for anything else).
std::vector<std::string> DictKeys(plist_t dict);
std::uint32_t ArraySize(plist_t array);                // 0 for anything but an array
plist_t ArrayItem(plist_t array, std::uint32_t index); // null past the end

// Numbers: an integer, a real or a boolean (as 0 or 1).
std::optional<double> NumberValue(plist_t value);
// An integer, or a real with no fraction; nothing for anything else.
std::optional<std::int64_t> IntValue(plist_t value);
// A boolean, or a number (non-zero is true).
std::optional<bool> BoolValue(plist_t value);
std::optional<std::string> StringValue(plist_t value);
// The bytes of a data value; false for anything else.
bool DataValue(plist_t value, std::vector<std::uint8_t>* bytes);

// Two values equal as Image Capture compares parameter values: numbers by
// value whatever their type, everything else by type and content.
bool ValuesEqual(plist_t a, plist_t b);

// dict[key] = value; the dictionary takes ownership. Nothing happens (and the
// value is freed) when dict is not a dictionary.
void DictSet(plist_t dict, std::string_view key, PlistPtr value);
void DictSetInt(plist_t dict, std::string_view key, std::int64_t value);
void DictSetReal(plist_t dict, std::string_view key, double value);
void DictSetBool(plist_t dict, std::string_view key, bool value);
void DictSetString(plist_t dict, std::string_view key, std::string_view value);
void DictSetData(plist_t dict, std::string_view key, const void* bytes, std::size_t size);
void DictRemove(plist_t dict, std::string_view key);
// Removes every entry.
void DictClear(plist_t dict);
void ArrayAppend(plist_t array, PlistPtr value);

PlistPtr Int(std::int64_t value);
PlistPtr String(std::string_view value);

// The value as XML text (for logs); "" for null.
std::string ToXml(plist_t value);
// Reads an XML or binary property-list file; null when it cannot be read or
// parsed.
PlistPtr ReadPlistFile(const std::string& path);

} // namespace vx::ica
