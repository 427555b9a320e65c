// The pipes of one interface, as every bus keeps them: the endpoints of each
// alternate setting and the setting in use. Pipe numbers count from 1 in
// endpoint-descriptor order of the current setting.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace vx::usb {

template <typename Endpoint> class PipeTable
{
public:
    explicit PipeTable(std::vector<std::vector<Endpoint>> alternates)
        : m_alternates(std::move(alternates))
    {
    }

    // The pipe's endpoint in the current setting, or nullptr.
    const Endpoint* Pipe(int pipe) const
    {
        const std::vector<Endpoint>& pipes = Current();
        return pipe >= 1 && std::size_t(pipe) <= pipes.size() ? &pipes[std::size_t(pipe) - 1]
                                                              : nullptr;
    }
    int Count() const { return int(Current().size()); }
    bool HasSetting(int setting) const
    {
        return setting >= 0 && std::size_t(setting) < m_alternates.size();
    }
    // The caller checked HasSetting.
    void Select(int setting) { m_current.store(setting); }

private:
    const std::vector<Endpoint>& Current() const
    {
        static const std::vector<Endpoint> kNone;
        return m_alternates.empty() ? kNone : m_alternates[std::size_t(m_current.load())];
    }

    std::vector<std::vector<Endpoint>> m_alternates;
    std::atomic<int> m_current{0}; // read by transfers on other threads
};

} // namespace vx::usb
