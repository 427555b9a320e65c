// The Bonjour search on the Avahi client library: browses the printer
// service types, resolves every instance for its host name and TXT record,
// and reports the whole current set after each change, on Avahi's thread.
#include "platform/roziz/roziz.h"
#include "platform/roziz/textrules.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <map>
#include <mutex>
#include <tuple>

namespace vx::roziz {

namespace {

const char* const kServiceTypes[] = {"_pdl-datastream._tcp", "_ipp._tcp", "_printer._tcp"};

// The static callbacks receive the object through their user pointer and run on Avahi's thread
// once it is started. Start and Stop change the shared members only while that thread is not
// running, which is why the class has no lock of its own.
class AvahiBrowser final : public DnssdBrowser
{
public:
    explicit AvahiBrowser(LogFn log) : m_log(std::move(log)) {}
    ~AvahiBrowser() override { Stop(); }

    // The client and the browsers are created before the poll thread starts, so this needs no
    // Avahi lock and no browse result can arrive while m_browsers is still being filled.
    bool Start(Handler handler, std::string* error) override
    {
        Stop();
        m_handler = std::move(handler);
        m_poll = avahi_threaded_poll_new();
        if (!m_poll) {
            *error = "avahi_threaded_poll_new failed";
            return false;
        }
        int err = 0;
        // Avahi may call OnClient before this returns, when m_client is not yet set; OnClient
        // therefore uses only the log. Without the no-fail flag, a missing daemon is an error
        // here.
        m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0),
                                    &AvahiBrowser::OnClient, this, &err);
        if (!m_client) {
            *error = std::string("Avahi daemon not reachable: ") + avahi_strerror(err);
            avahi_threaded_poll_free(m_poll);
            // A null m_poll marks the browser as stopped, so a later Stop() returns at once
            // instead of freeing the loop again.
            m_poll = nullptr;
            return false;
        }
        for (const char* type : kServiceTypes) {
            AvahiServiceBrowser* b = avahi_service_browser_new(
                m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr, AvahiLookupFlags(0),
                &AvahiBrowser::OnBrowse, this);
            // A type whose browser cannot be created is left out, and the search goes on with the
            // others.
            if (b)
                m_browsers.push_back(b);
        }
        if (avahi_threaded_poll_start(m_poll) < 0) {
            *error = "avahi_threaded_poll_start failed";
            Stop();
            return false;
        }
        return true;
    }

    void Stop() override
    {
        if (!m_poll)
            return;
        // The thread must end first, or a callback could use objects that are being freed below.
        // For the same reason Stop must not be called from the handler, which runs on that thread.
        // The browsers then go before their client, and the client before the poll loop it uses.
        avahi_threaded_poll_stop(m_poll);
        for (AvahiServiceBrowser* b : m_browsers)
            avahi_service_browser_free(b);
        m_browsers.clear();
        if (m_client)
            avahi_client_free(m_client); // frees the resolvers too
        m_client = nullptr;
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        // Otherwise a new Start would report printers from the previous search.
        m_found.clear();
    }

private:
    using Key = std::tuple<std::string, std::string, std::string>; // name, type, domain

    static void OnClient(AvahiClient*, AvahiClientState state, void* user)
    {
        auto* self = static_cast<AvahiBrowser*>(user);
        if (state == AVAHI_CLIENT_FAILURE)
            vx::Log(self->m_log, LogLevel::Error, "Avahi client failed");
    }

    // A new service is not reported yet: it first needs a resolver for its host name and TXT
    // record. The resolver is not stored, because OnResolve frees it, or the client does if no
    // answer comes before Stop.
    static void OnBrowse(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol proto,
                         AvahiBrowserEvent event, const char* name, const char* type,
                         const char* domain, AvahiLookupResultFlags, void* user)
    {
        auto* self = static_cast<AvahiBrowser*>(user);
        if (event == AVAHI_BROWSER_NEW) {
            avahi_service_resolver_new(self->m_client, iface, proto, name, type, domain,
                                       AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                       &AvahiBrowser::OnResolve, self);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            // A service that was never resolved is not in the set, so its removal changes nothing
            // and is not reported.
            if (self->m_found.erase(Key{name, type, domain}))
                self->Report();
        }
    }

    static void OnResolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                          AvahiResolverEvent event, const char* name, const char* type,
                          const char* domain, const char* host, const AvahiAddress*, uint16_t,
                          AvahiStringList* txt, AvahiLookupResultFlags, void* user)
    {
        auto* self = static_cast<AvahiBrowser*>(user);
        if (event == AVAHI_RESOLVER_FOUND) {
            NetPrinterEntry e;
            e.deviceName = name;
            e.hostName = host ? host : "";
            std::string model;
            // The first key with a non-empty value wins: an empty "ty" with product "(X 10)" gives
            // "(X 10)", and "usb_MDL" is not looked at.
            for (const char* key : {"ty", "product", "usb_MDL"}) {
                if (AvahiStringList* item = avahi_string_list_find(txt, key)) {
                    char* k = nullptr;
                    char* v = nullptr;
                    // A TXT item without "=" has a key but no value, so v stays null.
                    if (avahi_string_list_get_pair(item, &k, &v, nullptr) == 0 && v)
                        model = v;
                    // Avahi allocates both strings for the caller, so they are released on each
                    // pass, whether or not the value was used.
                    avahi_free(k);
                    avahi_free(v);
                    if (!model.empty())
                        break;
                }
            }
            if (model.size() > 2 && model.front() == '(' && model.back() == ')')
                model = model.substr(1, model.size() - 2);
            e.printerType = ExtractPrinterType(model);
            e.uri = "dnssd://" + PercentEncode(name) + "." + type + "." + domain + "./";
            // Resolving the same name, type and domain again replaces the entry instead of adding
            // a second one.
            self->m_found[Key{name, type, domain}] = e;
            self->Report();
        }
        // Freed after success and failure alike, so one resolver delivers one result. It comes
        // last because the strings passed in may belong to the resolver.
        avahi_service_resolver_free(resolver);
    }

    // Called from the callbacks, so the handler runs on Avahi's thread and holds up further events
    // until it returns. A printer that offers several service types appears once for each.
    void Report()
    {
        std::vector<NetPrinterEntry> current;
        for (const auto& [key, e] : m_found)
            current.push_back(e);
        if (m_handler)
            m_handler(current);
    }

    LogFn m_log;
    // Set before the poll thread starts and only read on it afterwards.
    Handler m_handler;
    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    std::vector<AvahiServiceBrowser*> m_browsers;
    std::map<Key, NetPrinterEntry> m_found; // touched on Avahi's thread only
};

} // namespace

std::unique_ptr<DnssdBrowser> MakeAvahiBrowser(LogFn log)
{
    return std::make_unique<AvahiBrowser>(std::move(log));
}

} // namespace vx::roziz
