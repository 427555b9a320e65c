#include "tools/infomodule/error_conv.h"

#include <algorithm>
#include <array>

namespace infomodule {

ErrorConvTable::ErrorConvTable(std::vector<Entry> entries) : m_entries(std::move(entries))
{
    const auto byCode = [](const Entry& a, const Entry& b) { return a.code < b.code; };
    std::stable_sort(m_entries.begin(), m_entries.end(), byCode);
    const auto sameCode = [](const Entry& a, const Entry& b) { return a.code == b.code; };
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(), sameCode), m_entries.end());
}

std::optional<int> ErrorConvTable::Lookup(std::uint32_t code) const
{
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), code,
                                     [](const Entry& e, std::uint32_t c) { return e.code < c; });
    if (it == m_entries.end() || it->code != code) {
        return std::nullopt;
    }
    return it->message;
}

namespace {

// Built when the module is loaded. The device's code and flag lists are not
// part of this source, so every table starts empty and every lookup answers
// "no message" until they are filled in here.
const std::array<ErrorConvTable, kErrorTableCount> g_errorTables{};

} // namespace

std::optional<int> LookupErrorMessage(std::size_t index, std::uint32_t code)
{
    if (index >= g_errorTables.size()) {
        return std::nullopt;
    }
    return g_errorTables[index].Lookup(code);
}

std::size_t ErrorTableSize(std::size_t index)
{
    return index < g_errorTables.size() ? g_errorTables[index].size() : 0;
}

} // namespace infomodule
