// Capability containers as a TWAIN host builds and reads them. Reading
// checks the byte layout exactly: the handle's size must be what the
// container's type, item type and item count make (one value 8 bytes,
// enumeration n * size + 20, array n * size + 12), and an enumeration's
// indexes must lie in its list, so a data source that lays a container out
// wrongly is caught instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/twain/twain.h"

namespace twainhost {

// Bytes of one item of the type (the TWAIN standard's sizes); 0 for a type
// it does not know.
std::size_t ItemSize(TW_UINT16 itemType);

// A container read back. Items are the raw bits of each item, widened (a
// TW_FIX32 as Whole in the low 16 bits and Frac in the high 16 bits, as it
// lies in memory); signed types are sign-extended.
struct Container
{
    TW_UINT16 conType = 0;
    TW_UINT16 itemType = 0;
    std::vector<std::int64_t> items;
    TW_UINT32 currentIndex = 0; // enumerations
    TW_UINT32 defaultIndex = 0;
};

// New containers for MSG_SET (the caller passes them on and disposes of
// them); null when the item type has no size or memory runs out.
Handle MakeOneValue(TW_UINT16 itemType, std::int64_t item);
Handle MakeEnumeration(TW_UINT16 itemType, const std::vector<std::int64_t>& items,
                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex);
Handle MakeArray(TW_UINT16 itemType, const std::vector<std::int64_t>& items);

// False with the reason in *error when the container is not laid out as its
// type says (or the type is one this host does not read).
bool ReadContainer(TW_UINT16 conType, Handle container, Container* out, std::string* error);

// TW_FIX32 and its raw 32-bit form (Whole low, Frac high).
TW_FIX32 ToFix32(double value);
double FromFix32(TW_FIX32 value);
std::int64_t Fix32Bits(double value);
double Fix32FromBits(std::int64_t bits);

} // namespace twainhost
