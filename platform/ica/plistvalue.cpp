/*
 * Wraps libplist's C nodes in calls that check the node type first, so that null or a node of the
 * wrong type gives an empty result instead of reaching the library. New nodes are owned by a
 * PlistPtr, and the setters hand that ownership to the container. Lookups return plain pointers
 * that still belong to their container and must not be freed or used after it is gone.
 */
#include "platform/ica/plistvalue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace vx::ica {

namespace {

// Null maps to PLIST_NONE, which is what makes the type checks below work on null nodes.
plist_type Type(plist_t value) { return value ? plist_get_node_type(value) : PLIST_NONE; }

// libplist wants NUL-terminated keys, which a string_view does not promise, hence the copy.
std::string Key(std::string_view key) { return std::string(key); }

} // namespace

PlistPtr NewDict() { return PlistPtr(plist_new_dict()); }
PlistPtr NewArray() { return PlistPtr(plist_new_array()); }
PlistPtr Copy(plist_t value) { return PlistPtr(value ? plist_copy(value) : nullptr); }

bool IsDict(plist_t value) { return Type(value) == PLIST_DICT; }
bool IsArray(plist_t value) { return Type(value) == PLIST_ARRAY; }

plist_t DictGet(plist_t dict, std::string_view key)
{
    if (!IsDict(dict))
        return nullptr;
    return plist_dict_get_item(dict, Key(key).c_str());
}

// Returns copies of the keys, so the dictionary may be changed while the caller goes through them.
// A null value from the iterator marks the end; the key strings and the iterator are the caller's
// to free.
std::vector<std::string> DictKeys(plist_t dict)
{
    std::vector<std::string> keys;
    if (!IsDict(dict))
        return keys;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        keys.emplace_back(key ? key : "");
        std::free(key);
    }
    std::free(it);
    return keys;
}

std::uint32_t ArraySize(plist_t array) { return IsArray(array) ? plist_array_get_size(array) : 0; }

plist_t ArrayItem(plist_t array, std::uint32_t index)
{
    if (index >= ArraySize(array))
        return nullptr;
    return plist_array_get_item(array, index);
}

std::optional<double> NumberValue(plist_t value)
{
    switch (Type(value)) {
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(value, &v);
        // Integers are stored as unsigned 64-bit values, so a stored 18446744073709551615 reads as
        // -1.
        return double(std::int64_t(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(value, &v);
        return v;
    }
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(value, &v);
        return v ? 1.0 : 0.0;
    }
    default:
        return std::nullopt;
    }
}

// Stricter than NumberValue: a real 3.0 gives 3, but 3.5 gives nothing, and neither does a
// boolean.
std::optional<std::int64_t> IntValue(plist_t value)
{
    if (Type(value) == PLIST_UINT) {
        std::uint64_t v = 0;
        plist_get_uint_val(value, &v);
        return std::int64_t(v);
    }
    if (Type(value) == PLIST_REAL) {
        double v = 0;
        plist_get_real_val(value, &v);
        // Only whole numbers well inside the 64-bit range convert exactly.
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15)
            return std::int64_t(v);
    }
    return std::nullopt;
}

std::optional<bool> BoolValue(plist_t value)
{
    if (Type(value) == PLIST_BOOLEAN) {
        std::uint8_t v = 0;
        plist_get_bool_val(value, &v);
        return v != 0;
    }
    // Any nonzero number counts as true, so 2 and -1 both do; strings and other types give no
    // value.
    if (auto n = NumberValue(value))
        return *n != 0;
    return std::nullopt;
}

std::optional<std::string> StringValue(plist_t value)
{
    if (Type(value) != PLIST_STRING)
        return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(value, &text);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// Leaves bytes untouched when the node is not data, which lets callers keep or clear their buffer
// as they choose. With null bytes it only tests the type.
bool DataValue(plist_t value, std::vector<std::uint8_t>* bytes)
{
    if (Type(value) != PLIST_DATA)
        return false;
    char* data = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(value, &data, &length);
    if (bytes) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(data);
        bytes->assign(p, p + (data ? length : 0));
    }
    std::free(data);
    return true;
}

// Numbers, reals and booleans compare by numeric value, so 1, 1.0 and true are all equal. Other
// nodes must have the same type. Null equals nothing, not even another null.
bool ValuesEqual(plist_t a, plist_t b)
{
    if (!a || !b)
        return false;
    const auto na = NumberValue(a);
    const auto nb = NumberValue(b);
    if (na && nb)
        return *na == *nb;
    if (Type(a) != Type(b))
        return false;
    return plist_compare_node_value(a, b) != 0;
}

// Takes ownership of value in every case: it passes to the dictionary, or is freed on return when
// dict is not a dictionary. A null value leaves an existing entry in place.
void DictSet(plist_t dict, std::string_view key, PlistPtr value)
{
    if (!IsDict(dict) || !value)
        return;
    plist_dict_set_item(dict, Key(key).c_str(), value.release());
}

void DictSetInt(plist_t dict, std::string_view key, std::int64_t value)
{
    DictSet(dict, key, Int(value));
}

void DictSetReal(plist_t dict, std::string_view key, double value)
{
    DictSet(dict, key, PlistPtr(plist_new_real(value)));
}

void DictSetBool(plist_t dict, std::string_view key, bool value)
{
    DictSet(dict, key, PlistPtr(plist_new_bool(value ? 1 : 0)));
}

void DictSetString(plist_t dict, std::string_view key, std::string_view value)
{
    DictSet(dict, key, String(value));
}

void DictSetData(plist_t dict, std::string_view key, const void* bytes, std::size_t size)
{
    // An empty buffer may come with a null pointer, so "" is passed in its place.
    DictSet(dict, key, PlistPtr(plist_new_data(size ? static_cast<const char*>(bytes) : "", size)));
}

void DictRemove(plist_t dict, std::string_view key)
{
    if (DictGet(dict, key))
        plist_dict_remove_item(dict, Key(key).c_str());
}

void DictClear(plist_t dict)
{
    // The keys are gathered before the first removal, because removing entries during a libplist
    // iteration would upset the iterator.
    for (const std::string& key : DictKeys(dict))
        plist_dict_remove_item(dict, key.c_str());
}

void ArrayAppend(plist_t array, PlistPtr value)
{
    if (IsArray(array) && value)
        plist_array_append_item(array, value.release());
}

// A negative number is stored as its two's complement, -1 as 18446744073709551615, and IntValue
// turns it back.
PlistPtr Int(std::int64_t value) { return PlistPtr(plist_new_uint(std::uint64_t(value))); }

// Plist strings end at their first NUL: text past one is dropped.
PlistPtr String(std::string_view value) { return PlistPtr(plist_new_string(Key(value).c_str())); }

std::string ToXml(plist_t value)
{
    if (!value)
        return "";
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(value, &xml, &length);
    // Built with the returned length; a null node or a failed conversion gives an empty string.
    std::string out(xml ? xml : "", xml ? length : 0);
    std::free(xml);
    return out;
}

PlistPtr ReadPlistFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser takes a 32-bit length, so a larger file is refused rather than cut short by the
    // cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    plist_t value = nullptr;
    // libplist detects the format itself. Bytes it cannot parse leave value null, so the caller
    // sees the same null as for a file that cannot be opened.
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &value);
    return PlistPtr(value);
}

} // namespace vx::ica
