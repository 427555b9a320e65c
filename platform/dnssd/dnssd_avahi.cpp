// The Avahi client backend: a simple-poll loop on the calling thread, one
// service browser, and one resolver per (interface, protocol) a service is
// announced on. Announcements of the same instance on several interfaces or
// protocols are merged into one Service; its address list grows as
// resolutions arrive, and the service is reported after each of them.
#include "platform/dnssd/dnssd.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <map>

namespace vx::dnssd {
namespace {

// The three deleters let unique_ptr free Avahi's C objects on each return path of Browse.
struct PollFree
{
    void operator()(AvahiSimplePoll* p) const noexcept { avahi_simple_poll_free(p); }
};
struct ClientFree
{
    void operator()(AvahiClient* c) const noexcept { avahi_client_free(c); }
};
struct BrowserFree
{
    void operator()(AvahiServiceBrowser* b) const noexcept { avahi_service_browser_free(b); }
};

// Holds no Avahi object between calls: each Browse makes its own poll, client and browser and
// keeps its progress in a Session on the stack, which the static callbacks get as their user
// pointer.
class AvahiBrowser final : public Browser
{
public:
    AvahiBrowser(Clock& clock, LogFn log) : m_clock(clock), m_log(std::move(log)) {}
    int Browse(const std::string& type, const std::string& domain, unsigned browseMs,
               unsigned resolveMs, const ServiceFn& onService) override;

private:
    // State of one browse, shared by Browse and both callbacks. They all run on the thread that
    // iterates the poll, so it has no lock.
    struct Session
    {
        AvahiBrowser* self = nullptr;
        const ServiceFn* onService = nullptr;
        AvahiClient* client = nullptr;
        std::map<std::string, Service> services; // by instance name
        int pendingResolves = 0;
        bool allForNow = false;
        bool done = false;
        unsigned resolveMs = 0;
        // Live resolvers with their start time on m_clock. An entry must be gone once its resolver
        // is freed, otherwise the clean-up in Browse would free it a second time.
        std::map<AvahiServiceResolver*, std::uint64_t> resolveStarted;
    };

    static void OnBrowse(AvahiServiceBrowser* b, AvahiIfIndex iface, AvahiProtocol proto,
                         AvahiBrowserEvent event, const char* name, const char* type,
                         const char* domain, AvahiLookupResultFlags flags, void* user);
    static void OnResolve(AvahiServiceResolver* r, AvahiIfIndex iface, AvahiProtocol proto,
                          AvahiResolverEvent event, const char* name, const char* type,
                          const char* domain, const char* host, const AvahiAddress* address,
                          uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags flags,
                          void* user);

    Clock& m_clock;
    LogFn m_log;
};

void AvahiBrowser::OnBrowse(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol proto,
                            AvahiBrowserEvent event, const char* name, const char* type,
                            const char* domain, AvahiLookupResultFlags, void* user)
{
    auto* s = static_cast<Session*>(user);
    // One poll round can deliver several events, so this can still be called after the service
    // callback ended the browse; no new resolver may start then.
    if (s->done)
        return;
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        // proto is passed twice, as the protocol to ask over and as the address family wanted, so
        // an IPv6 announcement gives an IPv6 address.
        AvahiServiceResolver* r =
            avahi_service_resolver_new(s->client, iface, proto, name, type, domain, proto,
                                       AvahiLookupFlags(0), &AvahiBrowser::OnResolve, s);
        if (r) {
            ++s->pendingResolves;
            s->resolveStarted[r] = s->self->m_clock.NowMs();
        }
        break;
    }
    // Until this event OnResolve reports more to come, even with no resolver pending.
    case AVAHI_BROWSER_ALL_FOR_NOW:
        s->allForNow = true;
        break;
    case AVAHI_BROWSER_FAILURE:
        Log(s->self->m_log, LogLevel::Warning, "dnssd: browse failed");
        s->done = true;
        break;
    default:
        break;
    }
}

// Runs once per resolver, because it frees the resolver at its end, on success and failure alike.
// A failed resolution only lowers the count and is not reported.
void AvahiBrowser::OnResolve(AvahiServiceResolver* r, AvahiIfIndex iface, AvahiProtocol,
                             AvahiResolverEvent event, const char* name, const char* type,
                             const char* domain, const char* host, const AvahiAddress* address,
                             uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                             void* user)
{
    auto* s = static_cast<Session*>(user);
    // Counted down before more is computed below, so the resolver being answered does not count as
    // one still to come.
    --s->pendingResolves;
    s->resolveStarted.erase(r);
    if (event == AVAHI_RESOLVER_FOUND && !s->done && name && address) {
        // Finds or creates the entry for this instance name. When a name is answered on IPv4 and
        // then on IPv6, the callback sees one address the first time and both the second time.
        Service& svc = s->services[name];
        svc.name = name;
        svc.type = type ? type : "";
        svc.domain = domain ? domain : "";
        svc.hostName = host ? host : "";
        svc.port = port;
        Address a;
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        a.text = text;
        a.ipv6 = address->proto == AVAHI_PROTO_INET6;
        // iface can be negative (AVAHI_IF_UNSPEC), which must not turn into a huge unsigned index.
        if (a.ipv6)
            a.scopeId = iface > 0 ? std::uint32_t(iface) : 0;
        svc.addresses.push_back(std::move(a));
        // Each answer brings the full TXT list, so the old items are replaced; appending would
        // double them.
        svc.txt.clear();
        for (AvahiStringList* t = txt; t; t = avahi_string_list_get_next(t)) {
            svc.txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(t)),
                                 avahi_string_list_get_size(t));
        }
        const bool more = s->pendingResolves > 0 || !s->allForNow;
        if (!(*s->onService)(svc, more))
            s->done = true;
    }
    avahi_service_resolver_free(r);
}

int AvahiBrowser::Browse(const std::string& type, const std::string& domain, unsigned browseMs,
                         unsigned resolveMs, const ServiceFn& onService)
{
    // The order of the locals matters: they are destroyed in reverse, so the browser goes before
    // its client, the client before the session its callbacks point to, and the poll last.
    std::unique_ptr<AvahiSimplePoll, PollFree> poll(avahi_simple_poll_new());
    if (!poll)
        return -1;
    Session session;
    session.self = this;
    session.onService = &onService;
    session.resolveMs = resolveMs;
    int error = 0;
    std::unique_ptr<AvahiClient, ClientFree> client(avahi_client_new(
        avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error));
    if (!client) {
        Log(m_log, LogLevel::Warning,
            std::string("dnssd: no Avahi client: ") + avahi_strerror(error));
        return -1;
    }
    session.client = client.get();
    std::unique_ptr<AvahiServiceBrowser, BrowserFree> browser(avahi_service_browser_new(
        client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), domain.c_str(),
        AvahiLookupFlags(0), &AvahiBrowser::OnBrowse, &session));
    if (!browser) {
        Log(m_log, LogLevel::Warning, "dnssd: cannot browse");
        return -1;
    }
    const std::uint64_t deadline = m_clock.NowMs() + browseMs;
    while (!session.done && !Cancelled() && m_clock.NowMs() < deadline) {
        // Waits at most 10 ms for events, which bounds how late a cancel, the deadline or a
        // resolver time-out is noticed. A non-zero result means that the poll quit or failed.
        if (avahi_simple_poll_iterate(poll.get(), 10) != 0)
            break;
        // A resolver that takes longer than resolveMs is given up; its
        // service is not reported.
        const std::uint64_t now = m_clock.NowMs();
        for (auto it = session.resolveStarted.begin(); it != session.resolveStarted.end();) {
            if (now - it->second >= resolveMs) {
                avahi_service_resolver_free(it->first);
                --session.pendingResolves;
                it = session.resolveStarted.erase(it);
            } else {
                ++it;
            }
        }
    }
    session.done = true;
    // Must come before the client is freed on return: avahi_client_free also frees the resolvers
    // that belong to it, and these pointers would then dangle.
    for (auto& [r, started] : session.resolveStarted)
        avahi_service_resolver_free(r);
    return 0;
}

} // namespace

std::unique_ptr<Browser> MakeAvahiBrowser(Clock& clock, LogFn log)
{
    // Contacts no daemon yet; a missing one shows only when Browse returns -1.
    return std::make_unique<AvahiBrowser>(clock, std::move(log));
}

} // namespace vx::dnssd
