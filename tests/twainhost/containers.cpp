/*
 * Builds TWAIN capability containers in Memory Manager handles, reads them back into a Container
 * of widened integers, and converts between double and TW_FIX32. PutItem and GetItem are
 * opposites: the Make functions store items through the first, and ReadContainer fetches them
 * through the second. ItemSize gives the stride in both directions, and Numeric keeps frames and
 * strings out, since an item travels as a 64-bit integer. ReadContainer checks the handle's size
 * before it touches the items, so the size formulas of the Make functions and of its own checks
 * must change together.
 */
#include "tests/twainhost/containers.h"

#include <cmath>
#include <cstring>

namespace twainhost {
namespace {

// Stores the low ItemSize bytes of the value, so negative numbers keep their two's complement
// form: -1 as TWTY_INT16 becomes FF FF. The target must have room for that many bytes; memcpy
// spares it any alignment.
void PutItem(std::uint8_t* at, TW_UINT16 type, std::int64_t value)
{
    const std::size_t size = ItemSize(type);
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(bits >> (8 * i)); // little-endian, as x86-64 holds it
    std::memcpy(at, bytes, size < 8 ? size : 8);
}

std::int64_t GetItem(const std::uint8_t* at, TW_UINT16 type)
{
    switch (type) {
    case TWTY_INT8:
        return std::int8_t(at[0]);
    case TWTY_UINT8:
        return at[0];
    case TWTY_INT16: {
        std::int16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    case TWTY_INT32: {
        std::int32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    // TWTY_UINT32 and TWTY_FIX32 end here and are zero-extended. Types wider than four bytes do
    // not arrive, because ReadContainer turns them away with Numeric first.
    default: {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

// Relies on the numbering of the TWTY constants, where the number types run from TWTY_INT8 (0) to
// TWTY_FIX32 (7) and frames and strings follow.
bool Numeric(TW_UINT16 type) { return type <= TWTY_FIX32; }

} // namespace

std::size_t ItemSize(TW_UINT16 itemType)
{
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
        return 4;
    case TWTY_FRAME:
        return sizeof(TW_FRAME);
    case TWTY_STR32:
        return sizeof(TW_STR32);
    case TWTY_STR64:
        return sizeof(TW_STR64);
    case TWTY_STR128:
        return sizeof(TW_STR128);
    case TWTY_STR255:
        return sizeof(TW_STR255);
    default:
        return 0;
    }
}

Handle MakeOneValue(TW_UINT16 itemType, std::int64_t item)
{
    if (!Numeric(itemType))
        return nullptr;
    Handle h = NewHandleClear(sizeof(TW_ONEVALUE));
    if (!h)
        return nullptr;
    auto* one = reinterpret_cast<TW_ONEVALUE*>(*h);
    one->ItemType = itemType;
    PutItem(reinterpret_cast<std::uint8_t*>(&one->Item), itemType, item);
    return h;
}

// The indexes are stored as given, so the caller keeps them below items.size(); ReadContainer
// refuses an enumeration that breaks this.
Handle MakeEnumeration(TW_UINT16 itemType, const std::vector<std::int64_t>& items,
                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex)
{
    const std::size_t size = ItemSize(itemType);
    if (!Numeric(itemType))
        return nullptr;
    // sizeof already counts the one-element ItemList and its padding, and the items are added on
    // top. Three TWTY_UINT16 items make 20 + 3 * 2 = 26 bytes, with the list at 16 to 21 and the
    // last four bytes left zero.
    Handle h = NewHandleClear(Size(sizeof(TW_ENUMERATION) + items.size() * size));
    if (!h)
        return nullptr;
    auto* e = reinterpret_cast<TW_ENUMERATION*>(*h);
    e->ItemType = itemType;
    e->NumItems = TW_UINT32(items.size());
    e->CurrentIndex = currentIndex;
    e->DefaultIndex = defaultIndex;
    for (std::size_t i = 0; i < items.size(); ++i)
        PutItem(e->ItemList + i * size, itemType, items[i]);
    return h;
}

Handle MakeArray(TW_UINT16 itemType, const std::vector<std::int64_t>& items)
{
    const std::size_t size = ItemSize(itemType);
    if (!Numeric(itemType))
        return nullptr;
    Handle h = NewHandleClear(Size(sizeof(TW_ARRAY) + items.size() * size));
    if (!h)
        return nullptr;
    auto* a = reinterpret_cast<TW_ARRAY*>(*h);
    a->ItemType = itemType;
    a->NumItems = TW_UINT32(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        PutItem(a->ItemList + i * size, itemType, items[i]);
    return h;
}

// Checks run from the outside in: handle, size, item type, then the layout of conType. *out is
// reset once the handle has at least two bytes, so after a later failure it can hold the types but
// no items.
bool ReadContainer(TW_UINT16 conType, Handle container, Container* out, std::string* error)
{
    const auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (!container)
        return fail("no container");
    const Size size = GetHandleSize(container);
    if (MemError() != noErr)
        return fail("the container is not a handle");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*container);
    // The item type fills the first two bytes, so a shorter block cannot even be asked what it
    // holds.
    if (size < 2)
        return fail("container of " + std::to_string(size) + " bytes");
    *out = Container{};
    out->conType = conType;
    std::memcpy(&out->itemType, bytes, 2);
    const std::size_t itemSize = ItemSize(out->itemType);
    if (!Numeric(out->itemType))
        return fail("item type " + std::to_string(out->itemType) + " is not a number type");
    // Compares for equality, so a block that is too long is refused as well as one that is too
    // short.
    const auto expect = [&](std::size_t want) {
        return Size(want) == size ? true
                                  : fail("container of " + std::to_string(size) +
                                         " bytes where its layout makes " + std::to_string(want));
    };
    switch (conType) {
    case TWON_ONEVALUE:
        if (!expect(sizeof(TW_ONEVALUE)))
            return false;
        out->items.push_back(GetItem(bytes + offsetof(TW_ONEVALUE, Item), out->itemType));
        return true;
    case TWON_ENUMERATION: {
        if (size < Size(offsetof(TW_ENUMERATION, ItemList)))
            return fail("enumeration of " + std::to_string(size) + " bytes");
        TW_ENUMERATION head;
        // Copies just the fixed part in front of ItemList, which is all that the size check above
        // has guaranteed so far.
        std::memcpy(&head, bytes, offsetof(TW_ENUMERATION, ItemList));
        // Bounds the count before it enters the size formula and the loop below.
        if (head.NumItems > 65536)
            return fail("enumeration of " + std::to_string(head.NumItems) + " items");
        if (!expect(head.NumItems * itemSize + sizeof(TW_ENUMERATION)))
            return false;
        // An empty enumeration has no item for its indexes to name, so it is refused, while an
        // empty array of 12 bytes is accepted below.
        if (head.NumItems == 0 || head.CurrentIndex >= head.NumItems ||
            head.DefaultIndex >= head.NumItems)
            return fail("enumeration index outside its " + std::to_string(head.NumItems) +
                        " items");
        out->currentIndex = head.CurrentIndex;
        out->defaultIndex = head.DefaultIndex;
        for (TW_UINT32 i = 0; i < head.NumItems; ++i)
            out->items.push_back(
                GetItem(bytes + offsetof(TW_ENUMERATION, ItemList) + i * itemSize, out->itemType));
        return true;
    }
    case TWON_ARRAY: {
        if (size < Size(offsetof(TW_ARRAY, ItemList)))
            return fail("array of " + std::to_string(size) + " bytes");
        TW_UINT32 count = 0;
        std::memcpy(&count, bytes + offsetof(TW_ARRAY, NumItems), 4);
        if (count > 65536)
            return fail("array of " + std::to_string(count) + " items");
        if (!expect(count * itemSize + sizeof(TW_ARRAY)))
            return false;
        for (TW_UINT32 i = 0; i < count; ++i)
            out->items.push_back(
                GetItem(bytes + offsetof(TW_ARRAY, ItemList) + i * itemSize, out->itemType));
        return true;
    }
    default:
        return fail("container type " + std::to_string(conType));
    }
}

// Scales to 1/65536 steps and rounds half away from zero before splitting. 11.69 gives 766116,
// that is Whole 11 and Frac 45220. The value must lie within the 16-bit range of Whole, or the
// conversion to int32 is undefined.
TW_FIX32 ToFix32(double value)
{
    const std::int32_t n = std::int32_t(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    TW_FIX32 fix;
    // The shift rounds down, and Frac then counts upwards from Whole: -0.5 becomes -32768, split
    // into Whole -1 and Frac 32768, which FromFix32 adds up to -0.5 again.
    fix.Whole = std::int16_t(n >> 16);
    fix.Frac = std::uint16_t(n & 0xFFFF);
    return fix;
}

double FromFix32(TW_FIX32 value) { return value.Whole + value.Frac / 65536.0; }

std::int64_t Fix32Bits(double value)
{
    const TW_FIX32 fix = ToFix32(value);
    std::uint32_t bits;
    std::memcpy(&bits, &fix, 4);
    // Widened without a sign, as GetItem does for TWTY_FIX32, so built and read values compare
    // equal: -1.0 is 65535 here, not a negative number.
    return bits;
}

double Fix32FromBits(std::int64_t bits)
{
    const std::uint32_t raw = std::uint32_t(bits);
    TW_FIX32 fix;
    std::memcpy(&fix, &raw, 4);
    return FromFix32(fix);
}

} // namespace twainhost
