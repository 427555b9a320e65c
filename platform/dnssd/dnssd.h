// A small DNS service discovery layer: browse one service type in one domain
// and resolve every service found into its host name, port, addresses and TXT
// items. Two implementations: the Avahi client (the system's mDNS daemon) and
// a fake registry for tests. Neither keeps process-wide state; a browse runs
// on the calling thread and blocks it until it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace vx::dnssd {

struct Address
{
    bool ipv6 = false;
    std::string text;          // numeric form ("192.168.1.20", "fe80::1")
    std::uint32_t scopeId = 0; // interface index of a link-local IPv6 address
};

struct Service
{
    std::string name; // instance name
    std::string type; // "_ipps._tcp."
    std::string domain;
    std::string hostName; // target host
    std::uint16_t port = 0;
    std::vector<Address> addresses;
    std::vector<std::string> txt; // TXT items as sent ("key=value" or "key")
};

// The value of a TXT key ("" when absent); keys compare without case.
std::string TxtValue(const Service& service, const std::string& key);

// Called for every resolved service; moreComing tells whether the backend
// knows of further services still to be reported. Return false to end the
// browse.
using ServiceFn = std::function<bool(const Service& service, bool moreComing)>;

class Browser
{
public:
    virtual ~Browser() = default;
    // Browses type in domain for at most browseMs on the clock given at
    // construction; each found service is resolved within resolveMs. Returns
    // 0 when the browse ran (even with nothing found), -1 when it could not
    // start (no daemon).
    virtual int Browse(const std::string& type, const std::string& domain, unsigned browseMs,
                       unsigned resolveMs, const ServiceFn& onService) = 0;
    // A flag another thread sets to end a running browse at its next wait
    // (within about 10 ms), as if its time were up; null for none. The flag
    // must outlive every browse that may read it.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

protected:
    bool Cancelled() const { return m_cancel && m_cancel->load(); }

private:
    const std::atomic<bool>* m_cancel = nullptr;
};

// The Avahi client backend (needs a running avahi-daemon).
std::unique_ptr<Browser> MakeAvahiBrowser(Clock& clock, LogFn log = {});

// Tests: a registry of services that a browse reports in the order they were
// added. A browse that is not ended by its callback waits out its time on the
// clock (a FakeClock makes that instant).
class FakeRegistry final : public Browser
{
public:
    explicit FakeRegistry(Clock& clock) : m_clock(clock) {}
    void Add(Service service) { m_services.push_back(std::move(service)); }
    // Services that fail to resolve: reported to nobody, but still take resolveMs.
    void AddUnresolvable(Service service) { m_unresolvable.push_back(std::move(service)); }
    int Browse(const std::string& type, const std::string& domain, unsigned browseMs,
               unsigned resolveMs, const ServiceFn& onService) override;
    int BrowseCount() const { return m_browses; }

private:
    Clock& m_clock;
    std::vector<Service> m_services;
    std::vector<Service> m_unresolvable;
    int m_browses = 0;
};

} // namespace vx::dnssd
