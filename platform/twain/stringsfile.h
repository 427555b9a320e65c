// String tables (".strings" files) of a bundle's localisation folders: the
// text form
//
//     /* comment */  "key" = "value";   // comment
//     unquotedKey = "value";
//     "key";                            (the key is its own value)
//
// in UTF-8 or in UTF-16 with a byte-order mark, with the escapes \n \t \r
// \" \\ \' \a \b \f \v, \ooo (octal) and \Uxxxx (a UTF-16 unit, surrogate
// pairs joined); or an XML or binary property list holding a dictionary of
// strings. The values come back in UTF-8.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vx::twain {

using StringTable = std::map<std::string, std::string>;

// False (with the line of the fault in *error) when the bytes are not a
// string table; *table then holds the entries read before the fault.
bool ParseStringTable(std::string_view bytes, StringTable* table, std::string* error);
// The same for a file (at most 16 MiB).
bool ReadStringTable(const std::string& path, StringTable* table, std::string* error);

} // namespace vx::twain
