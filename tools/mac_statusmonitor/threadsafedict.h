// A map whose every single operation (look-up, store, remove, keys, count)
// runs under one lock of its own, for tables the poll thread, the
// notification threads, the main thread and the watchers' threads share.
// A look-up followed by a store is two operations: callers that need the
// pair atomic use TryInsert.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vx::statusmonitor {

template <class K, class V> class ThreadSafeDictionary
{
public:
    std::optional<V> Get(const K& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(key);
        if (it == m_map.end())
            return std::nullopt;
        return it->second;
    }
    void Set(const K& key, V value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map[key] = std::move(value);
    }
    // Stores only when the key is absent; true when stored.
    bool TryInsert(const K& key, V value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_map.emplace(key, std::move(value)).second;
    }
    // The removed value, if there was one.
    std::optional<V> Take(const K& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(key);
        if (it == m_map.end())
            return std::nullopt;
        V value = std::move(it->second);
        m_map.erase(it);
        return value;
    }
    bool Contains(const K& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_map.count(key) != 0;
    }
    std::vector<K> Keys() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<K> keys;
        keys.reserve(m_map.size());
        for (const auto& kv : m_map)
            keys.push_back(kv.first);
        return keys;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_map.size();
    }

private:
    mutable std::mutex m_mutex;
    std::map<K, V> m_map;
};

} // namespace vx::statusmonitor
