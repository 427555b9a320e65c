/*
 * Looks up TXT values and plays a service browse from memory. The fake browse spends resolveMs on
 * each matching unresolvable service, reports the matching services in order, then waits out what
 * is left of browseMs unless the callback or the cancel flag ends it.
 */
#include "platform/dnssd/dnssd.h"

#include <algorithm>

#include <strings.h>

namespace vx::dnssd {

std::string TxtValue(const Service& service, const std::string& key)
{
    for (const std::string& item : service.txt) {
        const std::size_t eq = item.find('=');
        // Without a '=' eq is npos, so the whole item becomes the key.
        const std::string k = item.substr(0, eq);
        if (k.size() == key.size() && ::strncasecmp(k.c_str(), key.c_str(), k.size()) == 0)
            return eq == std::string::npos ? std::string() : item.substr(eq + 1);
    }
    return {};
}

int FakeRegistry::Browse(const std::string& type, const std::string& domain, unsigned browseMs,
                         unsigned resolveMs, const ServiceFn& onService)
{
    ++m_browses;
    const std::uint64_t start = m_clock.NowMs();
    for (const Service& s : m_unresolvable) {
        if (s.type == type && s.domain == domain)
            m_clock.SleepMs(resolveMs);
    }
    std::vector<const Service*> found;
    // found points into m_services, so onService must not add services to this registry.
    for (const Service& s : m_services) {
        if (s.type == type && s.domain == domain)
            found.push_back(&s);
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!onService(*found[i], i + 1 < found.size()))
            return 0;
    }
    // The rest of the browse time, in short waits so a cancel ends it.
    while (!Cancelled()) {
        const std::uint64_t spent = m_clock.NowMs() - start;
        if (spent >= browseMs)
            break;
        // With 4 ms left it sleeps 4, not 10, to end exactly at browseMs.
        m_clock.SleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(10, browseMs - spent)));
    }
    return 0;
}

} // namespace vx::dnssd
